#pragma once
// Local notifications through the app side; made on first use, deleted when the game quits.

#include <string>

class NotificationManager {
public:
    static NotificationManager* getNotificationManager();
    /// Deletes the instance and clears the instance pointer.
    static void destroy();
    static bool hasInstance() { return m_pNotifiMgr != nullptr; }

    /// Asks the app side for a notification with `text` after `delaySeconds`, under `id`.
    void pushMessage(const std::string& text, int delaySeconds, int id);

private:
    NotificationManager() = default;
    static NotificationManager* m_pNotifiMgr;
};
