// Cost of one settings save, which keeps the replaced file as the last good copy, against the
// floor: the same bytes written to a temporary file, synced and renamed into place, with no
// copy kept. Both run in the same temporary folder.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/services/UserDefault.h"

namespace {

struct Folder {
    Folder() {
        char tmpl[] = "/tmp/lw-settings-bench-XXXXXX";
        path = ::mkdtemp(tmpl) ? tmpl : "";
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// A store the size of a played game's: forty keys.
void fill(lw::UserDefault& s) {
    for (int i = 0; i < 40; ++i)
        s.setStringForKey(("key" + std::to_string(i)).c_str(), "value " + std::to_string(i * 7));
}

void BM_SettingsSaveKeepingTheLastGoodCopy(benchmark::State& state) {
    Folder dir;
    const std::string path = dir.path + "/settings.lwkv";
    lw::UserDefault s(path);
    fill(s);
    int i = 0;
    for (auto _ : state) s.setIntegerForKey("counter", ++i);
    // It did the work: the file holds the last value and the copy the one before.
    if (lw::UserDefault(path).getIntegerForKey("counter") != i ||
        (i > 1 && lw::UserDefault(path + ".bak").getIntegerForKey("counter") != i - 1) ||
        !s.lastSaveSucceeded())
        state.SkipWithError("the saves did not land");
}
BENCHMARK(BM_SettingsSaveKeepingTheLastGoodCopy);

void BM_SettingsSaveFloorWriteSyncRename(benchmark::State& state) {
    Folder dir;
    const std::string path = dir.path + "/settings.lwkv";
    std::string bytes;
    {
        lw::UserDefault s(path);
        fill(s);
        s.setIntegerForKey("counter", 1);
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        bytes = all.str();
    }
    const std::string tmp = path + ".tmp";
    bool ok = true;
    for (auto _ : state) {
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ok = ok && fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
             ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    }
    if (!ok || lw::UserDefault(path).getIntegerForKey("counter") != 1)
        state.SkipWithError("the writes did not land");
}
BENCHMARK(BM_SettingsSaveFloorWriteSyncRename);

}  // namespace

BENCHMARK_MAIN();
