/*
 * Stands in for the phone's app side by recording what it is given, writing files below the data
 * folder and running timed simulations. ShowRewardAd and GooglePlayPay each start a countdown,
 * advance() runs it down, and the caller polls getIsRewardFinish and GetBuyStatus for the outcome,
 * so neither ends unless advance() is called. One non-recursive mutex guards the ad record and the
 * video and purchase state. Log lines are mostly written while it is held, so the log callback
 * must not call a method here that locks.
 */
#include "host/AppSide.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/StateReport.h"

namespace fs = std::filesystem;

namespace lwhost {
namespace {

// The first "<stem>-<n><ext>" in `dir` that does not exist yet, n counting from 1.
fs::path freshName(const fs::path& dir, const std::string& stem, const std::string& ext) {
    // With shot-1.png and shot-2.png present, the third pass returns shot-3.png. If the existence
    // check itself fails, exists() yields false and that name is returned, which ends the loop and
    // leaves the error to the caller's open or copy.
    for (int n = 1;; ++n) {
        fs::path p = dir / (stem + "-" + std::to_string(n) + ext);
        std::error_code ec;
        if (!fs::exists(p, ec)) return p;
    }
}

// The answer comes from is_directory, because create_directories also returns false when the
// folder is already there.
bool ensureDir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec);
}

}  // namespace

DesktopAppSide::DesktopAppSide(AppSideConfig config) : config_(std::move(config)) {
    // Filling in a default here lets logLine call config_.log without testing it.
    if (!config_.log) {
        config_.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    }
}

void DesktopAppSide::logLine(const std::string& line) {
    config_.log("app side: " + line);
}

// The path helpers read only config_, which does not change after construction, so they take no
// lock and can be called by methods that already hold the mutex.
std::string DesktopAppSide::analyticsPath() const {
    return (fs::path(config_.dataDir) / "analytics.jsonl").string();
}
std::string DesktopAppSide::sharesDir() const {
    return (fs::path(config_.dataDir) / "shares").string();
}
std::string DesktopAppSide::mailDir() const {
    return (fs::path(config_.dataDir) / "mail").string();
}

void DesktopAppSide::googleAnalyticsEvent(const std::string& category, const std::string& action,
                                          const std::string& label) {
    std::lock_guard lock(mutex_);
    JsonObject o;
    o.set("category", category).set("action", action).set("label", label);
    ensureDir(config_.dataDir);
    std::ofstream out(analyticsPath(), std::ios::app | std::ios::binary);
    // One object per line, opened in append mode so that earlier events stay. The flush comes
    // before the test because a buffered write may not fail until then; a folder that could not be
    // created also shows up here as a failed stream.
    out << o.str() << '\n';
    out.flush();
    if (!out) logLine("cannot append to " + analyticsPath());
}

void DesktopAppSide::SendEmail() {
    std::lock_guard lock(mutex_);
    fs::path dir = mailDir();
    if (!ensureDir(dir)) {
        logLine("cannot create " + dir.string());
        return;
    }
    fs::path file = freshName(dir, "feedback", ".eml");
    std::ofstream out(file, std::ios::binary);
    // Mail headers end in CRLF and an empty line parts them from the body. Binary mode keeps the
    // platform from translating the line ends a second time.
    out << "To: feedback@lorwick.invalid\r\n"
        << "Subject: Lorwick feedback\r\n"
        << "Content-Type: text/plain; charset=utf-8\r\n"
        << "\r\n"
        << "App version code: " << config_.versionCode << "\r\n"
        << "\r\n"
        << "Tell us what you think of Lorwick:\r\n";
    out.flush();
    if (!out) {
        logLine("cannot write " + file.string());
        return;
    }
    // Recorded after the flush has succeeded, so lastMail keeps the previous draft when a write
    // fails.
    ads_.lastMail = file.string();
    logLine("e-mail draft written to " + file.string());
}

std::string DesktopAppSide::GetIp() {
    return "127.0.0.1";
}

// Starting again while a video plays restarts the countdown at full length. Clearing
// videoFinished_ makes getIsRewardFinish return 0 until the new video ends.
void DesktopAppSide::ShowRewardAd() {
    std::lock_guard lock(mutex_);
    videoStarted_ = true;
    videoFinished_ = false;
    videoLeft_ = config_.videoSeconds;
    ++ads_.videosStarted;
    logLine("reward video started");
}

int DesktopAppSide::GetRewardAbStatus() {
    return 1;
}

// Reading does not consume the result: it stays 1 until the next ShowRewardAd.
int DesktopAppSide::getIsRewardFinish() {
    std::lock_guard lock(mutex_);
    return videoStarted_ && videoFinished_ ? 1 : 0;
}

int DesktopAppSide::GetAppVersionCode() {
    return config_.versionCode;
}

void DesktopAppSide::AdmobBanner(const std::string& unitId) {
    std::lock_guard lock(mutex_);
    ads_.bannerId = unitId;
    logLine("banner ad unit " + unitId);
}

void DesktopAppSide::FaceBookId(const std::string& unitId) {
    std::lock_guard lock(mutex_);
    ads_.facebookId = unitId;
    logLine("second network ad unit " + unitId);
}

void DesktopAppSide::AdmobBannerInterstitial(const std::string& unitId) {
    std::lock_guard lock(mutex_);
    ads_.interstitialId = unitId;
    logLine("interstitial ad unit " + unitId);
}

void DesktopAppSide::SetAbOrder(int order) {
    std::lock_guard lock(mutex_);
    ads_.abOrder = order;
    logLine("ad order " + std::to_string(order));
}

