#pragma once
// Wrappers of the app side's static methods, one per method. Every call looks its method up
// through the engine's static-method bridge; a missing method does nothing and reads 0 or "".

#include <string>

/// The app side's handler class.
inline constexpr const char* kJavaHandlerClass = "com/tessarn/gridlark/client/AndroidGameHandler";

/// 1 shows the banner ad, 0 hides it.
void SetBannerIsVisble(int visible);
/// 1 starts the app side's ad thread, 0 stops it.
void SetAbThreadRun(int run);
/// Starts a reward video.
void ShowRewardAd();
/// Non-zero: a reward video can be offered now.
int GetRewardAbStatus();
/// 1: the video started by the latest ShowRewardAd() was watched to the end.
int getIsRewardFinish();
/// The app's version code.
int GetAppVersionCode();
/// Hands the banner ad unit id over (only at hand-over step 0).
void AdmobBanner();
/// Hands the second network's unit id over (only at step 1).
void FaceBookId();
/// Hands the interstitial ad unit id over (only at step 2).
void AdmobBannerInterstitial();
/// The ad order number of the login reply.
void SetAbOrder(int order);
/// Starts the store purchase of a product id.
void googlePlayPay(const std::string& productId);
/// Purchase state: 0 none, 3 succeeded, 2 failed, 4 failed or cancelled, other pending.
int GetBuyStatus();
/// Resets the purchase state.
void SetBuyStatus(int status);
/// Shares the picture at `path` with the given kind.
void AndroidShare(const std::string& path, int kind);
/// An account id text.
std::string GetUserId();
/// The text of the app side's GetIp method.
std::string GetIp();
