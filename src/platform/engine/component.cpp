#include "platform/engine/component.h"

#include "platform/engine/node.h"
#include "platform/engine/world.h"

namespace platform {

World& Component::world() const { return node_->world(); }

void Component::startRoutine(std::string name, RoutineStep step) {
  // The first step runs inside the call, as the caller expects the routine to act at once.
  if (!step()) return;
  world().addRoutine(*this, std::move(name), std::move(step));
}

void Component::stopRoutine(std::string_view name) { world().stopRoutines(*this, name); }

bool Component::isRoutineRunning(std::string_view name) const {
  return world().routineRunning(*this, name);
}

}  // namespace platform
