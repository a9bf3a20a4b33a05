#pragma once

#include <cstdint>
#include <string>

namespace lwsrv {

// The values the server hands out and the knobs it runs with. Every field has a default; a
// configuration file (see README.md) overrides some of them.
struct Config {
    int hintPrice = 25;                   // login reply `validateresult`
    std::string appVersion = "1|1|60|0";  // newest app|event version|ad gap s|ad order extra
    int adOrder = 0;                      // login reply `aborder`
    int rateNum = 5;                      // login reply `ratenum`
    std::string facebookInterstitialId = "lorwick-fb-interstitial";  // `FaceBookIdOne`
    std::string facebookIdTwo;                                       // `FaceBookIdTwo`
    std::string privacyUrl = "https://lorwick.example/privacy";      // `FaceBooklIdThree`
    std::string admobBannerId = "lorwick-banner";                    // `AdmobIdOne`
    std::string admobInterstitialId = "lorwick-interstitial";        // `AdmobIdTwo`
    std::string rateUrl = "https://lorwick.example/rate";            // `AdmobIdThree`
    std::int32_t eventStart = 0;  // event window, unix seconds, `activestart`
    std::int32_t eventEnd = 0;    // `activeend`; the event runs while start <= now < end
    std::string eventText;        // role replies `activeText` while the event runs
    int eventScene = 3;           // role replies `gotoscene` while the event runs
    int startCoins = 0;           // coins of a new account
    bool syncFull = true;         // SQLite synchronous=FULL (else NORMAL)
};

// Reads "key = value" lines into `config` (starting from what it already holds). Blank lines
// and lines starting with '#' are skipped. Returns false with a message naming the line for an
// unknown key, a malformed line or a bad value.
bool parseConfig(const std::string& text, Config& config, std::string& error);
// The checks that span keys: the app version's form and the event text's sections. Returns
// false with a message; parseConfig runs them after the last line.
bool checkConfig(const Config& config, std::string& error);
bool loadConfigFile(const std::string& path, Config& config, std::string& error);

}  // namespace lwsrv
