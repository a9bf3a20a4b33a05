/*
 * Passes notification requests to the app side from a single object made on demand.
 */
#include "platform/NotificationManager.h"

#include "engine/services/StaticBridge.h"
#include "platform/JavaBridge.h"

NotificationManager* NotificationManager::m_pNotifiMgr = nullptr;

NotificationManager* NotificationManager::getNotificationManager() {
    if (!m_pNotifiMgr) m_pNotifiMgr = new NotificationManager();
    return m_pNotifiMgr;
}

void NotificationManager::destroy() {
    // Deleting null does nothing, so a call before first use has no effect; the cleared pointer
    // makes the next getNotificationManager() build a new object.
    delete m_pNotifiMgr;
    m_pNotifiMgr = nullptr;
}

void NotificationManager::pushMessage(const std::string& text, int delaySeconds, int id) {
    lw::StaticBridge::getInstance()->callVoid(kJavaHandlerClass, "pushMessage",
                                              "(Ljava/lang/String;II)V", {text, delaySeconds, id});
}
