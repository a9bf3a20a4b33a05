// UiManager: the found-word lists, the local word store and the text utilities.

#include <sqlite3.h>

#include "UiManager.h"
#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"
#include "engine/services/UserDefault.h"

namespace {

// Keeps two found-word lists in memory and mirrors them to UserDefault as joined texts, and keeps
// one text per uid in a SQLite table. Each table operation opens the database, runs one statement
// and closes it again. Text the file would not take goes to unsavedWords_, which is consulted
// before the file. Failures pass through WordStoreFailed, whose counter CheckLocalSaves reads to
// ask for a single message to the player.
constexpr const char* kRightWordKey = "rightword";
constexpr const char* kActiveRightWordKey = "activerightword";
constexpr const char* kCreateTable =
    "create table user_tble(uid integer primary key autoincrement,hindword text)";
constexpr const char* kInsertRow = "insert into user_tble(uid,hindword)values(?,?)";
constexpr const char* kSelectRow = "select * from user_tble where uid = ?";
constexpr const char* kUpdateRow = "update user_tble set hindword = ? where uid = ?";

// The separator goes only between words: {"cat", "dog"} gives "cat/dog". An empty list gives an
// empty text, which split turns back into no words. A word must not contain "/" itself, or it
// comes back as two.
std::string joinWords(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) text += "/";
        text += words[i];
    }
    return text;
}

}  // namespace

// ---- found-word lists ----

void UiManager::LoadRightWords() {
    // Appends to both lists without clearing them, so they have to be empty beforehand; a second
    // call would double the words.
    lw::UserDefault* settings = lw::UserDefault::getInstance();
    for (const std::string& w : split(settings->getStringForKey(kRightWordKey), "/")) {
        rightWords_.push_back(w);
    }
    for (const std::string& w : split(settings->getStringForKey(kActiveRightWordKey), "/")) {
        activeRightWords_.push_back(w);
    }
}

// Rewrites the whole joined list after each word, so the stored text follows the list in memory.
// The iterator must point at a word; if it belongs to rightWords_ itself, push_back may invalidate
// it.
void UiManager::PushSaveGamePlayRightWord(std::vector<std::string>::iterator word) {
    rightWords_.push_back(*word);
    SaveRightWordToDb();
}

void UiManager::PushActiveSaveGamePlayRightWord(std::vector<std::string>::iterator word) {
    activeRightWords_.push_back(*word);
    SaveActiveRightWordToDb();
}

void UiManager::ClearGamePlayRightWord() {
    rightWords_.clear();
    SaveRightWordToDb();
}

void UiManager::ClearActiveGamePlayRightWord() {
    activeRightWords_.clear();
    SaveActiveRightWordToDb();
}

void UiManager::SaveRightWordToDb() {
    lw::UserDefault::getInstance()->setStringForKey(kRightWordKey, joinWords(rightWords_));
}

void UiManager::SaveActiveRightWordToDb() {
    lw::UserDefault::getInstance()->setStringForKey(kActiveRightWordKey,
                                                    joinWords(activeRightWords_));
}

// ---- local word store ----

std::string UiManager::DbPath() {
    // No separator is added here, so the slash between folder and file name has to come from one
    // of the two parts.
    return lw::FileUtils::getInstance()->getWritablePath() + kWordStoreFile;
}

bool UiManager::OpenDb() {
    // A handle left open would be lost when sqlite3_open overwrites DbHandle.
    CloseDb();
    const int rc = sqlite3_open(DbPath().c_str(), &DbHandle);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. Its message has to be read
        // before CloseDb releases it.
        WordStoreFailed("open", rc);
        CloseDb();
        return false;
    }
    return true;
}

// Counts every failure but logs a line only when it differs from the last one, so a store that
// keeps failing the same way does not flood the log.
void UiManager::WordStoreFailed(const char* what, int rc) {
    ++wordStoreFailures_;
    // The handle describes its most recent call, so callers report before they finalize or close.
    // Without a handle only the general text for rc is left.
    std::string why = DbHandle ? sqlite3_errmsg(DbHandle) : sqlite3_errstr(rc);
    std::string line = std::string("word store: cannot ") + what + " " + DbPath() + " (" + why +
                       "); the bonus words found are not kept on this device";
    if (line == lastWordStoreError_) return;
    lastWordStoreError_ = line;
    lw::log("%s", line.c_str());
}

// Meant to be called repeatedly: a failure is first queued as a message, and saveFailureTold_ is
// set only when a later call finds that message on screen. After that every call returns at once.
void UiManager::CheckLocalSaves() {
    if (saveFailureTold_) return;
    if (saveFailureQueued_) {
        if (tipQueue_.count(TIP_MESSAGE)) return;  // still waiting for its turn
        saveFailureQueued_ = false;
        // Shown, unless the connection dialog cleared the queue first: then ask again.
        if (shownTipType_ == TIP_MESSAGE) {
            saveFailureTold_ = true;
            return;
        }
    }
    if (lw::UserDefault::getInstance()->saveFailures() == 0 && wordStoreFailures_ == 0) return;
    if (curScene_ == SCENE_NONE || curScene_ == SCENE_LOADING) return;
    // Another message waits or shows: this one comes after it.
    if (tipQueue_.count(TIP_MESSAGE) || shownTipType_ == TIP_MESSAGE) return;
    ShowTip(GetCurentScence(), TIP_MESSAGE, kTipRowSaveFailed, "", false);
    // ShowTip returns nothing, so the queue itself tells whether the request was taken.
    saveFailureQueued_ = tipQueue_.count(TIP_MESSAGE) != 0;
}

