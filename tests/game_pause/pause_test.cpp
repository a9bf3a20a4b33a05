// The pause dialog on the play scene of the shipped game, added as the play scene adds it:
// on the current scene under TAG_PAUSED at z 6 with the opened flag set.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "PausedLayer.h"
#include "SoundManager.h"
#include "TutorialLayer.h"
#include "engine/core/EventListener.h"
#include "engine/core/GLView.h"
#include "engine/render/Image.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "tests/game_home/home_env.h"

namespace home_test {
namespace {

constexpr int kStage = 3;
// The JNI descriptor of a method that takes a String and an int and returns nothing. The share
// tests read the recorded arguments in that order: args[0] is the path, args[1] the kind.
constexpr const char* kShareSignature = "(Ljava/lang/String;I)V";

/// Records the music calls that reach the sound output.
class MusicRecorder : public lw::AudioBackend {
public:
    // One entry per call, oldest first, such as "pause" or "play Audio/backgroundMusic.mp3
    // looping". playing() empties the list as its last step, so a test sees only what happened on
    // the play scene.
    std::vector<std::string> calls;
    void preloadMusic(const std::string&) override {}
    void playMusic(const std::string& path, bool loop) override {
        calls.push_back("play " + path + (loop ? " looping" : ""));
    }
    void stopMusic() override { calls.push_back("stop"); }
    void pauseMusic() override { calls.push_back("pause"); }
    void resumeMusic() override { calls.push_back("resume"); }
    void preloadEffect(const std::string&) override {}
    // Effects leave no trace here. clicks() counts them from SimpleAudio's list of active effects
    // instead.
    void playEffect(unsigned int, const std::string&, bool, float, float, float) override {}
    void stopEffect(unsigned int) override {}
    void stopAllEffects() override {}
    void shutdown() override {}
};

/// The mean difference per colour channel of two pictures of one size.
double meanDifference(const lw::Image& a, const lw::Image& b) {
    double sum = 0.0;
    // The size comes from `a` alone, so `b` must be at least as large, and neither side may be
    // zero because the sum is divided by the area. Alpha is left out. Two pictures that differ by
    // 2 in each colour channel of each pixel give 2.0.
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            for (int c = 0; c < 3; ++c) sum += std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]);
        }
    }
    return sum / (3.0 * a.width * a.height);
}

