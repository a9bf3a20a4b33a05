// UiManager: the coin-change replies' statuses, the coins the server owes the player (shop
// purchases and reward videos) and the jar claim waiting for its reply.
#include <algorithm>

#include "UiManager.h"
#include "engine/services/UserDefault.h"
#include "net/netWork.h"

namespace {

constexpr const char* kOwedKey = "buymoney";
constexpr const char* kOwedBaseKey = "buycurrentmoney";
constexpr const char* kJarKey = "current_reward_id";

lw::UserDefault* settings() {
    return lw::UserDefault::getInstance();
}

}  // namespace

void UiManager::TakeReplyStatus() {
    if (attrSent_.empty()) return;
    isVictory_ = attrSent_.front();
    attrSent_.pop_front();
}

void UiManager::OweCoins(int coins) {
    if (coins <= 0) return;
    const int owed = settings()->getIntegerForKey(kOwedKey);
    if (owed <= 0) settings()->setIntegerForKey(kOwedBaseKey, PlayerMoney());
    settings()->setIntegerForKey(kOwedKey, std::max(owed, 0) + coins);
    SendOwedCoins();
}

void UiManager::SendOwedCoins() {
    const int owed = settings()->getIntegerForKey(kOwedKey);
    if (owed <= 0 || owedInFlight_ > 0) return;
    if (!netWork::getInstance()->getConnected() || !DataLoadingOver()) return;
    owedInFlight_ = owed;
    IsVictory(ATTR_SHOP);
    SendAttrMsg(owed, 0, 0);
}

void UiManager::OwedCoinsConfirmed() {
    const int owed = settings()->getIntegerForKey(kOwedKey);
    // A credit that was not ours (the login's of an earlier run) settles everything owed.
    const int credited = owedInFlight_ > 0 ? owedInFlight_ : owed;
    owedInFlight_ = 0;
    const int left = owed - credited;
    if (left > 0) {
        // Owed since the credit went out: the reply's money does not hold it yet.
        settings()->setIntegerForKey(kOwedKey, left);
        settings()->setIntegerForKey(kOwedBaseKey, PlayerMoney());
        SendOwedCoins();
    } else {
        settings()->setIntegerForKey(kOwedKey, 0);
    }
}

void UiManager::ResolveOwedCoinsAtLogin() {
    owedInFlight_ = 0;
    const int owed = settings()->getIntegerForKey(kOwedKey);
    if (owed == 0) return;
    const long long expected =
        static_cast<long long>(owed) + settings()->getIntegerForKey(kOwedBaseKey);
    if (PlayerMoney() < expected) {
        SendOwedCoins();
    } else {
        // The account shows the coins: they were credited, their reply was lost.
        settings()->setIntegerForKey(kOwedKey, 0);
    }
}

void UiManager::JarClaimSent(int jar, int coins) {
    jarClaim_ = jar;
    jarClaimBase_ = PlayerMoney();
    jarClaimCoins_ = coins;
}

bool UiManager::JarClaimPaid() const {
    return jarClaim_ > 0 && static_cast<long long>(PlayerMoney()) >=
                                static_cast<long long>(jarClaimBase_) + jarClaimCoins_;
}

void UiManager::JarClaimAnswered(bool paid) {
    const int jar = jarClaim_;
    jarClaim_ = 0;
    if (!paid || jar <= 0) return;
    // Only the claimed jar moves on, and only once.
    if (settings()->getIntegerForKey(kJarKey) == jar)
        settings()->setIntegerForKey(kJarKey, jar + 1);
}
