/*
 * Presents the timeline strip to assistive technology as a list whose items are the pauses. Qt
 * calls the registered factory for a bar and gets a list interface, which makes an item per pause
 * on demand and registers it with Qt's cache. Items hold a guarded pointer to the bar and an
 * index, and compute name, place and state from the bar at each request. Actions go back into the
 * bar's own methods, so a screen reader and the keyboard take the same path.
 */
#include "ui/TimelineAccess.h"

#include "model/Localization.h"
#include "ui/TimelineBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace sorvane::ui::timeline {

QString preciseTime(double seconds) {
    // The upper bound keeps the product with 10 well inside 64 bits before it is rounded to an
    // integer.
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 9.0e15) {
        seconds = 0.0;
    }
    // Rounding to tenths comes before the split into fields, so a carry reaches the seconds and
    // minutes: 59.96 becomes 600 tenths and reads "1:00.0", not "0:60.0".
    const auto tenths = static_cast<std::int64_t>(std::llround(seconds * 10.0));
    const std::int64_t whole = tenths / 10;
    char buffer[64];
    // Hours appear from 3600 s on: 62.4 s gives 624 tenths and "1:02.4", 3725 s gives "1:02:05.0".
    if (whole < 3600) {
        std::snprintf(buffer, sizeof buffer, "%d:%02d.%d", static_cast<int>(whole / 60),
                      static_cast<int>(whole % 60), static_cast<int>(tenths % 10));
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld:%02d:%02d.%d",
                      static_cast<long long>(whole / 3600), static_cast<int>((whole % 3600) / 60),
                      static_cast<int>(whole % 60), static_cast<int>(tenths % 10));
    }
    return QString::fromLatin1(buffer);
}

QString pauseAccessibleName(int index, int count, const Segment& pause, bool cut) {
    return QString::fromStdString(
        l10n::format("timeline.pause.name", index + 1, count,
                     preciseTime(pause.start).toStdString(), preciseTime(pause.end).toStdString(),
                     l10n::text(cut ? "timeline.pause.cut" : "timeline.pause.kept")));
}

namespace {

int pauseCount(const TimelineBar& bar) {
    return static_cast<int>(bar.data().silences.size());
}

// One pause of the strip. It has no object of its own: it reads the bar each time.
class PauseItem final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PauseItem(TimelineBar* bar, int index) : m_bar{bar}, m_index{index} {}

    [[nodiscard]] int index() const { return m_index; }

    // Every method that reads the pause checks this first, because a client can hold an item after
    // the bar is gone or its list has become shorter.
    bool isValid() const override { return m_bar && m_index < pauseCount(*m_bar); }
    // With no QObject behind it, an item cannot be found through Qt's object lookup; it lives in
    // the cache under the id that TimelineItem::child keeps.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_bar ? QAccessible::queryAccessibleInterface(m_bar.data()) : nullptr;
    }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) {
            return {};
        }
        switch (kind) {
        case QAccessible::Name:
            return pauseAccessibleName(m_index, pauseCount(*m_bar), pause(), isCut());
        case QAccessible::Help:
        case QAccessible::Description:
            return QString::fromStdString(l10n::text("timeline.pauseButton.help"));
        default:
            return {};
        }
    }
    void setText(QAccessible::Text /*kind*/, const QString& /*text*/) override {}

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // Cut to the strip, since a zoomed view can put a pause partly or wholly outside it. An
        // empty result is what state() takes as offscreen.
        const QRect face =
            pauseButtonRect(pause(), m_bar->view(), m_bar->height()).toAlignedRect() &
            m_bar->rect();
        return face.isEmpty() ? QRect{} : QRect{m_bar->mapToGlobal(face.topLeft()), face.size()};
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        state.checkable = true;
        state.checked = isCut();
        // Selected marks the pause the bar remembers, focused also needs the bar to have keyboard
        // focus. After Tab leaves the strip the item stays selected but is no longer focused.
        const bool focused = m_bar->focusedPause() == m_index;
        state.focused = focused && m_bar->hasFocus();
        state.selected = focused;
        if (rect().isEmpty()) {
            // Scrolled out of a zoomed strip.
            state.offscreen = true;
            state.invisible = !m_bar->isVisible();
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast to the action base matters: with two base classes its address differs from that
        // of the item, and the caller turns the void pointer straight back into that base.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {toggleAction(), setFocusAction()}; }
    QStringList keyBindingsForAction(const QString& /*action*/) const override { return {}; }
    void doAction(const QString& action) override {
        if (!isValid()) {
            return;
        }
        if (action == toggleAction() || action == pressAction()) {
            // The check state does not change here; it follows when the bar is given a new set
            // through setDisabled.
            m_bar->requestToggle(m_index);
        } else if (action == setFocusAction()) {
            // Focus is taken first so that setFocusedPause finds the bar focused and announces the
            // pause.
            m_bar->setFocus(Qt::OtherFocusReason);
            m_bar->setFocusedPause(m_index);
        }
    }

private:
    // Needs isValid() to hold, as the index is not checked here.
    [[nodiscard]] const Segment& pause() const {
        return m_bar->data().silences[static_cast<std::size_t>(m_index)];
    }
    // The set holds the restored pauses, so a pause that is missing from it is cut.
    [[nodiscard]] bool isCut() const { return !m_bar->data().disabled.contains(m_index); }

    QPointer<TimelineBar> m_bar;
    int m_index;
};

