#include "platform/services/social.h"

#include "platform/engine/log.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"

namespace platform {

void SocialLayer::initialize(std::function<void()> onInitialized) {
  debugLog(initialized_ ? "Social: initialise requested again" : "Social: initialising");
  // Capturing `this` is safe: the world clears its tweens before it removes its services.
  world_.tweens().play(Sequence().appendCallback([this, done = std::move(onInitialized)] {
    if (!initialized_) {
      initialized_ = true;
      debugLog("Social: initialised");
    }
    if (done) done();
  }));
}

void SocialLayer::activateApp() {
  ++activations_;
  debugLog("Social: app activation ", activations_,
           initialized_ ? "" : " (reported before initialisation)");
}

}  // namespace platform