// Enters the play scene and opens the pause dialog on it. The usual order in a test is playing(),
// then settings or globals the dialog should find, then open() or openSettled(). The music counter
// and the tutorial factory are static state of PausedLayer that outlives a dialog, so SetUp and
// TearDown reset or restore them around each test.
class PauseTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        ASSERT_TRUE(lwtest::loadSheets({"sheets/PausedLayer.sheet", "sheets/GamePlay.sheet"}));
        record("AndroidShare", kShareSignature);
        PausedLayer::BgmCounter() = 0;  // as at the start of the app
        // Tests replace the factory through the reference it returns, so the original is kept here
        // for TearDown to put back.
        realPages_ = PausedLayer::TutorialFactory();
        lw::SimpleAudio::getInstance()->setBackend(&music_);
    }

    void TearDown() override {
        PausedLayer::TutorialFactory() = realPages_;  // the game's own pages for later tests
        HomeTest::TearDown();
        // The recorder is a member of the fixture and dies with it, while SimpleAudio is a
        // singleton. It has to let go of the address here, after the base teardown, during which
        // the recorder can still be called.
        lw::SimpleAudio::getInstance()->setBackend(nullptr);
    }

    std::function<lw::Node*()> realPages_;

    /// On the play scene at kStage (an event level when `event`); `beforePlay` runs on the
    /// home scene first.
    void playing(bool event = false, const std::function<void()>& beforePlay = {}) {
        startAtHome();
        // Runs while the home scene is current, so a test can use the home scene's own buttons, as
        // the switch cases do to turn the music off there.
        if (beforePlay) beforePlay();
        advanceMs(1000);
        frame();
        ui()->DataLoadingOver(true);
        ui()->PlayerLevel(event ? 1 : kStage);
        if (event) {
            // An event level is opened with -1 as its stage and the last argument true; its number
            // is put in the store under "activelevel" before the scene opens. A normal level
            // passes its stage directly.
            store()->setIntegerForKey("activelevel", 1);
            ui()->OpenScence(SCENE_GAME, -1, true);
        } else {
            ui()->OpenScence(SCENE_GAME, kStage, false);
        }
        frame();
        ASSERT_EQ(ui()->CurentScene(), SCENE_GAME);
        ASSERT_EQ(play()->IsActive(), event);
        takeSent();
        // Drops the music calls made on the way here, including those caused by `beforePlay`, so
        // that tests can compare the whole list with what the dialog did.
        music_.calls.clear();
    }

    /// Opens the dialog as the play scene does.
    PausedLayer* open() {
        PausedLayer* d = PausedLayer::create();
        // ASSERT macros only work in functions that return void, so this one records the failure
        // with EXPECT and returns null. Callers therefore assert on the pointer before using it.
        EXPECT_NE(d, nullptr);
        if (!d) return nullptr;
        ui()->GetCurentScence()->addChild(d, PausedLayer::kZ, TAG_PAUSED);
        // The opener sets the flag, separately from adding the dialog. Closing through the
        // dialog's own button clears it again, which the close tests check.
        ui()->IsPausedLayerOpened(true);
        return d;
    }

    /// Opens the dialog and lets its panel settle.
    PausedLayer* openSettled() {
        PausedLayer* d = open();
        // The panel drops in from above the view. The layout test finds it at the centre after
        // 0.75 seconds, so a full second leaves the buttons at rest before a tap is aimed at them.
        run(1.f);
        return d;
    }

    PausedLayer* dialog() {
        lw::Node* scene = ui()->GetCurentScence();
        // Looks the dialog up afresh instead of trusting an earlier pointer. Null means there is
        // no scene, no child with the tag, or a child of another type, so tests use it to show
        // that the dialog is gone.
        return scene ? dynamic_cast<PausedLayer*>(scene->getChildByTag(TAG_PAUSED)) : nullptr;
    }

    static int clicks() {
        int n = 0;
        // Counts click sounds in the active list, whatever started them. Tests take the number
        // before a press and compare the difference.
        for (const auto& [id, effect] : lw::SimpleAudio::getInstance()->activeEffects()) {
            if (effect.path == kClickSound) ++n;
        }
        return n;
    }

    int count(const std::string& triple) const {
        int n = 0;
        // A triple is three parts joined by slashes and must match in full. An empty last part
        // still leaves its slash, as in "pause/ask_friends/".
        for (const std::string& a : analytics()) n += a == triple ? 1 : 0;
        return n;
    }

    /// The running scene drawn into a picture of the window's size.
    static lw::Image capture() {
        const lw::Size win = lw::Director::getInstance()->getWinSize();
        lw::RenderTexture* target =
            lw::RenderTexture::create(static_cast<int>(win.width), static_cast<int>(win.height));
        EXPECT_NE(target, nullptr);
        if (!target) return {};
        target->begin();
        // Draws whatever scene is running at this moment, with any dialog on it, between begin()
        // and end() so that it lands in the target and not in the window. If no target could be
        // made, the result is an empty image.
        target->visitNode(lw::Director::getInstance()->getRunningScene());
        target->end();
        return target->newImage();
    }

    MusicRecorder music_;
};

// ---- the switches ----

struct OverlayCase {
    const char* name;
    int sound, bgm, notify;  // stored before the dialog opens
};

void PrintTo(const OverlayCase& c, std::ostream* os) {
    *os << c.name;
}

