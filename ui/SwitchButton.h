#pragma once
// A small on/off switch with its label on the left, as desktop settings show them: a
// rounded track in the tint colour when on, a white knob that slides across. It is a
// checkable QAbstractButton, so clicks, Space and toggled() behave as for a check box.
// GUI thread only.

#include <QAbstractButton>

class QVariantAnimation;

namespace sorvane::ui {

class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(const QString& text = {}, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    // Where the knob is drawn: 0 at off, 1 at on, between while it slides.
    [[nodiscard]] double knobPosition() const { return m_position; }

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    [[nodiscard]] QRectF trackRect() const;
    void slideTo(bool on);

    QVariantAnimation* m_slide;
    // 0 = off, 1 = on; between while the knob slides.
    double m_position{0.0};
};

} // namespace sorvane::ui
