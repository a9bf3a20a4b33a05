// The home screen: its build, the switches and their overlays, the settings fan, the play,
// rate, feedback and how-to-play buttons, the title animation and the back key.

#include "ShopPopLayer.h"
#include "SignLayer.h"
#include "StageClearLayer.h"
#include "TutorialLayer.h"
#include "csvreader/CsvReader.h"
#include "engine/render/NodeReader.h"
#include "tests/game_home/home_env.h"

namespace home_test {
namespace {

// Drives the home scene and checks it by what it leaves behind: stored switches, audio state, node
// positions, the open scene, and the analytics and popups the fixture records. A test that calls
// installScenes() gets a built but unopened home and can alter the store before OpenScence; one
// that calls startAtHome() begins with home in use. Buttons are then pressed through a real touch
// with tap() or by calling their callback directly, and animations move on only as the test runs
// frame(). In the two switch settings 1 means on and 2 means off.
lw::SimpleAudio* audio() {
    return lw::SimpleAudio::getInstance();
}

/// The node stands at `p`, give or take the rounding of its moves.
void expectAt(lw::Node* node, const lw::Vec2& p) {
    EXPECT_NEAR(node->getPositionX(), p.x, 0.01f);
    EXPECT_NEAR(node->getPositionY(), p.y, 0.01f);
}

TEST_F(HomeTest, AFirstRunSwitchesEverythingOnAndStartsTheMusic) {
    installScenes();
    for (const char* key : {"bgm_config", "sound_config", "notify_config"}) {
        // This test stores nothing beforehand, so each 1 read here was written while the scenes
        // were being built.
        EXPECT_EQ(store()->getIntegerForKey(key), 1) << key;
    }
    EXPECT_EQ(audio()->getMusicState(), lw::SimpleAudio::MusicState::PLAYING);
    EXPECT_EQ(audio()->getBackgroundMusicPath(), "Audio/backgroundMusic.mp3");
    EXPECT_TRUE(audio()->isBackgroundMusicLooping());
    EXPECT_FALSE(home()->MusicOffOverlay()->isVisible());
    EXPECT_FALSE(home()->SoundOffOverlay()->isVisible());
    EXPECT_FALSE(home()->HowToPlayOverlay()->isVisible());
    EXPECT_FALSE(home()->UpdateIsOver()) << "not opened yet";
}

TEST_F(HomeTest, TheLayoutFollowsTheVisibleArea) {
    installScenes();
    lw::Director* d = lw::Director::getInstance();
    const lw::Size v = d->getVisibleSize();
    const lw::Vec2 o = d->getVisibleOrigin();
    // Positions are fractions of the visible size added to the visible origin. With an origin of
    // (0, 0) and a width of 750, the play button stands at x = 375.
    EXPECT_FLOAT_EQ(home()->PlayButton()->getPositionX(), o.x + 0.5f * v.width);
    EXPECT_FLOAT_EQ(home()->PlayButton()->getPositionY(), o.y + 0.45f * v.height);
    EXPECT_FLOAT_EQ(home()->FeedbackButton()->getPositionX(), o.x + 0.76f * v.width);
    EXPECT_FLOAT_EQ(home()->RateButton()->getPositionX(), o.x + 0.91f * v.width);
    EXPECT_FLOAT_EQ(home()->RateButton()->getPositionY(), o.y + 0.05f * v.height);
    lw::MenuItemImage* set = home()->SettingButton();
    // With a width of zero the x check below would still pass with the button sitting right on the
    // origin, so the size has to be proven first.
    ASSERT_GT(set->getContentSize().width, 0.f) << "the sheet frame was found";
    EXPECT_FLOAT_EQ(set->getPositionX(), o.x + 0.6f * set->getContentSize().width);
    EXPECT_FLOAT_EQ(set->getPositionY(), o.y + 0.6f * set->getContentSize().height);
    for (lw::MenuItemImage* b :
         {home()->MusicButton(), home()->SoundButton(), home()->HowToPlayButton()}) {
        EXPECT_EQ(b->getPosition(), set->getPosition()) << "folded under the settings button";
    }
    const lw::Size own = home()->MusicButton()->getContentSize();
    // The overlay's position is measured inside the music button, so half the button's size is its
    // middle, wherever the fan moves the button.
    EXPECT_EQ(home()->MusicOffOverlay()->getPosition(), lw::Vec2(own.width / 2, own.height / 2));
}

TEST_F(HomeTest, MusicSwitchedOffLastTimeStartsFromTheTopOnceThenResumes) {
    // Both settings go into the store before the game starts, so that the start finds the music
    // off instead of taking the first-run default of on.
    store()->setIntegerForKey("bgm_config", 2);
    store()->setIntegerForKey("sound_config", 1);
    startAtHome();
    EXPECT_EQ(audio()->getMusicState(), lw::SimpleAudio::MusicState::STOPPED);
    EXPECT_TRUE(home()->MusicOffOverlay()->isVisible());

    home()->bgmBtnCallBack(nullptr);
    EXPECT_EQ(store()->getIntegerForKey("bgm_config"), 1);
    EXPECT_FALSE(home()->MusicOffOverlay()->isVisible());
    // No track has been started yet, so this first switch-on must start the file itself; the later
    // one, coming from PAUSED, only has to resume it.
    EXPECT_EQ(audio()->getMusicState(), lw::SimpleAudio::MusicState::PLAYING);
    EXPECT_EQ(audio()->getBackgroundMusicPath(), "Audio/backgroundMusic.mp3");

    home()->bgmBtnCallBack(nullptr);
    EXPECT_EQ(store()->getIntegerForKey("bgm_config"), 2);
    EXPECT_TRUE(home()->MusicOffOverlay()->isVisible());
    EXPECT_EQ(audio()->getMusicState(), lw::SimpleAudio::MusicState::PAUSED);

    home()->bgmBtnCallBack(nullptr);
    EXPECT_EQ(audio()->getMusicState(), lw::SimpleAudio::MusicState::PLAYING) << "resumed";
    // Three flips leave the count at 2, which matches the two switch-ons in the sequence on, off,
    // on.
    EXPECT_EQ(home()->MusicSwitchCount(), 2);
    EXPECT_EQ(analytics(),
              (std::vector<std::string>{"bgm/bgm_on/Home_Page", "bgm/bgm_off/Home_Page",
                                        "bgm/bgm_on/Home_Page"}));
}

TEST_F(HomeTest, TheSoundSwitchClicksUnderTheOldSetting) {
    startAtHome();
    // Starting the game may already have played effects, so the test compares against this
    // baseline and not against zero.
    const unsigned before = audio()->effectsPlayedCount();
    home()->soundBtnCallBack(nullptr);
    // The click is played before the new setting is written. Going from 1 to 2 it still sees sound
    // on and is heard; going back from 2 to 1 it still sees sound off, so the count stays at
    // before + 1.
    EXPECT_EQ(audio()->effectsPlayedCount(), before + 1) << "the click, sound still on";
    EXPECT_EQ(store()->getIntegerForKey("sound_config"), 2);
    EXPECT_TRUE(home()->SoundOffOverlay()->isVisible());

    home()->soundBtnCallBack(nullptr);
    EXPECT_EQ(audio()->effectsPlayedCount(), before + 1) << "switching on is silent";
    EXPECT_EQ(store()->getIntegerForKey("sound_config"), 1);
    EXPECT_FALSE(home()->SoundOffOverlay()->isVisible());
    EXPECT_EQ(analytics(),
              (std::vector<std::string>{"sound/sound_off/Home_Page", "sound/sound_on/Home_Page"}));
}

TEST_F(HomeTest, OpeningHomeShowsTheOverlaysOfTheStoredSwitches) {
    installScenes();
    // The build has already stored 1 for both switches and hidden the overlays. Changing the store
    // afterwards shows that opening the scene reads the settings again.
    store()->setIntegerForKey("bgm_config", 2);
    store()->setIntegerForKey("sound_config", 2);
    ui()->OpenScence(SCENE_MAIN, -1, false);
    EXPECT_TRUE(home()->UpdateIsOver());
    EXPECT_TRUE(home()->MusicOffOverlay()->isVisible());
    EXPECT_TRUE(home()->SoundOffOverlay()->isVisible());
    EXPECT_FALSE(home()->HowToPlayOverlay()->isVisible());
}

TEST_F(HomeTest, TheFanOpensByTouchAndFoldsOnATouchElsewhere) {
    startAtHome();
    lw::MenuItemImage* set = home()->SettingButton();
    const lw::Vec2 s = set->getPosition();
    const float w = set->getContentSize().width;
    const float h = set->getContentSize().height;
    tap(set);
    ASSERT_TRUE(home()->IsSettingOpen());
    // Twenty frames of 0.02 s give the buttons 0.4 s to reach their places; checked sooner, they
    // could still be on the way.
    for (int i = 0; i < 20; ++i) frame(0.02f);
    // For a settings button 100 by 80 at (60, 48), music ends at (60, 168), sound at (140, 128)
    // and how-to-play at (210, 48). Sound uses the height for both of its offsets.
    expectAt(home()->MusicButton(), lw::Vec2(s.x, s.y + 1.5f * h));
    expectAt(home()->SoundButton(), lw::Vec2(s.x + h, s.y + h));
    expectAt(home()->HowToPlayButton(), lw::Vec2(s.x + 1.5f * w, s.y));

    // The music button now lies in the open and takes its own touch.
    tap(home()->MusicButton());
    EXPECT_EQ(store()->getIntegerForKey("bgm_config"), 2);
    EXPECT_TRUE(home()->IsSettingOpen()) << "the menu took that touch";

    // A touch on the background folds the fan.
    tapAt(lw::Vec2(435, 1100));
    EXPECT_FALSE(home()->IsSettingOpen());
    for (int i = 0; i < 20; ++i) frame(0.02f);
    expectAt(home()->MusicButton(), s);
    expectAt(home()->SoundButton(), s);
    expectAt(home()->HowToPlayButton(), s);

    // The settings button flips it both ways.
    tap(set);
    tap(set);
    EXPECT_FALSE(home()->IsSettingOpen());
}

struct PlayCase {
    const char* name;
    bool loaded;
    int levelFromEnd;  // PlayerLevel as rows - levelFromEnd; a huge value means 0
    bool fanOpen;
    ScenceId opens;
    // A value of -1 expects the very level the test computed from the row count; a positive value
    // is expected as it stands. The new player needs the latter, since PlayerLevel 0 opens stage
    // 1.
    int stage;  // CurStage after a level start (0: none)
};

class PlayButtonTest : public HomeTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlayButtonTest, OpensThePlayersLevelOnceTheDataHasLoaded) {
    const PlayCase c = GetParam();
    startAtHome();
    const int rows = CsvReader::getInstance()->getCSVFileByName("Stage/StageLevel")->getDataSize();
    // The cases step back up to 5 rows from the end, so a short or missing table would give levels
    // that no longer mean what the case names say.
    ASSERT_GT(rows, 10);
    // With 50 rows, 5 gives level 45, 0 gives 50 (the last level) and -1 gives 51, one past the
    // table, which opens the pick scene instead of a level. The 99999 case passes the 1000 limit
    // and becomes 0.
    const int level = c.levelFromEnd > 1000 ? 0 : rows - c.levelFromEnd;
    ui()->PlayerLevel(level);
    ui()->DataLoadingOver(c.loaded);
    if (c.fanOpen) {
        home()->GameSetCallback(nullptr);
        for (int i = 0; i < 3; ++i) frame(0.05f);
        // After 0.15 s the fan must have moved the buttons away from the settings button, or the
        // snap-back check further down would pass without anything snapping.
        ASSERT_NE(home()->MusicButton()->getPosition(), home()->SettingButton()->getPosition());
    }
    // Taken after the fan was opened, so that a sound made by opening it is not counted as the
    // play click.
    const unsigned clicks = audio()->effectsPlayedCount();
    home()->StartGameCallback(nullptr);