void UiManager::CloseDb() {
    if (DbHandle) {
        sqlite3_close(DbHandle);
        // The null makes a second call harmless and tells WordStoreFailed that there is no handle
        // to ask.
        DbHandle = nullptr;
    }
}

void UiManager::CreatDbTabel() {
    if (!OpenDb()) return;
    // Fails harmlessly (a plain error) when the table exists already.
    const int rc = sqlite3_exec(DbHandle, kCreateTable, nullptr, nullptr, nullptr);
    // Other codes, such as SQLITE_READONLY or SQLITE_FULL, do count as failures of the store.
    if (rc != SQLITE_OK && rc != SQLITE_ERROR) WordStoreFailed("create the table in", rc);
    CloseDb();
}

void UiManager::AddPlayerData(int uid, std::string& words) {
    // An insert of a key that exists already fails quietly and leaves the old row.
    if (unsavedWords_.count(uid)) return;
    // Stays false when opening or preparing fails, so those cases also end in unsavedWords_.
    bool saved = false;
    if (OpenDb()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(DbHandle, kInsertRow, -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_int(stmt, 1, uid);
            // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes. Parameters count from
            // 1, whereas result columns count from 0.
            sqlite3_bind_text(stmt, 2, words.data(), static_cast<int>(words.size()),
                              SQLITE_TRANSIENT);
            const int rc = sqlite3_step(stmt);
            // An existing uid keeps its row: that refusal is not a failure of the store.
            saved = rc == SQLITE_DONE || rc == SQLITE_CONSTRAINT;
            if (!saved) WordStoreFailed("write to", rc);
        } else {
            WordStoreFailed("use", sqlite3_errcode(DbHandle));
        }
        // Finalizing comes before closing, because sqlite3_close refuses while a statement is
        // alive. After a failed prepare stmt is null, which finalize ignores.
        sqlite3_finalize(stmt);
        CloseDb();
    }
    if (!saved) unsavedWords_[uid] = words;
}

// The text in unsavedWords_ wins because it is newer than whatever the file holds. An empty result
// can mean no row, an empty text or a failed read; only the failure is reported.
std::string UiManager::queryDd(int uid) {
    auto unsaved = unsavedWords_.find(uid);
    if (unsaved != unsavedWords_.end()) return unsaved->second;
    std::string result;
    if (!OpenDb()) return result;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(DbHandle, kSelectRow, -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_int(stmt, 1, uid);
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 1);
            // Asked after sqlite3_column_text, so the size is that of the UTF-8 text just fetched.
            const int size = sqlite3_column_bytes(stmt, 1);
            if (text) result.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
        } else if (rc != SQLITE_DONE) {
            WordStoreFailed("read", rc);
        }
    } else {
        WordStoreFailed("use", sqlite3_errcode(DbHandle));
    }
    sqlite3_finalize(stmt);
    CloseDb();
    return result;
}

// If the insert for uid 7 failed earlier, its text sits in unsavedWords_; an update then succeeds
// but matches no row, and the new text replaces the one held in memory.
void UiManager::update(int uid, std::string words) {
    bool failed = true;  // the file could not take the statement
    bool changed = false;
    if (OpenDb()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(DbHandle, kUpdateRow, -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, words.data(), static_cast<int>(words.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 2, uid);
            const int rc = sqlite3_step(stmt);
            failed = rc != SQLITE_DONE;
            if (failed) WordStoreFailed("write to", rc);
            // A finished statement may still have matched nothing; the count of changed rows
            // separates a real write (1) from an unknown uid (0).
            changed = !failed && sqlite3_changes(DbHandle) == 1;
        } else {
            WordStoreFailed("use", sqlite3_errcode(DbHandle));
        }
        sqlite3_finalize(stmt);
        CloseDb();
    }
    if (changed) {
        // The file now has the newer text; a copy left in memory would hide it from queryDd.
        unsavedWords_.erase(uid);
    } else if (failed || unsavedWords_.count(uid)) {
        // Kept for the session; a row whose insert never reached the file is rewritten here.
        unsavedWords_[uid] = std::move(words);
    }
    // Otherwise no row has that key: nothing happens.
}

// ---- text utilities ----

std::vector<std::string> UiManager::split(std::string text, std::string sep) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    // An empty separator would be found at the same place forever, and the loop below would not
    // end.
    if (sep.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    size_t start = 0;
    while (true) {
        const size_t at = text.find(sep, start);
        if (at == std::string::npos) {
            // The rest after the last separator is a piece even when empty: "a//b" gives "a", "",
            // "b" and "a/" gives "a", "".
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + sep.size();
    }
    return pieces;
}

// Puts a comma in place of each match, so "a#b#c" with "#" gives "a,b,c". The search runs over the
// input and not the output, so inserted commas are not matched again.
std::string UiManager::stringReplace(std::string text, std::string pattern) {
    if (text.empty() || pattern.empty()) return text;
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(pattern, start);
        if (at == std::string::npos) {
            out.append(text, start, std::string::npos);
            break;
        }
        out.append(text, start, at - start);
        out += ",";
        start = at + pattern.size();
    }
    return out;
}
