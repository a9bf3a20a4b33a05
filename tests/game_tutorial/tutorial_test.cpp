// The how-to-play pages over the home layer of the shipped game, added as the home layer adds
// them: under TAG_TUTORIAL at z 6.

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "TutorialLayer.h"
#include "engine/core/EventListener.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "tests/game_home/home_env.h"

namespace home_test {
namespace {

// Opens the how-to-play pages over the home layer and drives them with taps, swipes and direct
// handler calls. After each move, expectOnPage() compares the page view, the dots and the arrows,
// which all have to follow one page number. Tests that touch the pages first let the panel grow
// from zero size, as openSettled() does. Further fixtures build on this one for arrow sequences,
// swipe sequences, the privacy link and the blocking of touches below the pages.
class TutorialTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        ASSERT_TRUE(lwtest::loadSheets({"sheets/TutorialLayer.sheet"}));
        startAtHome();
        ASSERT_NE(home(), nullptr);
        // Drops the calls recorded while the game started, so the tests see what the pages
        // themselves cause.
        calls_.clear();
    }

    /// Opens the pages over `parent` as the openers do.
    TutorialLayer* open(lw::Node* parent) {
        // The layer is handed to the parent, which then keeps it. A failed creation is reported
        // and returned as null, so callers check the result before using it.
        TutorialLayer* t = TutorialLayer::create();
        EXPECT_NE(t, nullptr);
        if (t) parent->addChild(t, TutorialLayer::kZ, TAG_TUTORIAL);
        return t;
    }

    /// Opens the pages over the home layer and lets the panel grow to its size.
    TutorialLayer* openSettled() {
        // The panel begins at scale zero and needs this second to reach a size that can be
        // touched.
        TutorialLayer* t = open(home());
        run(1.f);
        return t;
    }

    /// A finger drag across the page view's middle by `dx` times its width, in world space.
    static void swipe(TutorialLayer* t, float dx) {
        lw::ui::PageView* view = t->Pages();
        const lw::Size size = view->getContentSize();
        // Points are taken in the view's own space and then converted, so the panel's scale is
        // accounted for. For -0.4 the finger goes from 0.5 to 0.1 of the width and stays inside
        // the view.
        const lw::Vec2 from = view->convertToWorldSpace(lw::Vec2(size.width / 2, size.height / 2));
        const lw::Vec2 to =
            view->convertToWorldSpace(lw::Vec2(size.width / 2 + dx * size.width, size.height / 2));
        lw::EventDispatcher* events = lw::Director::getInstance()->getEventDispatcher();
        events->dispatchTouch(lw::EventTouch::EventCode::BEGAN, 1, from);
        // Four equal moves imitate a drag, the last one reaching the end point before the finger
        // lifts.
        for (int i = 1; i <= 4; ++i) {
            events->dispatchTouch(lw::EventTouch::EventCode::MOVED, 1,
                                  from + (to - from) * (i / 4.f));
        }
        events->dispatchTouch(lw::EventTouch::EventCode::ENDED, 1, to);
    }

    /// Checks the page shown, the dots and the arrows all agree on `page`.
    static void expectOnPage(TutorialLayer* t, int page) {
        EXPECT_EQ(t->Pages()->getCurrentPageIndex(), page);
        EXPECT_EQ(t->LastPage(), page);
        for (int i = 0; i < TutorialLayer::kPageCount; ++i) {
            ASSERT_NE(t->LitDot(i), nullptr);
            // The unlit dots stay visible throughout; the current page is marked by showing one
            // lit dot on top.
            EXPECT_EQ(t->LitDot(i)->isVisible(), i == page) << "lit dot " << i;
            EXPECT_TRUE(t->UnlitDot(i)->isVisible()) << "unlit dot " << i;
        }
        // Each arrow hides on the end page where it has nowhere to go.
        EXPECT_EQ(t->LeftButton()->isVisible(), page != 0);
        EXPECT_EQ(t->RightButton()->isVisible(), page != TutorialLayer::kPageCount - 1);
    }

    // Entries are compared as one joined text, so an entry without a label still ends with its
    // slash.
    int countOf(const std::string& triple) const {
        int n = 0;
        for (const std::string& a : analytics()) n += a == triple ? 1 : 0;
        return n;
    }
};

// ---- building ----

