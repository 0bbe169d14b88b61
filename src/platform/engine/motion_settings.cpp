/*
 * Looks the wish up in the world on each call, keeping no copy.
 */
#include "platform/engine/motion_settings.h"

#include "platform/engine/world.h"

namespace platform {

bool motionReduced(const World& world) {
  const auto* m = world.findService<MotionSettings>();
  return m && m->reduceMotion;
}

}  // namespace platform
