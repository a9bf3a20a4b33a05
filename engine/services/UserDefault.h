#pragma once

#include <map>
#include <string>

namespace lw {

/// The key-value settings store.
///
/// Every value is kept as text: an int stored with the string setter reads back as its
/// number. Defaults when a key is missing: 0, false, "". Each change is saved at once,
/// atomically (temp file, fsync, rename), so a crash never loses or corrupts what was saved
/// before. An unreadable file starts an empty store and writes one log line.
///
/// File format ("settings.lwkv" in the writable path), all text, lengths in bytes:
///   line 1: "LWKV 1 <count>"
///   then per entry: "<key length> <value length>\n<key><value>\n"
///   last line: "END <FNV-1a 32-bit hash, hex, of everything before this line>"
class UserDefault {
public:
    /// The store of the writable path (opened on first use).
    static UserDefault* getInstance();
    static void destroyInstance();
    static constexpr const char* kFileName = "settings.lwkv";

    /// A store backed by `path`, loaded now.
    explicit UserDefault(std::string path);

    int getIntegerForKey(const char* key, int defaultValue = 0) const;
    bool getBoolForKey(const char* key, bool defaultValue = false) const;
    std::string getStringForKey(const char* key, const std::string& defaultValue = "") const;
    float getFloatForKey(const char* key, float defaultValue = 0.f) const;

    void setIntegerForKey(const char* key, int value);
    void setBoolForKey(const char* key, bool value);
    void setStringForKey(const char* key, const std::string& value);
    void setFloatForKey(const char* key, float value);

    bool hasKey(const char* key) const;
    void deleteValueForKey(const char* key);
    /// Saves now (every setter already does). False when the write failed.
    bool flush();

    const std::string& getFilePath() const { return path_; }
    /// False when the last save failed.
    bool lastSaveSucceeded() const { return lastSaveOk_; }

private:
    void set(const char* key, const std::string& text);
    void load();
    std::string path_;
    std::map<std::string, std::string> values_;
    bool lastSaveOk_ = true;
};

}  // namespace lw
