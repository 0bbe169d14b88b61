// Edge markers for the enemies outside the picture: the gun ships, the boats rowing in and the
// town's runners, each pointed at from the border of the screen and flashing when it fires.
#include "core/threat_markers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "actors/cannon.h"
#include "actors/enemy_cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/rowing.h"
#include "actors/ship.h"
#include "core/after_camera.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/motion_settings.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/view.h"
#include "platform/engine/world.h"

namespace game {

using platform::Vec2;
using platform::Vec3;

namespace {

constexpr float kTwoPi = 6.28318530718f;

// Looks only at direct children. A soldier counts while it is alive and its own node is switched
// on, so a hull with no crew left gives false and gets no marker.
bool anyoneStanding(const platform::Node& n) {
  for (const platform::Node* c : n.children())
    if (const EnemyNpc* s = c->getComponent<EnemyNpc>(); s && !s->isDead && c->activeSelf())
      return true;
  return false;
}

}  // namespace

// Each slot of shownThreat_ holds an index into threats_, or -1 for an idle marker. The returned
// pointer is good only until the next afterCamera, which empties and refills threats_.
const ThreatMarkers::Threat* ThreatMarkers::markedBy(size_t i) const {
  if (i >= kMarkers || shownThreat_[i] < 0) return nullptr;
  return &threats_[static_cast<size_t>(shownThreat_[i])];
}

void ThreatMarkers::onBegin() {
  // Room for a crowded battle's threats up front, so that a steady frame never grows a list.
  threats_.reserve(kExpectedThreats);
  memory_.reserve(kExpectedThreats);
  order_.reserve(kExpectedThreats);
  // place() projects through the camera rig's state, so this has to run once the rig has moved;
  // earlier, the markers would trail the picture by a frame.
  runAfterCamera(*this, &ThreatMarkers::afterCamera);
}

void ThreatMarkers::afterCamera() {
  const bool inBattle = UIManager::startGame && !UIManager::endLevel && !UIManager::haltUIManager &&
                        PlayerNpc::remainingHp > 0 && spawner->virtualCamera &&
                        spawner->virtualCamera->node().activeInHierarchy();
  if (!inBattle) {
    // The lists and the markers go together: hideAll resets the indices that would otherwise point
    // into an emptied threats_. Dropping memory_ also means that shots counted before the break
    // cause no flash when battle resumes.
    threats_.clear();
    memory_.clear();
    hideAll();
    return;
  }
  collect();
  // Unscaled time lets a flash fade at its normal pace whatever the game's time scale is.
  place(world().time().unscaledDeltaTime);
}

// Rebuilds threats_ from nothing each frame, while memory_ lives on between frames. Every memory
// is first marked unseen, addThreat marks again those still present, and the rest are erased at
// the end.
void ThreatMarkers::collect() {
  threats_.clear();
  for (Memory& m : memory_) m.seen = false;

  for (platform::Node* n : spawner->levelWorld().children()) {
    if (!n->activeSelf()) continue;
    if (const Ship* ship = n->getComponent<Ship>()) {
      if (!ship->isDead && anyoneStanding(*n)) addGun(*n);
    } else if (const Rowing* boat = n->getComponent<Rowing>()) {
      // Boats and runners pass a shot count of 0, which never rises, so only gun ships can flash.
      if (!boat->isDead && anyoneStanding(*n))
        addThreat(*n, Kind::Boat, n->position() + Vec3(0.0f, kBoatRise, 0.0f), 0);
    }
  }
  // Enemies parented directly to the node that carries the player's cannon are left out below.
  const platform::Node* vehicle = spawner->currentCannon->node().parent();
  for (const auto& ref : Spawner::enemyList) {
    const EnemyNpc* s = ref.get();
    if (!s || s->isDead || !s->node().activeInHierarchy() || s->node().parent() == vehicle)
      continue;
    addThreat(s->node(), Kind::Runner, s->node().position() + Vec3(0.0f, kRunnerRise, 0.0f), 0);
  }

  std::erase_if(memory_, [](const Memory& m) { return !m.seen; });
}

// Adds one threat for the whole ship, with the plays of all its guns' muzzle effects summed, so a
// shot from any of them raises the total. A ship with no active gun adds nothing.
void ThreatMarkers::addGun(platform::Node& shipNode) {
  // A ship's guns hang on its deck mounts, one level below its root; its soldiers are the other
  // children, and their bodies need no search.
  int guns = 0;
  uint64_t shots = 0;
  for (const platform::Node* mount : shipNode.children()) {
    if (!mount->activeSelf() || mount->getComponent<EnemyNpc>()) continue;
    for (const platform::Node* n : mount->children()) {
      const EnemyCannon* g = n->activeSelf() ? n->getComponent<EnemyCannon>() : nullptr;
      if (!g) continue;
      ++guns;
      if (g->cannonMuzzleEffect) shots += g->cannonMuzzleEffect->plays();
    }
  }
  if (guns == 0) return;
  addThreat(shipNode, Kind::Gun, shipNode.position() + Vec3(0.0f, kShipRise, 0.0f), shots);
}

// Detects a shot by comparing the count with last frame's. A target first seen at 3 plays is
// stored with 3 and stays quiet; at 4 on the next frame its flash is set to 1. The threat takes a
// copy of the flash, and its marker stays -1 until place() assigns one.
void ThreatMarkers::addThreat(const platform::Node& target, Kind kind, const Vec3& at,
                              uint64_t shots) {
  const uint64_t id = target.sequence();
  auto m =
      std::find_if(memory_.begin(), memory_.end(), [id](const Memory& x) { return x.id == id; });
  if (m == memory_.end()) {
    memory_.push_back({id, shots, 0.0f, false});
    // The iterator is taken afresh because push_back may have moved the storage.
    m = memory_.end() - 1;
  }
  if (shots > m->shots) m->flash = 1.0f;
  m->shots = shots;
  m->seen = true;
  threats_.push_back({&target, kind, at, false, -1, m->flash, {}});
}

void ThreatMarkers::place(float dt) {
  const auto* rig = world().findService<platform::CameraRig>();
  const Vec2 size = canvas ? canvas->referenceSize : Vec2(1080.0f, 1920.0f);
  // Markers keep inside what a notch or a system bar leaves of the screen.
  const platform::Rect safe = canvas ? canvas->safeRect() : platform::Rect{Vec2(0.0f), size};
  const Vec2 lo = safe.min + Vec2(kEdgeMargin);
  // hi is never let below lo, even on a tiny safe area, because the clamps below need an ordered
  // range.
  const Vec2 hi(std::max(lo.x, safe.max.x - kEdgeMargin), std::max(lo.y, safe.max.y - kTopClear));
  const Vec3 eye = rig ? rig->state().position : Vec3(0.0f);

  // Which threats want a marker, the most urgent first.
  order_.clear();
  for (size_t i = 0; i < threats_.size(); ++i) {
    Threat& t = threats_[i];
    if (rig) t.view = platform::projectToCanvas(rig->state(), size, t.at);
    t.onScreen = platform::onScreen(t.view, size, kOnScreenMargin);
    if (!t.onScreen) order_.push_back(i);
  }
  // Flashing threats come first, then the order of Kind, then the nearer one. The index settles
  // exact ties, so equal threats don't swap markers from frame to frame.
  std::sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
    const Threat& x = threats_[a];
    const Threat& y = threats_[b];
    if ((x.flash > 0.0f) != (y.flash > 0.0f)) return x.flash > 0.0f;
    if (x.kind != y.kind) return x.kind < y.kind;
    const float dx = platform::distance(eye, x.at), dy = platform::distance(eye, y.at);
    if (dx != dy) return dx < dy;
    return a < b;
  });

  const bool calm = platform::motionReduced(world());
  // Pulled inside the box so that the distances to its borders, worked out below, can't be
  // negative.
  const Vec2 centre = glm::clamp(size * 0.5f, lo, hi);
  size_t used = 0;
  for (const size_t i : order_) {
    Threat& t = threats_[i];
    const platform::ViewPoint& p = t.view;
    Vec2 at, dir;
    if (p.inFront) {
      at = glm::clamp(p.canvas, lo, hi);
      dir = p.canvas - at;
    } else {
      // A point behind the camera has no usable projection, so its sideways and vertical offset in
      // eye space gives the direction; one straight behind points down.
      dir = Vec2(p.eye.x, p.eye.y);
      if (glm::length(dir) < 1e-4f) dir = Vec2(0.0f, -1.0f);
      dir = glm::normalize(dir);
      // Finds where the ray from the centre first meets the box: the smallest distance to a border
      // it heads for. With centre (540, 960), hi (1000, 1700) and dir (0.6, 0.8), the borders lie
      // 766.7 and 925 away, so the marker goes to about (1000, 1573).
      float reach = 1e9f;
      if (dir.x > 0.0f) reach = std::min(reach, (hi.x - centre.x) / dir.x);
      if (dir.x < 0.0f) reach = std::min(reach, (lo.x - centre.x) / dir.x);
      if (dir.y > 0.0f) reach = std::min(reach, (hi.y - centre.y) / dir.y);
      if (dir.y < 0.0f) reach = std::min(reach, (lo.y - centre.y) / dir.y);
      at = centre + dir * reach;
    }

    // One of the same kind, quiet, where this one would go: they share its marker.
    bool joined = false;
    // Compared with wanted_, the spot before any sliding, so grouping depends on where the threats
    // are and not on how the badges were shuffled. A flashing threat never joins another.
    for (size_t j = 0; j < used && t.flash == 0.0f; ++j) {
      const Threat& lead = threats_[static_cast<size_t>(shownThreat_[j])];
      if (lead.kind == t.kind && lead.flash == 0.0f && glm::distance(at, wanted_[j]) < kSpacing) {
        t.marker = static_cast<int>(j);
        ++counts_[j];
        joined = true;
        break;
      }
    }
    // With the markers used up, a threat keeps marker -1, but the loop goes on because later ones
    // may still join a group.
    if (joined || used >= kMarkers || !markers[used].node) continue;

    const size_t k = used++;
    Marker& mk = markers[k];
    t.marker = static_cast<int>(k);
    shownThreat_[k] = static_cast<int>(i);
    counts_[k] = 1;
    wanted_[k] = at;
    at = apart(at, k, lo, hi);
    placed_[k] = at;
    // Sliding may have moved the marker, so the arrow is aimed again from its final place.
    if (p.inFront) dir = p.canvas - at;
    if (glm::length(dir) < 1e-4f) dir = Vec2(0.0f, -1.0f);
    dir = glm::normalize(dir);

    if (!mk.node->activeSelf()) mk.node->setActive(true);
    mk.rect->setAnchoredPosition(at);
    // Squaring makes the swelling die away faster than the colour: at flash 0.5 only a quarter of
    // kPulse is left. Reduced motion drops the swelling and keeps the colour change.
    const float pulse = calm ? 1.0f : 1.0f + kPulse * t.flash * t.flash;
    mk.node->setLocalScale({pulse, pulse, 1.0f});
    mk.badge->color = glm::mix(threatColour, flashColour, t.flash);
    mk.icon->sprite = icons[static_cast<size_t>(t.kind)];
    mk.arrowRect->setAnchoredPosition(dir * kArrowDistance);
    // The angle runs from -pi to pi, so the rounded step can be negative, and % keeps the sign.
    // Adding kArrowSteps and taking the remainder again brings it into range: straight down, a
    // quarter turn back, becomes three quarters of the way through the sprites.
    const float angle = std::atan2(dir.y, dir.x);
    const auto step = static_cast<long>(std::lround(angle / kTwoPi * kArrowSteps));
    mk.arrow->sprite = arrows[static_cast<size_t>(
        (step % static_cast<long>(kArrowSteps) + static_cast<long>(kArrowSteps)) %
        static_cast<long>(kArrowSteps))];
    mk.arrow->color = mk.badge->color;
  }
  for (size_t k = 0; k < kMarkers; ++k) {
    Marker& mk = markers[k];
    if (!mk.node) continue;
    // Idle slots go back to -1 so that markedBy doesn't follow an index from an earlier frame.
    if (k >= used) {
      shownThreat_[k] = -1;
      counts_[k] = 0;
      if (mk.node->activeSelf()) mk.node->setActive(false);
      continue;
    }
    // How many it stands for, when more than one: a one-character text, kept in place.
    if (mk.countTag && mk.count) {
      const bool many = counts_[k] > 1;
      if (mk.countTag->activeSelf() != many) mk.countTag->setActive(many);
      if (many) {
        // 7 shows as "7", while 10 or more shows as "+". The text is set only when the character
        // changes.
        const char digit = counts_[k] > 9 ? '+' : static_cast<char>('0' + counts_[k]);
        if (mk.count->text().size() != 1 || mk.count->text()[0] != digit)
          mk.count->setText(std::string(1, digit));
      }
    }
  }

  // Fades after drawing, so a new shot is shown once at full strength; it reaches 0 after
  // kFlashSeconds.
  for (Memory& m : memory_) m.flash = std::max(0.0f, m.flash - dt / kFlashSeconds);
}

