#include "platform/engine/audio.h"

#include <algorithm>

#include "platform/engine/node.h"
#include "platform/engine/world.h"

namespace platform {

// --- AudioSource ---

AudioSource::~AudioSource() {
  if (!system_) return;
  if (isPlaying()) system_->stop(voice_);
  system_->forget(*this);
}

AudioSystem& AudioSource::system() {
  if (!system_) {
    system_ = &world().service<AudioSystem>();
    system_->sources_.push_back(this);
  }
  return *system_;
}

void AudioSource::play() {
  AudioSystem& sys = system();
  stop();
  if (!clip_) return;
  voice_ = sys.nextVoice_++;
  playing_ = true;
  looping_ = loop;
  startedAt_ = sys.world().time().unscaledTime;
  length_ = clip_->length();
  sys.device().play(voice_, clip_, volume_, looping_);
}

void AudioSource::stop() {
  if (isPlaying()) system_->stop(voice_);
  playing_ = false;
}

bool AudioSource::isPlaying() const {
  if (!playing_ || !system_) return false;
  // Read through the system: the destructor asks too, when the node is half gone.
  return looping_ || system_->world().time().unscaledTime - startedAt_ < length_;
}

void AudioSource::setVolume(float volume) { volume_ = std::clamp(volume, 0.0f, 1.0f); }

// --- devices ---

AudioDevice::~AudioDevice() = default;

namespace {

// Drops the older half of a full record; the vector keeps its storage, so a long run neither
// grows nor allocates.
template <typename T>
void keepRecent(std::vector<T>& record) {
  if (record.size() < NullAudioDevice::kMaxRecorded) return;
  record.erase(record.begin(), record.begin() + NullAudioDevice::kMaxRecorded / 2);
}

}  // namespace

NullAudioDevice::NullAudioDevice(const AudioSystem& system) : system_(system) {
  played_.reserve(kMaxRecorded);
  stopped_.reserve(kMaxRecorded);
}

void NullAudioDevice::play(uint64_t voice, std::shared_ptr<const AudioClip> clip, float volume,
                           bool loop) {
  ++given_;
  keepRecent(played_);
  const AudioSource* source = system_.sourceOf(voice);
  played_.push_back(Played{source ? source->node().name() : std::string(),
                           clip ? clip->name : std::string(), system_.world().time().unscaledTime,
                           voice, volume, loop});
}

void NullAudioDevice::stop(uint64_t voice) {
  // Newest first: a stop is nearly always for a recent voice.
  for (auto p = played_.rbegin(); p != played_.rend(); ++p)
    if (p->voice == voice) {
      keepRecent(stopped_);
      stopped_.push_back(voice);
      return;
    }
}

void NullAudioDevice::clear() {
  played_.clear();
  stopped_.clear();
  given_ = 0;
}

// --- AudioSystem ---

AudioSystem::AudioSystem(World& world) : world_(world), null_(*this), device_(&null_) {
  // Soldiers' sources join at their first sound, mid-battle: room for a full level of them.
  sources_.reserve(512);
}

const AudioSource* AudioSystem::sourceOf(uint64_t voice) const {
  if (voice == 0) return nullptr;
  for (const AudioSource* s : sources_)
    if (s->voice() == voice) return s;
  return nullptr;
}

void AudioSystem::setDevice(AudioDevice* device) {
  device_ = device ? device : &null_;
  if (device_ == &null_) return;
  // Made here, before the device is handed any of them: a device may read a clip's samples on a
  // thread of its own, and it never sees one still being written.
  for (WaitingClip& w : waiting_) w.make(w.clip->samples);
  waiting_.clear();
}

std::shared_ptr<const AudioClip> AudioSystem::makeOnDemand(std::string name, int sampleRate,
                                                           size_t frames, ClipMaker make) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = sampleRate;
  clip->samples.assign(frames, 0.0f);
  if (device_ != &null_) {
    make(clip->samples);
  } else {
    waiting_.push_back({clip, std::move(make)});
  }
  return clip;
}

void AudioSystem::forget(const AudioSource& source) { std::erase(sources_, &source); }

}  // namespace platform