    EXPECT_EQ(audio()->effectsPlayedCount(), clicks + 1u) << "the click, whatever follows";
    EXPECT_EQ(analytics().back(), "play/play/homepage");
    // The click and the analytics entry come even when the data is not loaded; in that case the
    // scene simply stays SCENE_MAIN.
    EXPECT_EQ(ui()->CurentScene(), c.opens);
    if (c.stage) {
        EXPECT_EQ(ui()->CurStage(), c.stage == -1 ? level : c.stage);
    }
    if (c.fanOpen) {
        EXPECT_FALSE(home()->IsSettingOpen());
        for (lw::MenuItemImage* b :
             {home()->MusicButton(), home()->SoundButton(), home()->HowToPlayButton()}) {
            EXPECT_EQ(b->getPosition(), home()->SettingButton()->getPosition()) << "snapped back";
            // No frame runs after the callback, so the buttons were placed at once. A move still
            // running on them would carry them away again on the next frame.
            EXPECT_EQ(b->getNumberOfRunningActions(), 0u);
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PlayButtonTest, ::testing::Values(
    PlayCase{"BeforeTheAccountData", false, 5,     false, SCENE_MAIN, 0},
    PlayCase{"NewPlayerPlaysLevelOne", true, 99999, false, SCENE_GAME, 1},
    PlayCase{"CurrentLevel",          true, 5,     false, SCENE_GAME, -1},
    PlayCase{"LastLevel",             true, 0,     false, SCENE_GAME, -1},
    PlayCase{"EveryLevelDone",        true, -1,    false, SCENE_PICK, 0},
    PlayCase{"FanOpenSnapsBack",      true, 5,     true,  SCENE_GAME, -1}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(HomeTest, RateOpensTheStorePageAndFeedbackShowsTheHostText) {
    startAtHome();
    ui()->Rateaddr("https://store.test/lorwick");
    const unsigned clicks = audio()->effectsPlayedCount();
    tap(home()->RateButton());
    ASSERT_EQ(popupsOf("url").size(), 1u);
    EXPECT_EQ(popupsOf("url")[0].text, "https://store.test/lorwick");
    EXPECT_EQ(analytics(), std::vector<std::string>{"rate_us/rate_us/HomePage"});

    tap(home()->FeedbackButton());
    ASSERT_EQ(popupsOf("box").size(), 1u);
    // Text and title are recorded as one string joined by a bar, so nothing after the bar means
    // the title was empty.
    EXPECT_EQ(popupsOf("box")[0].text, "10.0.0.7|") << "the host text, an empty title";
    EXPECT_EQ(analytics().size(), 1u) << "feedback sends no analytics";
    EXPECT_EQ(audio()->effectsPlayedCount(), clicks) << "neither button clicks";
}

TEST_F(HomeTest, HowToPlayOpensThePagesOnTheHomeLayer) {
    startAtHome();
    // Despite its name, this callback is the one that opens the how-to-play pages.
    home()->notifyBtnCallBack(nullptr);
    ASSERT_EQ(popupsOf("tutorial").size(), 1u);
    lw::Node* pages = home()->getChildByTag(TAG_TUTORIAL);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->getLocalZOrder(), 6);
    EXPECT_EQ(analytics(), std::vector<std::string>{"how_to_play/how_to_play/Home_Page"});
}

TEST_F(HomeTest, TheBackKeyAsksToQuitOnce) {
    startAtHome();
    lw::EventDispatcher* events = lw::Director::getInstance()->getEventDispatcher();
    events->dispatchKey(lw::EventKeyboard::KeyCode::KEY_BACKSPACE, false);
    EXPECT_TRUE(ui()->TipQueue().empty()) << "other keys do nothing";

    events->dispatchKey(lw::EventKeyboard::KeyCode::KEY_BACK, false);
    ASSERT_TRUE(ui()->isCurExist(TIP_QUIT_CONFIRM));
    EXPECT_EQ(ui()->TipQueue().at(TIP_QUIT_CONFIRM)->param, 7);
    // The key press only queues the dialog. The next frame takes it off the queue and shows it,
    // which is why the queue can be empty below while the dialog is up.
    frame();
    EXPECT_EQ(ui()->ShownTipType(), TIP_QUIT_CONFIRM);

    events->dispatchKey(lw::EventKeyboard::KeyCode::KEY_BACK, false);
    EXPECT_TRUE(ui()->TipQueue().empty()) << "a second press while it shows adds nothing";
}

TEST_F(HomeTest, TheTitlePlaysItsFirstClipOnceThenLoopsTheSecond) {
    installScenes();
    ui()->OpenScence(SCENE_MAIN, -1, false);
    lw::Node* title = home()->TitleNode();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getParent(), home());
    EXPECT_EQ(title->getLocalZOrder(), 1);
    EXPECT_EQ(title->getPosition(), lw::Vec2(0, 0));
    lw::ActionTimeline* timeline = home()->TitleTimeline();
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(timeline->getStartFrame(), 0);
    EXPECT_EQ(timeline->getEndFrame(), MainScene::kTitleLoopFrame);

    // 30 frames a second: the first clip ends after a little over 3 s.
    for (int i = 0; i < 120; ++i) frame(1.f / 30.f);
    const std::shared_ptr<const lw::NodeFile> file = lw::NodeReader::load("Node.csb");
    const lw::NodeFileClip* second = file->findClip("animation1");
    ASSERT_NE(second, nullptr);
    // The expected range is read from the animation file itself, so the check follows the file if
    // the clip's frames change.
    EXPECT_EQ(timeline->getStartFrame(), second->start);
    EXPECT_EQ(timeline->getEndFrame(), second->end);
    EXPECT_TRUE(timeline->isPlaying());

    // Opening home again replaces the title with a fresh one on the first clip.
    ui()->OpenScence(SCENE_PICK, -1, false);
    ui()->OpenScence(SCENE_MAIN, -1, false);
    EXPECT_NE(home()->TitleTimeline(), nullptr);
    EXPECT_EQ(home()->TitleTimeline()->getEndFrame(), MainScene::kTitleLoopFrame);
    int titles = 0;
    for (lw::Node* child : home()->getChildren()) {
        // TitleNode() points at the current title only, so an old one left behind would not be
        // counted here; the total of 3 children below rules that out.
        if (child == home()->TitleNode()) ++titles;
    }
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(home()->getChildrenCount(), 3u) << "background, title and menu";
}

TEST_F(HomeTest, TheShippedLinksOpenTheRealPopups) {
    const MainSceneLinks links = MainScene::DefaultLinks();
    // Each link is checked for being set before it is called, so an unset one fails the test here
    // instead of being invoked.
    ASSERT_TRUE(links.makeTutorial);
    lw::Node* pages = links.makeTutorial();
    // The cast gives null both for a wrong type and for a null pointer, so this one check also
    // covers a popup that could not be created.
    EXPECT_NE(dynamic_cast<TutorialLayer*>(pages), nullptr);
    ASSERT_TRUE(links.makeStageClear);
    EXPECT_NE(dynamic_cast<StageClearLayer*>(links.makeStageClear(10, 20, 1, false)), nullptr);
    ASSERT_TRUE(links.makeSign);
    EXPECT_NE(dynamic_cast<SignLayer*>(links.makeSign(0)), nullptr);
    EXPECT_TRUE(links.jarClaimed);
    ASSERT_TRUE(links.shopCoinsFly);
    // The coin flight only acts on a shop; anything else is left alone.
    lw::Node* other = lw::Node::create();
    links.shopCoinsFly(other);
    EXPECT_EQ(other->getChildrenCount(), 0u);
    EXPECT_TRUE(StageClearLayer::ShopFactory());
    // The first pair of brackets fetches the stored factory and the second runs it to make a shop.
    EXPECT_NE(dynamic_cast<ShopPopLayer*>(StageClearLayer::ShopFactory()()), nullptr);
}

}  // namespace
}  // namespace home_test
