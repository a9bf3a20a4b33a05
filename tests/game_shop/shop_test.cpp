// The coin shop on the shipped game, with a fake app side registered on the static bridge:
// store purchases whose state the test sets, and reward videos that the test finishes.

#include <cmath>
#include <string>
#include <vector>

#include "ShopPopLayer.h"
#include "csvreader/CsvReader.h"
#include "engine/core/EventListener.h"
#include "engine/render/Label.h"
#include "engine/render/Scale9Sprite.h"
#include "tests/game_home/home_env.h"
#include "tip.h"

namespace home_test {
namespace {

// The player's level and the opened level at once; it also ends the analytics entries and goes
// back in the server replies.
constexpr int kStage = 3;
constexpr int kMoney = 500;

/// The app side's store and reward videos as the shop sees them.
struct FakeAppSide {
    // The states as the tests use them: 0 is idle, 1 running, 2 failed, 3 bought and 4 cancelled.
    // Any other value, such as 7, leaves the purchase awaited.
    int buyStatus = 0;
    int statusOnPay = 1;  // the state a started purchase reads until the test settles it
    int videoReady = 0;
    // Stays at 1 after a video until the next one is shown, so a shop can open and find a finish
    // that is not its own.
    int videoFinish = 0;
    std::vector<std::string> paid;
    // Each state the game writes back, in order. Tests clear it after opening a shop, because
    // opening itself normally writes a 0.
    std::vector<int> setStatus;
    int videosShown = 0;
};

// The game asks the app side for its state while frames run, so nothing happens at the moment a
// test changes app_. The pattern is to press a row, set the new state, run a frame or more, and
// then read the queued coin changes. Server replies are delivered by hand, which lets a test look
// at the time between request and confirmation.
class ShopTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        ASSERT_TRUE(lwtest::loadSheets({"sheets/ShopScene.sheet", "sheets/GamePlay.sheet",
                                        "sheets/StageClearLayer.sheet", "sheets/PickScene.sheet"}));
        // Each method is registered under its JNI descriptor: "()I" takes nothing and returns an
        // int, "(I)V" takes an int and returns nothing. The handlers reach app_ through this, so
        // they work only as long as the fixture lives.
        lw::StaticBridge* bridge = lw::StaticBridge::getInstance();
        using Args = std::vector<lw::StaticBridge::Arg>;
        using Result = lw::StaticBridge::Result;
        bridge->registerMethod(kJavaHandlerClass, "GooglePlayPay", "(Ljava/lang/String;)V",
                               [this](const Args& a) {
                                   app_.paid.push_back(std::get<std::string>(a.at(0)));
                                   // The state changes inside the pay call, so the next poll finds
                                   // a running purchase and not the idle state from before the
                                   // press.
                                   app_.buyStatus = app_.statusOnPay;
                                   return Result{};
                               });
        bridge->registerMethod(kJavaHandlerClass, "GetBuyStatus", "()I",
                               [this](const Args&) { return Result{app_.buyStatus}; });
        bridge->registerMethod(kJavaHandlerClass, "SetBuyStatus", "(I)V", [this](const Args& a) {
            // Both recorded and applied: tests can check the write itself, and later polls read
            // the new state as they would from a real store.
            app_.setStatus.push_back(std::get<int>(a.at(0)));
            app_.buyStatus = std::get<int>(a.at(0));
            return Result{};
        });
        bridge->registerMethod(kJavaHandlerClass, "ShowRewardAd", "()V", [this](const Args&) {
            ++app_.videosShown;
            app_.videoFinish = 0;  // a new video has not been watched yet
            return Result{};
        });
        bridge->registerMethod(kJavaHandlerClass, "GetRewardAbStatus", "()I",
                               [this](const Args&) { return Result{app_.videoReady}; });
        bridge->registerMethod(kJavaHandlerClass, "getIsRewardFinish", "()I",
                               [this](const Args&) { return Result{app_.videoFinish}; });
    }

    void TearDown() override {
        // A purchase still awaited stays with the store watch, which lives as long as the
        // process: the store answers it (failed) here, so that no later test finds it.
        if (UiManager::hasInstance()) {
            app_.buyStatus = 2;
            run(0.1f);
        }
        // Comes last because the store watch above needs a running game to take the answer.
        HomeTest::TearDown();
    }

