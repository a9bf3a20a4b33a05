/*
 * Turns plain C++ calls into static calls on the app side's handler class, using small helpers
 * that pair a method name with its JNI signature. The three ad id functions are different: they
 * share a step counter kept in UiManager and must run in the order AdmobBanner(), FaceBookId(),
 * AdmobBannerInterstitial(), since a call made at another step sends nothing.
 */
#include "platform/JavaBridge.h"

#include "UiManager.h"
#include "engine/services/Log.h"
#include "engine/services/StaticBridge.h"

namespace {

lw::StaticBridge* bridge() {
    return lw::StaticBridge::getInstance();
}

void callVoid(const char* method, const char* signature,
              const std::vector<lw::StaticBridge::Arg>& args = {}) {
    bridge()->callVoid(kJavaHandlerClass, method, signature, args);
}

int callInt(const char* method) {
    return bridge()->callInt(kJavaHandlerClass, method, "()I");
}

std::string callString(const char* method) {
    return bridge()->callString(kJavaHandlerClass, method, "()Ljava/lang/String;");
}

/// One step of the once-per-run hand-over of the ad unit ids: acts only at its own step, and
/// moves the step on only when the method exists.
void handOverAdId(int step, const char* logLine, const char* method, const std::string& id) {
    if (!UiManager::hasInstance()) return;
    UiManager* ui = UiManager::getInstance();
    // Called without an argument this reads the step, with one it sets it. At step 0 AdmobBanner()
    // passes and leaves 1, which lets FaceBookId() pass next; a repeated AdmobBanner() then finds
    // 1 and returns.
    if (ui->SetJavaParamAbMob() != step) return;
    lw::log("%s", logLine);
    const char* signature = "(Ljava/lang/String;)V";
    // A missing method leaves the step where it is, so the same hand-over can be tried again and
    // the later ones keep waiting.
    if (!bridge()->hasMethod(kJavaHandlerClass, method, signature)) return;
    callVoid(method, signature, {id});
    ui->SetJavaParamAbMob(step + 1);
}

}  // namespace

void SetBannerIsVisble(int visible) {
    callVoid("SetBannerIsVisble", "(I)V", {visible});
}

void SetAbThreadRun(int run) {
    callVoid("SetAbThreadRun", "(I)V", {run});
}

void ShowRewardAd() {
    callVoid("ShowRewardAd", "()V");
}

int GetRewardAbStatus() {
    return callInt("GetRewardAbStatus");
}

int getIsRewardFinish() {
    return callInt("getIsRewardFinish");
}

int GetAppVersionCode() {
    return callInt("GetAppVersionCode");
}

void AdmobBanner() {
    // Tested here as well because the id argument below calls getInstance() before handOverAdId()
    // can make its own test.
    if (!UiManager::hasInstance()) return;
    handOverAdId(0, "add banner", "AdmobBanner", UiManager::getInstance()->AdmodBannerId());
}

void FaceBookId() {
    if (!UiManager::hasInstance()) return;
    handOverAdId(1, "add FaceBookId", "FaceBookId", UiManager::getInstance()->FacebookInterId());
}

void AdmobBannerInterstitial() {
    if (!UiManager::hasInstance()) return;
    handOverAdId(2, "add AdmobBannerInterstitial", "AdmobBannerInterstitial",
                 UiManager::getInstance()->AdmodInterId());
}

void SetAbOrder(int order) {
    callVoid("SetAbOrder", "(I)V", {order});
}

void googlePlayPay(const std::string& productId) {
    callVoid("GooglePlayPay", "(Ljava/lang/String;)V", {productId});
}

int GetBuyStatus() {
    return callInt("GetBuyStatus");
}

void SetBuyStatus(int status) {
    callVoid("SetBuyStatus", "(I)V", {status});
}

void AndroidShare(const std::string& path, int kind) {
    callVoid("AndroidShare", "(Ljava/lang/String;I)V", {path, kind});
}

std::string GetUserId() {
    return callString("GetUserId");
}

std::string GetIp() {
    return callString("GetIp");
}
