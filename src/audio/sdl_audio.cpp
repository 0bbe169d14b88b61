/*
 * Feeds a Mixer's output to an SDL audio device. SDL calls the callback on its own thread to pull
 * samples, while the game's calls change the same mixer, so each of those holds the device lock.
 * Opening runs in a fixed order: mixer and layers first, then the device, then unpausing.
 */
#include "audio/sdl_audio.h"

#include <SDL.h>

#include "audio/soundtrack.h"

namespace audio {

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::open(std::string* error) {
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;  // ~23 ms: short enough for a cannon to sound with its flash
  want.callback = &SdlAudioDevice::callback;
  SDL_AudioSpec have{};
  // The device object must exist before the callback can run: open paused, then start.
  auto device = std::unique_ptr<SdlAudioDevice>(new SdlAudioDevice(0, want.freq));
  // No lock is needed here: no device is open yet, so no callback can run.
  device->mixer_.setLayer(Layer::Music, shantyLoop(), kMusicVolume);
  device->mixer_.setLayer(Layer::Ambience, surfLoop(), kSeaVolume);
  want.userdata = device.get();
  // With 0 for allowed changes SDL converts to the hardware's format itself, so the callback gets
  // mono float at 44100 Hz and `have` needs no check.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  device->device_ = id;
  SDL_PauseAudioDevice(id, 0);
  return device;
}

SdlAudioDevice::~SdlAudioDevice() {
  // Closing ends the callbacks before mixer_ is destroyed; device_ is still 0 when opening failed.
  if (device_) SDL_CloseAudioDevice(device_);
}

void SdlAudioDevice::callback(void* self, uint8_t* stream, int bytes) {
  auto* d = static_cast<SdlAudioDevice*>(self);
  // Mono, so one float is one frame: 4096 bytes make 1024 frames.
  d->mixer_.mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)));
}

void SdlAudioDevice::play(uint64_t voice, std::shared_ptr<const platform::AudioClip> clip,
                          float volume, bool loop) {
  SDL_LockAudioDevice(device_);
  mixer_.start(voice, std::move(clip), volume, loop);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudioDevice::stop(uint64_t voice) {
  SDL_LockAudioDevice(device_);
  mixer_.stop(voice);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudioDevice::setMuted(bool muted) {
  SDL_LockAudioDevice(device_);
  mixer_.setMuted(muted);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudioDevice::setMusicOn(bool on) {
  SDL_LockAudioDevice(device_);
  mixer_.setLayerOn(Layer::Music, on);
  SDL_UnlockAudioDevice(device_);
}

}  // namespace audio
