// The brand gradient's direction and the brand button's pressed and disabled looks.
#include "ui/Brand.h"
#include "ui/BrandButton.h"

#include <QImage>
#include <QTest>
#include <cmath>

#include <gtest/gtest.h>

namespace sorvane::ui {
namespace {

TEST(Brand, GradientRunsLeftToRightAcrossTheWholeShape) {
    for (const QRectF rect : {QRectF{0, 0, 600, 44}, QRectF{30, 10, 12, 12}}) {
        const QLinearGradient gradient = Brand::gradient(rect);
        EXPECT_EQ(gradient.start(), (QPointF{rect.left(), rect.center().y()}));
        EXPECT_EQ(gradient.finalStop(), (QPointF{rect.right(), rect.center().y()}));
        ASSERT_EQ(gradient.stops().size(), 2);
        EXPECT_EQ(gradient.stops().front(), (QGradientStop{0.0, Brand::start()}));
        EXPECT_EQ(gradient.stops().back(), (QGradientStop{1.0, Brand::end()}));
    }
}

// The opacity of the gradient in the insets around the label, and whether the label
// has pixels of fully opaque white.
struct Look {
    int backgroundAlpha{0};
    bool opaqueWhiteText{false};
};

Look lookOf(BrandButton& button) {
    QImage image{button.size(), QImage::Format_ARGB32};
    image.fill(Qt::transparent);
    button.render(&image, {}, {}, QWidget::DrawChildren);
    Look look;
    look.backgroundAlpha = image.pixelColor(4, image.height() / 2).alpha();
    EXPECT_EQ(image.pixelColor(image.width() / 2, 2).alpha(), look.backgroundAlpha);
    for (int y = 0; y < image.height() && !look.opaqueWhiteText; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == QColor{Qt::white}) {
                look.opaqueWhiteText = true;
                break;
            }
        }
    }
    return look;
}

TEST(BrandButton, DisabledFadesTheGradientButNotTheLabel) {
    BrandButton button{QStringLiteral("Save")};
    button.resize(button.sizeHint());
    const Look enabled = lookOf(button);
    EXPECT_EQ(enabled.backgroundAlpha, 255);
    EXPECT_TRUE(enabled.opaqueWhiteText);

    button.setEnabled(false);
    const Look disabled = lookOf(button);
    EXPECT_NEAR(disabled.backgroundAlpha, 102, 2);
    EXPECT_TRUE(disabled.opaqueWhiteText);

    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0) << "a disabled button ignores clicks";
    EXPECT_DOUBLE_EQ(button.pressScale(), 1.0);
}

TEST(BrandButton, ShrinksWhilePressedAndSpringsBack) {
    BrandButton button{QStringLiteral("Open")};
    button.resize(button.sizeHint());
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // The animation settles on its end value at the first timer tick after its
    // duration; on a loaded machine that tick can come late, so wait for it.
    const auto settlesAt = [&button](double scale) {
        return QTest::qWaitFor([&] { return std::abs(button.pressScale() - scale) < 1e-9; }, 5000);
    };
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(settlesAt(0.97)) << button.pressScale();
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_TRUE(settlesAt(1.0)) << button.pressScale();
}

} // namespace
} // namespace sorvane::ui