// A marker on the left or right border slides vertically, any other horizontally; a corner counts
// as a side border. The half pixel absorbs rounding. Only slots below k are compared, so placed_
// must be filled in order.
Vec2 ThreatMarkers::apart(Vec2 at, size_t k, const Vec2& lo, const Vec2& hi) const {
  // Slides a marker along its edge to the nearest spot clear of the ones placed before it: a
  // crowd on one side reads as a row of badges rather than one.
  const int axis = at.x <= lo.x + 0.5f || at.x >= hi.x - 0.5f ? 1 : 0;
  const float half = kSpacing * 0.5f;
  const auto clear = [&](const Vec2& p) {
    for (size_t j = 0; j < k; ++j) {
      const Vec2 d = p - placed_[j];
      // Badges are treated as squares of side kSpacing: being that far apart on either axis is
      // enough.
      if (std::max(std::abs(d.x), std::abs(d.y)) < kSpacing) return false;
    }
    for (const platform::RectElement* r : keepClear) {
      if (!r || !r->node().activeInHierarchy()) continue;
      const platform::Rect box = r->canvasRect();
      if (p.x + half > box.min.x && p.x - half < box.max.x && p.y + half > box.min.y &&
          p.y - half < box.max.y)
        return false;
    }
    return true;
  };
  // Tries shifts of 0, +1, -1, +2, -2 and so on, in units of kSpacing, up to kMarkers each way,
  // skipping those beyond the box. If none is clear, the marker stays where it was wanted and
  // overlaps.
  for (size_t step = 0; step <= 2 * kMarkers; ++step) {
    const float shift = kSpacing * static_cast<float>((step + 1) / 2) * (step % 2 ? 1.0f : -1.0f);
    Vec2 p = at;
    p[axis] += shift;
    if (p[axis] < lo[axis] || p[axis] > hi[axis]) continue;
    if (clear(p)) return p;
  }
  return at;
}

void ThreatMarkers::hideAll() {
  for (size_t k = 0; k < kMarkers; ++k) {
    shownThreat_[k] = -1;
    counts_[k] = 0;
    if (markers[k].node && markers[k].node->activeSelf()) markers[k].node->setActive(false);
  }
}

}  // namespace game
