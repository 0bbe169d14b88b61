/*
 * Works out the one message about saved progress that the player should see, and keeps a canvas
 * panel and stderr in step with it. update() merges two sources, the save store's report and the
 * failure left by setStorageFailure; each carries a change count, so a pass with nothing new can
 * end early. The storage failure and the shown text live in function statics shared by the whole
 * process, so setStorageFailure and shownSaveNotice need no SaveNotice at hand.
 */
#include "app/save_notice.h"

#include <cctype>
#include <cstdio>

#include "core/saved_progress.h"
#include "platform/engine/canvas.h"
#include "platform/engine/node.h"
#include "platform/engine/printable.h"
#include "platform/engine/world.h"
#include "scene/scene.h"

namespace app {

namespace {

using platform::Vec2;
using platform::Vec4;

const Vec4 kBackground{0.55f, 0.08f, 0.08f, 0.92f};
const Vec4 kText{1.0f};

// "Permission denied" -> "permission denied", "Is a named pipe" -> "it is a named pipe".
std::string inWords(std::string s) {
  if (s.rfind("Is ", 0) == 0) return "it is " + s.substr(3);
  // tolower is undefined for a negative char, so a byte above 127 has to go through unsigned char
  // first.
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

struct StorageCopy {
  std::string failure;  // "" while the last copy succeeded
  uint64_t changes = 0;
};
StorageCopy& storageCopy() {
  static StorageCopy copy;
  return copy;
}

std::string& shownText() {
  static std::string text;
  return text;
}

// The result points into the report's own list, so it is good only while that list is unchanged;
// null when the game's record is not held.
const platform::SaveStore::HeldKey* heldRecord(const platform::SaveStore::Report& r) {
  for (const auto& h : r.held)
    if (h.key == game::kSaveKey) return &h;
  return nullptr;
}

}  // namespace

SaveNotice& SaveNotice::attach(platform::World& world, const scene::GameScene& game) {
  // The keeper stays active (its late frame must run); the panel under it comes and goes. A
  // node without a rect in between does not move the panel.
  platform::Node& keeper = world.createNode("saveNotice", game.canvas);
  platform::Node& panel = world.createNode("saveNoticePanel", &keeper);
  auto& rect = panel.addComponent<platform::RectElement>();
  rect.setAnchors(Vec2(0.5f, 1.0f), Vec2(0.5f, 1.0f));
  rect.setAnchoredPosition(Vec2(0.0f, -320.0f));  // below the level and money panels
  rect.setSizeDelta(Vec2(1020.0f, 170.0f));
  panel.addComponent<platform::Image>().color = kBackground;

  platform::Node& text = world.createNode("saveNoticeText", &panel);
  auto& textRect = text.addComponent<platform::RectElement>();
  textRect.setAnchors(Vec2(0.0f), Vec2(1.0f));
  textRect.setSizeDelta(Vec2(-40.0f, -20.0f));
  auto& label = text.addComponent<platform::Label>();
  label.setFontSize(44.0f);
  label.setColor(kText);
  // Hidden to match the empty text_: update() touches the panel only when the text changes, so the
  // two must start out agreeing.
  panel.setActive(false);

  auto& notice = keeper.addComponent<SaveNotice>();
  notice.panel_ = &panel;
  notice.label_ = &label;
  return notice;
}

bool SaveNotice::shown() const { return panel_->activeSelf(); }

void SaveNotice::update() {
  const auto& report = platform::saveStore().report();
  const double now = world().time().unscaledTime;
  // Nothing new, and no notice that runs out: nothing to do.
  const StorageCopy& copy = storageCopy();
  // The seen counts start at the largest uint64_t, so the first pass goes through. showingOnce_
  // keeps passes running while the timed notice is up, because its running out changes no count.
  if (report.changes == seenChanges_ && copy.changes == seenStorage_ && !showingOnce_) return;
  seenChanges_ = report.changes;
  seenStorage_ = copy.changes;
  const bool saveFailed = report.lastSaveFailed || !copy.failure.empty();
  const std::string& failure = report.lastSaveFailed ? report.lastFailure : copy.failure;
  const auto dir = platform::saveStore().dir();

  // What the player is told once, on stderr, as it happens.
  for (; toldSetAside_ < report.setAside.size(); ++toldSetAside_) {
    // toldSetAside_ is a position in a list taken to only grow: with two entries passed and a
    // third added, the loop starts at index 2.
    const auto& s = report.setAside[toldSetAside_];
    if (s.key != game::kSaveKey) continue;
    std::fprintf(stderr,
                 "broadside: saved progress was damaged (%s); kept it as %s and started afresh\n",
                 s.why.c_str(), platform::printable((dir / s.keptAs).string()).c_str());
    setAsideSince_ = now;
    setAsideFile_ = s.keptAs;
  }
  const auto* held = heldRecord(report);
  if (held && !toldHeld_) {
    toldHeld_ = true;
    std::fprintf(stderr,
                 "broadside: saved progress %s %s (%s); it is left as it is, the game starts "
                 "afresh and saves nothing this run\n",
                 platform::printable((dir / game::kSaveKey).string()).c_str(),
                 held->damaged ? "is damaged and could not be set aside" : "could not be read",
                 held->why.c_str());
  }
  // toldFailing_ makes a streak of failures one line: three failed saves and then a good one print
  // two lines in all. The streak ends only when neither the store nor the storage copy reports a
  // failure.
  if (saveFailed && !toldFailing_ && !held) {  // a held record was told above
    toldFailing_ = true;
    std::fprintf(stderr, "broadside: progress could not be saved in %s: %s\n",
                 platform::printable(dir.string()).c_str(), platform::printable(failure).c_str());
  } else if (!saveFailed && toldFailing_) {
    toldFailing_ = false;
    std::fprintf(stderr, "broadside: progress saved again\n");
  }
  std::fflush(stderr);

  std::string text;
  showingOnce_ = false;
  if (held) {
    text = (held->damaged ? std::string("Saved progress is damaged and could not be set aside")
                          : "Saved progress could not be read (" + inWords(held->why) + ")") +
           ";\nit is left as it is and nothing is saved this run";
  } else if (saveFailed) {
    text = "Progress could not be saved: " + failure;
  } else if (setAsideSince_ >= 0.0 && now - setAsideSince_ < kOnceSeconds) {
    // First seen at 5.0 s, this shows until 17.0 s. The pass at that point still runs because
    // showingOnce_ was set; it finds no text, hides the panel and leaves the flag false, so later
    // passes can end early.
    text = "Saved progress was damaged and was kept as\n" + setAsideFile_ + "; starting afresh";
    showingOnce_ = true;
  }
  if (text != text_) {
    text_ = text;
    label_->setText(text_);
    panel_->setActive(!text_.empty());
  }
  shownText() = text_;
}

bool progressLost(const platform::SaveStore::Report& report) {
  return report.saves > 0 && report.lastSaveFailed;
}

void setStorageFailure(std::string reason) {
  StorageCopy& copy = storageCopy();
  // A repeated reason leaves the count alone, so update() does not work the notice out again for
  // it.
  if (copy.failure == reason) return;
  copy.failure = std::move(reason);
  ++copy.changes;
}

const std::string& shownSaveNotice() { return shownText(); }

}  // namespace app