    /// On the play scene at kStage with the account data loaded.
    void playing() {
        startAtHome();
        advanceMs(1000);
        frame();
        ui()->DataLoadingOver(true);
        ui()->PlayerLevel(kStage);
        ui()->PlayerMoney(kMoney);
        // A returning player: the first play's how-to-play pages would take every touch.
        store()->setIntegerForKey("first_login", 1);
        store()->setBoolForKey("rateushinted", true);
        ui()->OpenScence(SCENE_GAME, kStage, false);
        frame();
        ASSERT_EQ(ui()->CurentScene(), SCENE_GAME);
        // Drops what starting up and changing the scene queued, so a test sees only the requests
        // it causes itself.
        takeSent();
    }

    /// Opens a shop on the play layer as its plus button does, and lets it settle.
    ShopPopLayer* openOnPlay() {
        ShopPopLayer* s = ShopPopLayer::create();
        EXPECT_NE(s, nullptr);
        if (!s) return nullptr;
        play()->addChild(s, 3, TAG_SHOP);
        run(1.f);
        return s;
    }

    // Gives null both when nothing has the tag and when the node is no shop.
    ShopPopLayer* shopOn(lw::Node* parent) {
        return dynamic_cast<ShopPopLayer*>(parent->getChildByTag(TAG_SHOP));
    }

    /// The coin-change requests queued since the last call, as (money, score, level).
    std::vector<std::vector<int>> takeAttrRequests() {
        std::vector<std::vector<int>> out;
        for (const SentFrame& f : takeSent()) {
            if (f.id != 6) continue;
            auto m = f.as<tutorial::CG_CHANGE_ATTR>();
            out.push_back({m.money(), m.score(), m.level()});
        }
        return out;
    }

    // The text as stored: '|' separates the lines of a dialog and '#' is left in. Callers cut or
    // replace these as the place where the text appears does.
    static std::string tipText(int row) {
        CsvRow r = CsvReader::getInstance()->getCSVFileByName("tip/tipConfig")->getRowData(row);
        return r["english"].asString();
    }

    /// The first line of the message dialog that is queued or showing; "" when none.
    std::string messageShown() {
        if (ui()->TipQueue().count(TIP_MESSAGE)) {
            const std::string text = tipText(ui()->TipQueue().at(TIP_MESSAGE)->param);
            return text.substr(0, text.find('|'));
        }
        if (ui()->ShownTipType() != TIP_MESSAGE || !ui()->SceneMap().count(SCENE_TIP)) return "";
        auto* dialog = dynamic_cast<tip*>(ui()->SceneMap().at(SCENE_TIP));
        return dialog ? dialog->Line(0) : "";
    }

    // A missing node, toast or label gives "", so a toast that did not appear shows up as a plain
    // mismatch and not as a crash.
    static std::string toastText(lw::Node* node, int tag) {
        lw::Node* toast = node ? node->getChildByTag(tag) : nullptr;
        if (!toast) return "";
        for (lw::Node* child : toast->getChildren()) {
            if (auto* label = dynamic_cast<lw::Label*>(child)) return label->getString();
        }
        return "";
    }

    FakeAppSide app_;
};

// ---- purchases ----

struct PurchaseCase {
    const char* name;
    int outcome;        // the state the store reports at the end
    int messageRow;     // -1: no message dialog
    bool credited;      // the coins are sent and saved as awaiting credit
    bool stillPending;  // the shop goes on polling
};

// Makes GoogleTest print the case's name when a test fails, in place of the bytes of the struct.
void PrintTo(const PurchaseCase& c, std::ostream* os) {
    *os << c.name;
}

class PurchaseOutcome : public ShopTest, public ::testing::WithParamInterface<PurchaseCase> {};

