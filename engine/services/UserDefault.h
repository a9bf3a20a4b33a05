#pragma once

#include <map>
#include <string>

namespace lw {

/// The key-value settings store.
///
/// Every value is kept as text: an int stored with the string setter reads back as its
/// number. Defaults when a key is missing: 0, false, "". Each change is saved at once,
/// atomically (temp file, fsync, rename), so a crash never loses or corrupts what was saved
/// before.
///
/// The last good copy: before a save replaces a file that is known to be good (it was read
/// back whole or written by this store), that file becomes "<file>.bak". A file that cannot
/// be read (missing, damaged, not a plain file, no permission) falls back to that copy. A
/// file that is there but cannot be read is moved aside to "<file>.unreadable-N" (the first
/// free N) and never written over; when it cannot be moved, the store does not save at all.
/// A store that could be read neither way starts empty. Each of these writes a log line.
///
/// A save that fails keeps the values in memory; `lastSaveSucceeded()` says so, and
/// `saveFailures()` counts the failed saves, for the game to tell the player.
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
    static constexpr const char* kBackupSuffix = ".bak";
    static constexpr const char* kAsideSuffix = ".unreadable-";

    /// How the store was read when it was opened.
    enum class LoadSource {
        None,    ///< no file and no copy: a new store
        File,    ///< the file itself
        Backup,  ///< the file could not be read; the last good copy was
        Neither  ///< a file was there but neither it nor a copy could be read: started empty
    };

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
    std::string getBackupPath() const { return path_ + kBackupSuffix; }
    /// False when the last save failed.
    bool lastSaveSucceeded() const { return lastSaveOk_; }
    /// Saves that failed since the store was opened.
    int saveFailures() const { return saveFailures_; }
    /// Why the saves fail ("" while they succeed).
    const std::string& lastSaveError() const { return saveError_; }
    LoadSource loadSource() const { return loadSource_; }
    /// Where an unreadable file was moved to when the store was opened, or "".
    const std::string& keptAsidePath() const { return asidePath_; }

private:
    void set(const char* key, const std::string& text);
    void load();
    bool save(std::string& error);
    std::string path_;
    std::map<std::string, std::string> values_;
    bool lastSaveOk_ = true;
    int saveFailures_ = 0;
    std::string saveError_;
    LoadSource loadSource_ = LoadSource::None;
    std::string asidePath_;
    /// The file at `path_` is a good copy: a save first keeps it as the backup.
    bool fileIsGood_ = false;
    /// An unreadable file could not be moved aside: never write over it.
    bool blocked_ = false;
};

}  // namespace lw
