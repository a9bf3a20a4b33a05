#include <gtest/gtest.h>

#include <cstdlib>

#include "host/Options.h"
#include "host/StateReport.h"

using lwhost::parseOptions;

TEST(HostOptions, DefaultsDependOnTheMode) {
    auto windowed = parseOptions({});
    ASSERT_FALSE(windowed.error);
    EXPECT_EQ(windowed.options.frameWidth(), 435);
    EXPECT_EQ(windowed.options.frameHeight(), 715);
    EXPECT_FALSE(windowed.options.script);
    EXPECT_EQ(windowed.options.purchase, lwhost::PurchaseOutcome::Success);

    auto headless = parseOptions({"--headless"});
    ASSERT_FALSE(headless.error);
    EXPECT_EQ(headless.options.frameWidth(), 870);
    EXPECT_EQ(headless.options.frameHeight(), 1430);
}

TEST(HostOptions, EveryFlag) {
    auto r =
        parseOptions({"--headless", "--data", "/tmp/x", "--size", "300x500", "--script", "-",
                      "--connect", "10.0.0.2:4000", "--purchase", "cancel", "--clock", "1000.5"});
    ASSERT_FALSE(r.error) << *r.error;
    const auto& o = r.options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.dataDir, "/tmp/x");
    EXPECT_EQ(o.frameWidth(), 300);
    EXPECT_EQ(o.frameHeight(), 500);
    EXPECT_EQ(o.script.value_or(""), "-");
    EXPECT_EQ(o.connectHost, "10.0.0.2");
    EXPECT_EQ(o.connectPort, 4000);
    EXPECT_EQ(o.purchase, lwhost::PurchaseOutcome::Cancel);
    EXPECT_DOUBLE_EQ(o.clockStart.value_or(0), 1000.5);
    EXPECT_TRUE(parseOptions({"--no-server"}).options.noServer);
    EXPECT_TRUE(parseOptions({"--demo"}).options.demo);
    EXPECT_TRUE(parseOptions({"--realtime"}).options.realtime);
    EXPECT_EQ(parseOptions({"--server-port", "0"}).options.serverPort.value_or(-1), 0);
    EXPECT_FALSE(parseOptions({}).options.serverPort);
    EXPECT_EQ(parseOptions({"--purchase", "fail"}).options.purchase, lwhost::PurchaseOutcome::Fail);
}

TEST(HostOptions, BadArguments) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--data"},
        {"--size", "300"},
        {"--size", "0x10"},
        {"--size", "axb"},
        {"--connect", "nohost"},
        {"--connect", ":80"},
        {"--connect", "h:0"},
        {"--connect", "h:70000"},
        {"--purchase", "maybe"},
        {"--script"},
        {"--clock", "soon"},
    };
    for (const auto& args : cases) {
        auto r = parseOptions(args);
        EXPECT_TRUE(r.error) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
}

TEST(HostOptions, DefaultDataDirFollowsXdgThenHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
    setenv("XDG_DATA_HOME", "/x/data", 1);
    setenv("HOME", "/h", 1);
    EXPECT_EQ(lwhost::defaultDataDir(), "/x/data/lorwick");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(lwhost::defaultDataDir(), "/h/.local/share/lorwick");
    if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

TEST(StateJson, QuotesAndNumbers) {
    EXPECT_EQ(lwhost::jsonQuote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
    EXPECT_EQ(lwhost::jsonQuote("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
    EXPECT_EQ(lwhost::jsonNumber(3), "3");
    EXPECT_EQ(lwhost::jsonNumber(-0.0), "0");
    EXPECT_EQ(lwhost::jsonNumber(0.25), "0.25");
    EXPECT_EQ(lwhost::jsonNumber(1767225600.05), "1767225600.05");
    EXPECT_EQ(lwhost::jsonNumber(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(lwhost::jsonNumber(1.0 / 0.0), "null");
}

TEST(StateJson, ObjectKeepsOrderAndReplacesKeys) {
    lwhost::JsonObject inner;
    inner.set("w", 870).set("h", 1430.5);
    lwhost::JsonObject o;
    o.set("scene", "MainScene").set("tag", -1).set("ok", true).set("size", inner);
    o.set("tag", 4);
    EXPECT_EQ(o.str(), R"({"scene":"MainScene","tag":4,"ok":true,"size":{"w":870,"h":1430.5}})");
}

TEST(StateJson, ProvidersAddNamedObjects) {
    lwhost::StateReport report;
    report.addProvider("player", [](lwhost::JsonObject& o) { o.set("level", 3); });
    report.addProvider("shop", [](lwhost::JsonObject& o) { o.set("open", false); });
    report.addProvider("player", [](lwhost::JsonObject& o) { o.set("level", 4); });
    lwhost::JsonObject o;
    o.set("frame", 10);
    report.fill(o);
    EXPECT_EQ(o.str(), R"({"frame":10,"player":{"level":4},"shop":{"open":false}})");
    report.removeProvider("player");
    lwhost::JsonObject p;
    report.fill(p);
    EXPECT_EQ(p.str(), R"({"shop":{"open":false}})");
}
