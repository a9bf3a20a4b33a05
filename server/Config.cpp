/*
 * Turns "key = value" text into a Config and refuses malformed values. loadConfigFile reads a
 * whole file and passes its text to parseConfig, which finds the setter of each key, lets it write
 * straight into the caller's Config, and ends with checkConfig. A failed call returns false and
 * fills the error text, but fields set by earlier lines keep their new values. The Server
 * constructor also calls checkConfig, so a Config filled without a file meets the same form rules.
 */
#include "server/Config.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace lwsrv {
namespace {

// Text of nothing but blanks comes back empty, so the search from the end has a character to find.
// The "\r" in the set lets lines with CRLF ends parse.
std::string trim(const std::string& s) {
    const char* ws = " \t\r\n";
    std::size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Accepts a whole decimal number from lo to hi, both included, and leaves out untouched on
// failure. from_chars skips no blanks and takes no "+", and the end pointer test refuses
// leftovers: "12x" stops at "x" and fails. Empty text and overflow come back as an error code.
bool parseInt(const std::string& text, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    std::int64_t v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// The app version text is read by the game as at least four "|"-separated integers.
bool validAppVersion(const std::string& text) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t bar = text.find('|', start);
        std::string piece = text.substr(start, bar == std::string::npos ? bar : bar - start);
        std::int64_t v = 0;
        // An empty piece fails here, so "1||60|0" and a trailing bar are both refused.
        if (!parseInt(piece, 0, INT32_MAX, v)) return false;
        ++parts;
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return parts >= 4;
}

// The event dialog reads its text as "%"-separated sections: "title|colour", the right
// button's caption, the left button's caption, then one to four lines "text|colour". A text
// that does not have them leaves the dialog's placeholder lines on screen.
bool validEventText(const std::string& text, std::string& why) {
    std::vector<std::string> sections;
    std::size_t start = 0;
    while (true) {
        std::size_t cut = text.find('%', start);
        sections.push_back(text.substr(start, cut == std::string::npos ? cut : cut - start));
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
    // Three fixed sections plus one to four lines make 4 to 7. "Sale|red%Go%Later%Half off|blue"
    // has 4, with 1, 0, 0 and 1 bars, and passes.
    if (sections.size() < 4 || sections.size() > 7) {
        why = "has " + std::to_string(sections.size()) + " %-separated sections";
        return false;
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
        std::size_t bars = 0;
        for (char ch : sections[i]) bars += ch == '|';
        // Indexes 1 and 2 are the button captions, which carry no colour.
        std::size_t wanted = (i == 1 || i == 2) ? 0 : 1;
        if (bars != wanted) {
            why = "section " + std::to_string(i + 1) + " (\"" + sections[i] + "\") needs " +
                  (wanted == 0 ? "no \"|\"" : "exactly one \"|\"");
            return false;
        }
    }
    return true;
}

}  // namespace

bool parseConfig(const std::string& text, Config& config, std::string& error) {
    using Setter = std::function<bool(const std::string&)>;
    // The setter refers to the Config field itself, so it must not outlive config; the map that
    // holds it ends with this call. The bounds passed below fit the field types, which keeps the
    // narrowing cast exact.
    auto intField = [](auto& field, std::int64_t lo, std::int64_t hi) {
        return Setter([&field, lo, hi](const std::string& v) {
            std::int64_t n = 0;
            if (!parseInt(v, lo, hi, n)) return false;
            field = static_cast<std::remove_reference_t<decltype(field)>>(n);
            return true;
        });
    };
    auto textField = [](std::string& field) {
        return Setter([&field](const std::string& v) {
            field = v;
            return true;
        });
    };
    const std::map<std::string, Setter> keys = {
        {"hint_price", intField(config.hintPrice, 0, INT32_MAX)},
        {"app_version", Setter([&config](const std::string& v) {
             // Checked here as well as in checkConfig, so that the message can name the line.
             if (!validAppVersion(v)) return false;
             config.appVersion = v;
             return true;
         })},
        {"ad_order", intField(config.adOrder, INT32_MIN, INT32_MAX)},
        {"rate_num", intField(config.rateNum, INT32_MIN, INT32_MAX)},
        {"facebook_interstitial_id", textField(config.facebookInterstitialId)},
        {"facebook_id_two", textField(config.facebookIdTwo)},
        {"privacy_url", textField(config.privacyUrl)},
        {"admob_banner_id", textField(config.admobBannerId)},
        {"admob_interstitial_id", textField(config.admobInterstitialId)},
        {"rate_url", textField(config.rateUrl)},
        {"event_start", intField(config.eventStart, INT32_MIN, INT32_MAX)},
        {"event_end", intField(config.eventEnd, INT32_MIN, INT32_MAX)},
        {"event_text", textField(config.eventText)},
        {"event_scene", intField(config.eventScene, INT32_MIN, INT32_MAX)},
        {"start_coins", intField(config.startCoins, 0, INT32_MAX)},
        {"db_sync", Setter([&config](const std::string& v) {
             if (v == "full") {
                 config.syncFull = true;
             } else if (v == "normal") {
                 config.syncFull = false;
             } else {
                 return false;
             }
             return true;
         })},
    };

    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        // A "#" further along a line is part of its value.
        if (t.empty() || t[0] == '#') continue;
        // The first "=" splits the line: "a = b=c" gives key "a" and value "b=c".
        std::size_t eq = t.find('=');
        if (eq == std::string::npos) {
            error = "line " + std::to_string(number) + ": expected key = value";
            return false;
        }
        std::string key = trim(t.substr(0, eq));
        std::string value = trim(t.substr(eq + 1));
        auto it = keys.find(key);
        if (it == keys.end()) {
            error = "line " + std::to_string(number) + ": unknown key \"" + key + "\"";
            return false;
        }
        // A key given twice is set twice, and the later line wins.
        if (!it->second(value)) {
            error = "line " + std::to_string(number) + ": bad value for \"" + key + "\"";
            return false;
        }
    }
    return checkConfig(config, error);
}

bool checkConfig(const Config& config, std::string& error) {
    if (!validAppVersion(config.appVersion)) {
        error = "app_version needs at least four |-separated integers";
        return false;
    }
    std::string why;
    // Empty text, the default, is let through here because validEventText would count one section
    // and refuse it.
    if (!config.eventText.empty() && !validEventText(config.eventText, why)) {
        error = "event_text " + why +
                "; the event dialog needs title|colour%right button%left button%line|colour, "
                "with one to four lines";
        return false;
    }
    return true;
}

bool loadConfigFile(const std::string& path, Config& config, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream buffer;
    // An empty file gives empty text, which changes no field but still goes through checkConfig.
    buffer << in.rdbuf();
    return parseConfig(buffer.str(), config, error);
}

}  // namespace lwsrv
