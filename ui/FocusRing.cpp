/*
 * Moves one transparent child widget from control to control as the application's focus changes.
 * follow() takes the event filter off the old target, decides whether the new one qualifies, then
 * reparents, sizes and raises the ring. Until the next change, eventFilter() keeps the ring fitted
 * and on top.
 */
#include "ui/FocusRing.h"

#include "ui/Contrast.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace sorvane::ui {

namespace {

constexpr double kLine = 2.0;
constexpr double kRadius = 5.0;

class RingWidget final : public QWidget {
public:
    explicit RingWidget(QWidget* parent) : QWidget{parent} {
        // The ring covers the control's whole rectangle, so clicks have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter{this};
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen{focusRingColour(palette()), kLine});
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path; moving the path in by half of 2 px keeps the outer 1 px
        // from being clipped.
        const double half = kLine / 2.0;
        painter.drawRoundedRect(QRectF{rect()}.adjusted(half, half, -half, -half), kRadius,
                                kRadius);
    }
};

} // namespace

FocusRing::FocusRing(QWidget* window) : QObject{window}, m_window{window} {
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* /*old*/, QWidget* now) { follow(now); });
    // The signal reports later changes only, so a control that already has the focus is picked up
    // here.
    follow(QApplication::focusWidget());
}

namespace {
// A container of a native surface (the video picture): a ring laid over it would hide the
// surface, so such a container gets none.
bool holdsNativeSurface(const QWidget& widget) {
    const QList<QWidget*> inside = widget.findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(), [](const QWidget* child) {
        return child->testAttribute(Qt::WA_NativeWindow) || child->inherits("QWindowContainer");
    });
}
} // namespace

void FocusRing::follow(QWidget* focus) {
    if (m_target) {
        m_target->removeEventFilter(this);
    }
    // Comparing window() leaves out controls in dialogs, which are windows of their own.
    const bool ours = focus && focus != m_ring && focus->window() == m_window &&
                      !focus->property(kOwnFocusRing).toBool() && !holdsNativeSurface(*focus);
    m_target = ours ? focus : nullptr;
    if (!m_target) {
        if (m_ring) {
            m_ring->hide();
        }
        return;
    }
    if (!m_ring) {
        m_ring = new RingWidget{m_target};
    } else if (m_ring->parentWidget() != m_target) {
        // setParent() hides a widget, hence the show() below even for a ring that was visible
        // before.
        m_ring->setParent(m_target);
    }
    m_target->installEventFilter(this);
    m_ring->setGeometry(m_target->rect());
    m_ring->raise();
    m_ring->show();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target && m_ring && event->type() == QEvent::Resize) {
        m_ring->setGeometry(m_target->rect());
    }
    if (watched == m_target && m_ring && event->type() == QEvent::ChildAdded) {
        // A control that adds children later keeps the ring on top of them.
        m_ring->raise();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace sorvane::ui
