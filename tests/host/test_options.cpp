/*
 * Covers the host's start-up settings and its JSON state line. Argument lists go through
 * parseOptions(), and folder lookups run against environment variables or a temporary tree. Values
 * are written through JsonObject, and StateReport then lets registered providers add their parts
 * to such an object. The process environment is the one thing changed outside a test's own
 * objects, so the test that touches it puts back the values it found.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "host/Options.h"
#include "host/StateReport.h"
#include "tests/support/TempDir.h"

using lwhost::parseOptions;

// The windowed frame is half the headless one in each direction: 870 / 2 = 435 and 1430 / 2 = 715.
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
    // The lone "-" must be taken as the value of --script, not mistaken for another flag.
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
    // Each fallback differs from the expected value, so an option left unset fails the check. Port
    // 0 is a real setting here, distinct from no port at all.
    EXPECT_EQ(parseOptions({"--server-port", "0"}).options.serverPort.value_or(-1), 0);
    EXPECT_FALSE(parseOptions({}).options.serverPort);
    EXPECT_FALSE(parseOptions({}).options.seed);
    EXPECT_EQ(parseOptions({"--seed", "0"}).options.seed.value_or(1), 0u);
    // This is 2^32 - 1, the largest seed; one more is refused in BadArguments.
    EXPECT_EQ(parseOptions({"--seed", "4294967295"}).options.seed.value_or(0), 4294967295u);
    EXPECT_EQ(parseOptions({"--purchase", "fail"}).options.purchase, lwhost::PurchaseOutcome::Fail);
}

TEST(HostOptions, BadArguments) {
    // Covers missing values, malformed pairs, numbers out of range and trailing characters. "0x10"
    // is a width of 0 and a height of 10, not a hexadecimal number. Port 0 is refused for
    // --connect although --server-port accepts it.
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
        {"--seed"},
        {"--seed", "-1"},
        {"--seed", "4294967296"},
        {"--seed", "7x"},
    };
    for (const auto& args : cases) {
        auto r = parseOptions(args);
        // Some cases hold a flag alone, so args[1] may be read only after the size check.
        EXPECT_TRUE(r.error) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
}

TEST(HostOptions, DefaultDataDirFollowsXdgThenHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // The text is copied before the first setenv(), which may invalidate pointers from getenv().
    // Afterwards the old pointers serve only to tell whether a variable was set.
    std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
    setenv("XDG_DATA_HOME", "/x/data", 1);
    setenv("HOME", "/h", 1);
    EXPECT_EQ(lwhost::defaultDataDir(), "/x/data/lorwick");
    // With both variables set the XDG folder won; removing it exposes the fallback below HOME.
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(lwhost::defaultDataDir(), "/h/.local/share/lorwick");
    // If the variable was not set at the start, the unsetenv() above has already restored that
    // state.
    if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

// The setter receives the whole object because the cases use differently typed set() calls and
// setNull(); line is the complete text expected from str().
struct JsonValueCase {
    const char* name;
    std::function<void(lwhost::JsonObject&)> set;
    const char* line;
};

class StateJsonValues : public ::testing::TestWithParam<JsonValueCase> {};

TEST_P(StateJsonValues, AreWrittenAsJson) {
    lwhost::JsonObject o;
    GetParam().set(o);
    EXPECT_EQ(o.str(), GetParam().line);
}

// Numbers carry the finer rules: 3.0 loses its fraction, -0.0 its sign, and infinity, which JSON
// cannot express, becomes null. The sum 0.1 + 0.2 needs all 17 digits to read back as the same
// double. The case names become test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, StateJsonValues,
    ::testing::Values(
        JsonValueCase{"Escapes", [](auto& o) { o.set("v", "a\"b\\c\n\x01"); },
                      R"({"v":"a\"b\\c\n\u0001"})"},
        JsonValueCase{"Utf8KeptAsItIs", [](auto& o) { o.set("v", "caf\xC3\xA9"); },
                      "{\"v\":\"caf\xC3\xA9\"}"},
        // A byte that is not UTF-8 (a label's text cut inside a character) still gives valid
        // JSON: it is written as U+FFFD.
        JsonValueCase{"NotUtf8Replaced", [](auto& o) { o.set("v", "ab\xC3"); },
                      "{\"v\":\"ab\xEF\xBF\xBD\"}"},
        JsonValueCase{"Integral", [](auto& o) { o.set("v", 3.0); }, R"({"v":3})"},
        JsonValueCase{"NegativeZero", [](auto& o) { o.set("v", -0.0); }, R"({"v":0})"},
        JsonValueCase{"Fraction", [](auto& o) { o.set("v", 0.25); }, R"({"v":0.25})"},
        JsonValueCase{"TimeOfDay", [](auto& o) { o.set("v", 1767225600.05); },
                      R"({"v":1767225600.05})"},
        JsonValueCase{"ShortestRoundTrip", [](auto& o) { o.set("v", 0.1 + 0.2); },
                      R"({"v":0.30000000000000004})"},
        JsonValueCase{"NotFinite", [](auto& o) { o.set("v", 1.0 / 0.0); }, R"({"v":null})"},
        JsonValueCase{"Texts",
                      [](auto& o) {
                          // Each element is quoted and escaped separately, so the quote inside the
                          // second text cannot end it early.
                          o.set("v", std::vector<std::string>{"ab", "c\"d"});
                      },
                      R"({"v":["ab","c\"d"]})"},
        JsonValueCase{"Objects",
                      [](auto& o) {
                          // The second object has no fields and must still appear, as {}.
                          o.set("v", std::vector<lwhost::JsonObject>{
                                         lwhost::JsonObject().set("x", 1), lwhost::JsonObject()});
                      },
                      R"({"v":[{"x":1},{}]})"},
        JsonValueCase{"Null", [](auto& o) { o.setNull("v"); }, R"({"v":null})"}),
    [](const ::testing::TestParamInfo<JsonValueCase>& info) { return info.param.name; });

TEST(StateJson, ObjectKeepsOrderAndReplacesKeys) {
    lwhost::JsonObject inner;
    inner.set("w", 870).set("h", 1430.5);
    lwhost::JsonObject o;
    o.set("scene", "MainScene").set("tag", -1).set("ok", true).set("size", inner);
    // Setting an existing key changes its value in place: tag stays between scene and ok, with 4
    // instead of -1.
    o.set("tag", 4);
    EXPECT_EQ(o.str(), R"({"scene":"MainScene","tag":4,"ok":true,"size":{"w":870,"h":1430.5}})");
}

TEST(StateJson, ProvidersAddNamedObjects) {
    lwhost::StateReport report;
    report.addProvider("player", [](lwhost::JsonObject& o) { o.set("level", 3); });
    report.addProvider("shop", [](lwhost::JsonObject& o) { o.set("open", false); });
    // Registering a name again replaces the earlier callback but keeps its position, so player
    // still precedes shop and reports level 4.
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

TEST(StateJson, TopLevelProvidersAddFieldsToTheLine) {
    lwhost::StateReport report;
    report.addProvider("host", [](lwhost::JsonObject& o) { o.set("server", ""); });
    // A top-level provider writes straight into the line's object, while an ordinary one fills an
    // object nested under its name.
    report.addTopLevelProvider("game", [](lwhost::JsonObject& o) {
        o.set("scene", 2).set("frame", 11).set("words_left", std::vector<std::string>{"ab"});
    });
    lwhost::JsonObject o;
    o.set("frame", 10).set("nodes", lwhost::JsonObject());
    report.fill(o);
    // A field the host already set is replaced where it stands; new ones follow in order.
    EXPECT_EQ(o.str(),
              R"({"frame":11,"nodes":{},"host":{"server":""},"scene":2,"words_left":["ab"]})");
    // Replacing a top-level provider by a nested one under the same name.
    report.addProvider("game", [](lwhost::JsonObject& g) { g.set("scene", 3); });
    // A fresh object shows what the providers alone contribute: frame and words_left are gone
    // because the callback that wrote them was replaced.
    lwhost::JsonObject p;
    report.fill(p);
    EXPECT_EQ(p.str(), R"({"host":{"server":""},"game":{"scene":3}})");
}

namespace {

namespace fs = std::filesystem;

// A tree with an installed layout, a build folder inside a source tree and a lone folder.
class ResLookup : public ::testing::Test {
protected:
    // A usable resource folder is one that contains config/csv. The folder notres exists without
    // it, which separates "is there" from "holds the tables", and empty/bin has no tables nearby.
    void SetUp() override {
        for (const char* d : {"inst/bin", "inst/res/config/csv", "src/res/config/csv",
                              "src/build-x/host", "empty/bin", "work/res/config/csv", "notres"})
            fs::create_directories(root() / d);
    }
    fs::path root() const { return dir.path(); }
    // Normalised text is needed because the results are compared as strings, so a leftover ".."
    // would count as a difference.
    std::string at(const char* rel) const { return (root() / rel).lexically_normal().string(); }
    lwtest::TempDir dir;
};

TEST_F(ResLookup, FindsTheTablesBesideTheExecutableOrFallsBack) {
    // An empty string means that the input is not supplied. The executables are never created;
    // their paths alone drive the lookup.
    struct Case {
        const char* given;
        const char* exe;
        const char* source;
        const char* work;
        const char* expected;  // relative to the tree; "" for none
    } cases[] = {
        // installed: bin/lorwick beside ../res
        {"", "inst/bin/lorwick", "", "", "inst/res"},
        // a build folder in the source tree: <tree>/<build>/host/lorwick
        {"", "src/build-x/host/lorwick", "", "", "src/res"},
        // nothing near the executable: the source tree it was built from, then ./res
        {"", "empty/bin/lorwick", "src/res", "work", "src/res"},
        {"", "empty/bin/lorwick", "notres", "work", "work/res"},
        {"", "empty/bin/lorwick", "", "notres", ""},
        // --res wins, relative to the working folder, and must hold the tables
        {"res", "inst/bin/lorwick", "src/res", "work", "work/res"},
        {"notres", "inst/bin/lorwick", "src/res", "", ""},
    };
    for (const Case& c : cases) {
        // An empty entry must stay empty; joined to the root it would name the tree itself and no
        // longer mean "not supplied".
        auto path = [&](const char* rel) { return *rel ? (root() / rel).string() : std::string(); };
        std::string given = c.given;
        // The --res value is passed unjoined so that findResDir() resolves it against the working
        // folder. In the last case "notres" yields nothing even though inst/res would fit, so a
        // bad explicit choice does not fall back.
        std::string found = lwhost::findResDir(given, path(c.exe), path(c.source), path(c.work));
        std::string expected = *c.expected ? at(c.expected) : "";
        EXPECT_EQ(found, expected) << "given '" << c.given << "', exe " << c.exe;
    }
}

// An empty folder name is an error just like a missing one; findResDir() would treat it as no
// choice and search elsewhere.
TEST(Options, ResFlagNeedsAFolder) {
    auto r = lwhost::parseOptions({"--res", "/opt/lorwick/res"});
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.options.resDir, "/opt/lorwick/res");
    EXPECT_TRUE(lwhost::parseOptions({"--res"}).error);
    EXPECT_TRUE(lwhost::parseOptions({"--res", ""}).error);
}

}  // namespace
