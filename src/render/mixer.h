// Mixer: the voices the game plays, summed into one output stream.
//
// Contract
// - start(voice, clip, volume, loop) adds a voice from the clip's first sample; a voice id given
//   again restarts it. stop(voice) drops it; unknown ids are ignored.
// - mix(out, frames) writes `frames` mono samples at the output rate: the sum of every voice,
//   each scaled by its volume and read at clip rate / output rate (linear interpolation), then
//   limited to [-1, 1]. A voice that reaches its clip's end is dropped, or wraps when looping.
//   While muted, voices advance as usual and the output is silence, so unmuting resumes the
//   sounds where they would be.
// - Not thread-safe by itself: the audio device locks around every call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
struct AudioClip;
}

namespace render {

class Mixer {
 public:
  explicit Mixer(int outputRate) : outputRate_(outputRate) {}

  void start(uint64_t voice, std::shared_ptr<const platform::AudioClip> clip, float volume,
             bool loop);
  void stop(uint64_t voice);
  void mix(float* out, int frames);

  void setMuted(bool muted) { muted_ = muted; }
  bool muted() const { return muted_; }
  size_t voiceCount() const { return voices_.size(); }
  int outputRate() const { return outputRate_; }

 private:
  struct Voice {
    uint64_t id;
    std::shared_ptr<const platform::AudioClip> clip;
    double position;  // in clip samples
    double step;      // clip samples per output sample
    float volume;
    bool loop;
  };
  int outputRate_;
  bool muted_ = false;
  std::vector<Voice> voices_;
};

}  // namespace render
