// SDL audio: the game's voices through the machine's sound card.
//
// Contract
// - SdlAudioDevice::open opens the default output (mono float, 44.1 kHz) and starts it, with the
//   music and the sea (soundtrack.h) already playing under whatever the game plays; null with
//   the reason in *error when there is none (then the game keeps its null device).
// - play/stop hand voices to a Mixer (mixer.h) under the device lock; mute silences the output,
//   music off fades out the music alone (the sea and the game's sounds go on).
// - Close it (destroy it) only after the AudioSystem has been given another device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/mixer.h"
#include "platform/engine/audio.h"

namespace audio {

class SdlAudioDevice : public platform::AudioDevice {
 public:
  static std::unique_ptr<SdlAudioDevice> open(std::string* error);
  ~SdlAudioDevice() override;

  void play(uint64_t voice, std::shared_ptr<const platform::AudioClip> clip, float volume,
            bool loop) override;
  void stop(uint64_t voice) override;
  void setMuted(bool muted);
  void setMusicOn(bool on);

 private:
  SdlAudioDevice(uint32_t device, int rate) : device_(device), mixer_(rate) {}
  static void callback(void* self, uint8_t* stream, int bytes);

  uint32_t device_;
  Mixer mixer_;
};

}  // namespace audio
