#include "engine/services/UserDefault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"

namespace lw {

namespace {

UserDefault* g_store = nullptr;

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
        if (v > (SIZE_MAX - 9) / 10) return false;
        v = v * 10 + static_cast<size_t>(s[pos] - '0');
        ++pos;
    }
    if (pos == start || pos - start > 12 || pos >= s.size() || s[pos] != stop) return false;
    ++pos;
    out = v;
    return true;
}

bool expect(const std::string& s, size_t& pos, const char* lit) {
    const size_t n = std::strlen(lit);
    if (s.compare(pos, n, lit) != 0) return false;
    pos += n;
    return true;
}

bool parse(const std::string& s, std::map<std::string, std::string>& out) {
    size_t pos = 0, count = 0;
    if (!expect(s, pos, "LWKV 1 ") || !readNumber(s, pos, '\n', count)) return false;
    std::map<std::string, std::string> values;
    for (size_t i = 0; i < count; ++i) {
        size_t klen = 0, vlen = 0;
        if (!readNumber(s, pos, ' ', klen) || !readNumber(s, pos, '\n', vlen)) return false;
        if (klen > s.size() || vlen > s.size() || pos + klen + vlen + 1 > s.size()) return false;
        std::string key = s.substr(pos, klen);
        std::string value = s.substr(pos + klen, vlen);
        pos += klen + vlen;
        if (s[pos] != '\n') return false;
        ++pos;
        values[std::move(key)] = std::move(value);
    }
    const size_t hashed = pos;
    if (!expect(s, pos, "END ")) return false;
    char buf[16] = {};
    std::snprintf(buf, sizeof buf, "%08x\n", fnv1a(s, hashed));
    if (s.compare(pos, std::string::npos, buf) != 0) return false;
    out.swap(values);
    return true;
}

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
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string dirOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Temp file, fsync, rename, fsync of the folder.
bool atomicWrite(const std::string& path, const std::string& content) {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    const int dfd = ::open(dirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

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

UserDefault* UserDefault::getInstance() {
    if (!g_store)
        g_store = new UserDefault(FileUtils::getInstance()->getWritablePath() + kFileName);
    return g_store;
}

void UserDefault::destroyInstance() {
    delete g_store;
    g_store = nullptr;
}

UserDefault::UserDefault(std::string path) : path_(std::move(path)) {
    load();
}

void UserDefault::load() {
    values_.clear();
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;  // no file yet: a fresh store
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !parse(content, values_)) {
        values_.clear();
        log("UserDefault: settings file %s is unreadable, starting empty", path_.c_str());
    }
}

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
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    set(key, buf);
}

bool UserDefault::hasKey(const char* key) const {
    return values_.count(key ? key : "") != 0;
}

void UserDefault::deleteValueForKey(const char* key) {
    if (values_.erase(key ? key : "")) flush();
}

bool UserDefault::flush() {
    lastSaveOk_ = atomicWrite(path_, serialize(values_));
    if (!lastSaveOk_) log("UserDefault: could not save %s", path_.c_str());
    return lastSaveOk_;
}

}  // namespace lw
