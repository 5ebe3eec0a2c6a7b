#pragma once
// The primary action button: a white medium-weight label on a rounded brand gradient.
// Disabled, only the gradient fades (to 0.4); the label stays fully white. While pressed
// the whole button shrinks to 97 % around its centre, springing back on release.
// A plain QPushButton otherwise (clicked, default, shortcuts); GUI thread only.

#include <QPushButton>

class QVariantAnimation;

namespace sorvane::ui {

class BrandButton : public QPushButton {
    Q_OBJECT
public:
    explicit BrandButton(const QString& text = {}, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // The scale the button is drawn at now: 1 at rest, moving toward 0.97 while pressed.
    [[nodiscard]] double pressScale() const { return m_scale; }

    // Opacity of the gradient behind the label for an enabled or disabled button.
    [[nodiscard]] static double backgroundOpacity(bool enabled) { return enabled ? 1.0 : 0.4; }
    // The scale a button settles at when pressed or released.
    [[nodiscard]] static double targetScale(bool pressed) { return pressed ? 0.97 : 1.0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void animateTo(double scale);
    [[nodiscard]] QFont labelFont() const;

    QVariantAnimation* m_animation;
    double m_scale{1.0};
};

} // namespace sorvane::ui
