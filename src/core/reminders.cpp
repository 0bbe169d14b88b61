// Reminders and the other platform services of the play screen.
#include "core/ui_manager.h"

namespace game {

void UIManager::scheduleNotification() {}

}  // namespace game
