/*
 * Drives DesktopAppSide directly through its game-facing calls, then checks the answers, the state
 * recorded in adState() and the files left in the data folder. Each test builds its own app side
 * from the fixture's config(), which points it at a temporary folder and sends its log lines into
 * a vector. Tests move time by calling advance, so the delays of videos and purchases are counted
 * in frames instead of waited for. Statuses are checked one frame before and on the frame where
 * they should change, which pins the delays exactly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/AppSide.h"
#include "host/StateReport.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using lwhost::AppSideConfig;
using lwhost::DesktopAppSide;
using lwhost::PurchaseOutcome;

namespace {

// Binary mode keeps the bytes as they were written. A file that cannot be opened reads as an empty
// string, so a missing file shows up as a failed comparison.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class AppSideTest : public ::testing::Test {
protected:
    AppSideConfig config(PurchaseOutcome outcome = PurchaseOutcome::Success) {
        AppSideConfig c;
        c.dataDir = dir.path().string();
        c.versionCode = 42;
        c.purchase = outcome;
        // The callback holds a pointer to the fixture, so an app side must not outlive it. The
        // ones here are locals of a test body and are gone before the fixture is destroyed.
        c.log = [this](const std::string& line) { logLines.push_back(line); };
        return c;
    }
    // Advances by whole frames of 1/60 s.
    static void frames(DesktopAppSide& app, int n) {
        // The 1.0 matters: 1 / 60 in integers is 0, and time would stand still.
        for (int i = 0; i < n; ++i) app.advance(1.0 / 60);
    }
    lwtest::TempDir dir;
    std::vector<std::string> logLines;
};

TEST_F(AppSideTest, AnalyticsAppendsOneJsonLinePerEvent) {
    DesktopAppSide app(config());
    app.googleAnalyticsEvent("MainScene", "click", "Play");
    app.googleAnalyticsEvent("Shop", "buy \"big\"", "level_12");
    // Comparing the whole file also pins the key order, the escaped quotes and the newline after
    // the last event.
    EXPECT_EQ(readFile(dir.path() / "analytics.jsonl"),
              "{\"category\":\"MainScene\",\"action\":\"click\",\"label\":\"Play\"}\n"
              "{\"category\":\"Shop\",\"action\":\"buy \\\"big\\\"\",\"label\":\"level_12\"}\n");
    // A second app side on the same folder appends, it does not start over.
    DesktopAppSide again(config());
    // The first app side is still alive here, so both work on the same file: its 2 lines plus this
    // one make 3.
    again.googleAnalyticsEvent("a", "b", "c");
    std::string all = readFile(dir.path() / "analytics.jsonl");
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 3);
}

TEST_F(AppSideTest, RewardVideoFinishesAfterTwoSecondsOfFrames) {
    DesktopAppSide app(config());
    EXPECT_EQ(app.GetRewardAbStatus(), 1);
    EXPECT_EQ(app.getIsRewardFinish(), 0);  // nothing started yet
    // 200 frames are over 3 s, longer than a whole video, so idle time must not count as a
    // finished one.
    frames(app, 200);
    EXPECT_EQ(app.getIsRewardFinish(), 0);

    app.ShowRewardAd();
    // 119 frames are about 1.98 s and the 120th reaches 2 s. Rounding in the sum of 120 steps must
    // not push the finish to frame 121.
    frames(app, 119);
    EXPECT_EQ(app.getIsRewardFinish(), 0);
    EXPECT_TRUE(app.videoPlaying());
    frames(app, 1);
    EXPECT_EQ(app.getIsRewardFinish(), 1);
    EXPECT_FALSE(app.videoPlaying());
    frames(app, 10);
    EXPECT_EQ(app.getIsRewardFinish(), 1);  // stays finished until the next video
}

TEST_F(AppSideTest, FinishedVideoDoesNotCountForTheNextOne) {
    DesktopAppSide app(config());
    app.ShowRewardAd();
    frames(app, 130);
    ASSERT_EQ(app.getIsRewardFinish(), 1);
    app.ShowRewardAd();
    EXPECT_EQ(app.getIsRewardFinish(), 0);  // the old finish is stale at once
    // One second in, half the video has run. Had the next start kept that time, the video would
    // end after 60 more frames, well within the 119 that follow it.
    frames(app, 60);
    EXPECT_EQ(app.getIsRewardFinish(), 0);
    // Starting again mid-video restarts the full time.
    app.ShowRewardAd();
    frames(app, 119);
    EXPECT_EQ(app.getIsRewardFinish(), 0);
    frames(app, 1);
    EXPECT_EQ(app.getIsRewardFinish(), 1);
    // A restart counts as a start of its own, even though the second video never finished.
    EXPECT_EQ(app.adState().videosStarted, 3);
}

TEST_F(AppSideTest, PurchaseOutcomes) {
    struct Case {
        PurchaseOutcome outcome;
        int status;
    };
    // Status 0 means no purchase and 1 a pending one; the final value depends on the configured
    // outcome. Each case gets a new app side, so no status carries over from the case before.
    for (Case c : {Case{PurchaseOutcome::Success, 3}, Case{PurchaseOutcome::Fail, 2},
                   Case{PurchaseOutcome::Cancel, 4}}) {
        DesktopAppSide app(config(c.outcome));
        EXPECT_EQ(app.GetBuyStatus(), 0);
        app.GooglePlayPay("coins_500");
        EXPECT_EQ(app.GetBuyStatus(), 1);  // pending
        // The outcome is due after 1 s: 59 frames leave it pending and the 60th delivers it.
        frames(app, 59);
        EXPECT_EQ(app.GetBuyStatus(), 1);
        frames(app, 1);
        EXPECT_EQ(app.GetBuyStatus(), c.status);
        frames(app, 100);
        EXPECT_EQ(app.GetBuyStatus(), c.status);  // the outcome stays until reset
        // The reset clears the status only; the product name stays recorded.
        app.SetBuyStatus(0);
        EXPECT_EQ(app.GetBuyStatus(), 0);
        EXPECT_EQ(app.adState().lastProduct, "coins_500");
    }
}

TEST_F(AppSideTest, ResetDropsAPurchaseInFlight) {
    DesktopAppSide app(config());
    app.GooglePlayPay("coins_100");
    // Half of the purchase's 60 frames have passed at the reset. The 120 frames after it run well
    // beyond the due time, so an outcome that was merely hidden would surface.
    frames(app, 30);
    app.SetBuyStatus(0);
    frames(app, 120);
    EXPECT_EQ(app.GetBuyStatus(), 0);
}

TEST_F(AppSideTest, ShareCopiesThePictureIntoShares) {
    fs::path pic = dir.path() / "screenShot.jpg";
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the share reads it.
    std::ofstream(pic, std::ios::binary) << "JPEGDATA1";
    DesktopAppSide app(config());
    app.AndroidShare(pic.string(), 1);
    // Kept as a copy of its own, because the next share replaces lastShare.
    std::string first = app.adState().lastShare;
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(fs::path(first).parent_path(), dir.path() / "shares");
    EXPECT_EQ(readFile(first), "JPEGDATA1");

    // The game overwrites the same file for the next share; the earlier copy is kept.
    std::ofstream(pic, std::ios::binary | std::ios::trunc) << "JPEGDATA2";
    app.AndroidShare(pic.string(), 2);
    std::string second = app.adState().lastShare;
    EXPECT_NE(second, first);
    EXPECT_EQ(readFile(second), "JPEGDATA2");
    EXPECT_EQ(readFile(first), "JPEGDATA1");
}

TEST_F(AppSideTest, ShareOfAMissingPictureCopiesNothing) {
    DesktopAppSide app(config());
    app.AndroidShare((dir.path() / "nothing.jpg").string(), 1);
    app.AndroidShare("", 2);
    EXPECT_TRUE(app.adState().lastShare.empty());
    // The folder may be absent or exist empty; only a file inside it fails the test.
    EXPECT_FALSE(fs::exists(dir.path() / "shares") && !fs::is_empty(dir.path() / "shares"));
    EXPECT_FALSE(logLines.empty());
}

TEST_F(AppSideTest, EmailDraftsAreWrittenIntoMail) {
    DesktopAppSide app(config());
    app.SendEmail();
    app.SendEmail();
    std::vector<fs::path> drafts;
    // Two calls must leave two files, so the second draft may not overwrite the first. Directory
    // order is unspecified, which is why the text is read through lastMail and not through an
    // entry of this list.
    for (const auto& e : fs::directory_iterator(dir.path() / "mail")) drafts.push_back(e.path());
    ASSERT_EQ(drafts.size(), 2u);
    std::string text = readFile(app.adState().lastMail);
    EXPECT_NE(text.find("Subject: Lorwick feedback"), std::string::npos);
    EXPECT_NE(text.find("version code: 42"), std::string::npos);
}

TEST_F(AppSideTest, FixedAnswersAndRecordedAdCalls) {
    DesktopAppSide app(config());
    EXPECT_EQ(app.GetIp(), "127.0.0.1");
    EXPECT_EQ(app.GetUserId(), "");
    EXPECT_EQ(app.GetAppVersionCode(), 42);

    app.AdmobBanner("banner-1");
    app.FaceBookId("fb-2");
    app.AdmobBannerInterstitial("inter-3");
    app.SetAbOrder(5);
    app.SetBannerIsVisble(1);
    app.SetAbThreadRun(1);
    app.ShowApplovinAd();
    app.ShowApplovinAd();
    // This is a snapshot, so it has to be fetched again after the later calls.
    auto s = app.adState();
    EXPECT_EQ(s.bannerId, "banner-1");
    EXPECT_EQ(s.facebookId, "fb-2");
    EXPECT_EQ(s.interstitialId, "inter-3");
    EXPECT_EQ(s.abOrder, 5);
    EXPECT_TRUE(s.bannerVisible);
    EXPECT_TRUE(s.adThreadRunning);
    EXPECT_EQ(s.interstitialsShown, 2);
    app.SetBannerIsVisble(0);
    app.SetAbThreadRun(0);
    s = app.adState();
    EXPECT_FALSE(s.bannerVisible);
    EXPECT_FALSE(s.adThreadRunning);
    // Each ad call is logged with what it was given.
    bool sawBanner = false;
    for (const auto& l : logLines) sawBanner |= l.find("banner-1") != std::string::npos;
    EXPECT_TRUE(sawBanner);
}

TEST_F(AppSideTest, DescribeReportsVideoAndPurchase) {
    DesktopAppSide app(config());
    app.ShowRewardAd();
    app.GooglePlayPay("coins_9");
    app.AdmobBanner("b");
    lwhost::JsonObject o;
    app.describe(o);
    std::string s = o.str();
    EXPECT_NE(s.find("\"videoPlaying\":true"), std::string::npos) << s;
    EXPECT_NE(s.find("\"buyStatus\":1"), std::string::npos) << s;
    EXPECT_NE(s.find("\"lastProduct\":\"coins_9\""), std::string::npos) << s;
    EXPECT_NE(s.find("\"bannerId\":\"b\""), std::string::npos) << s;
    // 120 frames cover both delays, 60 for the purchase and 120 for the video. The second report
    // goes into a new object because the first still holds the old values.
    frames(app, 120);
    lwhost::JsonObject p;
    app.describe(p);
    EXPECT_NE(p.str().find("\"videoFinished\":true"), std::string::npos) << p.str();
    EXPECT_NE(p.str().find("\"buyStatus\":3"), std::string::npos) << p.str();
}

}  // namespace
