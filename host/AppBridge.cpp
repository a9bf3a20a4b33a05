/*
 * Connects the methods of a DesktopAppSide object to the engine's StaticBridge. Each entry is a
 * small lambda that unpacks the argument list, calls the object and wraps what it returns. Names
 * and signatures come from the kAppMethods table, which registering and unregistering share, so
 * both use the same keys.
 */
#include "host/AppBridge.h"

#include <string>

#include "engine/services/StaticBridge.h"

namespace lwhost {
namespace {

using Arg = lw::StaticBridge::Arg;
using Args = std::vector<Arg>;
using Result = lw::StaticBridge::Result;

// A missing argument or one that is an int reads as empty text; nothing is converted.
std::string text(const Args& a, size_t i) {
    if (i < a.size()) {
        if (const auto* s = std::get_if<std::string>(&a[i])) return *s;
    }
    return {};
}

// A missing argument or a text reads as 0, even the text "2", because text is not parsed here.
int number(const Args& a, size_t i) {
    if (i < a.size()) {
        if (const auto* n = std::get_if<int>(&a[i])) return *n;
    }
    return 0;
}

}  // namespace

// The lambdas keep a plain pointer to `app`, so it must stay alive until unregisterAppSide() has
// run and calls under way have ended. Calling this again with another object replaces the entries.
void registerAppSide(DesktopAppSide& app) {
    auto* bridge = lw::StaticBridge::getInstance();
    const std::string cls(kAppHandlerClass);
    // Finds the signature by name, so the spelling must match the table exactly; a name that is
    // not in it registers nothing. Returning at the first match also means fn is moved from only
    // once.
    auto add = [&](std::string_view name, lw::StaticBridge::Method fn) {
        for (const auto& m : kAppMethods) {
            if (m.name == name) {
                bridge->registerMethod(cls, std::string(m.name), std::string(m.signature),
                                       std::move(fn));
                return;
            }
        }
    };
    // Captured by value below, so the lambdas do not refer to this function's locals after it
    // returns.
    DesktopAppSide* a = &app;
    add("googleAnalyticsEvent", [a](const Args& v) -> Result {
        a->googleAnalyticsEvent(text(v, 0), text(v, 1), text(v, 2));
        return {};
    });
    add("SendEmail", [a](const Args&) -> Result {
        a->SendEmail();
        return {};
    });
    // The returned value becomes the Result itself, ready for callInt() or callString() to read;
    // methods that return nothing give an empty Result.
    add("GetIp", [a](const Args&) -> Result { return a->GetIp(); });
    add("ShowRewardAd", [a](const Args&) -> Result {
        a->ShowRewardAd();
        return {};
    });
    add("GetRewardAbStatus", [a](const Args&) -> Result { return a->GetRewardAbStatus(); });
    add("getIsRewardFinish", [a](const Args&) -> Result { return a->getIsRewardFinish(); });
    add("GetAppVersionCode", [a](const Args&) -> Result { return a->GetAppVersionCode(); });
    add("AdmobBanner", [a](const Args& v) -> Result {
        a->AdmobBanner(text(v, 0));
        return {};
    });
    add("FaceBookId", [a](const Args& v) -> Result {
        a->FaceBookId(text(v, 0));
        return {};
    });
    add("AdmobBannerInterstitial", [a](const Args& v) -> Result {
        a->AdmobBannerInterstitial(text(v, 0));
        return {};
    });
    add("SetAbOrder", [a](const Args& v) -> Result {
        a->SetAbOrder(number(v, 0));
        return {};
    });
    add("SetBannerIsVisble", [a](const Args& v) -> Result {
        a->SetBannerIsVisble(number(v, 0));
        return {};
    });
    add("SetAbThreadRun", [a](const Args& v) -> Result {
        a->SetAbThreadRun(number(v, 0));
        return {};
    });
    add("GooglePlayPay", [a](const Args& v) -> Result {
        a->GooglePlayPay(text(v, 0));
        return {};
    });
    add("GetBuyStatus", [a](const Args&) -> Result { return a->GetBuyStatus(); });
    add("SetBuyStatus", [a](const Args& v) -> Result {
        a->SetBuyStatus(number(v, 0));
        return {};
    });
    add("ShowApplovinAd", [a](const Args&) -> Result {
        a->ShowApplovinAd();
        return {};
    });
    // Mixed arguments are read by position: a call with only the text passes 0 as the number.
    add("AndroidShare", [a](const Args& v) -> Result {
        a->AndroidShare(text(v, 0), number(v, 1));
        return {};
    });
    add("GetUserId", [a](const Args&) -> Result { return a->GetUserId(); });
}

// Goes through the whole table, whichever object was registered. Entries that are not there are
// ignored, so calling it twice or before registerAppSide() does no harm.
void unregisterAppSide() {
    auto* bridge = lw::StaticBridge::getInstance();
    for (const auto& m : kAppMethods)
        bridge->unregisterMethod(std::string(kAppHandlerClass), std::string(m.name),
                                 std::string(m.signature));
}

}  // namespace lwhost
