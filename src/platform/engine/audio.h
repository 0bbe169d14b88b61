// Audio: sources on nodes that play clips through the world's audio device.
//
// Contract
// - An AudioClip is mono float PCM; its length is samples / sampleRate seconds (0 without a rate).
// - AudioSource::play() starts its clip from the start as a fresh voice, first stopping the voice
//   it was playing (one source, one sound). Without a clip it only stops. The volume ([0, 1]) and
//   loop flag are read at play().
// - isPlaying() is true from play() until the clip's length has passed in unscaled time (a time
//   scale of 0 does not hold sounds), forever when looping, or until stop(). A source that is
//   destroyed stops its voice.
// - The AudioSystem is the world's service. It hands voices to its device: its own null device
//   until setDevice gives another (nullptr returns to the null one). A device outlives the world
//   or is replaced before it goes. Devices ignore stops of voices they do not know.
// - A clip made on demand (makeOnDemand) has its length from the start, as silence, and its
//   samples are made only for a device that sounds (any but the null one, which needs none): at
//   once when one is in use, else when setDevice first gives one, in the order the clips were
//   asked for, on the caller's thread. A headless run never makes them.
// - Voice ids are unique within a world and never 0.
// - NullAudioDevice plays nothing; it records every voice it was given (source node name, clip
//   name, unscaled world time) and every stop, for tests and headless runs. A long run would
//   fill memory with it, so each list keeps its latest entries only: past kMaxRecorded the older
//   half is dropped (a stop of a voice no longer in the record is not recorded). given() counts
//   every voice ever given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"

namespace platform {

class World;
class AudioSystem;

struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  std::vector<float> samples;
  float length() const {
    return sampleRate > 0 ? static_cast<float>(samples.size()) / static_cast<float>(sampleRate)
                          : 0.0f;
  }
};

class AudioSource : public Component {
 public:
  ~AudioSource() override;

  void setClip(std::shared_ptr<const AudioClip> clip) { clip_ = std::move(clip); }
  const std::shared_ptr<const AudioClip>& clip() const { return clip_; }

  void play();
  void stop();
  bool isPlaying() const;
  /// The device's id of the current (or last) voice; 0 before the first play().
  uint64_t voice() const { return voice_; }

  float volume() const { return volume_; }
  void setVolume(float volume);

  bool loop = false;

 private:
  AudioSystem& system();

  std::shared_ptr<const AudioClip> clip_;
  float volume_ = 1.0f;
  uint64_t voice_ = 0;
  bool playing_ = false;
  bool looping_ = false;    // loop as it was at play()
  double startedAt_ = 0.0;  // unscaled world time
  double length_ = 0.0;
  AudioSystem* system_ = nullptr;
};

class AudioDevice {
 public:
  virtual ~AudioDevice();
  virtual void play(uint64_t voice, std::shared_ptr<const AudioClip> clip, float volume,
                    bool loop) = 0;
  virtual void stop(uint64_t voice) = 0;
};

class NullAudioDevice : public AudioDevice {
 public:
  struct Played {
    std::string source;
    std::string clip;
    double time = 0.0;
    uint64_t voice = 0;
    float volume = 1.0f;
    bool loop = false;
  };

  /// Takes the record's whole room up front, so that sounds played mid-battle never grow it.
  explicit NullAudioDevice(const AudioSystem& system);

  void play(uint64_t voice, std::shared_ptr<const AudioClip> clip, float volume,
            bool loop) override;
  void stop(uint64_t voice) override;

  static constexpr size_t kMaxRecorded = 4096;

  const std::vector<Played>& played() const { return played_; }
  uint64_t given() const { return given_; }
  /// Voices stopped, in order (only voices it was given).
  const std::vector<uint64_t>& stopped() const { return stopped_; }
  void clear();

 private:
  const AudioSystem& system_;
  std::vector<Played> played_;
  std::vector<uint64_t> stopped_;
  uint64_t given_ = 0;
};

class AudioSystem {
 public:
  explicit AudioSystem(World& world);
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  /// A device that sounds first makes every clip still waiting for its samples.
  void setDevice(AudioDevice* device);
  AudioDevice& device() const { return *device_; }
  NullAudioDevice& nullDevice() { return null_; }

  World& world() const { return world_; }
  /// The source that owns a voice, while it lives; nullptr otherwise.
  const AudioSource* sourceOf(uint64_t voice) const;

  /// A clip of `frames` samples at `sampleRate`, whose samples `make` writes over the silence
  /// it is handed (keeping their count) when a device that sounds needs them.
  using ClipMaker = std::function<void(std::vector<float>& samples)>;
  std::shared_ptr<const AudioClip> makeOnDemand(std::string name, int sampleRate, size_t frames,
                                                ClipMaker make);
  /// Clips still waiting for their samples.
  size_t clipsWaiting() const { return waiting_.size(); }

 private:
  friend class AudioSource;
  void stop(uint64_t voice) { device_->stop(voice); }
  void forget(const AudioSource& source);

  World& world_;
  NullAudioDevice null_;
  AudioDevice* device_;
  std::vector<AudioSource*> sources_;  // every source that has played; for sourceOf
  struct WaitingClip {
    std::shared_ptr<AudioClip> clip;
    ClipMaker make;
  };
  std::vector<WaitingClip> waiting_;
  uint64_t nextVoice_ = 1;
};

}  // namespace platform
