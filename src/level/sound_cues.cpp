// The two sound cues every part of the game plays through.
#include "level/spawner.h"
#include "platform/engine/audio.h"

namespace game {

void Spawner::playSound(const Clip& clip) {
  mainAudioSource->setClip(clip);
  mainAudioSource->play();
}

void Spawner::playSound2(const Clip& clip) {
  // Three sources in turn, so that up to three action sounds overlap before one is cut.
  platform::AudioSource* sources[] = {audioSourceAction, audioSourceAction2, audioSourceAction3};
  platform::AudioSource* source = sources[audioSourceActionInd];
  source->setClip(clip);
  source->play();
  audioSourceActionInd = (audioSourceActionInd + 1) % 3;
}

}  // namespace game
