// Reminders and the other platform services of the play screen: the three local reminders of
// every start, the screenshot of the screenshot mode, two debug operations and the handler of a
// tracking-authorisation answer.
#include <string>

#include "core/ui_manager.h"
#include "platform/engine/canvas.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/services/notifications.h"
#include "platform/system/screen_capture.h"

namespace game {

using platform::debugLog;

void UIManager::scheduleNotification() {
  // A start's reminders take the place of the last start's: a player who comes back daily gets
  // one "crew waiting" a day, not one for every start of the week.
  manager->replaceEarlier();
  for (const int minutes : {1440, 2880, 10080}) {
    const platform::DateTime delivery =
        world().clock().nowLocal() + platform::seconds(static_cast<double>(minutes) * 60.0);
    const int r = platform::random().range(0, 5);
    const std::string& body = r <= 1 ? quotes[0] : (r <= 3 ? quotes[1] : quotes[2]);
    SendNotification("...", body, delivery, 1, false, "");
  }
}

// Fills in and schedules one notification. If the manager cannot create one, it returns without
// telling the caller.
void UIManager::SendNotification(const std::string& title, const std::string& body,
                                 platform::DateTime deliveryTime, std::optional<int> badgeNumber,
                                 bool reschedule, const std::string& channelId) {
  std::optional<platform::Notification> n = manager->createNotification();
  if (!n) return;
  n->title = title;
  n->body = body;
  // An empty channelId selects the member ChannelId as the group.
  n->group = channelId.empty() ? ChannelId : channelId;
  n->deliveryTime = deliveryTime;
  n->smallIcon = "icon_small";
  n->largeIcon = "icon_large";
  if (badgeNumber) n->badgeNumber = *badgeNumber;
  // The reschedule flag can only be set on the pending entry that schedule() returns; with none,
  // it is dropped.
  if (platform::PendingNotification* pending = manager->schedule(*n))
    pending->setReschedule(reschedule);
}

void UIManager::takeSS() {
  // The button is hidden before the capture is requested. Afterwards the time scale becomes 1,
  // whatever it was before.
  takeScreenshotBtn->setActive(false);
  world().service<platform::ScreenCapture>().capture("takess.png");
  world().setTimeScale(1.0f);
}

void UIManager::ss1() {
  debugLog("asmdmsdm ss1 1");
  debugLog("asmdmsdm ss1 2");
}

void UIManager::ss2() {
  debugLog("asmdmsdm ss2 1");
  if (bTexture) {
    debugLog("asmdmsdm ss2 2");
    auto sprite = platform::Sprite::create(
        bTexture, {0.0f, 0.0f},
        {static_cast<float>(bTexture->width), static_cast<float>(bTexture->height)}, {0.5f, 0.5f},
        100.0f);
    // This relies on the hierarchy: the first child of the first child must carry the Image, so
    // reordering those nodes changes what is drawn on.
    upgradeNpcsTransform->node().child(0).child(0).getComponent<platform::Image>()->sprite = sprite;
  }
  debugLog("asmdmsdm ss2 3");
}

// The status is only logged; no game state depends on the answer.
void UIManager::callback(int status) {
  debugLog("RequestAuthorizationTrackingCompleteHandler ", status);
}

}  // namespace game