void DesktopAppSide::SetBannerIsVisble(int visible) {
    std::lock_guard lock(mutex_);
    ads_.bannerVisible = visible != 0;
    logLine(visible ? "banner shown" : "banner hidden");
}

void DesktopAppSide::SetAbThreadRun(int run) {
    std::lock_guard lock(mutex_);
    ads_.adThreadRunning = run != 0;
    logLine(run ? "ad thread started" : "ad thread stopped");
}

// There is one purchase slot, so a second call while one is pending restarts the wait and replaces
// lastProduct, though both calls are counted.
void DesktopAppSide::GooglePlayPay(const std::string& productId) {
    std::lock_guard lock(mutex_);
    buyStatus_ = kBuyPending;
    purchaseLeft_ = config_.purchaseSeconds;
    ++ads_.purchasesStarted;
    ads_.lastProduct = productId;
    logLine("store purchase of '" + productId + "' started");
}

int DesktopAppSide::GetBuyStatus() {
    std::lock_guard lock(mutex_);
    return buyStatus_;
}

void DesktopAppSide::SetBuyStatus(int status) {
    std::lock_guard lock(mutex_);
    // A reset also drops a purchase still in flight, so its outcome cannot land later on a
    // shop that never started it.
    buyStatus_ = status;
    purchaseLeft_ = 0;
}

void DesktopAppSide::ShowApplovinAd() {
    std::lock_guard lock(mutex_);
    ++ads_.interstitialsShown;
    logLine("interstitial ad shown");
}

void DesktopAppSide::AndroidShare(const std::string& path, int kind) {
    std::lock_guard lock(mutex_);
    fs::path src(path);
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(src, ec)) {
        logLine("share of kind " + std::to_string(kind) + ": no picture at '" + path + "'");
        return;
    }
    fs::path dir = sharesDir();
    if (!ensureDir(dir)) {
        logLine("cannot create " + dir.string());
        return;
    }
    // Only the file name of the picture is kept, so the copy always lands inside shares/.
    fs::path dst = freshName(dir, src.stem().string(), src.extension().string());
    // With copy_options::none an existing target is an error and is not overwritten. Sharing
    // /tmp/shot.png twice gives shares/shot-1.png and then shares/shot-2.png.
    fs::copy_file(src, dst, fs::copy_options::none, ec);
    if (ec) {
        logLine("cannot copy " + path + " to " + dst.string() + ": " + ec.message());
        return;
    }
    ads_.lastShare = dst.string();
    logLine("shared (kind " + std::to_string(kind) + ") " + dst.string());
}

std::string DesktopAppSide::GetUserId() {
    return "";
}

void DesktopAppSide::advance(double seconds) {
    // Written as a negated test so that NaN is turned away along with zero and negative steps.
    if (!(seconds > 0)) return;
    std::lock_guard lock(mutex_);
    if (videoStarted_ && !videoFinished_) {
        videoLeft_ -= seconds;
        // The tolerance absorbs rounding in repeated subtraction: taking 0.1 from 1.0 ten times
        // leaves about 1.4e-16 instead of 0, which would otherwise cost one more frame.
        if (videoLeft_ <= 1e-9) {
            videoFinished_ = true;
            logLine("reward video watched to the end");
        }
    }
    // The second test tells a running purchase from a pending status that was merely set through
    // SetBuyStatus, which leaves no time on the countdown.
    if (buyStatus_ == kBuyPending && purchaseLeft_ > 0) {
        purchaseLeft_ -= seconds;
        if (purchaseLeft_ <= 1e-9) {
            purchaseLeft_ = 0;
            switch (config_.purchase) {
                case PurchaseOutcome::Success:
                    buyStatus_ = kBuySucceeded;
                    break;
                case PurchaseOutcome::Fail:
                    buyStatus_ = kBuyFailed;
                    break;
                case PurchaseOutcome::Cancel:
                    buyStatus_ = kBuyCancelled;
                    break;
            }
            logLine("store purchase finished with status " + std::to_string(buyStatus_));
        }
    }
}

DesktopAppSide::AdState DesktopAppSide::adState() const {
    std::lock_guard lock(mutex_);
    return ads_;
}

// The video flags are worked out inline because videoPlaying() would lock the same mutex again.
// Holding the lock throughout makes the fields one consistent snapshot.
void DesktopAppSide::describe(JsonObject& o) const {
    std::lock_guard lock(mutex_);
    o.set("versionCode", config_.versionCode);
    o.set("videoPlaying", videoStarted_ && !videoFinished_);
    o.set("videoFinished", videoStarted_ && videoFinished_);
    o.set("videosStarted", ads_.videosStarted);
    o.set("buyStatus", buyStatus_);
    o.set("purchasesStarted", ads_.purchasesStarted);
    o.set("lastProduct", ads_.lastProduct);
    o.set("bannerId", ads_.bannerId);
    o.set("facebookId", ads_.facebookId);
    o.set("interstitialId", ads_.interstitialId);
    o.set("abOrder", ads_.abOrder);
    o.set("bannerVisible", ads_.bannerVisible);
    o.set("adThreadRunning", ads_.adThreadRunning);
    o.set("interstitialsShown", ads_.interstitialsShown);
    o.set("lastShare", ads_.lastShare);
    o.set("lastMail", ads_.lastMail);
}

bool DesktopAppSide::videoPlaying() const {
    std::lock_guard lock(mutex_);
    return videoStarted_ && !videoFinished_;
}

}  // namespace lwhost
