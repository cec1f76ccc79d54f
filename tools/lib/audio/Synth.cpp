#include "tools/lib/audio/Synth.h"

#include <algorithm>
#include <cmath>

#include "tools/lib/ContentFiles.h"
#include "tools/lib/audio/WavWriter.h"

namespace tsc_tools {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Filter coefficients follow a swept cutoff in steps this many frames apart.
constexpr int32_t kFilterStep = 16;
// Seconds a looping sound's voices run before the frames its loop crossfade reads.
constexpr double kRunUp = 0.1;

// xorshift32: small, fast and the same everywhere.
class NoiseSource {
public:
    explicit NoiseSource(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {
        for (int i = 0; i < 4; ++i) next();
    }
    // A value in [-1, 1).
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    }

private:
    uint32_t state;
};

// The correction that takes the step out of a naive saw or square where the phase wraps, so high
// notes do not alias into a buzz (polyBLEP).
double blep(double phase, double step) {
    if (phase < step) {
        const double t = phase / step;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - step) {
        const double t = (phase - 1.0) / step;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

class Oscillator {
public:
    Oscillator(const SynthVoice& voice, uint32_t seed) : voice(voice), noise(seed) {
        held = noise.next();
        target = noise.next();
    }

    // The next value for a pitch of `hz` at `rate` frames a second.
    double next(double hz, double rate) {
        const double step = std::min(hz / rate, 0.5);
        double v = 0.0;
        switch (voice.wave) {
            case SynthWave::SINE:
                v = std::sin(2.0 * kPi * phase);
                break;
            case SynthWave::SQUARE: {
                const double duty = voice.duty;
                v = (phase < duty ? 1.0 : -1.0) + blep(phase, step) -
                    blep(std::fmod(phase + 1.0 - duty, 1.0), step);
                // A duty other than a half leaves a constant offset; take it out.
                v -= 2.0 * duty - 1.0;
                break;
            }
            case SynthWave::TRIANGLE:
                v = 1.0 - 4.0 * std::fabs(phase - 0.5);
                break;
            case SynthWave::SAW:
                v = 2.0 * phase - 1.0 - blep(phase, step);
                break;
            case SynthWave::NOISE:
                return nextNoise(hz, rate);
        }
        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
        return v;
    }

private:
    double nextNoise(double hz, double rate) {
        if (hz <= 0.0 || hz >= rate)
            return noise.next();
        const double v = held + (target - held) * phase;
        phase += hz / rate;
        while (phase >= 1.0) {
            phase -= 1.0;
            held = target;
            target = noise.next();
        }
        return v;
    }

    const SynthVoice& voice;
    NoiseSource noise;
    double phase = 0.0;
    double held = 0.0, target = 0.0;
};

// A biquad in direct form I with the usual cookbook coefficients.
class Filter {
public:
    Filter(SynthFilterType type, double rate) : type(type), rate(rate) {}

    void tune(double cutoff, double q) {
        const double w = 2.0 * kPi * std::clamp(cutoff, 10.0, rate * 0.45) / rate;
        const double alpha = std::sin(w) / (2.0 * std::max(q, 0.1));
        const double c = std::cos(w);
        double b[3] = {0.0, 0.0, 0.0};
        switch (type) {
            case SynthFilterType::LOW_PASS:
                b[0] = b[2] = (1.0 - c) / 2.0;
                b[1] = 1.0 - c;
                break;
            case SynthFilterType::HIGH_PASS:
                b[0] = b[2] = (1.0 + c) / 2.0;
                b[1] = -(1.0 + c);
                break;
            case SynthFilterType::BAND_PASS:
                // Peak gain 1 at the cutoff whatever the Q.
                b[0] = alpha;
                b[2] = -alpha;
                break;
            case SynthFilterType::NONE:
                return;
        }
        const double a0 = 1.0 + alpha;
        b0 = b[0] / a0;
        b1 = b[1] / a0;
        b2 = b[2] / a0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    const SynthFilterType type;
    const double rate;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

// `from` at 0, `to` at 1, in equal ratios between.
double glide(double from, double to, double share) {
    return from == to || from <= 0.0 || to <= 0.0 ? from : from * std::pow(to / from, share);
}

// Adds the voice into the mix, whose frame `origin` is the sound's first. A voice that starts with
// the sound and lasts to its end begins with the mix instead: it is already sounding at frame 0.
void renderVoice(const SynthVoice& voice, uint32_t seed, double rate, int64_t origin,
                 std::vector<double>& mix) {
    const int64_t frames = int64_t(mix.size());
    const bool whole = voice.start == 0.0 && voice.length < 0.0;
    const int64_t first = whole ? 0 : origin + std::llround(voice.start * rate);
    const int64_t last =
        voice.length < 0.0 ? frames : std::min<int64_t>(frames, first + std::llround(voice.length * rate));
    if (first >= last)
        return;
    const double length = double(last - first) / rate;
    Oscillator oscillator(voice, seed);
    Filter filter(voice.filter.type, rate);
    for (int64_t i = first; i < last; ++i) {
        const double t = double(i - first) / rate;
        const double share = t / length;
        const double pitchShare = voice.glide > 0.0 ? std::min(1.0, t / voice.glide) : share;
        double hz = glide(voice.pitchFrom, voice.pitchTo, pitchShare);
        if (voice.vibratoDepth != 0.0)
            hz *= std::pow(2.0, voice.vibratoDepth / 12.0 * std::sin(2.0 * kPi * voice.vibratoRate * t));
        double v = oscillator.next(hz, rate);
        if (voice.filter.type != SynthFilterType::NONE) {
            if ((i - first) % kFilterStep == 0)
                filter.tune(glide(voice.filter.from, voice.filter.to, share), voice.filter.resonance);
            v = filter.process(v);
        }
        double gain = voice.level * voice.envelope.at(t, length);
        if (voice.tremoloDepth != 0.0)
            gain *= 1.0 - voice.tremoloDepth * (0.5 - 0.5 * std::cos(2.0 * kPi * voice.tremoloRate * t));
        mix[size_t(i)] += v * gain;
    }
}

// Makes the jump from the loop's end back to its start seamless: the last `fade` frames of the loop
// turn into the frames before its start, so the loop's last frame is followed by the frame that
// followed it when rendered. The weights keep the loudness steady through the fade whatever the
// two stretches have in common: a linear fade for alike ones (a steady tone), an equal-power one
// for unrelated ones (noise), and between the two by their correlation.
void crossfadeLoop(std::vector<double>& mix, size_t start, size_t end, size_t fade) {
    double both = 0.0, outgoing = 0.0, incoming = 0.0;
    for (size_t i = 0; i < fade; ++i) {
        const double a = mix[end - fade + i], b = mix[start - fade + i];
        both += a * b;
        outgoing += a * a;
        incoming += b * b;
    }
    const double r =
        outgoing > 0.0 && incoming > 0.0 ? std::clamp(both / std::sqrt(outgoing * incoming), 0.0, 1.0) : 0.0;
    for (size_t i = 0; i < fade; ++i) {
        // in^2 + out^2 + 2 r in out = 1.
        const double in = double(i + 1) / double(fade + 1);
        const double out = -r * in + std::sqrt(r * r * in * in - in * in + 1.0);
        double& frame = mix[end - fade + i];
        frame = frame * out + mix[start - fade + i] * in;
    }
}

}  // namespace

double SynthEnvelope::at(double t, double length) const {
    if (t < 0.0 || t >= length)
        return 0.0;
    // The level the attack, decay and sustain give at a time.
    auto held = [this](double time) {
        if (time < attack)
            return time / attack;
        if (time < attack + decay) {
            const double left = 1.0 - (time - attack) / decay;
            return sustain + (1.0 - sustain) * left * left;
        }
        return sustain;
    };
    // A release longer than the voice leaves it the attack, or half the voice if that is less.
    const double releaseStart = std::max(length - release, std::min(attack, length / 2.0));
    if (release <= 0.0 || t < releaseStart)
        return held(t);
    const double left = 1.0 - (t - releaseStart) / (length - releaseStart);
    return held(releaseStart) * left * left;
}

bool synthesise(const SynthSound& sound, SynthSamples* out, std::string* error) {
    const double rate = sound.rate;
    const int64_t frames = std::llround(sound.length * rate);
    if (sound.rate <= 0 || frames <= 0 || sound.length > kSynthMaxSeconds) {
        *error =
            "a sound lasts more than 0 and at most " + std::to_string(int(kSynthMaxSeconds)) + " seconds";
        return false;
    }
    int64_t loopStart = 0, loopEnd = frames, fade = 0;
    if (sound.loop) {
        loopStart = std::llround(sound.loopStart * rate);
        loopEnd = sound.loopEnd > 0.0 ? std::llround(sound.loopEnd * rate) : frames;
        if (sound.loopPeriod > 0.0 && loopEnd > loopStart) {
            const double period = rate / sound.loopPeriod;
            const int64_t periods = std::max<int64_t>(1, int64_t(double(loopEnd - loopStart) / period));
            loopEnd = loopStart + std::llround(double(periods) * period);
        }
        if (loopStart < 0 || loopEnd <= loopStart || loopEnd > frames) {
            *error = "the loop must lie inside the sound";
            return false;
        }
        fade = std::min<int64_t>(std::llround(sound.loopFade * rate), (loopEnd - loopStart) / 2);
    }
    // The crossfade reads `fade` frames before the loop's start; those before the sound's start
    // come from a run-up the voices that last the whole sound are rendered from, long enough for
    // their filters to settle first.
    const int64_t origin = fade > loopStart ? fade - loopStart + std::llround(kRunUp * rate) : 0;
    std::vector<double> mix(size_t(origin + frames), 0.0);
    for (size_t v = 0; v < sound.voices.size(); ++v)
        renderVoice(sound.voices[v], sound.seed * 1000003u + uint32_t(v), rate, origin, mix);
    if (fade > 0)
        crossfadeLoop(mix, size_t(origin + loopStart), size_t(origin + loopEnd), size_t(fade));
    mix.erase(mix.begin(), mix.begin() + origin);

    double loudest = 0.0;
    for (double v : mix) loudest = std::max(loudest, std::fabs(v));
    const double scale = sound.peak > 0.0 && loudest > 0.0 ? sound.peak / loudest : 1.0;
    out->rate = sound.rate;
    out->frames.resize(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        out->frames[i] = int16_t(std::clamp<long>(std::lround(mix[i] * scale * 32767.0), -32768, 32767));
    out->loop = sound.loop;
    out->loopStart = uint32_t(loopStart);
    out->loopEnd = uint32_t(loopEnd);
    return true;
}

std::vector<uint8_t> encodeSynthWav(const SynthSamples& samples) {
    Bytes data;
    for (int16_t v : samples.frames) putLe16(data, uint16_t(v));
    WavWriter w;
    w.formatChunk(WavWriter::Format{1, 1, uint32_t(samples.rate), 16});
    w.dataChunk(data.data(), uint32_t(data.size()));
    if (samples.loop) {
        // Sampler chunk: maker, product, nanoseconds per frame, unity note 60, pitch fraction,
        // SMPTE format and offset, one loop, no sampler data; the loop: cue id, forward, first
        // and last frame, fraction, endless.
        Bytes smpl;
        for (uint32_t v : {0u, 0u, uint32_t(1e9 / samples.rate), 60u, 0u, 0u, 0u, 1u, 0u, 0u, 0u,
                           samples.loopStart, samples.loopEnd - 1, 0u, 0u})
            putLe32(smpl, v);
        w.chunk("smpl", smpl.data(), uint32_t(smpl.size()));
    }
    return w.finish();
}

namespace {

// The semitone of a note's letter and sign above C, and its octave; false when the text is no note.
bool parseNote(const std::string& note, int32_t* semitone, int32_t* octave) {
    static const int32_t kLetters[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (note.size() != 3 || note[0] < 'A' || note[0] > 'G' || (note[1] != '-' && note[1] != '#') ||
        note[2] < '0' || note[2] > '9')
        return false;
    *semitone = kLetters[note[0] - 'A'] + (note[1] == '#' ? 1 : 0);
    *octave = note[2] - '0';
    // There is no E# or B# to write.
    return note[1] == '-' || (note[0] != 'E' && note[0] != 'B');
}

}  // namespace

bool noteFrequency(const std::string& note, double* hz) {
    int32_t semitone = 0, octave = 0;
    if (!parseNote(note, &semitone, &octave))
        return false;
    *hz = 440.0 * std::pow(2.0, double(octave * 12 + semitone - 57) / 12.0);
    return true;
}

int32_t xmNoteNumber(const std::string& note) {
    int32_t semitone = 0, octave = 0;
    if (!parseNote(note, &semitone, &octave) || octave > 7)
        return 0;
    return octave * 12 + semitone + 1;
}

}  // namespace tsc_tools
