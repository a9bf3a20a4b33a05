// The desktop app side: what the phone app's Java class does for the game, done on the desktop.
//
// Nothing is sent anywhere. Analytics events are appended as JSON lines to
// <data>/analytics.jsonl, shared pictures are copied into <data>/shares/, feedback e-mail drafts
// are written into <data>/mail/, reward videos and store purchases are simulated and finish
// after a short time that advances with the frames (advance()).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/Options.h"

namespace lwhost {

class JsonObject;

/// The Java class path the game calls.
inline constexpr std::string_view kAppHandlerClass =
    "com/tessarn/gridlark/client/AndroidGameHandler";

/// One method of the app side as the game looks it up: name and JNI signature.
struct AppMethod {
    std::string_view name;
    std::string_view signature;
};

/// Every method the desktop app side offers, with the signature the game uses.
inline constexpr AppMethod kAppMethods[] = {
    {"googleAnalyticsEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
    {"SendEmail", "()V"},
    {"GetIp", "()Ljava/lang/String;"},
    {"ShowRewardAd", "()V"},
    {"GetRewardAbStatus", "()I"},
    {"getIsRewardFinish", "()I"},
    {"GetAppVersionCode", "()I"},
    {"AdmobBanner", "(Ljava/lang/String;)V"},
    {"FaceBookId", "(Ljava/lang/String;)V"},
    {"AdmobBannerInterstitial", "(Ljava/lang/String;)V"},
    {"SetAbOrder", "(I)V"},
    {"SetBannerIsVisble", "(I)V"},
    {"SetAbThreadRun", "(I)V"},
    {"GooglePlayPay", "(Ljava/lang/String;)V"},
    {"GetBuyStatus", "()I"},
    {"SetBuyStatus", "(I)V"},
    {"ShowApplovinAd", "()V"},
    {"AndroidShare", "(Ljava/lang/String;I)V"},
    {"GetUserId", "()Ljava/lang/String;"},
};

struct AppSideConfig {
    std::string dataDir;  ///< the writable folder; the app side's files go below it
    int versionCode = 1;
    PurchaseOutcome purchase = PurchaseOutcome::Success;
    double videoSeconds = 2.0;                    ///< how long a simulated reward video plays
    double purchaseSeconds = 1.0;                 ///< how long a simulated store purchase takes
    std::function<void(const std::string&)> log;  ///< one line per call; default stderr
};

/// Purchase states as GetBuyStatus reports them.
enum BuyStatus : int {
    kBuyNone = 0,
    kBuyPending = 1,
    kBuyFailed = 2,
    kBuySucceeded = 3,
    kBuyCancelled = 4,
};

class DesktopAppSide {
public:
    explicit DesktopAppSide(AppSideConfig config);

    // The Java methods, under their own names.
    void googleAnalyticsEvent(const std::string& category, const std::string& action,
                              const std::string& label);
    void SendEmail();
    std::string GetIp();
    void ShowRewardAd();
    int GetRewardAbStatus();
    int getIsRewardFinish();
    int GetAppVersionCode();
    void AdmobBanner(const std::string& unitId);
    void FaceBookId(const std::string& unitId);
    void AdmobBannerInterstitial(const std::string& unitId);
    void SetAbOrder(int order);
    void SetBannerIsVisble(int visible);
    void SetAbThreadRun(int run);
    void GooglePlayPay(const std::string& productId);
    int GetBuyStatus();
    void SetBuyStatus(int status);
    void ShowApplovinAd();
    void AndroidShare(const std::string& path, int kind);
    std::string GetUserId();

    /// Simulated time passes: the host calls this once per frame with the frame's dt.
    void advance(double seconds);

    /// What the ad methods were given, for the state report and tests.
    struct AdState {
        std::string bannerId;
        std::string facebookId;
        std::string interstitialId;
        int abOrder = 0;
        bool bannerVisible = false;
        bool adThreadRunning = false;
        int interstitialsShown = 0;
        int videosStarted = 0;
        int purchasesStarted = 0;
        std::string lastProduct;
        std::string lastShare;  ///< the copy made by the latest share
        std::string lastMail;   ///< the latest e-mail draft
    };
    AdState adState() const;
    /// Everything above plus the video and purchase state, for the host's state line.
    void describe(JsonObject& out) const;
    bool videoPlaying() const;

    std::string analyticsPath() const;
    std::string sharesDir() const;
    std::string mailDir() const;

private:
    void logLine(const std::string& line);

    AppSideConfig config_;
    mutable std::mutex mutex_;
    AdState ads_;
    // Reward video: the latest one started and whether it has been watched to the end.
    bool videoStarted_ = false;
    double videoLeft_ = 0;
    bool videoFinished_ = false;
    // Store purchase.
    int buyStatus_ = kBuyNone;
    double purchaseLeft_ = 0;
};

}  // namespace lwhost
