#pragma once
// The timeline section of the work screen: the timeline bar (or, during a file's first
// analysis, a placeholder of the same shape that draws the levels measured so far as a
// greyed waveform, with a small busy indicator until the first is measured) and under it
// the legend row: the kept, cut and (while some pause is restored) restored colours with
// a reset link, and the pause-count link that opens the pause list popup.
// It reads AppModel's analysis, measuredLevels, disabledSilences and playhead, redraws
// on their signals, and calls seek(), toggleSilence() and resetSilenceOverrides(). The
// popup's open state is the section's only state. GUI thread only.

#include "model/Records.h"
#include "workflow/AppModel.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <set>

class QLabel;
class QPushButton;
class QScrollBar;
class QStackedWidget;

namespace sorvane::ui {

class MeasuringStrip;
class OverviewStrip;
class PauseListView;
class TimelineBar;

namespace timelineSection {

// What the section shows for the model's analysis and restored pauses.
struct Layout {
    bool showsBar{false};
    bool showsRestored{false};
    // The number on the pause-count link; absent when the link is hidden.
    std::optional<int> pauseCount{};
    friend bool operator==(const Layout&, const Layout&) = default;
};

[[nodiscard]] Layout layout(const std::optional<Analysis>& analysis, const std::set<int>& disabled);

} // namespace timelineSection

class TimelineSection : public QWidget {
    Q_OBJECT
public:
    explicit TimelineSection(AppModel& model, QWidget* parent = nullptr);

    // Opens the pause list under the pause-count link (what a click on the link does).
    void showPauseList();
    [[nodiscard]] bool isPauseListShown() const;
    // The open (or last opened) list; null before the first opening.
    [[nodiscard]] PauseListView* pauseList() const;

    [[nodiscard]] TimelineBar* bar() const { return m_bar; }
    [[nodiscard]] QWidget* placeholder() const;
    // The placeholder's busy indicator.
    [[nodiscard]] QWidget* busyIndicator() const;
    [[nodiscard]] QWidget* restoredItem() const { return m_restored; }
    [[nodiscard]] QPushButton* resetButton() const { return m_reset; }
    [[nodiscard]] QPushButton* pauseCountButton() const { return m_pauseCount; }
    // Shown while the timeline is zoomed: the whole recording, the scroll bar, the fit link.
    [[nodiscard]] QWidget* overview() const;
    [[nodiscard]] QScrollBar* scrollBar() const { return m_scroll; }
    [[nodiscard]] QPushButton* fitButton() const { return m_fit; }

private:
    void analysisChanged();
    void disabledChanged();
    void applyLayout();
    void viewChanged();

    AppModel& m_model;
    QStackedWidget* m_strip;
    TimelineBar* m_bar;
    MeasuringStrip* m_placeholder;
    QWidget* m_restored;
    QPushButton* m_reset;
    QPushButton* m_pauseCount;
    OverviewStrip* m_overview{nullptr};
    QScrollBar* m_scroll{nullptr};
    QPushButton* m_fit{nullptr};
    QPointer<PauseListView> m_pauseList;
};

} // namespace sorvane::ui
