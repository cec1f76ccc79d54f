#pragma once
// The synthesiser of the content's sound effects and music instruments: a sound is a sum of voices,
// each an oscillator (sine, square, triangle, saw or noise) with a pitch glide, vibrato, tremolo,
// an envelope and a swept filter. The mix is scaled to a peak and rounded to 16 bits. A looping
// sound has its loop made seamless: the loop's last frames are crossfaded into those that come
// before its start, so the jump back is never heard as a click. Voices that last a looping sound
// from start to end are rendered from a run-up before frame 0, so they are already sounding there.
//
// Everything is computed in double precision from the recipe and a seed, with no clock and no
// shared state, so one recipe gives the same frames on every build.
//
//   SynthSound sound;
//   sound.length = 0.1;
//   sound.voices.push_back(voice);
//   SynthSamples samples;
//   if (synthesise(sound, &samples, &error)) file = encodeSynthWav(samples);

#include <cstdint>
#include <string>
#include <vector>

namespace tsc_tools {

enum class SynthWave : int32_t { SINE, SQUARE, TRIANGLE, SAW, NOISE };
enum class SynthFilterType : int32_t { NONE, LOW_PASS, HIGH_PASS, BAND_PASS };

// Levels from 0 to 1; times in seconds from the voice's start. The attack rises in a straight line,
// the decay and the release fall in squared curves; the release ends with the voice, and one
// longer than the voice leaves it its attack (or half the voice, if that is less).
struct SynthEnvelope {
    double attack = 0.0;
    double decay = 0.0;
    double sustain = 1.0;
    double release = 0.0;

    // The gain at time t into a voice lasting `length` seconds; 0 outside it.
    double at(double t, double length) const;
};

// A two-pole filter whose cutoff glides exponentially from `from` to `to` over the voice.
struct SynthFilter {
    SynthFilterType type = SynthFilterType::NONE;
    double from = 1000.0;  // Hz
    double to = 1000.0;
    double resonance = 0.7071;  // Q; 0.7071 is flat up to the cutoff
};

struct SynthVoice {
    SynthWave wave = SynthWave::SINE;
    double start = 0.0;    // seconds into the sound
    double length = -1.0;  // seconds; below 0: to the end of the sound
    // Hz, glided exponentially over the voice. For noise the rate at which it takes new random
    // values, joined by straight lines (a low rate rumbles); 0 is white noise.
    double pitchFrom = 440.0;
    double pitchTo = 440.0;
    double glide = 0.0;  // seconds the pitch takes from `pitchFrom` to `pitchTo`; 0: the whole voice
    double duty = 0.5;   // share of a square wave's period spent high
    double level = 1.0;
    double vibratoRate = 0.0;   // Hz
    double vibratoDepth = 0.0;  // semitones
    double tremoloRate = 0.0;   // Hz
    double tremoloDepth = 0.0;  // share of the level it takes away at its lowest
    SynthEnvelope envelope;
    SynthFilter filter;
};

struct SynthSound {
    int32_t rate = 22050;
    double length = 0.0;  // seconds
    // The loudest frame as a share of full scale; 0 leaves the mix as it is (clipped at full scale).
    double peak = 0.8;
    uint32_t seed = 1;
    bool loop = false;
    double loopStart = 0.0;  // seconds
    double loopEnd = 0.0;    // seconds; 0 means the end of the sound
    double loopFade = 0.02;  // seconds of crossfade, at most half the loop
    // Hz; above 0 the loop is shortened to whole periods of this pitch, so a steady tone loops
    // without a jump of phase.
    double loopPeriod = 0.0;
    std::vector<SynthVoice> voices;
};

struct SynthSamples {
    int32_t rate = 0;
    std::vector<int16_t> frames;
    bool loop = false;
    uint32_t loopStart = 0;  // frames
    uint32_t loopEnd = 0;    // the first frame after the loop
};

// The longest sound the synthesiser makes, in seconds.
constexpr double kSynthMaxSeconds = 60.0;

// Renders the sound; false with *error when it has no frames, is longer than kSynthMaxSeconds or
// its loop does not lie inside it.
bool synthesise(const SynthSound& sound, SynthSamples* out, std::string* error);
// A mono 16-bit PCM WAV file; a looping sound also gets a "smpl" chunk naming its loop, which
// sample editors show (the game takes its loop points from the settings).
std::vector<uint8_t> encodeSynthWav(const SynthSamples& samples);

// Hz of a note written as in trackers: a letter, '-' or '#', an octave 0-9 ("C-4", "F#2");
// A-4 is 440 Hz. False when the text is no note.
bool noteFrequency(const std::string& note, double* hz);
// The note number of the same text in XM terms: C-0 is 1, C-4 is 49, B-7 is 96; 0 when no note.
int32_t xmNoteNumber(const std::string& note);

}  // namespace tsc_tools
