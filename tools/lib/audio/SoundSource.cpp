/*
 * Reads a sound recipe of keys and values into a SynthSound and, for a source of its own, renders
 * it to a WAV. compileSoundSource loads the description, has readSynthSound read it with an empty
 * prefix, then passes the result through synthesise and encodeSynthWav. readSynthSound takes the
 * sound's own keys first, then the loop, then voice after voice. The readers stop at the first
 * failure and hand it up through *error, leaving the output partly filled.
 */
#include "tools/lib/audio/SoundSource.h"

#include "tools/lib/ContentFiles.h"
#include "tools/lib/SourceDescription.h"

namespace tsc_tools {

namespace {

constexpr double kLongest = kSynthMaxSeconds;

// One or two pitches under the key; *to repeats *from when one is given.
bool readPitches(const SourceDescription& d, const std::string& key, double* from, double* to,
                 std::string* error) {
    std::vector<std::string> items;
    if (!d.getList(key, 1, 2, &items, error))
        return false;
    // With one item front() and back() are the same string, so "A-4" gives 440 for both ends and
    // glide() then holds the pitch still.
    if (!parsePitch(items.front(), from) || !parsePitch(items.back(), to)) {
        *error = d.fail(key, "expected one or two pitches in Hz (1 to 20000) or notes such as A-4");
        return false;
    }
    return true;
}

// Two numbers under the key, each within its range.
bool readPair(const SourceDescription& d, const std::string& key, double maxFirst, double maxSecond,
              double* first, double* second, std::string* error) {
    std::vector<std::string> items;
    if (!d.getList(key, 2, 2, &items, error))
        return false;
    if (!parseSourceReal(items[0], first) || !parseSourceReal(items[1], second) || *first < 0.0 ||
        *first > maxFirst || *second < 0.0 || *second > maxSecond) {
        *error = d.fail(key, "expected two numbers, from 0 to " + std::to_string(int(maxFirst)) + " and to " +
                                 std::to_string(int(maxSecond)));
        return false;
    }
    return true;
}

// `p` already ends in the dot of the voice's number, as in "0.", so the keys read are "0.attack"
// and so on.
bool readEnvelope(const SourceDescription& d, const std::string& p, SynthEnvelope* e, std::string* error) {
    return d.getOptionalReal(p + "attack", 0.0, kLongest, &e->attack, error) &&
           d.getOptionalReal(p + "decay", 0.0, kLongest, &e->decay, error) &&
           d.getOptionalReal(p + "sustain", 0.0, 1.0, &e->sustain, error) &&
           d.getOptionalReal(p + "release", 0.0, kLongest, &e->release, error);
}

bool readFilter(const SourceDescription& d, const std::string& p, SynthFilter* f, std::string* error) {
    // Without a filter key the type stays NONE, and cutoff and resonance are not looked up at all.
    if (!d.has(p + "filter"))
        return true;
    size_t type = 0;
    if (!d.getChoice(p + "filter", {"lowpass", "highpass", "bandpass"}, &type, error) ||
        !readPitches(d, p + "cutoff", &f->from, &f->to, error) ||
        !d.getOptionalReal(p + "resonance", 0.1, 30.0, &f->resonance, error))
        return false;
    // The list of choices has no word for NONE, so its indices are one below the enum's values and
    // cannot simply be cast.
    f->type = type == 0   ? SynthFilterType::LOW_PASS
              : type == 1 ? SynthFilterType::HIGH_PASS
                          : SynthFilterType::BAND_PASS;
    return true;
}

bool readVoice(const SourceDescription& d, const std::string& p, SynthVoice* v, std::string* error) {
    size_t wave = 0;
    if (!d.getChoice(p + "wave", {"sine", "square", "triangle", "saw", "noise"}, &wave, error))
        return false;
    // The cast relies on the words above standing in the order of SynthWave: "saw" is index 3, and
    // so is SAW.
    v->wave = SynthWave(wave);
    if (v->wave == SynthWave::NOISE) {
        // Noise without a pitch must be 0, which the oscillator takes as white noise; the struct's
        // default of 440 would give slow random steps instead.
        v->pitchFrom = v->pitchTo = 0.0;
        if (d.has(p + "pitch") && !readPitches(d, p + "pitch", &v->pitchFrom, &v->pitchTo, error))
            return false;
    } else if (!readPitches(d, p + "pitch", &v->pitchFrom, &v->pitchTo, error)) {
        return false;
    }
    // A length below 0 means "to the end" but cannot be written, since the range begins at 0. Duty
    // stops short of 0 and 1, where a square would no longer alternate.
    if (!d.getOptionalReal(p + "glide", 0.0, kLongest, &v->glide, error) ||
        !d.getOptionalReal(p + "start", 0.0, kLongest, &v->start, error) ||
        !d.getOptionalReal(p + "length", 0.0, kLongest, &v->length, error) ||
        !d.getOptionalReal(p + "level", 0.0, 1.0, &v->level, error) ||
        !d.getOptionalReal(p + "duty", 0.01, 0.99, &v->duty, error) ||
        !readEnvelope(d, p, &v->envelope, error) || !readFilter(d, p, &v->filter, error))
        return false;
    // The depth limit of 24 semitones lets the pitch swing between a quarter and four times its
    // value.
    if (d.has(p + "vibrato") &&
        !readPair(d, p + "vibrato", 100.0, 24.0, &v->vibratoRate, &v->vibratoDepth, error))
        return false;
    if (d.has(p + "tremolo") &&
        !readPair(d, p + "tremolo", 100.0, 1.0, &v->tremoloRate, &v->tremoloDepth, error))
        return false;
    return true;
}

bool readLoop(const SourceDescription& d, const std::string& p, SynthSound* s, std::string* error) {
    std::vector<std::string> items;
    if (!d.has(p + "loop"))
        return true;
    if (!d.getList(p + "loop", 1, 2, &items, error))
        return false;
    s->loop = true;
    // With one item loopEnd keeps its 0, which synthesise takes as the end of the sound. Whether
    // the loop fits inside the sound is checked there too, once the times are in frames.
    if (!parseSourceReal(items[0], &s->loopStart) ||
        (items.size() == 2 && !parseSourceReal(items[1], &s->loopEnd)) || s->loopStart < 0.0 ||
        s->loopEnd < 0.0) {
        *error = d.fail(p + "loop", "expected a start and an optional end in seconds");
        return false;
    }
    if (d.has(p + "loop.period")) {
        std::string period;
        if (!d.getText(p + "loop.period", &period, error))
            return false;
        // For example, C-2 is about 65.4 Hz, or 337.1 frames at 22050; a loop of 5513 frames holds
        // 16 whole periods and is shortened to 5394.
        if (!parsePitch(period, &s->loopPeriod)) {
            *error = d.fail(p + "loop.period", "expected a pitch in Hz or a note such as C-3");
            return false;
        }
    }
    return d.getOptionalReal(p + "loop.fade", 0.0, 1.0, &s->loopFade, error);
}

}  // namespace

// The range is tested for numbers only, as the notes, from C-0 (about 16 Hz) to B-9 (about 15804
// Hz), all lie inside it. A number out of range has already been stored in *hz when this returns
// false.
bool parsePitch(const std::string& text, double* hz) {
    if (noteFrequency(text, hz))
        return true;
    return parseSourceReal(text, hz) && *hz >= 1.0 && *hz <= 20000.0;
}

bool readSynthSound(const SourceDescription& d, const std::string& prefix, SynthSound* s,
                    std::string* error) {
    int32_t seed = 1;
    *s = SynthSound();
    // The lower limits together still give 8 frames (0.001 s at 8000), so a recipe that passes
    // here is not refused for having none.
    if (!d.getReal(prefix + "length", 0.001, kLongest, &s->length, error) ||
        !d.getOptionalInt(prefix + "rate", 8000, 48000, &s->rate, error) ||
        !d.getOptionalReal(prefix + "peak", 0.0, 1.0, &s->peak, error) ||
        !d.getOptionalInt(prefix + "seed", 0, INT32_MAX, &seed, error) || !readLoop(d, prefix, s, error))
        return false;
    s->seed = uint32_t(seed);
    // The wave key decides whether a voice exists: with "0.wave" and "2.wave" but no "1.wave",
    // only voice 0 is read.
    for (int32_t index = 0; d.has(prefix + std::to_string(index) + ".wave"); ++index) {
        SynthVoice voice;
        if (!readVoice(d, prefix + std::to_string(index) + ".", &voice, error))
            return false;
        s->voices.push_back(voice);
    }
    if (s->voices.empty()) {
        *error = d.fail(prefix + "0.wave", "missing; a sound needs at least one voice");
        return false;
    }
    return true;
}

bool compileSoundSource(const ContentOptions&, const std::string& source, const std::string& output,
                        std::string* error) {
    SourceDescription d;
    SynthSound sound;
    SynthSamples samples;
    // checkAllRead has to follow the reading. It is called here and not in readSynthSound, because
    // under a prefix the description also holds keys that belong to others.
    if (!d.load(source, error) || !readSynthSound(d, "", &sound, error) || !d.checkAllRead(error))
        return false;
    // synthesise knows nothing of files, so its message gets the source's name here.
    if (!synthesise(sound, &samples, error)) {
        *error = source + ": " + *error;
        return false;
    }
    return writeHostFile(output, encodeSynthWav(samples), error);
}

}  // namespace tsc_tools
