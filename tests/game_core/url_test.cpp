// The open-URL service and the dialog buttons that open the store page.

#include <ostream>
#include <string>
#include <vector>

#include "engine/services/Log.h"
#include "engine/services/SimpleAudio.h"
#include "engine/services/UrlOpener.h"
#include "tests/game_core/core_env.h"
#include "tip.h"

namespace core_test {
namespace {

/// Records the log lines and the handed-on addresses; restores both services afterwards.
class UrlTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Lines with a tag are dropped. The line openURL writes has no tag, so it gets through.
        lw::setLogSink([this](const std::string& tag, const std::string& line) {
            if (tag.empty()) logLines_.push_back(line);
        });
    }
    // The URL handler and the log sink both capture this fixture and belong to services that
    // outlive it, so they are taken out before the fixture goes away. The base class is torn down
    // last, the reverse of SetUp.
    void TearDown() override {
        lw::setUrlHandler({});
        lw::setLogSink({});
        lw::SimpleAudio::getInstance()->end();
        CoreTest::TearDown();
    }
    void recordOpened() {
        lw::setUrlHandler([this](const std::string& address) { opened_.push_back(address); });
    }
    std::vector<std::string> logLinesWithPrefix(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : logLines_) {
            // Searching backwards from position 0 can match only at the start, so this is a plain
            // "starts with" test.
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        }
        return out;
    }
    /// The analytics triples sent, each as "category/action/label".
    std::vector<std::string> analytics() const {
        std::vector<std::string> out;
        for (const BridgeCall& c : calls_) {
            if (c.method != "googleAnalyticsEvent") continue;
            // Reading an argument as the wrong type throws, so a googleAnalyticsEvent call whose
            // first three arguments are not strings fails the test.
            out.push_back(std::get<std::string>(c.args[0]) + "/" +
                          std::get<std::string>(c.args[1]) + "/" +
                          std::get<std::string>(c.args[2]));
        }
        return out;
    }
    // Gives null both when no dialog is registered under SCENE_TIP and when the entry is not a
    // tip, so callers assert on the result before using it.
    tip* shownDialog() {
        auto it = ui()->SceneMap().find(SCENE_TIP);
        return it == ui()->SceneMap().end() ? nullptr : dynamic_cast<tip*>(it->second);
    }

    std::vector<std::string> logLines_;
    std::vector<std::string> opened_;
};

TEST_F(UrlTest, ServiceHandsOnAddressesAndOnlyLogsWhatNoHandlerTakes) {
    struct Case {
        bool handler;
        std::string address;
        std::vector<std::string> opened;
        std::vector<std::string> logged;
    };
    // The "%d" has to appear in the log as it was passed, which shows that the address is not used
    // as a format string. An empty address is logged and not handed on, even with a handler set.
    const std::vector<Case> cases = {
        {false,
         "https://store.test/app?id=1&x=%d",
         {},
         {"open url: https://store.test/app?id=1&x=%d"}},
        {false, "", {}, {"open url: "}},
        {true, "https://store.test/app", {"https://store.test/app"}, {}},
        {true, "", {}, {"open url: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.handler << " '" << c.address << "'");
        logLines_.clear();
        opened_.clear();
        // The handler stays set from one case to the next, so both branches set it explicitly.
        if (c.handler)
            recordOpened();
        else
            lw::setUrlHandler({});
        lw::openURL(c.address);
        EXPECT_EQ(opened_, c.opened);
        EXPECT_EQ(logLinesWithPrefix("open url:"), c.logged);
    }
}

TEST_F(UrlTest, AnEmptyHandlerRestoresTheLoggingDefault) {
    recordOpened();
    lw::openURL("https://a.test");
    lw::setUrlHandler({});
    lw::openURL("https://b.test");
    // One address lands in each place: the handled one is not logged as well, and the later one
    // does not reach the removed handler.
    EXPECT_EQ(opened_, std::vector<std::string>{"https://a.test"});
    EXPECT_EQ(logLinesWithPrefix("open url:"),
              std::vector<std::string>{"open url: https://b.test"});
}

// The kind and row are what ShowTip is given; the buttons and caption are what the dialog must
// then show.
struct StorePageCase {
    TipType kind;
    int row;
    EnumCallBackTag buttons;
    const char* caption;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StorePageCase. Without it, failure messages would show the raw bytes of the struct.
void PrintTo(const StorePageCase& c, std::ostream* os) {
    *os << c.caption;
}

// UrlTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class StorePageTest : public UrlTest, public testing::WithParamInterface<StorePageCase> {};

TEST_P(StorePageTest, OpensTheStorePageAndLeavesTheDialogUp) {
    const StorePageCase& c = GetParam();
    startAtHome();
    recordOpened();
    ui()->Rateaddr("https://store.test/lorwick");
    ui()->ShowTip(nullptr, c.kind, c.row, "", false);
    frame();
    tip* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    // With another button set PressRight would exercise a different action, so the test stops here
    // on a mismatch.
    ASSERT_EQ(dialog->ButtonSet(), c.buttons);
    EXPECT_EQ(dialog->RightCaption(), c.caption);

    // Calls made while the dialog was opening are dropped, so the analytics checked below come
    // from the press alone.
    calls_.clear();
    // The count is compared with its value before the press, because opening the dialog may
    // already have played something.
    const unsigned soundsBefore = lw::SimpleAudio::getInstance()->effectsPlayedCount();
    dialog->PressRight();
    EXPECT_EQ(opened_, std::vector<std::string>{"https://store.test/lorwick"});
    EXPECT_EQ(analytics(), std::vector<std::string>{"rate_us/rate_us/GameScene"});
    EXPECT_EQ(lw::SimpleAudio::getInstance()->effectsPlayedCount(), soundsBefore)
        << "no click sound";
    EXPECT_EQ(ui()->ShownTipType(), c.kind) << "the dialog stays open";
    // The same pointer shows that the dialog was left alone, not closed and opened again.
    EXPECT_EQ(shownDialog(), dialog);
}

INSTANTIATE_TEST_SUITE_P(Buttons, StorePageTest,
                         testing::Values(StorePageCase{TIP_RATE_US, 15, BTN_RATE, "Rate Now"},
                                         StorePageCase{TIP_NEW_VERSION, 16, BTN_UPDATE, "Update"}),
                         [](const testing::TestParamInfo<StorePageCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // caption "Rate Now" with its space cannot serve as one.
                             return info.param.buttons == BTN_RATE ? std::string("RateNow")
                                                                   : std::string("Update");
                         });

// Rateaddr is not called here, so the button passes on an empty address, which openURL logs even
// though a handler is set.
TEST_F(UrlTest, RateNowBeforeTheLoginReplyOnlyLogsTheEmptyAddress) {
    startAtHome();
    recordOpened();
    ui()->ShowTip(nullptr, TIP_RATE_US, 15, "", false);
    frame();
    tip* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->PressRight();
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(logLinesWithPrefix("open url:"), std::vector<std::string>{"open url: "});
}

TEST_F(UrlTest, LaterOfTheRatePromptClosesItWithoutOpeningAnything) {
    startAtHome();
    recordOpened();
    ui()->Rateaddr("https://store.test/lorwick");
    ui()->ShowTip(nullptr, TIP_RATE_US, 15, "", false);
    frame();
    tip* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    calls_.clear();
    dialog->PressLeft();
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE);
    // The helper joins three arguments with slashes, yet four parts come out, so one argument
    // contains a slash of its own.
    EXPECT_EQ(analytics(), std::vector<std::string>{"rate_us/rate_us/later/GamePlayPage"});
}

}  // namespace
}  // namespace core_test
