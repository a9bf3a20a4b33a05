/*
 * Tests the services around the engine: the settings store, file lookup, values, audio, the
 * static-method bridge, logging, message boxes and random numbers. The settings tests work on real
 * files in a temporary folder and damage, remove or block them between two UserDefault objects, so
 * that what is read back must have come from disk. Audio, bridge, log sink and random generator
 * are process-wide, so their tests reset or re-seed them before use and mostly put them back at
 * the end. LogCapture collects the log lines that several groups count.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"
#include "engine/services/MessageBox.h"
#include "engine/services/Random.h"
#include "engine/services/SimpleAudio.h"
#include "engine/services/StaticBridge.h"
#include "engine/services/UserDefault.h"
#include "engine/services/Value.h"
#include "tests/support/TempDir.h"

using namespace lw;

namespace {

// Binary mode writes the bytes unchanged, and trunc replaces old content. The stream closes on
// return, so the file is complete before a test opens it.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Captures log lines for the life of the object.
struct LogCapture {
    // The sink keeps a pointer to this object, so the object has to stay where it was built. A
    // tagged line is stored as "tag|line", an untagged one as it is.
    LogCapture() {
        setLogSink([this](const std::string& tag, const std::string& line) {
            lines.push_back(tag.empty() ? line : tag + "|" + line);
        });
    }
    // Clears the sink and does not restore an earlier one, so two captures should not overlap.
    ~LogCapture() { setLogSink(nullptr); }
    std::vector<std::string> lines;
};

}  // namespace

// ---------------------------------------------------------------- settings store

TEST(UserDefaultTest, DefaultsAndRoundTripsAcrossInstances) {
    lwtest::TempDir dir;
    const std::string path = dir.file("settings.lwkv");
    {
        UserDefault s(path);
        // Absent keys read as 0, false and an empty string, with no error.
        EXPECT_EQ(s.getIntegerForKey("missing"), 0);
        EXPECT_FALSE(s.getBoolForKey("missing"));
        EXPECT_EQ(s.getStringForKey("missing"), "");
        s.setIntegerForKey("level", 47);
        s.setBoolForKey("noabsshow", true);
        // The value holds line breaks and text that looks like the store's own header, so a reader
        // that splits the file by lines would cut it short.
        s.setStringForKey("rightword", "line one\nLWKV 1 9\nEND x \xe2\x9c\x93");
        s.setStringForKey("", "empty key");
    }
    // The first store has gone out of scope, so these values can only come from the file.
    UserDefault again(path);
    EXPECT_EQ(again.getIntegerForKey("level"), 47);
    EXPECT_TRUE(again.getBoolForKey("noabsshow"));
    EXPECT_EQ(again.getStringForKey("rightword"), "line one\nLWKV 1 9\nEND x \xe2\x9c\x93");
    EXPECT_EQ(again.getStringForKey(""), "empty key");
}

struct IntFromText {
    const char* stored;
    int expected;
};

TEST(UserDefaultTest, IntReadOfTextGivesItsNumber) {
    lwtest::TempDir dir;
    UserDefault s(dir.file("s"));
    // Leading blanks are skipped and trailing letters end the number. Text without a number gives
    // 0, and a number too large for an int stops at 2147483647.
    const IntFromText cases[] = {
        {"123456", 123456},         {"-12", -12}, {"  7", 7}, {"42abc", 42}, {"abc", 0}, {"", 0},
        {"99999999999", 2147483647}};
    for (const auto& c : cases) {
        s.setStringForKey("PlayerId", c.stored);
        EXPECT_EQ(s.getIntegerForKey("PlayerId"), c.expected) << '"' << c.stored << '"';
    }
}

namespace {

// A file that is missing or cannot be opened gives an empty string, not a failure.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// lstat does not follow links, so a link to nothing would count as present too.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A settings file saved twice: the account id and 500 coins, then 600 coins. Its last good
// copy holds the 500.
std::string savedTwice(const std::string& path) {
    {
        UserDefault s(path);
        // Each set writes the whole file and turns the one before it into the .bak copy. The third
        // save therefore leaves 600 in the file and 500 in the copy.
        s.setStringForKey("UserId", "acct-1234");
        s.setIntegerForKey("coins", 500);
        s.setIntegerForKey("coins", 600);
    }
    return readWhole(path);
}

}  // namespace

struct Damage {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to. It receives the intact
    // file and returns the bytes to put in its place.
    std::string (*damage)(const std::string& whole);
};

// Covers content that is no settings file at all, files cut short, a changed value, and counts or
// lengths far beyond the data present. "Garbage" gives its length explicitly because its first
// byte is zero, where a C string would end.
const Damage kDamages[] = {
    {"Garbage", [](const std::string&) { return std::string("\x00\x01garbage\xff", 11); }},
    {"Empty", [](const std::string&) { return std::string(); }},
    {"CutInHalf", [](const std::string& w) { return w.substr(0, w.size() / 2); }},
    {"OneByteFlipped",
     [](const std::string& w) {
         std::string f = w;
         // Turns the first "600" into "900". The length and layout stay valid, so only a check
         // over the content itself can tell that the file is damaged.
         f[f.find("600")] = '9';
         return f;
     }},
    {"CountPastAnyFile", [](const std::string&) { return std::string("LWKV 1 99999999999999\n"); }},
    {"LengthPastTheEnd",
     [](const std::string&) { return std::string("LWKV 1 1\n5 999999999\nabc"); }},
};

// GoogleTest finds this function by its argument type and prints the name; otherwise it would show
// the raw bytes of the struct.
void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class DamagedSettingsTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedSettingsTest, FallsBackToTheLastGoodCopyAndKeepsTheDamagedFileAside) {
    lwtest::TempDir dir;
    const std::string path = dir.file("settings.lwkv");
    const std::string whole = savedTwice(path);
    const std::string damaged = GetParam().damage(whole);
    // Only the main file is damaged. The .bak copy from savedTwice stays intact and is what the
    // store should load.
    writeFile(path, damaged);
    {
        LogCapture cap;
        UserDefault s(path);
        EXPECT_EQ(s.loadSource(), UserDefault::LoadSource::Backup);
        EXPECT_EQ(s.getStringForKey("UserId"), "acct-1234");
        EXPECT_EQ(s.getIntegerForKey("coins"), 500);
        // One problem gives exactly one log line, which must say where the values came from.
        ASSERT_EQ(cap.lines.size(), 1u);
        EXPECT_NE(cap.lines[0].find("last good copy"), std::string::npos) << cap.lines[0];
        EXPECT_EQ(s.keptAsidePath(), path + ".unreadable-1");
        // The damaged file has been renamed by now, so this save can create a new file at the
        // usual path.
        s.setIntegerForKey("coins", 700);
        EXPECT_TRUE(s.lastSaveSucceeded());
    }
    // The damaged bytes are kept as they were; the store goes on from the good copy.
    EXPECT_EQ(readWhole(path + ".unreadable-1"), damaged);
    UserDefault again(path);
    // The save above wrote a complete file again, so a new store reads it directly and needs no
    // fallback.
    EXPECT_EQ(again.loadSource(), UserDefault::LoadSource::File);
    EXPECT_EQ(again.getStringForKey("UserId"), "acct-1234");
    // The account id came over from the backup together with the newly set coins: a save writes
    // the full contents, not just the changed key.
    EXPECT_EQ(again.getIntegerForKey("coins"), 700);
}

TEST_P(DamagedSettingsTest, WithNoGoodCopyStartsEmptyAndNeverWritesOverTheDamagedFile) {
    lwtest::TempDir dir;
    const std::string path = dir.file("settings.lwkv");
    const std::string whole = savedTwice(path);
    ::unlink((path + ".bak").c_str());
    const std::string damaged = GetParam().damage(whole);
    writeFile(path, damaged);
    // Occupies the first name, so the damaged file has to move to number 2 without replacing the
    // older one.
    writeFile(path + ".unreadable-1", "an older unreadable file");
    {
        LogCapture cap;
        UserDefault s(path);
        EXPECT_EQ(s.loadSource(), UserDefault::LoadSource::Neither);
        EXPECT_EQ(s.getStringForKey("UserId"), "");
        EXPECT_EQ(cap.lines.size(), 1u);
        EXPECT_EQ(s.keptAsidePath(), path + ".unreadable-2");
        // Saves twice, because the second save also rotates the previous file into .bak. Neither
        // save may touch the files kept aside.
        s.setIntegerForKey("coins", 7);
        s.setIntegerForKey("coins", 8);
    }
    EXPECT_EQ(readWhole(path + ".unreadable-1"), "an older unreadable file");
    EXPECT_EQ(readWhole(path + ".unreadable-2"), damaged);
    EXPECT_EQ(UserDefault(path).getIntegerForKey("coins"), 8);
}

// Runs both tests above for each damage and names them after it. GoogleTest requires such names to
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Damages, DamagedSettingsTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& i) { return i.param.name; });

TEST(UserDefaultTest, EachSaveKeepsTheFileItReplacesAsTheLastGoodCopy) {
    lwtest::TempDir dir;
    const std::string path = dir.file("settings.lwkv");
    UserDefault s(path);
    s.setIntegerForKey("level", 1);
    EXPECT_FALSE(exists(path + ".bak"));  // nothing good to keep before the first save
    const std::string first = readWhole(path);
    s.setIntegerForKey("level", 2);
    // Compared as raw bytes: the copy is the replaced file itself, not a fresh write of the same
    // values.
    EXPECT_EQ(readWhole(path + ".bak"), first);
    EXPECT_EQ(UserDefault(path + ".bak").getIntegerForKey("level"), 1);
    EXPECT_EQ(UserDefault(path).getIntegerForKey("level"), 2);
    // Both temporary names must be gone after a successful save.
    EXPECT_FALSE(exists(path + ".tmp"));
    EXPECT_FALSE(exists(path + ".bak.tmp"));
}

TEST(UserDefaultTest, MissingFileReadsTheLastGoodCopy) {
    lwtest::TempDir dir;
    const std::string path = dir.file("settings.lwkv");
    savedTwice(path);
    ::unlink(path.c_str());
    UserDefault s(path);
    EXPECT_EQ(s.loadSource(), UserDefault::LoadSource::Backup);
    EXPECT_EQ(s.getStringForKey("UserId"), "acct-1234");
    // There was no main file, so nothing had to be moved aside and the path stays empty.
    EXPECT_EQ(s.keptAsidePath(), "");
}

TEST(UserDefaultTest, SettingsPathThatIsAFolderFallsBackAndIsMovedAside) {
    lwtest::TempDir dir;
    const std::string path = dir.file("settings.lwkv");
    savedTwice(path);
    ::unlink(path.c_str());
    // A folder at the settings path can be neither read as a file nor replaced by one, so the
    // store has to rename it first.
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    LogCapture cap;
    UserDefault s(path);
    EXPECT_EQ(s.loadSource(), UserDefault::LoadSource::Backup);
    EXPECT_EQ(s.getStringForKey("UserId"), "acct-1234");
    ASSERT_EQ(cap.lines.size(), 1u);
    EXPECT_NE(cap.lines[0].find("folder"), std::string::npos) << cap.lines[0];
    struct stat st {};
    ASSERT_EQ(::stat((path + ".unreadable-1").c_str(), &st), 0);
    // The folder was moved as it is, not deleted and replaced by a file of that name.
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    s.setIntegerForKey("coins", 1);
    EXPECT_TRUE(s.lastSaveSucceeded());
    EXPECT_EQ(UserDefault(path).getIntegerForKey("coins"), 1);
}

TEST(UserDefaultTest, UnreadableFileThatCannotBeMovedAsideIsNeverWritten) {
    lwtest::TempDir dir;
    const std::string path = dir.file("settings.lwkv");
    writeFile(path, "damaged");
    // Takes the names 1 to 999, which leaves the store no free name to move the damaged file to.
    for (int n = 1; n < 1000; ++n) writeFile(path + ".unreadable-" + std::to_string(n), "");
    UserDefault s(path);
    EXPECT_EQ(s.keptAsidePath(), "");
    s.setIntegerForKey("coins", 5);
    // The save is refused, because writing would destroy the damaged bytes. The new value still
    // lives in memory for this run.
    EXPECT_FALSE(s.lastSaveSucceeded());
    EXPECT_EQ(s.getIntegerForKey("coins"), 5);
    EXPECT_EQ(readWhole(path), "damaged");
}

TEST(UserDefaultTest, FailedSavesAreCountedLoggedOnceAndKeptInMemory) {
    lwtest::TempDir dir;
    const std::string path = dir.file("settings.lwkv");
    UserDefault s(path);
    s.setIntegerForKey("coins", 1);
    // A folder where the save's temporary file goes: every save fails, as on a full or
    // read-only data folder.
    ASSERT_EQ(::mkdir((path + ".tmp").c_str(), 0755), 0);
    LogCapture cap;
    s.setIntegerForKey("coins", 2);
    s.setStringForKey("UserId", "acct");
    EXPECT_FALSE(s.flush());
    EXPECT_FALSE(s.lastSaveSucceeded());
    // Two sets and one flush make three failed attempts, but only the first may write a log line,
    // so a full disk does not flood the log.
    EXPECT_EQ(s.saveFailures(), 3);
    EXPECT_NE(s.lastSaveError().find(path + ".tmp"), std::string::npos) << s.lastSaveError();
    ASSERT_EQ(cap.lines.size(), 1u);
    EXPECT_NE(cap.lines[0].find("could not save"), std::string::npos) << cap.lines[0];
    EXPECT_EQ(s.getIntegerForKey("coins"), 2);
    // The file still holds the value saved before the folder got in the way.
    EXPECT_EQ(UserDefault(path).getIntegerForKey("coins"), 1);

    ASSERT_EQ(::rmdir((path + ".tmp").c_str()), 0);
    // With the folder gone, one flush writes what piled up in memory, including the UserId whose
    // own save had failed.
    EXPECT_TRUE(s.flush());
    EXPECT_TRUE(s.lastSaveSucceeded());
    EXPECT_EQ(s.lastSaveError(), "");
    EXPECT_EQ(UserDefault(path).getStringForKey("UserId"), "acct");
}

// A child process saves without pause and reports each saved counter through a pipe, until the
// parent kills it. The store left behind must load without complaint and hold at least the last
// value reported.
TEST(UserDefaultTest, KilledWhileWritingLeavesTheLastSavedStateReadable) {
    lwtest::TempDir dir;
    const std::string path = dir.file("settings.lwkv");
    const size_t padSize = 256 * 1024;  // large enough for the kill to land inside a write
    // Later rounds wait for more reports, from 3 up to 28, so the kill lands at different points.
    // Each child goes on from the file that the previous one left.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        int pipefd[2];
        ASSERT_EQ(::pipe(pipefd), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipefd[0]);
            UserDefault s(path);
            const std::string padding(padSize, 'x');
            // The loop has no end of its own: the child leaves by the kill or by _exit, and never
            // returns into the test framework.
            for (int i = s.getIntegerForKey("counter") + 1;; ++i) {
                s.setStringForKey("padding", padding + std::to_string(i));
                s.setIntegerForKey("counter", i);
                // Acknowledge only after the set has returned: that value is saved.
                if (::write(pipefd[1], &i, sizeof i) != sizeof i) ::_exit(1);
            }
        }
        ::close(pipefd[1]);
        int acked = 0, v = 0, count = 0, unreadable = 0;
        // The parent has closed its own write end, so a child that died early gives end of file
        // here instead of blocking the test.
        while (count < 3 + round * 5 && ::read(pipefd[0], &v, sizeof v) == sizeof v) {
            acked = v;
            ++count;
            // Reading while the child keeps writing never sees a half-written file.
            LogCapture cap;
            UserDefault meanwhile(path);
            // A load that meets a damaged file logs a line, so counting lines counts bad reads.
            unreadable += static_cast<int>(cap.lines.size());
            // The child may have saved again since its last report, so the value can be ahead but
            // never behind.
            EXPECT_GE(meanwhile.getIntegerForKey("counter"), acked);
        }
        EXPECT_EQ(unreadable, 0);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(pipefd[0]);
        // Confirms that the child died from the signal and did not leave through its own _exit(1).
        ASSERT_TRUE(WIFSIGNALED(status));

        LogCapture cap;
        UserDefault after(path);
        // No log line means the main file itself was readable, without falling back to the copy.
        ASSERT_TRUE(cap.lines.empty()) << cap.lines.front();
        const int counter = after.getIntegerForKey("counter");
        EXPECT_GE(counter, acked);
        // The two keys are saved one after the other: padding is at most one ahead.
        const std::string pad = after.getStringForKey("padding");
        ASSERT_GT(pad.size(), padSize);
        // Skips the run of x characters and reads the number appended to it.
        const int padN = std::atoi(pad.c_str() + padSize);
        // If the kill comes after padding 8 is saved but before counter 8, the file holds 8 and 7.
        // A larger gap or the reverse would mean a lost save.
        EXPECT_TRUE(padN == counter || padN == counter + 1) << padN << " vs " << counter;
    }
}

// ---------------------------------------------------------------- files

TEST(FileUtilsTest, SearchPathsInOrderThenTheNameItself) {
    lwtest::TempDir dir;
    ::mkdir(dir.file("res").c_str(), 0755);
    ::mkdir(dir.file("extra").c_str(), 0755);
    writeFile(dir.file("res/a.txt"), "from res");
    writeFile(dir.file("extra/a.txt"), "from extra");
    writeFile(dir.file("extra/b.txt"), "only extra");
    writeFile(dir.file("root.txt"), "at root");
    // Drops the shared instance, so search paths set by an earlier test cannot take part here.
    FileUtils::destroyInstance();
    FileUtils* fu = FileUtils::getInstance();
    fu->setResourceRoot(dir.path());
    // A relative entry is looked up under the resource root, while the next one is an absolute
    // path. "a.txt" exists in both folders, so the earlier entry has to win.
    fu->addSearchPath("res");
    fu->addSearchPath(dir.file("extra"));
    EXPECT_EQ(fu->getStringFromFile("a.txt"), "from res");
    EXPECT_EQ(fu->getStringFromFile("b.txt"), "only extra");
    // Neither search folder holds this name, so it is found directly under the resource root.
    EXPECT_EQ(fu->getStringFromFile("root.txt"), "at root");
    EXPECT_EQ(fu->fullPathForFilename("a.txt"), dir.file("res/a.txt"));
    EXPECT_TRUE(fu->isFileExist("b.txt"));
    EXPECT_FALSE(fu->isFileExist("nope.txt"));
    EXPECT_TRUE(fu->getDataFromFile("nope.txt").isNull());
    EXPECT_EQ(fu->fullPathForFilename("nope.txt"), "");
    // Replaces the list and does not add to it: with "res" gone, the same name now gives the other
    // file.
    fu->setSearchPaths({dir.file("extra")});
    EXPECT_EQ(fu->getStringFromFile("a.txt"), "from extra");
    FileUtils::destroyInstance();
}

TEST(FileUtilsTest, WritablePathAlwaysEndsWithASlashAndExists) {
    lwtest::TempDir dir;
    FileUtils::destroyInstance();
    FileUtils* fu = FileUtils::getInstance();
    // Neither folder level exists yet, so setting the path has to create both.
    fu->setWritablePath(dir.file("data/deeper"));
    EXPECT_EQ(fu->getWritablePath(), dir.file("data/deeper/"));
    // writeFile reports no error if the folder is missing, so the check on the next line is what
    // proves it exists.
    writeFile(fu->getWritablePath() + "screenShot.jpg", "x");
    EXPECT_TRUE(fu->isFileExist(fu->getWritablePath() + "screenShot.jpg"));
    // A path that already ends in a slash must not get a second one.
    fu->setWritablePath(dir.str() + "/");
    EXPECT_EQ(fu->getWritablePath(), dir.str() + "/");
    FileUtils::destroyInstance();
}

// ---------------------------------------------------------------- values

struct ValueCase {
    const char* text;
    int asInt;
    float asFloat;
};

TEST(ValueTest, ReadsNumbersLikeAtoiAndStrtod) {
    // The two readings differ on purpose: "1e2" is 1 as an int, because reading stops at the
    // letter, but 100 as a float. "3.75" is cut to 3, not rounded to 4.
    const ValueCase cases[] = {{"", 0, 0.f},      {"12", 12, 12.f}, {"3.75", 3, 3.75f},
                               {"-4x", -4, -4.f}, {"  9 ", 9, 9.f}, {"abc", 0, 0.f},
                               {"1e2", 1, 100.f}, {"0.5", 0, 0.5f}};
    for (const auto& c : cases) {
        Value v(c.text);
        EXPECT_EQ(v.asInt(), c.asInt) << c.text;
        EXPECT_FLOAT_EQ(v.asFloat(), c.asFloat) << c.text;
        EXPECT_EQ(v.asString(), c.text);
    }
    // 0.1 has no exact binary form, so the text must be the short one and not 0.1 with a tail of
    // further digits.
    EXPECT_EQ(Value(0.1).asString(), "0.1");
    EXPECT_EQ(Value(-3).asInt(), -3);
    ValueMap row;
    // As in a standard map, the index operator inserts a null value for an unknown key. Reading it
    // twice therefore leaves one entry.
    EXPECT_TRUE(row["missing"].isNull());
    EXPECT_EQ(row["missing"].asInt(), 0);
    EXPECT_EQ(row.size(), 1u);
}

// ---------------------------------------------------------------- audio

namespace {
// Writes each backend call down as text, so a test can compare the whole sequence, order included.
// For effects only the id and path are recorded, not the loop flag or the three float arguments.
struct RecordingBackend : AudioBackend {
    std::vector<std::string> calls;
    void preloadMusic(const std::string& p) override { calls.push_back("preloadMusic " + p); }
    void playMusic(const std::string& p, bool loop) override {
        calls.push_back("playMusic " + p + (loop ? " loop" : ""));
    }
    void stopMusic() override { calls.push_back("stopMusic"); }
    void pauseMusic() override { calls.push_back("pauseMusic"); }
    void resumeMusic() override { calls.push_back("resumeMusic"); }
    void preloadEffect(const std::string& p) override { calls.push_back("preloadEffect " + p); }
    void playEffect(unsigned int id, const std::string& p, bool, float, float, float) override {
        calls.push_back("playEffect " + std::to_string(id) + " " + p);
    }
    void stopEffect(unsigned int id) override {
        calls.push_back("stopEffect " + std::to_string(id));
    }
    void stopAllEffects() override { calls.push_back("stopAllEffects"); }
    void shutdown() override { calls.push_back("shutdown"); }
};
}  // namespace

TEST(SimpleAudioTest, PausedMusicDoesNotCountAsPlayingAndResumeContinues) {
    SimpleAudio::destroyInstance();
    SimpleAudio* audio = SimpleAudio::getInstance();
    RecordingBackend backend;
    // The audio object is given a pointer to a local variable, so it has to be destroyed before
    // this function returns.
    audio->setBackend(&backend);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->playBackgroundMusic("sound/bgm.mp3", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(audio->getMusicState(), SimpleAudio::MusicState::PAUSED);
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();  // not paused: nothing to resume
    audio->stopBackgroundMusic();
    audio->pauseBackgroundMusic();  // not playing: nothing to pause
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    // Four entries for six requests: the second resume and the pause after the stop must not reach
    // the backend at all.
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"playMusic sound/bgm.mp3 loop", "pauseMusic",
                                                       "resumeMusic", "stopMusic"}));
    SimpleAudio::destroyInstance();
}

TEST(SimpleAudioTest, OneShotRecordStaysBoundedAndKeepsLoopingEffects) {
    SimpleAudio::destroyInstance();
    SimpleAudio* audio = SimpleAudio::getInstance();
    const unsigned looping = audio->playEffect("sound/loop.mp3", true);
    unsigned last = 0;
    // Plays 100 more one-shots than are kept, so the oldest 100 have to be forgotten.
    for (std::size_t i = 0; i < SimpleAudio::kKeptOneShots + 100; ++i) {
        last = audio->playEffect("sound/click.mp3");
    }
    // The extra one is the looping effect, which is exempt from the limit even though it is the
    // oldest.
    EXPECT_EQ(audio->activeEffects().size(), SimpleAudio::kKeptOneShots + 1);
    EXPECT_TRUE(audio->activeEffects().count(looping));
    EXPECT_TRUE(audio->activeEffects().count(last));
    // Ids are expected to rise by one, so this is the first one-shot played, the first to be
    // dropped.
    EXPECT_FALSE(audio->activeEffects().count(looping + 1));
    // The total includes forgotten effects: the looping one plus the 100 beyond the limit give the
    // 101.
    EXPECT_EQ(audio->effectsPlayedCount(), SimpleAudio::kKeptOneShots + 101);
    SimpleAudio::destroyInstance();
}

TEST(SimpleAudioTest, EffectsGetIdsAndAreTracked) {
    SimpleAudio::destroyInstance();
    SimpleAudio* audio = SimpleAudio::getInstance();
    audio->preloadEffect("sound/click.mp3");
    const unsigned a = audio->playEffect("sound/click.mp3", false, 1.0f, 0.0f, 1.0f);
    const unsigned b = audio->playEffect("sound/coin.mp3", true, 1.0f, 0.0f, 0.5f);
    EXPECT_NE(a, b);
    EXPECT_EQ(audio->activeEffects().size(), 2u);
    EXPECT_FLOAT_EQ(audio->activeEffects().at(b).gain, 0.5f);
    EXPECT_TRUE(audio->preloadedEffects().count("sound/click.mp3"));
    audio->stopAllEffects();
    EXPECT_TRUE(audio->activeEffects().empty());
    audio->end();
    // end() also forgets what was preloaded, in addition to the effects stopped above.
    EXPECT_TRUE(audio->preloadedEffects().empty());
    SimpleAudio::destroyInstance();
}

// ---------------------------------------------------------------- bridge

TEST(StaticBridgeTest, UnregisteredMethodsDoNothingAndRegisteredOnesGetTheirArguments) {
    StaticBridge* bridge = StaticBridge::getInstance();
    // The bridge is shared by the whole process, so registrations left by other tests are cleared
    // first.
    bridge->clear();
    const std::string cls = "com/example/Handler";
    EXPECT_EQ(bridge->callInt(cls, "getVersionCode", "()I"), 0);
    EXPECT_EQ(bridge->callString(cls, "getName", "()Ljava/lang/String;"), "");
    // A void call has no result to check. The test only needs it to return normally when nothing
    // is registered.
    bridge->callVoid(cls, "openUrl", "(Ljava/lang/String;)V", {std::string("x")});

    std::vector<StaticBridge::Arg> got;
    // The handler is found by class, name and signature together, and receives its arguments in
    // call order.
    bridge->registerMethod(cls, "show", "(Ljava/lang/String;I)V",
                           [&](const std::vector<StaticBridge::Arg>& args) {
                               got = args;
                               return StaticBridge::Result{};
                           });
    bridge->registerMethod(cls, "getVersionCode", "()I", [](const std::vector<StaticBridge::Arg>&) {
        return StaticBridge::Result{12};
    });
    bridge->callVoid(cls, "show", "(Ljava/lang/String;I)V", {std::string("hi"), 3});
    ASSERT_EQ(got.size(), 2u);
    // std::get throws if the argument holds another type, so these lines check the types as well
    // as the values.
    EXPECT_EQ(std::get<std::string>(got[0]), "hi");
    EXPECT_EQ(std::get<int>(got[1]), 3);
    EXPECT_EQ(bridge->callInt(cls, "getVersionCode", "()I"), 12);
    // Same name, other signature: not the registered method.
    EXPECT_EQ(bridge->callInt(cls, "getVersionCode", "(I)I", {1}), 0);
    // The "show" handler refers to the local vector, so it must be unregistered before the test
    // ends.
    bridge->clear();
}

// ---------------------------------------------------------------- log and random

TEST(LogTest, PlainAndTaggedLinesGoToTheSink) {
    LogCapture cap;
    lw::log("network------------%d", 3);
    platformLog("main", "started %s", "ok");
    EXPECT_EQ(cap.lines, (std::vector<std::string>{"network------------3", "main|started ok"}));
}

TEST(LogTest, ASinkMayLogAndReplaceItselfWhileItRuns) {
    std::vector<std::string> lines;
    // The sink replaces itself and logs again while it is still running. Logging must therefore
    // not hold a lock across the call, and must keep the running function alive until it returns.
    setLogSink([&](const std::string&, const std::string& line) {
        lines.push_back(line);
        setLogSink(
            [&](const std::string&, const std::string& next) { lines.push_back("2:" + next); });
        lw::log("from the sink");
    });
    lw::log("first");
    setLogSink(nullptr);
    // The nested line carries the "2:" prefix, so the new sink was in use at once and the first
    // one did not call itself again.
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "2:from the sink"}));
}

TEST(LogTest, LinesFromOtherThreadsReachWhicheverSinkIsSet) {
    // Two sinks swapped back and forth while two threads log: every line lands in one of them.
    std::atomic<int> first{0}, second{0};
    // The counters are atomic because both writer threads can be inside a sink at the same moment.
    auto one = [&](const std::string&, const std::string&) { ++first; };
    auto two = [&](const std::string&, const std::string&) { ++second; };
    setLogSink(one);
    constexpr int kLines = 2000;
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([] {
            for (int i = 0; i < kLines; ++i) lw::log("line %d", i);
        });
    for (int i = 0; i < 200; ++i) setLogSink(i % 2 ? LogSink(one) : LogSink(two));
    // All writers must be finished before the sink is cleared and the counters are read, or late
    // lines would be missing from the sum.
    for (auto& t : writers) t.join();
    setLogSink(nullptr);
    // 2 threads with 2000 lines each make 4000. A lost line lowers the sum and one delivered to
    // both sinks raises it.
    EXPECT_EQ(first + second, 2 * kLines);
}

TEST(MessageBoxTest, GoesToTheHandlerOrElseToTheLog) {
    LogCapture cap;
    messageBox("10.0.0.7", "");
    // An empty title leaves its place empty between the two colons.
    EXPECT_EQ(cap.lines, std::vector<std::string>{"message box: : 10.0.0.7"});

    std::vector<std::pair<std::string, std::string>> shown;
    setMessageBoxHandler([&](const std::string& message, const std::string& title) {
        shown.emplace_back(message, title);
    });
    messageBox("Saved", "Lorwick");
    // A message without any text still goes to the handler and is not filtered out.
    messageBox("", "");
    setMessageBoxHandler(nullptr);
    messageBox("after", "t");
    EXPECT_EQ(shown,
              (std::vector<std::pair<std::string, std::string>>{{"Saved", "Lorwick"}, {"", ""}}));
    EXPECT_EQ(cap.lines.back(), "message box: t: after");
    // Only the messages sent without a handler are logged, so the two shown ones add no line.
    EXPECT_EQ(cap.lines.size(), 2u);
}

TEST(RandomTest, RangesAreInclusiveForIntsAndHalfOpenForReals) {
    setRandomSeed(1234);
    // One counter for each of the 21 values from -10 to 10; adding 10 to a value gives its index,
    // 0 to 20.
    std::vector<int> hits(21, 0);
    for (int i = 0; i < 5000; ++i) {
        const int v = lw::random(-10, 10);
        ASSERT_GE(v, -10);
        ASSERT_LE(v, 10);
        ++hits[v + 10];
        const float f = lw::random(0.5f, 1.2f);
        ASSERT_GE(f, 0.5f);
        ASSERT_LT(f, 1.2f);
        const float u = rand_0_1();
        ASSERT_GE(u, 0.f);
        ASSERT_LT(u, 1.f);
    }
    // With 5000 draws over 21 values each comes up about 238 times on average, so an empty counter
    // points to a wrong range. The fixed seed makes the outcome repeatable.
    for (int h : hits) EXPECT_GT(h, 0);      // both ends are reached
    const auto mixed = lw::random(0, 2.5f);  // mixed types read as reals
    static_assert(std::is_same_v<decltype(mixed), const float>);
    EXPECT_GE(mixed, 0.f);
    EXPECT_LT(mixed, 2.5f);
    // A range holding a single value is valid and returns that value.
    EXPECT_EQ(lw::random(5, 5), 5);
}

TEST(RandomTest, SeedReproducesAndShuffleIsAPermutation) {
    setRandomSeed(99);
    std::vector<int> a(20);
    std::iota(a.begin(), a.end(), 0);
    std::vector<int> b = a;
    lw::shuffle(a.begin(), a.end());
    // Setting the same seed again rewinds the generator, so the second shuffle makes the same
    // choices as the first.
    setRandomSeed(99);
    lw::shuffle(b.begin(), b.end());
    EXPECT_EQ(a, b);
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expect(20);
    std::iota(expect.begin(), expect.end(), 0);
    // Sorting brings back 0 to 19, so the shuffle neither lost nor doubled an element.
    EXPECT_EQ(sorted, expect);
    // Guards against a shuffle that does nothing, which would pass both checks above.
    EXPECT_NE(a, expect);
}
