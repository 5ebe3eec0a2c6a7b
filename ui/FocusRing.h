#pragma once
// The keyboard focus ring of the window's standard controls (buttons, sliders, scroll
// bars, lists): a 2 px rounded ring along the focused control's edge, in the palette's
// highlight colour made to stand at 3:1 against the window, so that the focus shows the
// same in a light and a dark palette and under any widget style. The ring is a small
// child of the control itself, so no container clips it and it moves with the control.
// Controls that paint their own ring set the property kOwnFocusRing and are left alone.
// One per window; it follows the focus by itself. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace sorvane::ui {

// A control's dynamic property: true when it draws its own focus ring.
inline constexpr const char* kOwnFocusRing = "sorvaneOwnFocusRing";

class FocusRing : public QObject {
    Q_OBJECT
public:
    // Follows the focus among the controls of `window`.
    explicit FocusRing(QWidget* window);

    // The control the ring is shown on, if any.
    [[nodiscard]] QWidget* target() const { return m_target; }
    // The painted ring (a child of the target while shown); null before the first one.
    [[nodiscard]] QWidget* ring() const { return m_ring; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* focus);

    QWidget* m_window;
    QPointer<QWidget> m_target;
    // Made again when it went with a control that was deleted while focused.
    QPointer<QWidget> m_ring;
};

} // namespace sorvane::ui
