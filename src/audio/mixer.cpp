#include "audio/mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/audio.h"

namespace audio {

namespace {

// Output samples in `seconds`, 0 when that is under one sample: then fades are off.
int framesIn(float seconds, int rate) {
  return static_cast<int>(std::floor(seconds * static_cast<float>(rate)));
}

// Linear read of a clip at a fractional position; the sample after the last is the first when
// looping, silence otherwise.
float readAt(const std::vector<float>& s, double position, bool loop) {
  const size_t a = static_cast<size_t>(position);
  const float frac = static_cast<float>(position - static_cast<double>(a));
  const float next = a + 1 < s.size() ? s[a + 1] : (loop ? s[0] : 0.0f);
  return s[a] + (next - s[a]) * frac;
}

float towards(float value, float target, float step) {
  return value < target ? std::min(target, value + step) : std::max(target, value - step);
}

}  // namespace

Mixer::Mixer(int outputRate)
    : outputRate_(outputRate),
      fadeInFrames_(framesIn(kFadeInSeconds, outputRate)),
      fadeOutFrames_(framesIn(kFadeOutSeconds, outputRate)),
      rampStep_(fadeOutFrames_ > 0 ? 1.0f / static_cast<float>(fadeOutFrames_) : 1.0f),
      layerRampStep_(1.0f / std::max(1.0f, kLayerFadeSeconds * static_cast<float>(outputRate))),
      releaseCoef_(std::exp(-1.0f / (kLimiterRelease * static_cast<float>(outputRate)))) {}

void Mixer::beginFadeOut(Voice& v) const {
  if (v.stopped) return;
  v.stopped = true;
  v.fadeOut = fadeOutFrames_;
  v.stopLevel = v.level;
}

void Mixer::start(uint64_t voice, std::shared_ptr<const platform::AudioClip> clip, float volume,
                  bool loop) {
  stop(voice);
  if (!clip || clip->samples.empty() || clip->sampleRate <= 0) return;
  const double step = static_cast<double>(clip->sampleRate) / outputRate_;
  voices_.push_back({voice, std::move(clip), 0.0, step, std::clamp(volume, 0.0f, 1.0f), loop});
}

void Mixer::stop(uint64_t voice) {
  // A voice that has not sounded yet (started and stopped between two mixes, as when a source
  // plays several times in one frame) goes at once: it never made a sound to fade.
  std::erase_if(voices_, [this, voice](const Voice& v) {
    return v.id == voice && !v.stopped && (fadeOutFrames_ == 0 || v.level == 0.0f);
  });
  for (Voice& v : voices_)
    if (v.id == voice) beginFadeOut(v);
}

void Mixer::setLayer(Layer layer, std::shared_ptr<const platform::AudioClip> clip, float volume) {
  LayerState& l = layers_[index(layer)];
  l.clip = clip && !clip->samples.empty() && clip->sampleRate > 0 ? std::move(clip) : nullptr;
  l.position = 0.0;
  l.step = l.clip ? static_cast<double>(l.clip->sampleRate) / outputRate_ : 1.0;
  l.volume = std::clamp(volume, 0.0f, 1.0f);
}

void Mixer::setLayerOn(Layer layer, bool on) { layers_[index(layer)].on = on; }

void Mixer::addVoice(Voice& v, float* out, int frames) const {
  const std::vector<float>& s = v.clip->samples;
  const double n = static_cast<double>(s.size());
  for (int i = 0; i < frames; ++i) {
    if (v.position >= n) {
      if (!v.loop) break;
      v.position = std::fmod(v.position, n);
    }
    // The envelope: the fade-in, the clip end's fade and the stop's fade. The lowest rules, so
    // a voice stopped while it fades in or out goes on down from where it was.
    float level = 1.0f;
    if (v.age < fadeInFrames_) {
      ++v.age;
      level = static_cast<float>(v.age) / static_cast<float>(fadeInFrames_ + 1);
    }
    if (!v.loop && fadeOutFrames_ > 0) {
      // Output samples left, to the silence after the clip's last sample.
      const double left = (n - v.position) / v.step;
      if (left < fadeOutFrames_) level = std::min(level, static_cast<float>(left) / fadeOutFrames_);
    }
    if (v.stopped) {
      if (v.fadeOut <= 0) break;
      level = std::min(level, v.stopLevel * static_cast<float>(v.fadeOut) /
                                  static_cast<float>(fadeOutFrames_ + 1));
      --v.fadeOut;
    }
    v.level = level;
    const float gain = v.volume * level;
    out[i] += readAt(s, v.position, v.loop) * gain;
    v.position += v.step;
  }
}

void Mixer::addLayer(LayerState& l, float* out, int frames) const {
  if (!l.clip) return;
  const std::vector<float>& s = l.clip->samples;
  const double n = static_cast<double>(s.size());
  const float target = l.on ? 1.0f : 0.0f;
  for (int i = 0; i < frames; ++i) {
    l.gain = towards(l.gain, target, layerRampStep_);
    if (l.gain <= 0.0f && !l.on) return;  // silent: the loop waits where it is
    out[i] += readAt(s, l.position, true) * l.volume * l.gain;
    l.position += l.step;
    if (l.position >= n) l.position = std::fmod(l.position, n);
  }
}

void Mixer::limit(float* out, int frames) {
  constexpr float kRange = kLimiterCeiling - kLimiterKnee;
  for (int i = 0; i < frames; ++i) {
    const float level = std::abs(out[i]);
    follower_ = std::max(level, follower_ * releaseCoef_);
    if (follower_ > kLimiterKnee) {
      // The knee's curve starts with slope 1, so the gain leaves 1 smoothly.
      const float bent = kLimiterKnee + kRange * std::tanh((follower_ - kLimiterKnee) / kRange);
      out[i] *= bent / follower_;
    }
    // |out| <= follower * gain = bent < ceiling; the clamp only guards against rounding.
    out[i] = std::clamp(out[i], -kLimiterCeiling, kLimiterCeiling);
  }
}

void Mixer::mix(float* out, int frames) {
  std::fill(out, out + frames, 0.0f);
  for (Voice& v : voices_) addVoice(v, out, frames);
  std::erase_if(voices_, [](const Voice& v) {
    return (v.stopped && v.fadeOut <= 0) ||
           (!v.loop && v.position >= static_cast<double>(v.clip->samples.size()));
  });
  for (LayerState& l : layers_) addLayer(l, out, frames);
  limit(out, frames);
  const float target = muted_ ? 0.0f : 1.0f;
  if (masterGain_ == target) {
    if (target == 0.0f) std::fill(out, out + frames, 0.0f);
    return;
  }
  for (int i = 0; i < frames; ++i) {
    masterGain_ = towards(masterGain_, target, rampStep_);
    out[i] *= masterGain_;
  }
}

}  // namespace audio
