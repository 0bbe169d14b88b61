// Figure rig: which child nodes of a figure are its limbs, and which motion each of its animator's
// states is, for the renderer to pose.
//
// Contract
// - A component on a figure's node, beside its Animator; the scene fills it as it builds the
//   figure's parts. The parts are children of that node and live as long as it does.
// - The renderer poses a node that has an Animator and a rig with a torso and a right arm: the
//   body moves as a whole, each arm turns about its shoulder (the top of its mesh, less half its
//   width), the legs about the hips (the top of their mesh), and the sword, held in the right
//   hand, about the right shoulder. Parts not named here (head, hat) move with the body.
// - A part left null is not posed on its own: it moves with the body.
// - stand is where the figure is drawn in its node's space: the body, its shadow and every part
//   move by it, as if the node stood there. Only the picture moves; the node stays.
// - motions says how the animator's states read: each state's FigureMotion and, for the motions
//   that come in four (falls, taunts, dances), which of them; and the clip events a pose keys on.
//   Figures built from the same clips share one table. A state not in it, or a rig without one,
//   stands idle.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace platform {

class Node;

/// The ways a figure moves. Fall, Taunt and Dance have four variants each (0 to 3).
enum class FigureMotion { Idle, Sit, Lift, Sword, Run, Walk, Jump, Fall, Taunt, Wave, Dance, Hang };

struct FigureMotions {
  struct State {
    std::string name;  // the animator's state
    FigureMotion motion = FigureMotion::Idle;
    int variant = 0;
  };
  std::vector<State> states;
  std::string pauseEvent;   // a Lift holds the arms up at this event of its clip
  std::string strikeEvent;  // a Sword swing lands at this event of its clip

  /// The state's entry, or null when it is not listed.
  const State* find(std::string_view name) const {
    for (const State& s : states)
      if (s.name == name) return &s;
    return nullptr;
  }
};

class FigureRig final : public Component {
 public:
  Node* torso = nullptr;
  Node* armL = nullptr;
  Node* armR = nullptr;
  Node* legs = nullptr;
  Node* sword = nullptr;
  Vec3 stand{0.0f};
  std::shared_ptr<const FigureMotions> motions;
};

}  // namespace platform
