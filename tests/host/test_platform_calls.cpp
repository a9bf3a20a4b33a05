// The desktop's handling of opened addresses and message boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/PlatformCalls.h"
#include "tests/support/TempDir.h"

namespace {

// Returns lines without their newline. A file that cannot be opened gives an empty list, because
// the first getline() fails.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Supplies a temporary data folder and collects the log lines. The log callback keeps a pointer to
// this object, so the fixture must stay in place and outlive the PlatformCalls; the tests declare
// it first, which destroys it last.
struct Fixture {
    lwtest::TempDir dir;
    std::vector<std::string> logged;
    lwhost::PlatformCallsConfig config() {
        lwhost::PlatformCallsConfig c;
        c.dataDir = dir.path().string();
        c.log = [this](const std::string& line) { logged.push_back(line); };
        return c;
    }
};

TEST(PlatformCalls, EveryAddressIsAppendedAsAJsonLineAndLogged) {
    Fixture f;
    lwhost::PlatformCalls calls(f.config());
    calls.openUrl("https://example.org/rate?id=1&x=\"q\"");
    calls.openUrl("market://details?id=game");
    EXPECT_EQ(readLines(calls.urlsPath()),
              (std::vector<std::string>{R"({"url":"https://example.org/rate?id=1&x=\"q\""})",
                                        R"({"url":"market://details?id=game"})"}));
    ASSERT_EQ(f.logged.size(), 2u);
    EXPECT_NE(f.logged[1].find("market://details?id=game"), std::string::npos);
    // Opening addresses alone must not create the message file.
    EXPECT_FALSE(std::filesystem::exists(calls.messagesPath()));
}

TEST(PlatformCalls, HeadlessMessageBoxesAreRecordedAndTheLastIsReported) {
    Fixture f;
    // No show callback is set, which is what makes this the headless case.
    lwhost::PlatformCalls calls(f.config());
    lwhost::JsonObject before;
    calls.describe(before);
    EXPECT_EQ(before.str(), R"({"message_box":null})");

    calls.messageBox("127.0.0.1", "");
    calls.messageBox("line one\nline two", "Feedback");
    // The line break inside the message is written as an escape, so each record still occupies one
    // line of the file.
    EXPECT_EQ(readLines(calls.messagesPath()),
              (std::vector<std::string>{R"({"title":"","message":"127.0.0.1"})",
                                        R"({"title":"Feedback","message":"line one\nline two"})"}));
    lwhost::JsonObject after;
    calls.describe(after);
    EXPECT_EQ(after.str(),
              R"({"message_box":{"title":"Feedback","message":"line one\nline two"}})");
    EXPECT_FALSE(f.logged.empty());
}

TEST(PlatformCalls, AWindowShowsTheBoxAndRecordsOnlyWhatItCouldNotShow) {
    Fixture f;
    std::vector<std::string> shown;
    bool canShow = true;
    auto c = f.config();
    // Returning true means that the box was displayed. canShow is captured by reference, so
    // changing it later affects the callback already handed over.
    c.show = [&](const std::string& message, const std::string& title) {
        if (!canShow) return false;
        shown.push_back(title + "|" + message);
        return true;
    };
    lwhost::PlatformCalls calls(c);
    calls.messageBox("hello", "Title");
    EXPECT_EQ(shown, std::vector<std::string>{"Title|hello"});
    EXPECT_FALSE(std::filesystem::exists(calls.messagesPath()));
    lwhost::JsonObject shownState;
    calls.describe(shownState);
    // A box the user has seen is neither recorded nor reported.
    EXPECT_EQ(shownState.str(), R"({"message_box":null})");

    canShow = false;
    calls.messageBox("lost", "");
    // The count stays at 1 because the callback refused; the message goes to the file instead.
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(readLines(calls.messagesPath()),
              std::vector<std::string>{R"({"title":"","message":"lost"})"});
}

TEST(PlatformCalls, AnUnwritableDataFolderIsLoggedNotFatal) {
    Fixture f;
    auto c = f.config();
    // Neither "missing" nor "deeper" exists, so opening a file there for appending fails.
    c.dataDir = (f.dir.path() / "missing" / "deeper").string();
    lwhost::PlatformCalls calls(c);
    calls.openUrl("https://example.org/");
    calls.messageBox("text", "t");
    // Ordinary log lines may surround the failure, so all of them are searched.
    bool reported = false;
    for (const std::string& line : f.logged)
        reported = reported || line.find("cannot append to") != std::string::npos;
    EXPECT_TRUE(reported);
    lwhost::JsonObject state;
    calls.describe(state);
    // The last box is remembered in memory, so the report works even though the file could not be
    // written.
    EXPECT_EQ(state.str(), R"({"message_box":{"title":"t","message":"text"}})");
}

}  // namespace
