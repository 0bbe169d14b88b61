// Social layer: the stand-in for the social-network SDK; it records and logs what it is asked.
//
// Contract
// - SocialLayer is the world's service. initialize(callback) writes one debug-log line and
//   completes on the world's next tween update (a sequence callback; it waits while the time
//   scale is 0): isInitialized() turns true and "Social: initialised" is logged just before the
//   first completing callback runs. Never inside initialize itself.
// - Every initialize call gets its callback run once, on that later update, also when the layer
//   is initialised already or a call is pending; the callback may be empty.
// - activateApp() counts one activation and logs one line with the running count (and a note
//   when it comes before initialisation, which it still counts).
#pragma once

#include <functional>

namespace platform {

class World;

class SocialLayer {
 public:
  explicit SocialLayer(World& world) : world_(world) {}

  bool isInitialized() const { return initialized_; }
  void initialize(std::function<void()> onInitialized);
  void activateApp();
  int activations() const { return activations_; }

 private:
  World& world_;
  bool initialized_ = false;
  int activations_ = 0;
};

}  // namespace platform
