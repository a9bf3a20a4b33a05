#pragma once
// The app side's analytics, e-mail and host-address calls, on a never-shown layer singleton.

#include <string>

#include "engine/core/Layer.h"

class AndroidManager : public lw::Layer {
public:
    /// The singleton, made and retained on first use.
    static AndroidManager* getInstance();
    /// Releases the singleton and forgets it.
    static void destroy();
    static bool hasInstance();

    ~AndroidManager() override;
    bool init() override;

    /// Reports one analytics event (category, action, label).
    void googleAnalyticsEvent(std::string category, std::string action, std::string label);
    /// Opens a feedback e-mail for the player.
    void SendEmail();
    /// A text the caller shows unchanged; "" without the app side.
    std::string GetHostIp();

protected:
    AndroidManager() = default;

private:
    static AndroidManager* instance_;
};

/// Reports one analytics event through the singleton (category, action, label).
void reportAnalytics(const std::string& category, const std::string& action,
                     const std::string& label);