// One purchase is taken from the press through a running store to its outcome. A settled state is
// reset and acted on once, with coins for a success and a dialog for the others; an unsettled one
// is left alone.
TEST_P(PurchaseOutcome, StoreResultDecidesCreditAndMessage) {
    const PurchaseCase& c = GetParam();
    playing();
    ShopPopLayer* shop = openOnPlay();
    ASSERT_NE(shop, nullptr);
    ASSERT_EQ(app_.setStatus, std::vector<int>{0}) << "opening discards an earlier state";
    app_.setStatus.clear();

    // Rows count from the free pack at 0; the packs of 240, 720, 1200, 2880 and 6240 coins follow
    // as rows 1 to 5.
    tap(shop->RowButton(2));  // 720 coins
    EXPECT_EQ(app_.paid, std::vector<std::string>{"coin_720"});
    EXPECT_TRUE(shop->PurchasePending());
    EXPECT_EQ(shop->BoughtPack(), 720);
    EXPECT_EQ(analytics().back(), "coin_shop/coin_720/" + std::to_string(kStage));

    run(0.5f);  // the store is still working
    EXPECT_TRUE(shop->PurchasePending());
    EXPECT_TRUE(takeAttrRequests().empty());

    app_.buyStatus = c.outcome;
    run(0.1f);
    EXPECT_EQ(shop->PurchasePending(), c.stillPending);
    const auto sent = takeAttrRequests();
    if (c.credited) {
        // Score and level are 0 because a coin change carries amounts to add, and a purchase adds
        // coins only.
        EXPECT_EQ(sent, (std::vector<std::vector<int>>{{720, 0, 0}}));
        EXPECT_EQ(ui()->IsVictory(), ATTR_SHOP);
        // The bought coins are saved together with the balance before them, 500 here, and stay
        // saved until a server reply confirms the credit.
        EXPECT_EQ(store()->getIntegerForKey("buymoney"), 720);
        EXPECT_EQ(store()->getIntegerForKey("buycurrentmoney"), kMoney);
    } else {
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(store()->getIntegerForKey("buymoney"), 0);
    }
    if (c.stillPending) {
        // Resetting the state now would lose a purchase that may still succeed, so the shop keeps
        // both the store's state and the product it waits for.
        EXPECT_TRUE(app_.setStatus.empty());
        EXPECT_EQ(shop->CurrentProductId(), "coin_720");
    } else {
        EXPECT_EQ(app_.setStatus, std::vector<int>{0}) << "the handled state is reset";
        EXPECT_EQ(shop->CurrentProductId(), "");
    }
    if (c.messageRow < 0) {
        EXPECT_EQ(messageShown(), "");
    } else {
        const std::string text = tipText(c.messageRow);
        EXPECT_EQ(messageShown(), text.substr(0, text.find('|')));
    }

    // Checks half a second of further polling: without the reset, each poll would find state 3
    // again and send another 720 coins.
    run(0.5f);
    EXPECT_TRUE(takeAttrRequests().empty()) << "a result is acted on once";
}

INSTANTIATE_TEST_SUITE_P(Shop, PurchaseOutcome,
                         ::testing::Values(PurchaseCase{"success", 3, -1, true, false},
                                           PurchaseCase{"failure", 2, 11, false, false},
                                           PurchaseCase{"cancel", 4, 12, false, false},
                                           PurchaseCase{"pending", 7, -1, false, true}),
                         [](const ::testing::TestParamInfo<PurchaseCase>& info) {
                             return info.param.name;
                         });

TEST_F(ShopTest, APackPressedWhileTheStoreIsBusyIsRefused) {
    playing();
    ShopPopLayer* shop = openOnPlay();
    ASSERT_NE(shop, nullptr);
    app_.buyStatus = 1;  // a purchase started elsewhere is still running
    tap(shop->RowButton(4));
    EXPECT_TRUE(app_.paid.empty());
    EXPECT_FALSE(shop->PurchasePending());
    EXPECT_EQ(messageShown(), tipText(9).substr(0, tipText(9).find('|')));
    // The other purchase succeeds while this shop awaits none. The success state alone must not be
    // enough for a credit, as the shop would not know which pack to pay.
    app_.buyStatus = 3;
    run(0.2f);
    EXPECT_TRUE(takeAttrRequests().empty()) << "the other purchase is not credited here";
}

