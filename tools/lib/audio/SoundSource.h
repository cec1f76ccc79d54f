#pragma once
// Sound sources (.sound, output a 16-bit mono WAV): a synthesiser recipe of numbered voices,
// mixed in order. Times are seconds; pitches are Hz or notes ("A-4" is 440 Hz, "C#5").
//
//     length = 0.25
//     peak = 0.7                    (the loudest frame as a share of full scale; default 0.8)
//     rate = 22050                  (frames a second; default 22050)
//     seed = 3                      (noise seeds; default 1)
//     loop = 0, 0.25                (start and end; the end defaults to the length)
//     loop.fade = 0.02              (crossfade at the loop's seam; default 0.02)
//     loop.period = C-2             (shortens the loop to whole periods of this pitch)
//     0.wave = square               0.pitch = C-5, C-6 (a glide)   0.duty = 0.25
//     0.decay = 0.1   0.sustain = 0
//     1.wave = noise  1.filter = bandpass   1.cutoff = 4000, 1000   1.resonance = 2
//
// Voice keys ([optional]):
//     wave       sine, square, triangle, saw or noise
//     [pitch]    one pitch, or two for a glide from the first to the second; required except for
//                noise, whose pitch is the rate of its random values (none: white noise)
//     [glide]    seconds the glide takes (default: the voice's length)
//     [start] [length] (default: to the end) [level] (default 1) [duty] (0.01-0.99, default 0.5)
//     [attack] [decay] [sustain] (level, default 1) [release]
//     [vibrato] rate, semitones      [tremolo] rate, depth (0-1)
//     [filter] lowpass, highpass or bandpass, with cutoff (one or two Hz for a sweep) and
//              [resonance] (Q, default 0.7071)
// The voices run from 0 upward and end at the first missing number.
//
// Music scores hold their instruments' recipes under a prefix ("bass.length", "bass.0.wave"), read
// by readSynthSound with that prefix.

#include <string>

#include "tools/lib/ContentOptions.h"
#include "tools/lib/audio/Synth.h"

namespace tsc_tools {

class SourceDescription;

// Reads the recipe whose keys start with `prefix`; false with *error naming the file and key.
bool readSynthSound(const SourceDescription& description, const std::string& prefix, SynthSound* out,
                    std::string* error);
// A pitch in Hz from a number or a note; false when it is neither or not in 1 Hz to 20 kHz.
bool parsePitch(const std::string& text, double* hz);

bool compileSoundSource(const ContentOptions& options, const std::string& source, const std::string& output,
                        std::string* error);

}  // namespace tsc_tools
