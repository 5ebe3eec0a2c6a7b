#pragma once
// The pause list: every pause as one row with its start and length, a check box that is
// ticked while the pause is cut, and a button that moves the preview to just before the
// pause (without playing). It is a popup (closes on a click outside) that the timeline's
// pause-count button opens. The keyboard moves between rows with the arrows (the row shows
// the focus ring), Space ticks and Return listens. Ticking or unticking a row only asks
// onToggle; the rows show what the model then reports through setDisabled, updated in
// place while open.
// Rows are items of a list view, so a recording with thousands of pauses opens at once.
// GUI thread only.

#include "model/Records.h"

#include <QFrame>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <set>
#include <vector>

class QListView;

namespace sorvane::ui {

class PauseListModel;

namespace pauseList {

inline constexpr int kWidth = 250;
inline constexpr int kPadding = 14;
// Space between the popup and what it opens from, and between it and the bounds' edges.
inline constexpr int kGap = 6;
// The rows the popup shows at least, where the screen has room for them at all.
inline constexpr int kLeastRows = 3;

// Where the popup goes: `wanted` is its size with every row shown, `leastHeight` its
// height with kLeastRows rows. It opens under `anchor` (global coordinates), centred on
// it, or over it where there is more room above; it stays inside the window (`window`)
// and the screen's available area (`screen`), either of which may be empty (unknown),
// and is only as tall as the room it has, so that a long list scrolls inside it. Where
// the window is too short for even leastHeight, the popup may leave the window, never
// the screen.
[[nodiscard]] QRect placement(QSize wanted, int leastHeight, const QRect& anchor,
                              const QRect& window, const QRect& screen);

// "1:05 · 1.3 s": the start as formatTime, then the length with one decimal.
[[nodiscard]] QString label(const Segment& pause);

// Where listening to a pause starts: one second before it, never before 0.
[[nodiscard]] double listenTime(const Segment& pause);

} // namespace pauseList

class PauseListView : public QFrame {
    Q_OBJECT
public:
    explicit PauseListView(QWidget* parent = nullptr);
    ~PauseListView() override;

    // A new list of pauses rebuilds the rows; the same list keeps them.
    void setSilences(const std::vector<Segment>& silences);
    // Updates the ticks of the rows whose state changed.
    void setDisabled(const std::set<int>& disabled);

    void setOnToggle(std::function<void(int)> onToggle);
    void setOnSeek(std::function<void(double)> onSeek);

    // Opens the popup at pauseList::placement for `anchor` (a widget's rect in global
    // coordinates) inside `window` (the window's global rect; empty: the screen only) on
    // the anchor's screen, with as many rows as fit.
    void popUp(const QRect& anchor, const QRect& window = {});

    // The rows as the user sees them, and the user's two actions on row `index`.
    [[nodiscard]] int rowCount() const;
    [[nodiscard]] QString rowText(int index) const;
    [[nodiscard]] bool isRowChecked(int index) const;
    void clickCheckBox(int index);
    void clickListen(int index);

    [[nodiscard]] QListView* listView() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();
    // The height of the list showing every row.
    [[nodiscard]] int fullListHeight() const;

    PauseListModel* m_model;
    QListView* m_list;
    // The tallest list the last placement had room for; rows past it scroll.
    int m_roomForList{0};
};

} // namespace sorvane::ui