// The strip as a list of its pauses. Items are made when first asked for and kept
// (registered with Qt's cache) until the strip goes; one that outlives its pause reads
// as invalid until the recording has that many pauses again.
class TimelineItem final : public QAccessibleWidget {
public:
    explicit TimelineItem(TimelineBar* bar) : QAccessibleWidget{bar, QAccessible::List} {}
    // The cache owns the registered items and would keep them after the strip, so they are removed
    // by id here.
    ~TimelineItem() override {
        for (const QAccessible::Id id : m_ids) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return pauseCount(*bar()); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        const auto at = static_cast<std::size_t>(index);
        // The slot number is the pause index and 0 means not made yet. If pause 4 is asked for
        // first, the list grows to five slots and the first four stay 0.
        if (at >= m_ids.size()) {
            m_ids.resize(at + 1, 0);
        }
        if (m_ids[at] == 0) {
            m_ids[at] = QAccessible::registerAccessibleInterface(new PauseItem{bar(), index});
        }
        return QAccessible::accessibleInterface(m_ids[at]);
    }

    // An interface of another kind fails the cast and gives -1, as does an item whose pause no
    // longer exists.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const PauseItem*>(child);
        return item && item->index() < childCount() ? item->index() : -1;
    }

    QAccessibleInterface* focusChild() const override {
        const std::optional<int> focused = bar()->focusedPause();
        return focused && bar()->hasFocus() ? child(*focused) : nullptr;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = bar()->mapFromGlobal(QPoint{x, y});
        // The same hit test as for the mouse, so overlapping buttons resolve to the same pause.
        const std::optional<int> pause =
            pauseAt(bar()->data().silences, bar()->view(), bar()->height(), QPointF{local});
        return pause ? child(*pause) : nullptr;
    }

private:
    [[nodiscard]] TimelineBar* bar() const { return static_cast<TimelineBar*>(widget()); }

    // Mutable because child() is const in Qt's interface but fills the list as it goes.
    mutable std::vector<QAccessible::Id> m_ids;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    // The name must match the class name in the meta-object, namespace included. For other classes
    // the null result leaves the choice to Qt's other factories.
    if (className == QLatin1String{"sorvane::ui::TimelineBar"}) {
        if (auto* bar = qobject_cast<TimelineBar*>(object)) {
            return new TimelineItem{bar};
        }
    }
    return nullptr;
}

} // namespace

void installAccessibility() {
    // Each TimelineBar constructor calls this; the local static runs the registration on the first
    // call and skips it afterwards.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

} // namespace sorvane::ui::timeline