TEST_F(ShopTest, RefusedPressesMeanwhileLeaveTheAwaitedPurchaseCreditedAsBought) {
    playing();
    ShopPopLayer* shop = openOnPlay();
    ASSERT_NE(shop, nullptr);
    tap(shop->RowButton(1));  // 240 coins, the store is working
    ASSERT_EQ(app_.paid, std::vector<std::string>{"coin_240"});
    // The refused press must not replace the pack that is awaited. If it did, the success below
    // would credit 6240 coins for a purchase of 240 and turn the ads off as well.
    tap(shop->RowButton(5));  // 6240 coins: refused, the store is busy
    EXPECT_EQ(app_.paid.size(), 1u);
    EXPECT_EQ(messageShown(), tipText(9).substr(0, tipText(9).find('|')));
    // The same holds for the free row: its 25 coins must not take the place of the 240.
    tap(shop->RowButton(0));  // the free pack, no video ready
    app_.buyStatus = 3;
    frame();
    EXPECT_EQ(takeAttrRequests(), (std::vector<std::vector<int>>{{240, 0, 0}}));
    EXPECT_EQ(store()->getIntegerForKey("buymoney"), 240);
    EXPECT_EQ(shop->BoughtPack(), 240) << "the coin flight shows the bought pack";
    EXPECT_FALSE(store()->getBoolForKey("noabsshow")) << "a small pack leaves the ads on";
}

TEST_F(ShopTest, NoPackStartsNothing) {
    playing();
    ShopPopLayer* shop = openOnPlay();
    ASSERT_NE(shop, nullptr);
    // The handler is called directly because no row stands for "no pack".
    shop->purchaseBtnCallBack(nullptr, ITEM_NONE);
    EXPECT_EQ(shop->BoughtPack(), 0);
    EXPECT_FALSE(shop->PurchasePending());
    EXPECT_TRUE(app_.paid.empty());
}

TEST_F(ShopTest, PurchaseCompletedAfterTheShopClosedIsCreditedOnceAndKeptUntilConfirmed) {
    playing();
    ShopPopLayer* shop = openOnPlay();
    ASSERT_NE(shop, nullptr);
    tap(shop->RowButton(1));
    ASSERT_EQ(app_.paid.size(), 1u);
    // Closing removes the shop while its purchase is still open, so the credit below has to come
    // from the store watch, which outlives the shop. The shop pointer must not be used from here
    // on.
    tap(shop->ExitButton());  // within the purchase's second
    EXPECT_EQ(play()->getChildByTag(TAG_SHOP), nullptr);
    app_.buyStatus = 3;
    run(0.5f);
    EXPECT_EQ(takeAttrRequests(), (std::vector<std::vector<int>>{{240, 0, 0}}));
    EXPECT_EQ(store()->getIntegerForKey("buymoney"), 240) << "kept until the reply confirms it";
    EXPECT_EQ(store()->getIntegerForKey("buycurrentmoney"), kMoney);
    EXPECT_EQ(app_.buyStatus, 0) << "the handled state is reset";

    // A new shop polls the same store. It finds the reset state 0, not the 3 of the purchase
    // already credited.
    ASSERT_NE(openOnPlay(), nullptr);
    run(0.2f);
    EXPECT_TRUE(takeAttrRequests().empty()) << "credited once";
    // The reply brings the new total, 500 + 240 = 740. It clears the saved purchase and updates
    // the play scene's coin label at once.
    deliver(7, attrReply(0, kMoney + 240, 0, kStage));
    EXPECT_EQ(store()->getIntegerForKey("buymoney"), 0);
    EXPECT_EQ(play()->coinLabel->getString(), std::to_string(kMoney + 240));
}

TEST_F(ShopTest, ANewShopDoesNotDiscardAPurchaseStillAwaited) {
    playing();
    ShopPopLayer* shop = openOnPlay();
    ASSERT_NE(shop, nullptr);
    tap(shop->RowButton(2));
    tap(shop->ExitButton());
    // Forgets the 0 written when the first shop opened, so that any write seen below comes from
    // the second one.
    app_.setStatus.clear();
    ShopPopLayer* again = openOnPlay();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(app_.setStatus.empty()) << "the store's state of the awaited purchase stays";
    // The new shop takes over the wait. Had it written 0 on opening, as it does when nothing is
    // awaited, the success would have been lost.
    EXPECT_TRUE(again->PurchasePending());
    app_.buyStatus = 3;
    frame();
    // Exactly one request, although two shops have been open during this purchase.
    EXPECT_EQ(takeAttrRequests(), (std::vector<std::vector<int>>{{720, 0, 0}}));
}

