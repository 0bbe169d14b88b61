// Save notice: tells the player what became of their saved progress, on the canvas and stderr.
//
// Contract
// - SaveNotice::attach puts a notice as the last child of the game's canvas (drawn over every
//   panel; it takes no presses) and returns the component that keeps it, which reads the
//   process's save store's report every late frame. Hidden while there is nothing to say.
// - What it shows, the first that holds:
//   1. the saved record is held: "Saved progress could not be read (REASON)", or "... is damaged
//      and could not be set aside", and that nothing is saved this run, for the whole run;
//   2. the last save failed: "Progress could not be saved: REASON" until a save succeeds;
//   3. a damaged record was set aside: "Saved progress was damaged and was kept as FILE;
//      starting afresh", for kOnceSeconds of unscaled time after it was first seen.
// - Each of these, when it first happens, is also one line on stderr ("broadside: ..."); a
//   save that succeeds after failures says so in one line too. The debug log is left alone.
// - text() is what the notice shows ("" when hidden); shown() whether it is.
// - progressLost(report): the run's last save failed, so what was played since the last good
//   save is not on the device; the runners end such a run with exit status 1.
// - setStorageFailure(reason): the browser copies the data directory to its own storage after
//   the game wrote it; a copy that failed loses progress as surely as a failed save, so the
//   notice shows it as one ("Progress could not be saved: REASON") until a copy succeeds
//   (setStorageFailure("")). Never set by the desktop runners.
// - shownSaveNotice() is the text of the notice the player sees now ("" when none), for the
//   page's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine/component.h"
#include "platform/system/save_store.h"

namespace platform {
class Label;
class Node;
class World;
}  // namespace platform

namespace scene {
struct GameScene;
}

namespace app {

class SaveNotice : public platform::Component {
 public:
  static constexpr double kOnceSeconds = 12.0;

  static SaveNotice& attach(platform::World& world, const scene::GameScene& game);

  void onLateFrame() override { update(); }
  void update();

  const std::string& text() const { return text_; }
  bool shown() const;

 private:
  platform::Node* panel_ = nullptr;
  platform::Label* label_ = nullptr;
  std::string text_;
  uint64_t seenChanges_ = ~uint64_t{0};
  uint64_t seenStorage_ = ~uint64_t{0};
  size_t toldSetAside_ = 0;
  bool toldHeld_ = false;
  bool toldFailing_ = false;
  bool showingOnce_ = false;
  double setAsideSince_ = -1.0;
  std::string setAsideFile_;
};

bool progressLost(const platform::SaveStore::Report& report);
void setStorageFailure(std::string reason);
const std::string& shownSaveNotice();

}  // namespace app