TEST_F(TutorialTest, OpensOnTheFirstPageWithFivePicturePagesAndTheDotRow) {
    TutorialLayer* t = open(home());
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->Background()->getScaleX(), 0.f) << "the panel starts with no size";
    ASSERT_EQ(t->Pages()->getPages().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        lw::ui::Widget* page = t->Pages()->getPage(i);
        ASSERT_EQ(page->getChildrenCount(), 1u);
        auto* picture = dynamic_cast<lw::ui::ImageView*>(page->getChildren()[0]);
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(picture->getRenderer(), nullptr) << "page " << i << " has its picture";
        EXPECT_EQ(picture->getContentSize(), lw::Size(670.f, 745.f));
    }
    expectOnPage(t, 0);

    // The dots sit two dot widths apart, centred on the panel, each lit dot on its unlit one.
    const float bw = t->Background()->getContentSize().width;
    const float d = t->UnlitDot(0)->getContentSize().width;
    ASSERT_GT(d, 0.f);
    for (int i = 0; i < 5; ++i) {
        // The third dot is the middle one. With a dot width of 20 the offsets from the centre are
        // -80, -40, 0, 40 and 80.
        EXPECT_FLOAT_EQ(t->UnlitDot(i)->getPosition().x, bw / 2 + 2.f * d * (i - 2));
        EXPECT_EQ(t->LitDot(i)->getPosition(), t->UnlitDot(i)->getPosition());
        EXPECT_GT(t->LitDot(i)->getLocalZOrder(), t->UnlitDot(i)->getLocalZOrder());
    }

    const lw::Size v = lw::Director::getInstance()->getVisibleSize();
    // The smaller of the two ratios is used for both axes, so the panel keeps its proportions and
    // fits the visible area.
    const float s = std::min(v.width / 870.f, v.height / 1430.f);
    run(1.f);
    EXPECT_NEAR(t->Background()->getScaleX(), s, 1e-4f);
    EXPECT_NEAR(t->Background()->getScaleY(), s, 1e-4f);
}

// ---- the arrows ----

struct PressCase {
    const char* name;
    // Read from left to right as separate taps: "RRRLL" goes to page 3 and back to page 1.
    const char* presses;  // 'R' right arrow, 'L' left arrow, tapped in order
    int page;             // where the pages end up
};

// GoogleTest uses this to print the case by name in its output.
void PrintTo(const PressCase& c, std::ostream* os) {
    *os << c.name;
}

class ArrowTest : public TutorialTest, public ::testing::WithParamInterface<PressCase> {};