class OverlayTest : public PauseTest, public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(OverlayTest, EachOverlayShowsWhenItsSettingIsNotOne) {
    const OverlayCase c = GetParam();
    playing();
    // The settings are stored before open() because the overlays are checked straight after
    // creation, with no press or frame between. Only 1 counts as on: both 2 and the 0 of the
    // NotSetIsOff case show the overlay.
    store()->setIntegerForKey("sound_config", c.sound);
    store()->setIntegerForKey("bgm_config", c.bgm);
    store()->setIntegerForKey("notify_config", c.notify);
    PausedLayer* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->SoundOffOverlay()->isVisible(), c.sound != 1);
    EXPECT_EQ(d->MusicOffOverlay()->isVisible(), c.bgm != 1);
    EXPECT_EQ(d->NotifyOffOverlay()->isVisible(), c.notify != 1);
    EXPECT_EQ(d->SoundOffOverlay()->getParent(), d->SoundButton());
    EXPECT_EQ(d->MusicOffOverlay()->getParent(), d->MusicButton());
    EXPECT_EQ(d->NotifyOffOverlay()->getParent(), d->NotifyButton());
    const lw::Size b = d->SoundButton()->getContentSize();
    // Half the button's own content size: the overlay is a child of the button, so this centres it
    // there wherever the button stands.
    EXPECT_EQ(d->SoundOffOverlay()->getPosition(), lw::Vec2(b.width / 2, b.height / 2));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Settings, OverlayTest, ::testing::Values(
    OverlayCase{"AllOn",        1, 1, 1},
    OverlayCase{"AllOff",       2, 2, 2},
    OverlayCase{"NotSetIsOff",  1, 2, 0},
    OverlayCase{"OnlySoundOff", 2, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

enum class Switch { SOUND, MUSIC };

// One press of the sound or music switch: the state it starts from and everything it may change.
// The last two music cases differ only in the counter. With 0 the press starts the track anew and
// raises the counter to 1; with 1 it resumes the paused track and the counter stays 1.
struct SwitchCase {
    const char* name;
    Switch button;
    int before;             // the switch's setting when the dialog opens
    bool offAtHome;         // the home scene's music switch was turned off first
    int counterBefore;      // the pause dialogs' music counter
    int after;              // the setting after the press
    const char* analytics;  // the triple sent
    bool click;             // a click was played
    const char* music;      // the music call that reached the output, "" none
    lw::SimpleAudio::MusicState state;
    int counterAfter;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class SwitchTest : public PauseTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTest, PressWritesTheSettingMovesTheOverlayAndTheMusic) {
    const SwitchCase c = GetParam();
    playing(false, [&] {
        if (c.offAtHome) home()->bgmBtnCallBack(nullptr);
    });
    const char* key = c.button == Switch::SOUND ? "sound_config" : "bgm_config";
    store()->setIntegerForKey(key, c.before);
    // Set after the play scene is up and before the dialog opens, standing for what earlier pause
    // dialogs left behind.
    PausedLayer::BgmCounter() = c.counterBefore;
    PausedLayer* d = openSettled();
    ASSERT_NE(d, nullptr);
    lw::MenuItemImage* button = c.button == Switch::SOUND ? d->SoundButton() : d->MusicButton();
    lw::Sprite* overlay = c.button == Switch::SOUND ? d->SoundOffOverlay() : d->MusicOffOverlay();
    const int clicksBefore = clicks();
    const size_t sent = analytics().size();

    tap(button);

    EXPECT_EQ(store()->getIntegerForKey(key), c.after);
    EXPECT_EQ(overlay->isVisible(), c.after != 1);
    ASSERT_EQ(analytics().size(), sent + 1);
    EXPECT_EQ(analytics().back(), c.analytics);
    // The sound switch clicks when it goes from 1 to 2 but stays silent when it goes from 2 to 1;
    // the music switch clicks both ways.
    EXPECT_EQ(clicks() - clicksBefore, c.click ? 1 : 0);
    // An empty string in the case becomes an empty list, so "no music call" is checked as strictly
    // as a single expected call, and an extra call fails too.
    const std::vector<std::string> expected =
        *c.music ? std::vector<std::string>{c.music} : std::vector<std::string>{};
    EXPECT_EQ(music_.calls, expected);
    EXPECT_EQ(lw::SimpleAudio::getInstance()->getMusicState(), c.state);
    EXPECT_EQ(PausedLayer::BgmCounter(), c.counterAfter);
    EXPECT_EQ(dialog(), d) << "a switch leaves the dialog open";
}

using MS = lw::SimpleAudio::MusicState;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SwitchTest, ::testing::Values(
    SwitchCase{"SoundOff",   Switch::SOUND, 1, false, 0, 2, "sound/sound_off/Paused_Page", true,
               "", MS::PLAYING, 0},
    SwitchCase{"SoundOnPlaysNoClick", Switch::SOUND, 2, false, 0, 1,
               "sound/sound_on/Paused_Page", false, "", MS::PLAYING, 0},
    SwitchCase{"MusicOffPausesAndCounts", Switch::MUSIC, 1, false, 0, 2,
               "bgm/bgm_off/Paused_Page", true, "pause", MS::PAUSED, 1},
    SwitchCase{"MusicOffAtHomeOnHereStartsTheTrack", Switch::MUSIC, 2, true, 0, 1,
               "bgm/bgm_on/Paused_Page", true, "play Audio/backgroundMusic.mp3 looping",
               MS::PLAYING, 1},
    SwitchCase{"MusicOffInAPauseDialogOnAgainResumes", Switch::MUSIC, 2, true, 1, 1,
               "bgm/bgm_on/Paused_Page", true, "resume", MS::PLAYING, 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(PauseTest, TheMusicCounterOutlivesTheDialogOffInOneOnInTheNextResumes) {
    playing();
    PausedLayer* first = openSettled();
    ASSERT_NE(first, nullptr);
    tap(first->MusicButton());
    // Closing removes the first dialog, so `first` is not used after this tap. What carries over
    // to the second dialog is the stored setting, which shows its overlay, and the static counter,
    // which makes the next press resume instead of play.
    tap(first->ExitButton());
    ASSERT_EQ(dialog(), nullptr);
    PausedLayer* second = openSettled();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->MusicOffOverlay()->isVisible());
    tap(second->MusicButton());
    EXPECT_EQ(music_.calls, (std::vector<std::string>{"pause", "resume"}));
    EXPECT_EQ(PausedLayer::BgmCounter(), 1);
}

// ---- layout ----

TEST_F(PauseTest, ThePanelDropsFromAboveTheViewAndSettlesAtItsCentre) {
    // A tall, narrow window makes the visible origin differ from zero. Without that, leaving `o.x`
    // out of a position would go unnoticed.
    lwtest::openWindow(lw::Size(870.f, 1800.f));
    const lw::Size v = lw::Director::getInstance()->getVisibleSize();
    const lw::Vec2 o = lw::Director::getInstance()->getVisibleOrigin();
    ASSERT_GT(o.x, 1.f) << "the view crops the sides";
    // The smaller ratio wins, so the panel fits both ways. A visible size of 696 by 1430 would
    // give min(0.8, 1) = 0.8.
    const float s = std::min(v.width / 870.f, v.height / 1430.f);

    playing();
    PausedLayer* d = open();
    ASSERT_NE(d, nullptr);
    // Checked before any time passes, hence open() and not openSettled(). The start is 1.5 view
    // heights up, one full height above the centre where the panel comes to rest.
    EXPECT_EQ(d->Panel()->getPosition(), lw::Vec2(v.width / 2 + o.x, 1.5f * v.height + o.y));
    EXPECT_FLOAT_EQ(d->Panel()->getScaleX(), s);
    EXPECT_FLOAT_EQ(d->Panel()->getScaleY(), s);
    EXPECT_EQ(d->GrayMask()->getPosition(), lw::Vec2(v.width / 2 + o.x, v.height / 2 + o.y));
    const lw::Size p = d->Panel()->getContentSize();
    const lw::Size t = d->Title()->getContentSize();
    // From here the expected positions are built from the panel's unscaled content size, with
    // neither the view origin nor `s` in them. The title lies above the top edge by 1.2 times its
    // own height.
    EXPECT_EQ(d->Title()->getPosition(), lw::Vec2(p.width / 2, p.height + 1.2f * t.height));
    const lw::Size e = d->ExitButton()->getContentSize();
    EXPECT_EQ(d->ExitButton()->getPosition(),
              lw::Vec2(p.width - e.width / 3, p.height - e.height / 3));
    EXPECT_EQ(d->QuitButton()->getPosition(), lw::Vec2(p.width / 2, 0.2f * p.height));
    EXPECT_EQ(d->AskFriendsButton()->getPosition(), lw::Vec2(p.width / 2, 0.4f * p.height));
    EXPECT_EQ(d->SoundButton()->getPosition(), lw::Vec2(0.18f * p.width, 0.65f * p.height));
    EXPECT_EQ(d->MusicButton()->getPosition(), lw::Vec2(0.82f * p.width, 0.65f * p.height));
    EXPECT_EQ(d->NotifyButton()->getPosition(), lw::Vec2(0.5f * p.width, 0.65f * p.height));

    run(0.75f);
    const lw::Vec2 at = d->Panel()->getPosition();
    EXPECT_NEAR(at.x, v.width / 2 + o.x, 1e-3f);
    EXPECT_NEAR(at.y, v.height / 2 + o.y, 1e-3f);
}

// ---- ask friends ----

TEST_F(PauseTest, AskFriendsWritesTheCopyTakenAtOpeningAndSharesItWithKindOne) {
    playing();
    // The reference picture, taken before the dialog exists. The copy held by the dialog must
    // equal it byte for byte, and the shared file must come close to it.
    const lw::Image before = capture();
    PausedLayer* d = openSettled();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->ScreenCopy(), nullptr);
    EXPECT_EQ(d->ScreenCopy()->getParent(), d);
    EXPECT_EQ(d->ScreenCopy()->getLocalZOrder(), 0);
    EXPECT_EQ(d->ScreenShotPath(),
              lw::FileUtils::getInstance()->getWritablePath() + "screenShot.jpg");

    const lw::Image copy = d->ScreenCopy()->newImage();
    ASSERT_EQ(copy.width, before.width);
    ASSERT_EQ(copy.height, before.height);
    EXPECT_EQ(copy.rgba, before.rgba) << "the play scene without the dialog";
    const lw::Image withDialog = capture();
    // Gives the exact match above its meaning: with the dialog up the scene looks clearly
    // different, so a copy that included the dialog could not have passed.
    ASSERT_GT(meanDifference(withDialog, before), 2.0) << "the mask darkens the live scene";

    // Pulls the live scene away from the copy, so the picture shared later shows which of the two
    // it was made from.
    play()->setVisible(false);  // a change made while the dialog is open
    tap(d->AskFriendsButton());
    EXPECT_EQ(count("pause/ask_friends/"), 1);
    EXPECT_TRUE(spinnerUp());
    EXPECT_TRUE(callsOf("AndroidShare").empty()) << "the file is written at the next frame";

    // The press only puts up the spinner. This frame writes the file, makes the share call and
    // takes the spinner down.
    frame();
    EXPECT_FALSE(spinnerUp());
    const std::vector<BridgeCall> shares = callsOf("AndroidShare");
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(std::get<std::string>(shares[0].args[0]), d->ScreenShotPath());
    EXPECT_EQ(std::get<int>(shares[0].args[1]), 1);

    const std::filesystem::path file = std::filesystem::path(dataDir_) / "screenShot.jpg";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::equivalent(file, d->ScreenShotPath()));
    lw::Image shared;
    ASSERT_TRUE(lw::loadImageFile(file.string(), shared));
    ASSERT_EQ(shared.width, before.width);
    ASSERT_EQ(shared.height, before.height);
    const lw::Image now = capture();
    // JPEG loses detail, so the file is compared by mean difference and not for equality.
    EXPECT_LT(meanDifference(shared, before), 3.0) << "the moment of pausing";
    // The bound grows with the JPEG loss measured against `before`. If that loss is 1.0, the
    // shared picture must differ from the present scene by more than 3 * 1.0 + 2.0 = 5.0.
    EXPECT_GT(meanDifference(shared, now), 3.0 * meanDifference(shared, before) + 2.0)
        << "not the scene as it is now";
}

TEST_F(PauseTest, WhileTheSpinnerIsUpASecondPressReachesNoButton) {
    playing();
    PausedLayer* d = openSettled();
    ASSERT_NE(d, nullptr);
    tap(d->AskFriendsButton());
    ASSERT_TRUE(spinnerUp());
    tap(d->AskFriendsButton());
    tap(d->ExitButton());
    EXPECT_EQ(count("pause/ask_friends/"), 1);
    EXPECT_EQ(dialog(), d) << "the close button is covered too";
    // Two frames, so that a second share left waiting by the covered tap would have time to show
    // up in the count.
    frame();
    frame();
    EXPECT_EQ(callsOf("AndroidShare").size(), 1u);
}

TEST_F(PauseTest, EachShareOverwritesThePicture) {
    playing();
    PausedLayer* d = openSettled();
    ASSERT_NE(d, nullptr);
    const std::filesystem::path file = std::filesystem::path(dataDir_) / "screenShot.jpg";
    {
        // The text is no picture, so loading the file afterwards can only succeed if the share
        // replaced it. The inner block closes the handle before the share writes to the same path.
        std::FILE* f = std::fopen(file.string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("stale", f);
        std::fclose(f);
    }
    tap(d->AskFriendsButton());
    frame();
    lw::Image shared;
    EXPECT_TRUE(lw::loadImageFile(file.string(), shared)) << "the stale file is replaced";
    // Possible only because the frame before it finished the first share; while the spinner is up,
    // a press reaches no button.
    tap(d->AskFriendsButton());
    frame();
    EXPECT_EQ(callsOf("AndroidShare").size(), 2u);
    EXPECT_EQ(count("pause/ask_friends/"), 2);
}

TEST_F(PauseTest, ADialogRemovedBeforeThePictureIsWrittenStillSharesAndDropsTheSpinner) {
    playing();
    PausedLayer* d = openSettled();
    ASSERT_NE(d, nullptr);
    // Copied now because the dialog is removed before the share happens, and `d` must not be used
    // after that.
    const std::string path = d->ScreenShotPath();
    tap(d->AskFriendsButton());
    ASSERT_TRUE(spinnerUp());
    ui()->GetCurentScence()->removeChildByTag(TAG_PAUSED);  // the back key
    ASSERT_EQ(dialog(), nullptr);
    frame();
    EXPECT_FALSE(spinnerUp());
    const std::vector<BridgeCall> shares = callsOf("AndroidShare");
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(std::get<std::string>(shares[0].args[0]), path);
}

TEST_F(PauseTest, WithoutAScreenCopyAskFriendsSharesNothingAndLeavesNoSpinner) {
    playing();
    // A window too large for a render target.
    lw::GLView* view = lw::GLView::create("Lorwick");
    // The window changes after the play scene is up, so only the dialog opened next meets the
    // oversized size and fails to make its copy.
    view->setFrameSize(20000.f, 1430.f);
    view->setDesignResolutionSize(20000.f, 1430.f, lw::ResolutionPolicy::NO_BORDER);
    lw::Director::getInstance()->setOpenGLView(view);
    PausedLayer* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ScreenCopy(), nullptr);
    ASSERT_NE(d->Panel(), nullptr) << "the dialog shows without the copy";
    const int clicksBefore = clicks();
    // Called directly, so the result does not hang on a tap landing in this unusual window. The
    // press is still reported and clicks, but shows no spinner and leaves no work for the next
    // frame.
    d->askFriendsBtnCallBack(d->AskFriendsButton());
    EXPECT_EQ(count("pause/ask_friends/"), 1);
    EXPECT_EQ(clicks() - clicksBefore, 1);
    EXPECT_FALSE(spinnerUp());
    frame();
    EXPECT_FALSE(spinnerUp());
    EXPECT_TRUE(callsOf("AndroidShare").empty());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dataDir_) / "screenShot.jpg"));
}

