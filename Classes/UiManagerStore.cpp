// UiManager: the found-word lists, the local word store and the text utilities.

#include <sqlite3.h>

#include "UiManager.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"

namespace {

constexpr const char* kRightWordKey = "rightword";
constexpr const char* kActiveRightWordKey = "activerightword";
constexpr const char* kCreateTable =
    "create table user_tble(uid integer primary key autoincrement,hindword text)";
constexpr const char* kInsertRow = "insert into user_tble(uid,hindword)values(?,?)";
constexpr const char* kSelectRow = "select * from user_tble where uid = ?";
constexpr const char* kUpdateRow = "update user_tble set hindword = ? where uid = ?";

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
    lw::UserDefault* settings = lw::UserDefault::getInstance();
    for (const std::string& w : split(settings->getStringForKey(kRightWordKey), "/")) {
        rightWords_.push_back(w);
    }
    for (const std::string& w : split(settings->getStringForKey(kActiveRightWordKey), "/")) {
        activeRightWords_.push_back(w);
    }
}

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
    return lw::FileUtils::getInstance()->getWritablePath() + kWordStoreFile;
}

bool UiManager::OpenDb() {
    CloseDb();
    if (sqlite3_open(DbPath().c_str(), &DbHandle) != SQLITE_OK) {
        CloseDb();
        return false;
    }
    return true;
}

void UiManager::CloseDb() {
    if (DbHandle) {
        sqlite3_close(DbHandle);
        DbHandle = nullptr;
    }
}

void UiManager::CreatDbTabel() {
    if (!OpenDb()) return;
    // Fails harmlessly when the table exists already.
    sqlite3_exec(DbHandle, kCreateTable, nullptr, nullptr, nullptr);
    CloseDb();
}

void UiManager::AddPlayerData(int uid, std::string& words) {
    if (!OpenDb()) return;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(DbHandle, kInsertRow, -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_int(stmt, 1, uid);
        sqlite3_bind_text(stmt, 2, words.data(), static_cast<int>(words.size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
    CloseDb();
}

std::string UiManager::queryDd(int uid) {
    std::string result;
    if (!OpenDb()) return result;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(DbHandle, kSelectRow, -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_int(stmt, 1, uid);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 1);
            const int size = sqlite3_column_bytes(stmt, 1);
            if (text) result.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
        }
    }
    sqlite3_finalize(stmt);
    CloseDb();
    return result;
}

void UiManager::update(int uid, std::string words) {
    if (!OpenDb()) return;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(DbHandle, kUpdateRow, -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, words.data(), static_cast<int>(words.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 2, uid);
        sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
    CloseDb();
}

// ---- text utilities ----

std::vector<std::string> UiManager::split(std::string text, std::string sep) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (sep.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    size_t start = 0;
    while (true) {
        const size_t at = text.find(sep, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + sep.size();
    }
    return pieces;
}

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
