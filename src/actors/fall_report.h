// FallReport: tells the player's cannon of a soldier's first fall, so that kills are praised.
//
// Contract
// - It sits on each soldier template's node, beside the EnemyNpc and its Animator. The soldiers'
//   fall clips raise EVENT_FALLEN as they start; the first one a soldier raises calls the
//   cannon's killNpc with him. A fallen soldier knocked down again pays again (that is the
//   game's rule) but counts as one kill: later falls of the same soldier report nothing.
// - It reads nothing else and writes nothing but its own flag; killNpc does the rest.
#pragma once

#include <string_view>

#include "platform/engine/component.h"

namespace game {

class EnemyNpc;

class FallReport : public platform::Component {
 public:
  /// Raised by the soldiers' fall clips at their first frame.
  static constexpr const char* EVENT_FALLEN = "fallen";

  EnemyNpc* npc = nullptr;

  void onAnimationEvent(std::string_view name) override;
  bool reported() const { return reported_; }

 private:
  bool reported_ = false;
};

}  // namespace game
