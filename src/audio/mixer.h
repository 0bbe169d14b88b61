// Mixer: the voices the game plays and the front end's music and sea, summed into one stream.
//
// Contract
// - start(voice, clip, volume, loop) adds a voice from the clip's first sample; a voice id given
//   again restarts it (the old sound fades out). stop(voice) fades it out and then drops it;
//   unknown ids are ignored.
// - mix(out, frames) writes `frames` mono samples at the output rate: the sum of every voice,
//   each scaled by its volume and read at clip rate / output rate (linear interpolation), plus
//   the music and ambience layers, then passed through the limiter. A voice that reaches its
//   clip's end is dropped, or wraps when looping.
// - No sound starts or stops with a step: a voice fades in over kFadeInSeconds, and out over
//   kFadeOutSeconds when stopped, restarted or reaching its clip's end (a clip shorter than that
//   fades over its whole length). A voice stopped before it has sounded (a source played several
//   times between two mixes) is dropped at once. Mute, unmute and the layers' switches ramp too.
//   At output rates so low that a fade would be under one sample (tests), changes are immediate.
// - The limiter works on the float bus, with no look-ahead: a peak follower with an instant
//   attack and a release of kLimiterRelease drives the gain. Peaks above kLimiterKnee are bent
//   along a soft knee towards kLimiterCeiling, which they approach but never reach; below the
//   knee the bus passes unchanged. Since the follower is never below the sample, no output sample
//   exceeds kLimiterCeiling: none reaches full scale (±1, ±32767 as int16).
// - Layers (music, ambience): each a looping clip at its own volume, set by setLayer; setLayerOn
//   fades a layer in or out over kLayerFadeSeconds, its place in the loop kept.
// - While muted, voices advance as usual and the output is silence, so unmuting resumes the
//   sounds where they would be.
// - Not thread-safe by itself: the audio device locks around every call.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
struct AudioClip;
}

namespace audio {

enum class Layer { Music, Ambience };

class Mixer {
 public:
  static constexpr float kFadeInSeconds = 0.003f;
  static constexpr float kFadeOutSeconds = 0.006f;
  static constexpr float kLayerFadeSeconds = 0.4f;
  static constexpr float kLimiterKnee = 0.7f;
  static constexpr float kLimiterCeiling = 0.9f;
  static constexpr float kLimiterRelease = 0.15f;  // seconds for the follower to fall by 1/e

  explicit Mixer(int outputRate);

  void start(uint64_t voice, std::shared_ptr<const platform::AudioClip> clip, float volume,
             bool loop);
  void stop(uint64_t voice);
  void mix(float* out, int frames);

  void setMuted(bool muted) { muted_ = muted; }
  bool muted() const { return muted_; }
  void setLayer(Layer layer, std::shared_ptr<const platform::AudioClip> clip, float volume);
  void setLayerOn(Layer layer, bool on);
  bool layerOn(Layer layer) const { return layers_[index(layer)].on; }

  /// Voices still sounding, those fading out included.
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
    int age = 0;             // output samples played, up to the fade-in's length
    float level = 0.0f;      // the envelope of the last sample; 0 before the first
    bool stopped = false;    // fading out, stopped or restarted: stop() no longer reaches it
    int fadeOut = 0;         // output samples of the stop's fade left
    float stopLevel = 0.0f;  // the envelope when stopped, where the fade starts from
  };
  struct LayerState {
    std::shared_ptr<const platform::AudioClip> clip;
    double position = 0.0;
    double step = 1.0;
    float volume = 0.0f;
    float gain = 0.0f;  // ramps to 1 when on, to 0 when off
    bool on = true;
  };
  static size_t index(Layer layer) { return layer == Layer::Music ? 0 : 1; }
  void beginFadeOut(Voice& v) const;
  void addVoice(Voice& v, float* out, int frames) const;
  void addLayer(LayerState& layer, float* out, int frames) const;
  void limit(float* out, int frames);

  int outputRate_;
  int fadeInFrames_;
  int fadeOutFrames_;
  float rampStep_;       // per sample: 0 to 1 over kFadeOutSeconds (1 when fades are off)
  float layerRampStep_;  // per sample: 0 to 1 over kLayerFadeSeconds
  float releaseCoef_;    // the follower's fall per sample
  bool muted_ = false;
  float masterGain_ = 1.0f;
  float follower_ = 0.0f;  // the limiter's peak follower
  std::vector<Voice> voices_;
  std::array<LayerState, 2> layers_;
};

}  // namespace audio
