// Figure rig: which child nodes of a figure are its limbs, for the renderer to pose.
//
// Contract
// - A component on a figure's node, beside its Animator; the scene fills it as it builds the
//   figure's parts. The parts are children of that node and live as long as it does.
// - The renderer poses a node that has an Animator and a rig with a torso and a right arm: the
//   body moves as a whole, each arm turns about its shoulder (the top of its mesh, less half its
//   width), the legs about the hips (the top of their mesh), and the sword, held in the right
//   hand, about the right shoulder. Parts not named here (head, hat) move with the body.
// - A part left null is not posed on its own: it moves with the body.
#pragma once

#include "platform/engine/component.h"

namespace platform {

class Node;

class FigureRig final : public Component {
 public:
  Node* torso = nullptr;
  Node* armL = nullptr;
  Node* armR = nullptr;
  Node* legs = nullptr;
  Node* sword = nullptr;
};

}  // namespace platform
