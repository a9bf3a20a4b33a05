/*
 * Swaps the static clock source for a fixed one and back, and checks that the current application
 * pointer follows the lifetime of a stack object.
 */
#include "engine/core/TimeSource.h"

#include <gtest/gtest.h>

#include "engine/core/Application.h"

using namespace lw;

TEST(TimeSourceTest, ProviderCanBeInjectedAndRestored) {
    TimeSource::setProvider([](long& s, long& us) {
        // The two parts add up as 1000 + 250000 / 1000000 = 1000.25, which a double holds exactly.
        s = 1000;
        us = 250000;
    });
    EXPECT_DOUBLE_EQ(TimeSource::nowSeconds(), 1000.25);
    TimeSource::setProvider(nullptr);
    EXPECT_GT(TimeSource::nowSeconds(), 1.6e9);  // back on the real clock
}

namespace {
struct App : Application {
    bool applicationDidFinishLaunching() override { return true; }
};
}  // namespace

TEST(ApplicationTest, InstanceIsTheLiveApplication) {
    EXPECT_EQ(Application::getInstance(), nullptr);
    {
        App app;
        EXPECT_EQ(Application::getInstance(), &app);
        EXPECT_TRUE(Application::getInstance()->applicationDidFinishLaunching());
    }
    EXPECT_EQ(Application::getInstance(), nullptr);
}
