#include "platform/engine/ref.h"

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/node.h"

namespace platform::handles {

namespace {
struct Slot {
  Node* node = nullptr;
  uint32_t generation = 1;
};

// One table for the process: a Ref needs no pointer to its world to know whether its node lives.
struct Table {
  std::vector<Slot> slots{Slot{nullptr, 1}};  // slot 0 stays empty forever
  std::vector<uint32_t> free;
};

Table& table() {
  static Table t;
  return t;
}
}  // namespace

Handle acquire(Node* node) {
  Table& t = table();
  uint32_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.push_back({});
  }
  t.slots[index].node = node;
  return {index, t.slots[index].generation};
}

void release(Handle h) {
  Table& t = table();
  if (!alive(h)) return;
  Slot& s = t.slots[h.index];
  s.node = nullptr;
  ++s.generation;
  if (s.generation == 0) s.generation = 1;  // a wrapped generation must not match Handle{}
  t.free.push_back(h.index);
}

bool alive(Handle h) {
  const Table& t = table();
  return h.index != 0 && h.index < t.slots.size() && t.slots[h.index].generation == h.generation;
}

Node* resolve(Handle h) { return alive(h) ? table().slots[h.index].node : nullptr; }

}  // namespace platform::handles

namespace platform {
Handle handleOf(const Node& node) { return node.handle(); }
Handle handleOf(const Component& component) { return component.node().handle(); }
}  // namespace platform
