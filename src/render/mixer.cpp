/*
 * Mixes the playing voices into one mono buffer, resampling each clip to the output rate as it
 * goes. Every voice carries its own fractional read position from one mix() to the next, so
 * consecutive buffers join without a gap.
 */
#include "render/mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio.h"

namespace render {

void Mixer::start(uint64_t voice, std::shared_ptr<const platform::AudioClip> clip, float volume,
                  bool loop) {
  // Comes before the clip check, so starting an id with an unusable clip still silences its old
  // voice.
  stop(voice);
  if (!clip || clip->samples.empty() || clip->sampleRate <= 0) return;
  // A 22050 Hz clip at 44100 Hz output steps 0.5, so every second output sample is interpolated.
  const double step = static_cast<double>(clip->sampleRate) / outputRate_;
  voices_.push_back({voice, std::move(clip), 0.0, step, std::clamp(volume, 0.0f, 1.0f), loop});
}

void Mixer::stop(uint64_t voice) {
  std::erase_if(voices_, [voice](const Voice& v) { return v.id == voice; });
}

void Mixer::mix(float* out, int frames) {
  std::fill(out, out + frames, 0.0f);
  for (Voice& v : voices_) {
    const std::vector<float>& s = v.clip->samples;
    const double n = static_cast<double>(s.size());
    for (int i = 0; i < frames; ++i) {
      if (v.position >= n) {
        if (!v.loop) break;
        // Keeping the remainder, not resetting to 0, holds the loop's timing, even when one step
        // passes the whole clip.
        v.position = std::fmod(v.position, n);
      }
      const size_t a = static_cast<size_t>(v.position);
      const float frac = static_cast<float>(v.position - static_cast<double>(a));
      // The sample after the last is the first when looping, silence otherwise.
      const float next = a + 1 < s.size() ? s[a + 1] : (v.loop ? s[0] : 0.0f);
      out[i] += (s[a] + (next - s[a]) * frac) * v.volume;
      v.position += v.step;
    }
  }
  std::erase_if(voices_, [](const Voice& v) {
    return !v.loop && v.position >= static_cast<double>(v.clip->samples.size());
  });
  // Muting comes after the voices have advanced and ended ones are dropped.
  if (muted_) {
    std::fill(out, out + frames, 0.0f);
    return;
  }
  for (int i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace render
