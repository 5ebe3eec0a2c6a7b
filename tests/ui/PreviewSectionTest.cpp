// The preview section on a real AppModel with fake services: the position text, the play
// button's icon, width and enabled state, the skip switch and the picture's output.
#include "ui/PreviewSection.h"

#include "support/AppModelTestAccess.h"
#include "support/FakeServices.h"
#include "ui/Icons.h"
#include "ui/SwitchButton.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVideoWidget>

#include <gtest/gtest.h>

#include <memory>

namespace sorvane::ui {
namespace {

using Phase = AppModel::Phase;

// 3725 seconds are 3600 + 2 * 60 + 5, hence "1:02:05". The playhead is rounded like the duration,
// so 3724.6 shows the full time at the end of playback instead of stopping one second short.
// Without an analysis the duration reads as zero.
TEST(PreviewLogic, TimeLabelShowsPositionAndDuration) {
    Analysis hour;
    hour.duration = 3725;
    struct Case {
        double playhead;
        std::optional<Analysis> analysis;
        const char* expected;
    };
    const Case cases[] = {
        {.playhead = 65, .analysis = hour, .expected = "1:05 / 1:02:05"},
        {.playhead = 0, .analysis = std::nullopt, .expected = "0:00 / 0:00"},
        {.playhead = 3724.6, .analysis = hour, .expected = "1:02:05 / 1:02:05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preview::timeLabel(c.playhead, c.analysis).toStdString(), c.expected);
    }
}

// An absent analysis counts as having a picture, so the panel for sound appears only once a file
// is known to hold no video.
TEST(PreviewLogic, PictureIsHiddenOnlyForKnownSoundOnlyFiles) {
    Analysis sound;
    Analysis video;
    video.hasVideo = true;
    EXPECT_TRUE(preview::showsPicture(std::nullopt));
    EXPECT_TRUE(preview::showsPicture(video));
    EXPECT_FALSE(preview::showsPicture(sound));
}

// The test tells two calls of setChecked(false) apart by the state they meet. After the first
// click the button is already off, so the call changes nothing and the slide must go on. After the
// second click the button is on, so the same call is a real change and the knob must jump back to
// 0 at once.
TEST(SwitchButton, ClicksSlideTheKnobAndValuesFromCodeJump) {
    SwitchButton button{QStringLiteral("Skip pauses")};
    button.setChecked(true);
    EXPECT_DOUBLE_EQ(button.knobPosition(), 1.0);
    QTest::mouseClick(&button, Qt::LeftButton);
    button.setChecked(false); // the model echoing the click
    EXPECT_GT(button.knobPosition(), 0.0) << "the echo cut the slide short";
    // The slide has to be over within 300 ms, after which the knob rests exactly at its end
    // position.
    QTest::qWait(300);
    EXPECT_DOUBLE_EQ(button.knobPosition(), 0.0);

    QTest::mouseClick(&button, Qt::LeftButton);
    button.setChecked(false); // refused: the model keeps the old value
    EXPECT_DOUBLE_EQ(button.knobPosition(), 0.0);
    EXPECT_FALSE(button.isChecked());
}

class PreviewSectionWidget : public ::testing::Test {
protected:
    // The section is given a size and exposed before each test, because widths, masks and mouse
    // clicks depend on a real layout.
    void SetUp() override {
        section = std::make_unique<PreviewSection>(model);
        section->resize(600, 420);
        section->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(section.get()));
    }
    [[nodiscard]] test::FakePlayer& player() const { return test::fakePlayer(model.player()); }
    // QIcon has no comparison operator, so icons are compared by their pixels. The fixed size and
    // a device pixel ratio of 1 make both sides render alike.
    [[nodiscard]] static QImage iconImage(const QIcon& icon) {
        return icon.pixmap(QSize{16, 16}, 1.0).toImage();
    }

    // The order of these members matters: the model is built from the services, and the section,
    // declared last, is destroyed first, while the model it refers to still exists.
    Services services = test::fakeServices();
    AppModel model{services};
    std::unique_ptr<PreviewSection> section;
};

// The player belongs to the model and outlives the section. If the section did not clear the
// output when it goes, the player would keep a pointer to a deleted video widget.
TEST_F(PreviewSectionWidget, PictureGoesToTheModelsPlayerAndIsDetachedOnClose) {
    EXPECT_EQ(player().videoOutput, section->videoWidget());
    EXPECT_EQ(section->videoWidget()->height(), preview::kPictureHeight);
    section.reset();
    EXPECT_EQ(player().videoOutput, nullptr);
}

// Playing must not wait for the analysis: with no result yet the button is enabled, and one click
// reaches the player as exactly one play call.
TEST_F(PreviewSectionWidget, FirstAnalysisRunningShowsZeroTimesAndPlays) {
    AppModelTestAccess::setLoaded(model, QStringLiteral("/tmp/talk.m4a"), std::nullopt,
                                  Phase::analyzing);
    EXPECT_EQ(section->timeText()->text().toStdString(), "0:00 / 0:00");
    ASSERT_TRUE(section->playButton()->isEnabled());
    section->playButton()->click();
    EXPECT_EQ(player().callsOf(test::FakePlayer::Call::play).size(), 1u);
}

TEST_F(PreviewSectionWidget, TimeFollowsThePlayhead) {
    Analysis analysis;
    analysis.duration = 3725;
    analysis.keeps = {{0, 3725}};
    AppModelTestAccess::setLoaded(model, QStringLiteral("/tmp/talk.mp4"), analysis, Phase::ready);
    // No file is played here; the playhead is set in the model, and the label must follow from the
    // model's change alone.
    AppModelTestAccess::setPlayhead(model, 65);
    EXPECT_EQ(section->timeText()->text().toStdString(), "1:05 / 1:02:05");
}

TEST_F(PreviewSectionWidget, PlayButtonSwapsItsIconButKeepsItsWidth) {
    QPushButton* play = section->playButton();
    // The width is taken while the play icon shows and compared after each swap, since a button
    // that changed its width would shift the controls beside it.
    const int width = play->width();
    EXPECT_EQ(iconImage(play->icon()), iconImage(icons::symbol(QStringLiteral("play.fill"))));
    AppModelTestAccess::setPlaying(model, true);
    // Processing events lets pending layout requests run, so a width that the new icon would
    // change is already in effect when it is measured.
    QApplication::processEvents();
    EXPECT_EQ(iconImage(play->icon()), iconImage(icons::symbol(QStringLiteral("pause.fill"))));
    EXPECT_EQ(play->width(), width);
    AppModelTestAccess::setPlaying(model, false);
    QApplication::processEvents();
    EXPECT_EQ(iconImage(play->icon()), iconImage(icons::symbol(QStringLiteral("play.fill"))));
    EXPECT_EQ(play->width(), width);
}

// The switch and the model are checked in both directions: clicks must reach the model at once,
// and a change made in the model must move the switch. Encoding turns off the play button only, so
// the second click still takes effect.
TEST_F(PreviewSectionWidget, SwitchWritesTheModelAtOnceAndStaysUsableWhileSaving) {
    SwitchButton* skip = section->skipSwitch();
    ASSERT_TRUE(model.skipPausesInPreview());
    EXPECT_TRUE(skip->isChecked());
    QTest::mouseClick(skip, Qt::LeftButton);
    EXPECT_FALSE(model.skipPausesInPreview());

    AppModelTestAccess::setPhase(model, Phase::encoding);
    EXPECT_FALSE(section->playButton()->isEnabled());
    EXPECT_TRUE(skip->isEnabled());
    QTest::mouseClick(skip, Qt::LeftButton);
    EXPECT_TRUE(model.skipPausesInPreview());

    model.setSkipPausesInPreview(false); // from elsewhere, e.g. stored preferences
    EXPECT_FALSE(skip->isChecked());

    AppModelTestAccess::setPhase(model, Phase::ready);
    EXPECT_TRUE(section->playButton()->isEnabled());
}

TEST_F(PreviewSectionWidget, SoundOnlyFilesShowThePanelInsteadOfAPicture) {
    // A QStackedWidget is the parent of its pages, so the stack is found through the video widget;
    // the cast gives null if the section is ever built differently.
    auto* picture = qobject_cast<QStackedWidget*>(section->videoWidget()->parentWidget());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->currentWidget(), section->videoWidget());
    Analysis sound;
    sound.duration = 10;
    sound.keeps = {{0, 10}};
    AppModelTestAccess::setLoaded(model, QStringLiteral("/tmp/talk.m4a"), sound, Phase::ready);
    EXPECT_EQ(picture->currentWidget(), section->soundPanel());
    // Only the picture's native window needs the (jagged) mask; the panel paints smooth
    // corners itself, which a mask would cut back to whole pixels.
    EXPECT_FALSE(section->videoWidget()->mask().isEmpty());
    EXPECT_TRUE(section->soundPanel()->mask().isEmpty());
}

} // namespace
} // namespace sorvane::ui