// ---- no ads ----

struct NoAdsCase {
    const char* name;
    int row;           // the row pressed
    bool noAdsBefore;  // "noabsshow" already set
    bool toast;        // the no-ads toast and the banner hidden
};

void PrintTo(const NoAdsCase& c, std::ostream* os) {
    *os << c.name;
}

class NoAds : public ShopTest, public ::testing::WithParamInterface<NoAdsCase> {};

// The pack must be large and the ads still on for anything to change; in every case the coins are
// sent as usual.
TEST_P(NoAds, FirstLargePackTurnsAdsOff) {
    const NoAdsCase& c = GetParam();
    playing();
    store()->setBoolForKey("noabsshow", c.noAdsBefore);
    ui()->PlayerLevel(50);
    ui()->ShowBanner(SCENE_GAME);
    // Makes sure the banner is up before the purchase, as its absence afterwards would otherwise
    // prove nothing. With the ads already off it does not show at all.
    ASSERT_EQ(ui()->BannerShown(), !c.noAdsBefore);
    ShopPopLayer* shop = openOnPlay();
    ASSERT_NE(shop, nullptr);
    tap(shop->RowButton(c.row));
    app_.buyStatus = 3;
    frame();
    EXPECT_EQ(takeAttrRequests().size(), 1u);
    if (c.toast) {
        // This toast hangs on the shop and keeps any '#' of the table, unlike the toast of the
        // free button, which hangs on the scene and shows commas.
        EXPECT_EQ(toastText(shop, ShopPopLayer::kToastTag), tipText(10)) << "as stored";
        EXPECT_TRUE(store()->getBoolForKey("noabsshow"));
        EXPECT_FALSE(ui()->BannerShown());
        // The last call to the app side must carry 0: the game's own flag does not hide the banner
        // that the app draws.
        EXPECT_EQ(callsOf("SetBannerIsVisble").back().args.at(0), lw::StaticBridge::Arg{0});
    } else {
        EXPECT_EQ(shop->getChildByTag(ShopPopLayer::kToastTag), nullptr);
        EXPECT_EQ(store()->getBoolForKey("noabsshow"), c.noAdsBefore);
        EXPECT_EQ(ui()->BannerShown(), !c.noAdsBefore);
    }
}

// The limit lies between 1200 and 2880 coins: 1200 leaves the ads on, 2880 and 6240 turn them off.
// With the ads off already, 6240 coins bring no second toast.
INSTANTIATE_TEST_SUITE_P(Shop, NoAds,
                         ::testing::Values(NoAdsCase{"first2880", 4, false, true},
                                           NoAdsCase{"first6240", 5, false, true},
                                           NoAdsCase{"again6240", 5, true, false},
                                           NoAdsCase{"pack1200", 3, false, false}),
                         [](const ::testing::TestParamInfo<NoAdsCase>& info) {
                             return info.param.name;
                         });

// ---- reward video ----

TEST_F(ShopTest, FreeButtonWithoutAVideoShowsToast22AndStartsNothing) {
    playing();
    ShopPopLayer* shop = openOnPlay();
    ASSERT_NE(shop, nullptr);
    tap(shop->RowButton(0));
    EXPECT_EQ(app_.videosShown, 0);
    EXPECT_FALSE(shop->VideoStarted());
    std::string expected = tipText(22);
    // Applies the same replacement as the toast does, so that the two texts can be compared whole.
    for (char& ch : expected) {
        if (ch == '#') ch = ',';
    }
    EXPECT_EQ(toastText(ui()->GetCurentScence(), TAG_SCROLL_TIP), expected);
}

