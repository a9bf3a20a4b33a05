/*
 * Loads a text key-value file into a map, answers reads from that map and rewrites the whole file
 * on each change. Loading tries the file, then the backup, and moves an unreadable file aside so
 * that no later save can replace it. Setters go through set(), flush() and save(): the new content
 * is written and synced under a temporary name, the current good file becomes the backup, and a
 * rename puts the new one in place. The two flags fileIsGood_ and blocked_ carry what loading
 * found out over to saving.
 */
#include "engine/services/UserDefault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"

namespace lw {

namespace {

UserDefault* g_store = nullptr;

// Hashes the first n bytes; the product wraps at 32 bits by design. The cast to unsigned char
// matters: a signed char of 0x80 or above would be sign-extended and change the hash.
uint32_t fnv1a(const std::string& s, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(s[i]);
        h *= 16777619u;
    }
    return h;
}

// Reads an unsigned decimal number ending at `stop`; advances pos past it.
bool readNumber(const std::string& s, size_t& pos, char stop, size_t& out) {
    size_t start = pos;
    size_t v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        // Stops before v * 10 + 9 can overflow. With a 32-bit size_t the limit is 429496728, and
        // 4294967289 still fits.
        if (v > (SIZE_MAX - 9) / 10) return false;
        v = v * 10 + static_cast<size_t>(s[pos] - '0');
        ++pos;
    }
    // Rejects an empty number, more than 12 digits, and a number not followed by `stop`. `out` is
    // written only on success, but pos may have moved on failure.
    if (pos == start || pos - start > 12 || pos >= s.size() || s[pos] != stop) return false;
    ++pos;
    out = v;
    return true;
}

// Callers keep pos at or below s.size(), since compare() throws beyond it. Text shorter than the
// literal compares unequal, so a cut-off file simply fails here.
bool expect(const std::string& s, size_t& pos, const char* lit) {
    const size_t n = std::strlen(lit);
    if (s.compare(pos, n, lit) != 0) return false;
    pos += n;
    return true;
}

// Accepts the text only if header, entries, hash and end all match. Entries collect in a local map
// that is swapped in at the end, so `out` stays as it was on failure.
bool parse(const std::string& s, std::map<std::string, std::string>& out) {
    size_t pos = 0, count = 0;
    if (!expect(s, pos, "LWKV 1 ") || !readNumber(s, pos, '\n', count)) return false;
    std::map<std::string, std::string> values;
    for (size_t i = 0; i < count; ++i) {
        size_t klen = 0, vlen = 0;
        if (!readNumber(s, pos, ' ', klen) || !readNumber(s, pos, '\n', vlen)) return false;
        // Each length is checked alone first, so that the sum cannot wrap. The extra 1 is the
        // newline after the value, which makes the s[pos] below a valid read.
        if (klen > s.size() || vlen > s.size() || pos + klen + vlen + 1 > s.size()) return false;
        std::string key = s.substr(pos, klen);
        std::string value = s.substr(pos + klen, vlen);
        pos += klen + vlen;
        if (s[pos] != '\n') return false;
        ++pos;
        values[std::move(key)] = std::move(value);
    }
    // The hash covers everything up to, but not including, the "END " line, as in serialize().
    const size_t hashed = pos;
    if (!expect(s, pos, "END ")) return false;
    char buf[16] = {};
    std::snprintf(buf, sizeof buf, "%08x\n", fnv1a(s, hashed));
    // Comparing through to the end of the text also rejects anything after the hash line.
    if (s.compare(pos, std::string::npos, buf) != 0) return false;
    out.swap(values);
    return true;
}

// Lengths come before the raw bytes, so keys and values may hold spaces and newlines without
// escaping. One entry "a" = "12" gives "LWKV 1 1\n1 2\na12\n", and the hash is taken over those 17
// bytes. The map's sorted order makes equal settings give equal files.
std::string serialize(const std::map<std::string, std::string>& values) {
    std::string s = "LWKV 1 " + std::to_string(values.size()) + "\n";
    for (const auto& [k, v] : values) {
        s += std::to_string(k.size()) + " " + std::to_string(v.size()) + "\n";
        s += k;
        s += v;
        s += "\n";
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "END %08x\n", fnv1a(s, s.size()));
    return s + buf;
}

