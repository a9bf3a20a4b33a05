#pragma once
// Word lists as the tables and the stores keep them: words joined by "|".
#include <algorithm>
#include <string>
#include <vector>

#include "UiManager.h"

/// `text` split at "|", with no pieces for an empty text.
inline std::vector<std::string> listOf(const std::string& text) {
    return UiManager::split(text, "|");
}

inline bool contains(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}
