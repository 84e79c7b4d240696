// Tones of the loudspeaker. Every tone goes to one pluggable sink: silent by
// default (there is no loudspeaker to program here), a recording sink in tests.
#pragma once
#include <vector>

#include "RtlDefs.h"

namespace Platform {

class RTL_API ISoundSink {
 public:
  virtual ~ISoundSink();
  virtual void Tone(unsigned frequency, unsigned durationMs) = 0;
};

// Plays nothing; takes the tone's time on the clock, as a sounding tone does.
class RTL_API SilentSoundSink : public ISoundSink {
 public:
  void Tone(unsigned frequency, unsigned durationMs) override;
};

// Keeps every tone in order.
class RTL_API RecordingSoundSink : public ISoundSink {
 public:
  struct Played {
    unsigned frequency;
    unsigned durationMs;
    bool operator==(const Played&) const = default;
  };
  void Tone(unsigned frequency, unsigned durationMs) override;
  std::vector<Played> played;
  // Frequencies only, for compact checks.
  std::vector<unsigned> Frequencies() const;
};

RTL_API ISoundSink& SoundSink();
// Installs a sink; null restores the silent one. The caller keeps ownership.
RTL_API void SetSoundSink(ISoundSink* sink);
// Sounds one tone through the installed sink.
RTL_API void PlayTone(unsigned frequency, unsigned durationMs);

// Installs a sink for the lifetime of the guard.
class RTL_API SoundGuard {
 public:
  explicit SoundGuard(ISoundSink& s) : prev_(&SoundSink()) { SetSoundSink(&s); }
  ~SoundGuard() { SetSoundSink(prev_); }
  SoundGuard(const SoundGuard&) = delete;
  SoundGuard& operator=(const SoundGuard&) = delete;

 private:
  ISoundSink* prev_;
};

}  // namespace Platform