// Uses real taps, so a hidden arrow must ignore them: "LLR" stays on page 0 twice and then moves
// to 1.
TEST_P(ArrowTest, EachTapTurnsOnePageAndTheDotsAndArrowsFollow) {
    const PressCase c = GetParam();
    TutorialLayer* t = openSettled();
    ASSERT_NE(t, nullptr);
    for (const char* p = c.presses; *p; ++p) {
        tap(*p == 'R' ? t->RightButton() : t->LeftButton());
    }
    expectOnPage(t, c.page);
    EXPECT_TRUE(analytics().empty()) << "the arrows send no analytics";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Presses, ArrowTest, ::testing::Values(
    PressCase{"OneRight",              "R",         1},
    PressCase{"ToTheLastPage",         "RRRR",      4},
    PressCase{"PastTheLastPage",       "RRRRRR",    4},
    PressCase{"HiddenLeftOnFirstPage", "LLR",       1},
    PressCase{"ThereAndBack",          "RRRRLLLL",  0},
    PressCase{"Middle",                "RRRLL",     1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(TutorialTest, TheArrowHandlersTurnNoPagePastEitherEnd) {
    TutorialLayer* t = openSettled();
    ASSERT_NE(t, nullptr);
    t->leftBtnCallBack(nullptr);
    expectOnPage(t, 0);
    for (int i = 0; i < 6; ++i) t->rightBtnCallBack(nullptr);
    expectOnPage(t, 4);
    // One step back from the end must give page 3. If the two surplus calls had been counted, the
    // pages would still be at the end.
    t->leftBtnCallBack(nullptr);
    expectOnPage(t, 3);
}

// ---- swipes ----

struct SwipeCase {
    const char* name;
    std::vector<float> drags;  // finger moves as fractions of the view's width; < 0 is leftwards
    int page;
};

void PrintTo(const SwipeCase& c, std::ostream* os) {
    *os << c.name;
}

class SwipeTest : public TutorialTest, public ::testing::WithParamInterface<SwipeCase> {};

// A drag of 0.4 of the width turns a page and one of 0.1 does not; drags beyond either end leave
// the page where it is.
TEST_P(SwipeTest, SwipingTurnsThePagesAndTheDotsAndArrowsFollow) {
    const SwipeCase c = GetParam();
    TutorialLayer* t = openSettled();
    ASSERT_NE(t, nullptr);
    for (float dx : c.drags) swipe(t, dx);
    expectOnPage(t, c.page);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Swipes, SwipeTest, ::testing::Values(
    SwipeCase{"OneLeftIsNextPage",     {-0.4f},                              1},
    SwipeCase{"RightOnFirstPageStays", {0.4f},                               0},
    SwipeCase{"ToTheLastPage",         {-0.4f, -0.4f, -0.4f, -0.4f},         4},
    SwipeCase{"PastTheLastPage",       {-0.4f, -0.4f, -0.4f, -0.4f, -0.4f},  4},
    SwipeCase{"ShortDragStays",        {-0.4f, -0.1f},                       1},
    SwipeCase{"ThereAndBack",          {-0.4f, -0.4f, 0.4f, 0.4f},           0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(TutorialTest, ArrowsAndSwipesShareOnePageCount) {
    TutorialLayer* t = openSettled();
    ASSERT_NE(t, nullptr);
    tap(t->RightButton());
    swipe(t, -0.4f);
    expectOnPage(t, 2);
    tap(t->LeftButton());
    expectOnPage(t, 1);
    swipe(t, 0.4f);
    expectOnPage(t, 0);
}

// ---- close ----

TEST_F(TutorialTest, CloseRemovesTheLayerAndWritesNoSetting) {
    // A value that differs from the default of 0, so a write by the closing code would show.
    store()->setIntegerForKey("first_login_help_layer", 7);
    TutorialLayer* t = openSettled();
    ASSERT_NE(t, nullptr);
    // Leaves the first page before closing, so the reopened pages prove that they start over.
    tap(t->RightButton());
    ASSERT_EQ(home()->getChildByTag(TAG_TUTORIAL), t);
    tap(t->ExitButton());
    EXPECT_EQ(home()->getChildByTag(TAG_TUTORIAL), nullptr);
    EXPECT_EQ(store()->getIntegerForKey("first_login_help_layer"), 7);
    EXPECT_TRUE(analytics().empty());

    // A new opening starts over on the first page.
    TutorialLayer* again = openSettled();
    ASSERT_NE(again, nullptr);
    expectOnPage(again, 0);
}

// ---- the privacy link ----

struct LinkCase {
    const char* name;
    const char* address;
    bool opened;  // whether the platform's opener receives it
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkTest : public TutorialTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTest, ThePrivacyLinkOpensTheAddressOfTheLoginReply) {
    const LinkCase c = GetParam();
    // The address is set before the pages are created, as the login reply would have done.
    ui()->PrivateAddr(c.address);
    TutorialLayer* t = openSettled();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->PrivacyLink(), nullptr);
    auto* text = dynamic_cast<lw::Label*>(t->PrivacyLink()->getLabel());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "Privacy Policy");

    tap(t->PrivacyLink());
    const std::vector<PopupCall> urls = popupsOf("url");
    if (c.opened) {
        ASSERT_EQ(urls.size(), 1u);
        EXPECT_EQ(urls[0].text, c.address);
    } else {
        EXPECT_TRUE(urls.empty());
    }
    // The tap is reported once in both cases, whether or not an address reaches the opener.
    EXPECT_EQ(countOf("Privacy_Policy/Privacy_Policy/"), 1);
    EXPECT_EQ(home()->getChildByTag(TAG_TUTORIAL), t) << "the pages stay open";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Addresses, LinkTest, ::testing::Values(
    LinkCase{"FromTheLoginReply", "https://privacy.test/policy?id=3", true},
    LinkCase{"BeforeTheLoginReply", "", false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- modal touch ----

class ModalTest : public TutorialTest {
protected:
    void SetUp() override {
        // The base setup has to run first, because the probe is attached to the home layer that it
        // starts.
        TutorialTest::SetUp();
        // A probe on the home scene under the pages counts the touches that reach it.
        probe_ = addTouchProbe(home(), 5);
        // One tap with nothing open proves that the probe works, so the tests below start from a
        // count of 1.
        tapAt(kCorner);
        ASSERT_EQ(below(), 1) << "the probe receives touches while nothing is open";
    }

    static constexpr lw::Vec2 kCorner{3.f, 3.f};  // outside the panel
    /// The touches that reached the probe.
    int below() const { return *probe_; }
    // The probe's counter, held for as long as the test runs.
    std::shared_ptr<int> probe_;
};

TEST_F(ModalTest, ASwipeOnTheOpenPagesTurnsThemAndReachesNothingBelow) {
    TutorialLayer* t = open(home());
    ASSERT_NE(t, nullptr);
    run(1.f);
    tapAt(kCorner);
    swipe(t, -0.4f);
    // Still the single touch from the setup: neither the corner tap nor the swipe got through.
    EXPECT_EQ(below(), 1);
    expectOnPage(t, 1);
}

// The pages are a child of the dialog here, so removing the dialog has to take their touch
// blocking along.
TEST_F(ModalTest, PagesOpenedOverADialogGoWithIt) {
    lw::Layer* dialog = lw::Layer::create();
    home()->addChild(dialog, 6, TAG_PAUSED);
    TutorialLayer* t = open(dialog);
    ASSERT_NE(t, nullptr);
    run(1.f);
    tapAt(kCorner);
    EXPECT_EQ(below(), 1);
    home()->removeChildByTag(TAG_PAUSED);
    tapAt(kCorner);
    // The count rises from 1 to 2, so the same corner tap that was blocked before now arrives.
    EXPECT_EQ(below(), 2) << "the pages' touch listener left with them";
}

}  // namespace
}  // namespace home_test
