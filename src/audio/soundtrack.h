// Soundtrack: the desktop's music and sea, played under the game's sounds by the mixer.
//
// Contract
// - shantyLoop() is an 8-bar tune in D minor at 96 beats a minute (20 s): a whistle over a
//   plucked bass and a squeezebox's off-beat chords. surfLoop() is 24 s of surf: filtered noise
//   that swells as waves roll in and break.
// - Both are mono float clips at kSoundtrackRate, peaking at 1, that loop without a seam: the
//   last sample runs on into the first. Each is a pure function: no random draw of the game's.
// - kMusicVolume and kSeaVolume are the mixer levels that keep them under the effects (whose
//   clips peak at 0.8): the music's peaks about 20 dB down, the sea's near 26 dB.
// - The game never hears of them: they are not game sounds and write nothing to its log.
#pragma once

#include <memory>

namespace platform {
struct AudioClip;
}

namespace audio {

inline constexpr int kSoundtrackRate = 22050;
inline constexpr float kMusicVolume = 0.1f;
inline constexpr float kSeaVolume = 0.05f;

std::shared_ptr<const platform::AudioClip> shantyLoop();
std::shared_ptr<const platform::AudioClip> surfLoop();

}  // namespace audio