bool writeAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        // write() may take only part of the data, so the loop goes on from `done`; a call
        // interrupted by a signal is repeated.
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be opened as
// a folder name.
std::string dirOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A rename is durable only once its folder is synced. This is best effort: by then the file is
// already in place, so a failure is not reported.
void syncFolder(const std::string& path) {
    const int dfd = ::open(dirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

std::string errnoText(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// Writes `content` to `path` + ".tmp" and syncs it. False (and `error`) when that failed.
bool writeTemp(const std::string& path, const std::string& content, std::string& error) {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errnoText("cannot create", tmp, errno);
        return false;
    }
    bool ok = writeAll(fd, content);
    // errno is read before close() and unlink() run, since either may overwrite it.
    if (!ok) error = errnoText("cannot write", tmp, errno);
    if (ok && ::fsync(fd) != 0) {
        error = errnoText("cannot sync", tmp, errno);
        ok = false;
    }
    // close() stands first in the condition so that the descriptor is released even after an
    // earlier error; that first error is the one reported.
    if (::close(fd) != 0 && ok) {
        error = errnoText("cannot close", tmp, errno);
        ok = false;
    }
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// Temp file, fsync, rename, fsync of the folder.
bool atomicWrite(const std::string& path, const std::string& content, std::string& error) {
    if (!writeTemp(path, content, error)) return false;
    const std::string tmp = path + ".tmp";
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        error = errnoText("cannot replace", path, errno);
        ::unlink(tmp.c_str());
        return false;
    }
    syncFolder(path);
    return true;
}

// Makes `backup` a second name of the file at `path` (atomically: link to a temp name, rename).
bool linkAsBackup(const std::string& path, const std::string& backup) {
    // link() fails when the new name exists, so a leftover from an interrupted run is removed
    // first. Linking under a temporary name keeps the old backup in place until the rename
    // replaces it.
    const std::string tmp = backup + ".tmp";
    ::unlink(tmp.c_str());
    if (::link(path.c_str(), tmp.c_str()) != 0) return false;
    if (::rename(tmp.c_str(), backup.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

enum class ReadResult { Ok, Missing, Failed };

// A settings file is small; anything larger than this is not one.
constexpr off_t kMaxFileSize = 64 << 20;

// Reads the whole plain file at `path`. `error` says why it failed.
ReadResult readFile(const std::string& path, std::string& out, std::string& error) {
    // O_NONBLOCK keeps open() from waiting for a writer when the path is a named pipe; the fstat()
    // check then turns such a path away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        error = std::strerror(errno);
        return ReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
        error = S_ISDIR(st.st_mode)    ? "it is a folder, not a file"
                : !S_ISREG(st.st_mode) ? "it is not a plain file"
                                       : "it is far too large";
        ::close(fd);
        return ReadResult::Failed;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        // Checked again while reading, because the file may grow after fstat() reported its size.
        if (out.size() > static_cast<size_t>(kMaxFileSize)) {
            error = "it is far too large";
            ::close(fd);
            return ReadResult::Failed;
        }
    }
    ::close(fd);
    return ReadResult::Ok;
}

// lstat() does not follow links, so a dangling symbolic link counts as taken too.
bool pathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Reads the leading number and clamps it to the int range: "12abc" gives 12, "abc" gives 0, and
// "3000000000" gives INT_MAX. The two words are what setBoolForKey() stores.
int toInt(const std::string& text) {
    if (text == "true") return 1;
    if (text == "false") return 0;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str()) return 0;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

// g_store is read and set without a lock, so callers must not race on the first use or on
// destroyInstance().
UserDefault* UserDefault::getInstance() {
    if (!g_store)
        g_store = new UserDefault(FileUtils::getInstance()->getWritablePath() + kFileName);
    return g_store;
}

// Pointers from getInstance() are invalid after this. The next getInstance() builds a new store
// and reads the file again.
void UserDefault::destroyInstance() {
    delete g_store;
    g_store = nullptr;
}

UserDefault::UserDefault(std::string path) : path_(std::move(path)) {
    load();
}

void UserDefault::load() {
    values_.clear();
    std::string content, error;
    const ReadResult main = readFile(path_, content, error);
    if (main == ReadResult::Ok && parse(content, values_)) {
        loadSource_ = LoadSource::File;
        fileIsGood_ = true;
        return;
    }
    values_.clear();
    if (main == ReadResult::Ok) error = "its content is damaged";

    std::string backupError;
    const std::string backup = getBackupPath();
    const ReadResult copy = readFile(backup, content, backupError);
    const bool fromBackup = copy == ReadResult::Ok && parse(content, values_);
    if (!fromBackup) values_.clear();
    // With no file there is nothing to move aside. fileIsGood_ stays false, so the first save
    // leaves an existing backup alone and only the second one replaces it.
    if (main == ReadResult::Missing) {
        loadSource_ = fromBackup ? LoadSource::Backup : LoadSource::None;
        if (fromBackup)
            log("UserDefault: settings file %s is missing; using the last good copy %s",
                path_.c_str(), backup.c_str());
        return;
    }

    // The file is there but unreadable: keep it, under a name that no save writes to.
    for (int n = 1; n < 1000 && asidePath_.empty(); ++n) {
        const std::string aside = path_ + kAsideSuffix + std::to_string(n);
        // With ".unreadable-1" taken and ".unreadable-2" free, the file becomes ".unreadable-2".
        if (pathExists(aside)) continue;
        if (::rename(path_.c_str(), aside.c_str()) == 0) {
            asidePath_ = aside;
            syncFolder(path_);
        }
        // Only the first free name is tried. If that rename fails, or all 999 names are taken,
        // asidePath_ stays empty and the store is blocked.
        break;
    }
    // Nothing clears this flag later, so a blocked store keeps its changes in memory only, for as
    // long as it lives.
    blocked_ = asidePath_.empty();
    const std::string kept = blocked_ ? "it could not be moved aside, so the settings will not be "
                                        "saved"
                                      : "it was kept as " + asidePath_;
    if (fromBackup) {
        loadSource_ = LoadSource::Backup;
        log("UserDefault: settings file %s cannot be read (%s); using the last good copy %s; %s",
            path_.c_str(), error.c_str(), backup.c_str(), kept.c_str());
    } else {
        loadSource_ = LoadSource::Neither;
        log("UserDefault: settings file %s cannot be read (%s) and there is no good copy; "
            "starting empty; %s",
            path_.c_str(), error.c_str(), kept.c_str());
    }
}

// A null key is treated as the empty key, here and in the other accessors.
int UserDefault::getIntegerForKey(const char* key, int defaultValue) const {
    auto it = values_.find(key ? key : "");
    return it == values_.end() ? defaultValue : toInt(it->second);
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue) const {
    auto it = values_.find(key ? key : "");
    if (it == values_.end()) return defaultValue;
    return toInt(it->second) != 0;
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) const {
    auto it = values_.find(key ? key : "");
    return it == values_.end() ? defaultValue : it->second;
}

float UserDefault::getFloatForKey(const char* key, float defaultValue) const {
    auto it = values_.find(key ? key : "");
    return it == values_.end() ? defaultValue : std::strtof(it->second.c_str(), nullptr);
}

void UserDefault::set(const char* key, const std::string& text) {
    const std::string k = key ? key : "";
    auto it = values_.find(k);
    // Setting an unchanged value costs no disk write. Since each save writes the whole map, the
    // next real change or a flush() also carries values that an earlier failed save left behind.
    if (it != values_.end() && it->second == text) return;
    values_[k] = text;
    flush();
}

void UserDefault::setIntegerForKey(const char* key, int value) {
    set(key, std::to_string(value));
}
void UserDefault::setBoolForKey(const char* key, bool value) {
    set(key, value ? "true" : "false");
}
void UserDefault::setStringForKey(const char* key, const std::string& value) {
    set(key, value);
}
void UserDefault::setFloatForKey(const char* key, float value) {
    char buf[32];
    // Nine significant digits are enough for any float to read back exactly: 0.1f is stored as
    // "0.100000001".
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    set(key, buf);
}

bool UserDefault::hasKey(const char* key) const {
    return values_.count(key ? key : "") != 0;
}

void UserDefault::deleteValueForKey(const char* key) {
    // erase() returns 0 for a missing key, and then nothing is written.
    if (values_.erase(key ? key : "")) flush();
}

// The order matters. The new content is complete on disk before the backup is touched, and the
// backup is made before the rename. Going from content A to B, a stop between the last two steps
// leaves A under both names; after the rename the path holds B and the backup A.
bool UserDefault::save(std::string& error) {
    if (blocked_) {
        error = "the unreadable file " + path_ + " is in the way";
        return false;
    }
    if (!writeTemp(path_, serialize(values_), error)) return false;
    // The file about to be replaced is the last good copy. When it cannot be kept (no room, a
    // folder that takes no links), the save still replaces the file atomically.
    if (fileIsGood_ && !linkAsBackup(path_, getBackupPath())) {
        std::string content, readError, copyError;
        if (readFile(path_, content, readError) != ReadResult::Ok ||
            !atomicWrite(getBackupPath(), content, copyError))
            log("UserDefault: could not keep the last good copy %s", getBackupPath().c_str());
    }
    const std::string tmp = path_ + ".tmp";
    if (::rename(tmp.c_str(), path_.c_str()) != 0) {
        error = errnoText("cannot replace", path_, errno);
        ::unlink(tmp.c_str());
        return false;
    }
    syncFolder(path_);
    // From here on the file is this store's own output, so the next save may keep it as the
    // backup.
    fileIsGood_ = true;
    return true;
}

// lastSaveOk_ still holds the outcome of the save before this one, which is how the start and the
// end of a run of failures are told apart. It must be updated only after the logging.
bool UserDefault::flush() {
    std::string error;
    const bool ok = save(error);
    if (!ok) {
        ++saveFailures_;
        // One line when saving starts failing or fails for another reason, not one a save.
        if (lastSaveOk_ || error != saveError_)
            log("UserDefault: could not save the settings (%s)", error.c_str());
        saveError_ = error;
    } else if (!lastSaveOk_) {
        log("UserDefault: the settings are saved again");
        saveError_.clear();
    }
    lastSaveOk_ = ok;
    return ok;
}

}  // namespace lw
