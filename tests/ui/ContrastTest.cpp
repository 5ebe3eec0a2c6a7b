// Text contrast: the WCAG arithmetic, the tones worked out from a palette, and every text
// the window shows in its states, measured from the colours its widgets paint with, in the
// light and the dark palette.
#include "ui/Contrast.h"

#include "support/AppModelTestAccess.h"
#include "support/FakeServices.h"
#include "support/FakeWindowServices.h"
#include "support/Palettes.h"
#include "ui/AppScene.h"
#include "ui/BatchView.h"
#include "ui/ContentView.h"
#include "ui/MainWindow.h"
#include "ui/ViewKit.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace sorvane::ui {
namespace {

using contrast::ratio;

TEST(Contrast, RatiosFollowTheWcagFormula) {
    EXPECT_NEAR(ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ratio(Qt::white, Qt::white), 1.0, 1e-9);
    // #767676 is the lightest grey that reads at 4.5:1 on white.
    EXPECT_NEAR(ratio(QColor{0x76, 0x76, 0x76}, Qt::white), 4.54, 0.01);
    // A translucent text is measured as it lands on the background.
    QColor half{Qt::black};
    // Half-opaque black over white lands at about 127.5 per channel, next to 0x80. The tolerance
    // covers that half step.
    half.setAlphaF(0.5f);
    EXPECT_NEAR(ratio(half, Qt::white), ratio(QColor{0x80, 0x80, 0x80}, Qt::white), 0.05);
}

// Tries one mid green on backgrounds from white to black. It reaches about 2.7 on white and 7.7 on
// black, so both outcomes occur: a corrected colour and an untouched one.
TEST(Contrast, ReadableDarkensOnLightAndLightensOnDarkOnlyAsFarAsNeeded) {
    const QColor green = QColor::fromRgbF(0.20f, 0.70f, 0.33f);
    for (const QColor background : {QColor{Qt::white}, QColor{0xef, 0xef, 0xef},
                                    QColor{0x2b, 0x2b, 0x2e}, QColor{Qt::black}}) {
        const QColor fixed = contrast::readable(green, background);
        // The small margin leaves room for a colour that only just passes: it may be returned as
        // it is or nudged, and the bounds below accept both.
        if (ratio(green, background) >= contrast::kMinimumRatio + 0.05) {
            EXPECT_EQ(fixed, green);
            continue;
        }
        EXPECT_GE(ratio(fixed, background), contrast::kMinimumRatio)
            << background.name().toStdString();
        // The upper bound fails a correction that simply jumps to black or white; the hue should
        // change no more than reading requires.
        EXPECT_LT(ratio(fixed, background), contrast::kMinimumRatio + 0.3);
    }
    // A colour that reads already is left alone.
    EXPECT_EQ(contrast::readable(Qt::black, Qt::white), QColor{Qt::black});
}

// Every enabled text on screen: labels by their palette, elided labels by their colour.
void expectReadable(QWidget& root, const QColor& window, const QColor& list, const char* state) {
    // Labels and colours may be updated by queued events after a state change, so these run before
    // anything is measured.
    QApplication::processEvents();
    int checked = 0;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root) || !widget->isEnabled()) {
            continue;
        }
        QColor text;
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // The Active group is named outright, so the result does not depend on whether the
            // window is the active one.
            text = label->palette().color(QPalette::Active, QPalette::WindowText);
            shown = label->text();
        } else if (auto* elided = qobject_cast<ElidedLabel*>(widget)) {
            text = elided->color();
            shown = elided->text();
        } else {
            // Other widgets are left out, buttons among them, because their text colour is not
            // read here.
            continue;
        }
        if (shown.isEmpty()) {
            continue;
        }
        bool inList = false;
        // The batch list has a backdrop of its own, so a text with the list anywhere among its
        // ancestors is measured against that colour instead of the window's.
        for (QWidget* p = widget; p; p = p->parentWidget()) {
            inList = inList || p->objectName() == QStringLiteral("batchList");
        }
        const QColor background = inList ? list : window;
        ++checked;
        EXPECT_GE(ratio(text, background), contrast::kMinimumRatio)
            << state << ": \"" << shown.toStdString() << "\" " << text.name().toStdString()
            << " on " << background.name().toStdString();
    }
    // Guards against an empty pass: a state in which hardly any text was found would otherwise
    // succeed.
    EXPECT_GE(checked, 3) << state;
}