// ---- quit, close, how to play ----

class QuitTest : public PauseTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QuitTest, QuitReportsAndOpensTheLevelSelectTakingTheDialogAlong) {
    playing(GetParam());
    // Kept from before the quit, since the current scene is another one afterwards and the test
    // still has to look for the dialog on the old one.
    lw::Scene* playScene = ui()->GamePlayScene();
    PausedLayer* d = openSettled();
    ASSERT_NE(d, nullptr);
    const int clicksBefore = clicks();
    tap(d->QuitButton());
    frame();
    EXPECT_EQ(ui()->CurentScene(), SCENE_PICK);
    EXPECT_EQ(lw::Director::getInstance()->getRunningScene(), ui()->PickScene());
    EXPECT_EQ(playScene->getChildByTag(TAG_PAUSED), nullptr);
    EXPECT_EQ(count("pause/quit/"), 1);
    EXPECT_EQ(clicks() - clicksBefore, 1);
    EXPECT_TRUE(ui()->IsPausedLayerOpened()) << "the play scene clears it at its next level";
}

INSTANTIATE_TEST_SUITE_P(Levels, QuitTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Event" : "Normal"; });

TEST_F(PauseTest, CloseClicksRemovesTheDialogWithItsPagesAndClearsTheFlag) {
    playing();
    lw::Layer* pages = lw::Layer::create();
    // This reference keeps the pages alive after the dialog lets go of them, so their parent can
    // still be checked. The release() at the end pairs with it.
    pages->retain();
    PausedLayer::TutorialFactory() = [pages]() -> lw::Node* { return pages; };
    PausedLayer* d = openSettled();
    ASSERT_NE(d, nullptr);
    tap(d->NotifyButton());
    ASSERT_EQ(pages->getParent(), d);
    const int clicksBefore = clicks();

    d->exitBtnCallBack(d->ExitButton());  // the pages cover the button
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(pages->getParent(), nullptr) << "the pages go with the dialog";
    EXPECT_FALSE(ui()->IsPausedLayerOpened());
    EXPECT_EQ(clicks() - clicksBefore, 1);
    EXPECT_EQ(ui()->CurentScene(), SCENE_GAME);
    pages->release();
}

TEST_F(PauseTest, TheCloseButtonIsPressedThroughTheMenu) {
    playing();
    PausedLayer* d = openSettled();
    ASSERT_NE(d, nullptr);
    tap(d->ExitButton());
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(ui()->IsPausedLayerOpened());
    // A frame passes before the scene is checked, so a scene change requested by the close button
    // would show.
    frame();
    EXPECT_EQ(ui()->CurentScene(), SCENE_GAME);
}

TEST_F(PauseTest, HowToPlayOpensTheGamesOwnPagesOverTheDialog) {
    // SetUp loads only the sheets of the dialog and the play scene. The real pages need their own,
    // because this test leaves the game's factory in place.
    ASSERT_TRUE(
        lw::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheets/TutorialLayer.sheet"));
    playing();
    PausedLayer* d = openSettled();
    ASSERT_NE(d, nullptr);
    const int clicksBefore = clicks();
    tap(d->NotifyButton());
    lw::Node* pages = d->getChildByTag(TAG_TUTORIAL);
    ASSERT_NE(pages, nullptr);
    EXPECT_NE(dynamic_cast<TutorialLayer*>(pages), nullptr) << "the game's how-to-play pages";
    EXPECT_EQ(pages->getLocalZOrder(), 6);
    EXPECT_EQ(count("how_to_play/how_to_play/Paused_Page"), 1);
    EXPECT_EQ(clicks() - clicksBefore, 1);
}

TEST_F(PauseTest, HowToPlayAddsThePagesOnTheDialogAtZSixAndReports) {
    playing();
    PausedLayer* d = openSettled();
    ASSERT_NE(d, nullptr);
    // Replaced while the dialog is already open, here and again below. The presses follow each
    // change, which shows that the factory is looked up at the press and not when the dialog is
    // created.
    PausedLayer::TutorialFactory() = nullptr;
    tap(d->NotifyButton());  // no factory: nothing opens, the tap is still reported
    EXPECT_EQ(d->getChildByTag(TAG_TUTORIAL), nullptr);
    EXPECT_EQ(count("how_to_play/how_to_play/Paused_Page"), 1);

    int made = 0;
    PausedLayer::TutorialFactory() = [&made]() -> lw::Node* {
        ++made;
        return lw::Layer::create();
    };
    // Taken after the press without a factory, so the click difference covers the second press
    // alone, while the analytics count of 2 covers both.
    const int clicksBefore = clicks();
    tap(d->NotifyButton());
    EXPECT_EQ(made, 1);
    lw::Node* pages = d->getChildByTag(TAG_TUTORIAL);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->getLocalZOrder(), 6);
    EXPECT_EQ(count("how_to_play/how_to_play/Paused_Page"), 2);
    EXPECT_EQ(clicks() - clicksBefore, 1);
}

// ---- modal touch ----

}  // namespace
}  // namespace home_test
