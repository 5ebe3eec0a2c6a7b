#pragma once
// The pause list: every pause as one row with its start and length, a check box that is
// ticked while the pause is cut, and a button that moves the preview to just before the
// pause (without playing). It is a popup (closes on a click outside) that the timeline's
// pause-count button opens. Ticking or unticking a row only asks onToggle; the rows show
// what the model then reports through setDisabled, updated in place while open.
// Rows are items of a list view, so a recording with thousands of pauses opens at once.
// GUI thread only.

#include "model/Records.h"

#include <QFrame>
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
inline constexpr int kMaxListHeight = 260;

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

    // Opens the popup under `anchor` (a widget's rect in global coordinates), horizontally
    // centred on it and kept on the anchor's screen.
    void popUp(const QRect& anchor);

    // The rows as the user sees them, and the user's two actions on row `index`.
    [[nodiscard]] int rowCount() const;
    [[nodiscard]] QString rowText(int index) const;
    [[nodiscard]] bool isRowChecked(int index) const;
    void clickCheckBox(int index);
    void clickListen(int index);

    [[nodiscard]] QListView* listView() const { return m_list; }

private:
    void fitHeight();

    PauseListModel* m_model;
    QListView* m_list;
};

} // namespace sorvane::ui