// Drives one scene through its states under a given palette. The palette is set before the scene
// is built, so the widgets start out with it.
void checkEveryState(const QPalette& palette) {
    QApplication::setPalette(palette);
    const Services services = test::fakeServices();
    // The saved total is stored before the scene exists, so it is already there when the first
    // screen is made.
    test::fakeStore(services).setValue(QStringLiteral("totalSecondsSaved"), 754.0);
    const test::FakeWindowServices windowServices;
    AppScene scene{services, windowServices.services()};
    scene.show();
    MainWindow& window = scene.window();
    // Colours come from the content's palette, not from the argument, since that is the one its
    // widgets inherit.
    const QPalette used = window.content()->palette();
    // A translucent window colour is flattened over white first, because the ratio needs an opaque
    // background.
    const QColor background =
        contrast::over(used.color(QPalette::Active, QPalette::Window), Qt::white);
    const QColor list = listBackdrop(used);
    AppModel& model = scene.model();

    expectReadable(window, background, list, "welcome");
    Analysis analysis;
    analysis.duration = 60;
    analysis.silences = {{10, 12}, {30, 31}};
    // The first pause, 10 to 12, is cut with 0.15 s left at each end. The second, 30 to 31, lies
    // inside the last kept range, which agrees with index 1 being disabled below.
    analysis.keeps = {{0, 10.15}, {11.85, 60}};
    analysis.levels = std::vector<float>(1200, 0.2f);
    AppModelTestAccess::setLoaded(model, QStringLiteral("/tmp/talk.m4a"), analysis,
                                  AppModel::Phase::ready);
    AppModelTestAccess::setDisabledSilences(model, {1});
    expectReadable(window, background, list, "ready");
    // The output path is set before the phase, so the done screen has its text when it appears;
    // the error message below comes first for the same reason.
    AppModelTestAccess::setOutputURL(model, QStringLiteral("/tmp/talk (shortened).m4a"));
    AppModelTestAccess::setPhase(model, AppModel::Phase::done);
    expectReadable(window, background, list, "done");
    AppModelTestAccess::setErrorMessage(model, QStringLiteral("The file cannot be read."));
    AppModelTestAccess::setPhase(model, AppModel::Phase::failed);
    expectReadable(window, background, list, "failed");

    std::vector<BatchItem> items;
    const std::vector<BatchItemStatus> statuses{
        BatchStatus::Waiting{},
        BatchStatus::Analyzing{},
        BatchStatus::Encoding{0.42},
        BatchStatus::Done{0.31, QStringLiteral("/tmp/a (shortened).mp4")},
        BatchStatus::Skipped{QStringLiteral("No sound track")},
        BatchStatus::Failed{QStringLiteral("The file cannot be read.")}};
    for (const BatchItemStatus& status : statuses) {
        // All rows share one path, so the fresh id is what tells them apart.
        items.push_back({QUuid::createUuid(), QStringLiteral("/tmp/a.mp4"), status});
    }
    scene.batch().setItemList(items);
    expectReadable(window, background, list, "batch");

    // The keyboard's focus ring stands out as a control's edge must, on the window and on
    // the batch list.
    EXPECT_GE(ratio(focusRingColour(used), background), contrast::kControlRatio);
    EXPECT_GE(ratio(focusRingColour(used), list), contrast::kControlRatio);

    // Links and the brand button's white label.
    EXPECT_GE(ratio(textColour(TextTone::link, used), background), contrast::kMinimumRatio);
    // Here the background is the colour being adjusted and white the fixed one. That works because
    // the ratio is the same whichever of the two is the text.
    EXPECT_GE(
        ratio(Qt::white, contrast::readable(QColor::fromRgbF(0.30f, 0.50f, 1.00f), Qt::white)),
        contrast::kMinimumRatio);
}

TEST(Contrast, EveryTextInTheWindowReadsInTheLightPalette) {
    checkEveryState(QApplication::style()->standardPalette());
}

// The application palette is global and outlasts a test, but checkEveryState() sets its own first,
// so the order of the two palette tests does not matter.
TEST(Contrast, EveryTextInTheWindowReadsInTheDarkPalette) {
    checkEveryState(test::darkPalette());
}

} // namespace
} // namespace sorvane::ui
