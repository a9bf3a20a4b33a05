/*
 * Keeps one reference-counted layer object and sends analytics and e-mail calls through it to the
 * app side's handler class. getInstance() makes the object on demand, and destroy() drops it,
 * after which a later getInstance() makes a new one.
 */
#include "platform/AndroidManager.h"

#include "engine/services/StaticBridge.h"
#include "platform/JavaBridge.h"

AndroidManager* AndroidManager::instance_ = nullptr;

AndroidManager* AndroidManager::getInstance() {
    if (!instance_) {
        auto* manager = new AndroidManager();
        if (!manager->init()) {
            delete manager;
            return nullptr;
        }
        // retain() takes the reference that instance_ stands for; destroy() gives it back with
        // release().
        manager->autorelease();
        manager->retain();
        instance_ = manager;
    }
    return instance_;
}

void AndroidManager::destroy() {
    if (!instance_) return;
    AndroidManager* manager = instance_;
    // Cleared before release(), so the destructor, if it runs there, finds instance_ already null.
    instance_ = nullptr;
    manager->release();
}

bool AndroidManager::hasInstance() {
    return instance_ != nullptr;
}

AndroidManager::~AndroidManager() {
    // An object deleted after a failed init() was never stored, so the comparison leaves instance_
    // alone.
    if (instance_ == this) instance_ = nullptr;
}

bool AndroidManager::init() {
    return lw::Layer::init();
}

void AndroidManager::googleAnalyticsEvent(std::string category, std::string action,
                                          std::string label) {
    lw::StaticBridge::getInstance()->callVoid(
        kJavaHandlerClass, "googleAnalyticsEvent",
        "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
        {std::move(category), std::move(action), std::move(label)});
}

void AndroidManager::SendEmail() {
    lw::StaticBridge::getInstance()->callVoid(kJavaHandlerClass, "SendEmail", "()V");
}

std::string AndroidManager::GetHostIp() {
    return GetIp();
}

void reportAnalytics(const std::string& category, const std::string& action,
                     const std::string& label) {
    if (AndroidManager* manager = AndroidManager::getInstance()) {
        manager->googleAnalyticsEvent(category, action, label);
    }
}
