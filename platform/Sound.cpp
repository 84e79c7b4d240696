/*
 * Sends each tone to the sink behind one global pointer, which is never null because installing
 * null puts the silent sink back.
 */
#include "Sound.h"

#include "Clock.h"

namespace Platform {

ISoundSink::~ISoundSink() = default;

// Waiting for the duration keeps a sequence of tones in its rhythm although nothing sounds.
void SilentSoundSink::Tone(unsigned, unsigned durationMs) { Clock().Sleep(durationMs); }

void RecordingSoundSink::Tone(unsigned frequency, unsigned durationMs) {
  played.push_back({frequency, durationMs});
}

std::vector<unsigned> RecordingSoundSink::Frequencies() const {
  std::vector<unsigned> f;
  for (const Played& p : played) f.push_back(p.frequency);
  return f;
}

namespace {
SilentSoundSink g_silent;
ISoundSink* g_sink = &g_silent;
}  // namespace

ISoundSink& SoundSink() { return *g_sink; }
void SetSoundSink(ISoundSink* sink) { g_sink = sink ? sink : &g_silent; }
void PlayTone(unsigned frequency, unsigned durationMs) { g_sink->Tone(frequency, durationMs); }

}  // namespace Platform