TEST_F(ShopTest, WatchedVideoGrants25CoinsOnceAndAStaleFinishGrantsNothing) {
    playing();
    // Set before the shop opens, so the shop's first polls see a finish without having started a
    // video. The grant has to depend on VideoStarted() as well.
    app_.videoFinish = 1;  // left over from a video that another screen started
    app_.videoReady = 1;
    ShopPopLayer* shop = openOnPlay();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->VideoReady(), 1);
    EXPECT_TRUE(takeAttrRequests().empty()) << "no video started here, nothing to grant";

    tap(shop->RowButton(0));
    EXPECT_EQ(app_.videosShown, 1);
    EXPECT_TRUE(shop->VideoStarted());
    EXPECT_EQ(analytics().back(), "coin_shop/coin_shop_25_free/" + std::to_string(kStage));
    run(1.f);
    EXPECT_TRUE(takeAttrRequests().empty()) << "the video is still playing";

    app_.videoFinish = 1;
    // One frame is enough: the finish is seen by the next poll, and the started flag is cleared
    // with the grant, so the finish that stays at 1 pays nothing more.
    frame();
    EXPECT_EQ(takeAttrRequests(), (std::vector<std::vector<int>>{{25, 0, 0}}));
    EXPECT_EQ(ui()->IsVictory(), ATTR_SHOP);
    EXPECT_FALSE(shop->VideoStarted());
    run(1.f);
    EXPECT_TRUE(takeAttrRequests().empty()) << "granted once";
    // Free coins use the same saved amount as bought ones, so a lost reply leaves them on record
    // too.
    EXPECT_EQ(store()->getIntegerForKey("buymoney"), 25) << "owed until the reply confirms it";
    deliver(7, attrReply(0, kMoney + 25, 0, kStage));
    EXPECT_EQ(store()->getIntegerForKey("buymoney"), 0);
}

TEST_F(ShopTest, VideoFinishedBeforeTheAccountLoadsIsCreditedOnceItHas) {
    playing();
    app_.videoReady = 1;
    ShopPopLayer* shop = openOnPlay();
    ASSERT_NE(shop, nullptr);
    tap(shop->RowButton(0));
    // Unloading the account after the press lets the video start normally and blocks only the
    // credit.
    ui()->DataLoadingOver(false);
    app_.videoFinish = 1;
    // Long enough for more than one retry, so the credit is shown to be held back repeatedly and
    // not just at first.
    run(2.5f);
    EXPECT_TRUE(takeAttrRequests().empty());
    ui()->DataLoadingOver(true);
    // A little over a second, to let the next retry come round whatever the phase it was in.
    run(1.1f);
    EXPECT_EQ(takeAttrRequests(), (std::vector<std::vector<int>>{{25, 0, 0}}));
    run(3.f);
    EXPECT_TRUE(takeAttrRequests().empty()) << "the retry stops once it has sent";
}

TEST_F(ShopTest, VideoFinishedAfterTheShopClosedIsCreditedOnceTheAccountHasLoaded) {
    playing();
    app_.videoReady = 1;
    ShopPopLayer* shop = openOnPlay();
    ASSERT_NE(shop, nullptr);
    tap(shop->RowButton(0));
    ui()->DataLoadingOver(false);
    run(0.5f);
    // The shop that started the video is gone before the finish is reported, so both noticing it
    // and retrying the credit must happen outside the shop.
    tap(shop->ExitButton());
    app_.videoFinish = 1;  // watched to the end after the shop closed
    run(1.5f);
    EXPECT_TRUE(takeAttrRequests().empty());
    // The amount is saved as soon as the video ends, before any request can be sent, so it does
    // not depend on the account loading in this session.
    EXPECT_EQ(store()->getIntegerForKey("buymoney"), 25) << "kept for a later login";
    ui()->DataLoadingOver(true);
    run(1.1f);
    EXPECT_EQ(takeAttrRequests(), (std::vector<std::vector<int>>{{25, 0, 0}}));
    run(3.f);
    EXPECT_TRUE(takeAttrRequests().empty()) << "sent once";
}

// ---- toasts ----

TEST_F(ShopTest, ToastReplacesAnEarlierOneRisesAndGoesAfterThreeSeconds) {
    playing();
    ShopPopLayer* shop = openOnPlay();
    ASSERT_NE(shop, nullptr);
    shop->OnShowScrollTip(shop, "first");
    // Follows without a frame in between, so the first toast has to be removed at once; if it only
    // faded out, two would be counted below.
    shop->OnShowScrollTip(shop, "second");
    int toasts = 0;
    for (lw::Node* child : shop->getChildren()) toasts += child->getTag() == 101 ? 1 : 0;
    EXPECT_EQ(toasts, 1);
    EXPECT_EQ(toastText(shop, 101), "second");
    auto* tipNode = dynamic_cast<lw::Scale9Sprite*>(shop->getChildByTag(101));
    ASSERT_NE(tipNode, nullptr);
    const lw::Size win = lw::Director::getInstance()->getWinSize();
    EXPECT_FLOAT_EQ(tipNode->getPosition().x, win.width / 2);
    // Starts 400 above the middle of the window and has risen by about 90 after 1.5 s. The
    // tolerance of 5 absorbs the rounding to whole frames.
    EXPECT_FLOAT_EQ(tipNode->getPosition().y, win.height / 2 + 400.f);
    EXPECT_EQ(tipNode->getLocalZOrder(), 101);
    run(1.5f);
    ASSERT_EQ(shop->getChildByTag(101), tipNode);
    EXPECT_NEAR(tipNode->getPosition().y, win.height / 2 + 400.f + 90.f, 5.f);
    // Brings the total to 3.1 s, just past the toast's life of three seconds.
    run(1.6f);
    EXPECT_EQ(shop->getChildByTag(101), nullptr);
}

// ---- money box, coin flight, openers ----

TEST_F(ShopTest, CreditReplyFliesThePackToTheMoneyBoxOfALevelSelectShop) {
    playing();
    // The reply handler reaches the shop through this link, so it must be set before the reply is
    // delivered. The cast makes it do nothing for a node that is no shop.
    MainScene::Links().shopCoinsFly = [](lw::Node* n) {
        if (auto* s = dynamic_cast<ShopPopLayer*>(n)) s->coinFlyToCornerAnim();
    };
    ui()->OpenScence(SCENE_PICK, -1, false);
    frame();
    ASSERT_EQ(ui()->CurentScene(), SCENE_PICK);
    auto* pickLayer = dynamic_cast<PickScnene*>(pick());
    ASSERT_NE(pickLayer, nullptr);
    run(1.f);
    calls_.clear();
    tap(pickLayer->ShopButton());
    ShopPopLayer* shop = shopOn(pickLayer);
    ASSERT_NE(shop, nullptr) << "the level select's shop button opens the shop";
    EXPECT_EQ(shop->getLocalZOrder(), 11);
    EXPECT_EQ(analytics().back(), "coin_shop/coin_add/" + std::to_string(kStage));
    // The label must not be used before a frame has run; it is null until then.
    EXPECT_EQ(shop->MoneyLabel(), nullptr) << "the money box follows a frame later";
    run(1.f);
    ASSERT_NE(shop->MoneyLabel(), nullptr);
    EXPECT_EQ(shop->MoneyLabel()->getString(), std::to_string(kMoney));

    tap(shop->RowButton(3));
    app_.buyStatus = 3;
    frame();
    ASSERT_EQ(takeAttrRequests().size(), 1u);
    deliver(7, attrReply(0, kMoney + 1200, 0, kStage));
    EXPECT_EQ(store()->getIntegerForKey("buymoney"), 0);
    // The reply already carries 1700, but this label waits for the flying coins: it still reads
    // 500 half a second later and 1700 after 1.5 s. The play scene's label, in contrast, changes
    // with the reply.
    EXPECT_EQ(shop->MoneyLabel()->getString(), std::to_string(kMoney)) << "not before landing";
    run(0.5f);
    EXPECT_EQ(shop->MoneyLabel()->getString(), std::to_string(kMoney));
    run(1.f);
    EXPECT_EQ(shop->MoneyLabel()->getString(), std::to_string(kMoney + 1200));
}

TEST_F(ShopTest, ExitRemovesTheShopAndRestoreKeepsIt) {
    playing();
    ShopPopLayer* shop = openOnPlay();
    ASSERT_NE(shop, nullptr);
    // Restoring neither closes the shop nor starts a payment.
    tap(shop->RestoreButton());
    EXPECT_EQ(shopOn(play()), shop);
    EXPECT_TRUE(app_.paid.empty());
    tap(shop->ExitButton());
    EXPECT_EQ(play()->getChildByTag(TAG_SHOP), nullptr);
}

}  // namespace
}  // namespace home_test
