// WAV files as samples: RIFF, a "fmt " chunk first, then chunks up to the first "data" chunk.
#include <cstring>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/threads/TScMutex.h"

namespace {

bool readTag(TScFile* file, const char* tag) {
    char bytes[4];
    return file->read(bytes, 1, 4) == 4 && std::memcmp(bytes, tag, 4) == 0;
}

struct WavFormat {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
};

// The header up to the end of "fmt ", which must be the first chunk and plain PCM with one or two
// channels of 8 or 16 bits (others would divide by zero or need conversions no caller wants).
bool readHeader(TScFile* file, int64_t fileEnd, WavFormat* out) {
    uint32_t formatSize = 0;
    uint16_t tag = 0, blockAlign = 0;
    uint32_t byteRate = 0;
    if (!readTag(file, "RIFF") || !file->readUInt32(&formatSize) || !readTag(file, "WAVE") ||
        !readTag(file, "fmt ") || !file->readUInt32(&formatSize) || formatSize < 16 ||
        !file->readUInt16(&tag) || !file->readUInt16(&out->channels) || !file->readUInt32(&out->rate) ||
        !file->readUInt32(&byteRate) || !file->readUInt16(&blockAlign) || !file->readUInt16(&out->bits))
        return false;
    if (tag != 1 || out->channels < 1 || out->channels > 2 || (out->bits != 8 && out->bits != 16))
        return false;
    // The rest of the format chunk, with the pad byte RIFF adds after an odd-sized chunk.
    const int64_t next = int64_t(file->tell()) + (formatSize - 16) + (formatSize & 1);
    return next <= fileEnd && file->seek(int32_t(next), 0) == 0;
}

// Leaves the file at the start of the first "data" chunk's bytes and returns its stated size, or
// -1 when the file has none.
int64_t findData(TScFile* file, int64_t fileEnd) {
    for (;;) {
        char id[4];
        uint32_t size = 0;
        if (file->read(id, 1, 4) != 4 || !file->readUInt32(&size))
            return -1;
        if (std::memcmp(id, "data", 4) == 0)
            return size;
        const int64_t next = int64_t(file->tell()) + size + (size & 1);
        if (next > fileEnd || file->seek(int32_t(next), 0) != 0)
            return -1;
    }
}

// Reads the frames into the sample under its lock and converts them to the signedness asked for.
bool readFrames(TScFile* file, TScAudioSample* sample, const WavFormat& format, int32_t frames,
                bool wantSigned) {
    TScMutexGuard hold(sample->getChannel()->lock);
    uint8_t* bytes = static_cast<uint8_t*>(sample->getData());
    const int32_t frameBytes = format.channels * (format.bits / 8);
    if (file->read(bytes, uint32_t(frameBytes), uint32_t(frames)) != frames)
        return false;
    // WAV keeps 8-bit samples unsigned and 16-bit samples signed, little-endian.
    const int32_t values = frames * format.channels;
    if (format.bits == 8) {
        if (wantSigned)
            for (int32_t i = 0; i < values; ++i) bytes[i] ^= 0x80;
        return true;
    }
    const uint16_t flip = wantSigned ? 0 : 0x8000;
    for (int32_t i = 0; i < values; ++i) {
        const uint16_t v = uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)) ^ flip;
        std::memcpy(bytes + 2 * i, &v, 2);
    }
    return true;
}

}  // namespace

TScAudioSample* TScAudio::loadWav(const char* path) {
    return loadWavAs(path, 0);
}

TScAudioSample* TScAudio::loadWavAs(const char* path, uint32_t flags) {
    TScFile* file = TScFile::open(path, "rb");
    if (!file)
        return nullptr;
    TScAudioSample* sample = readWav(file, flags);
    file->close();
    return sample;
}

TScAudioSample* TScAudio::readWav(TScFile* file, uint32_t flags) {
    const int32_t start = file->tell();
    if (start < 0 || file->seek(0, 2) != 0)
        return nullptr;
    const int64_t fileEnd = file->tell();
    if (fileEnd < 0 || file->seek(start, 0) != 0)
        return nullptr;

    WavFormat format{};
    if (!readHeader(file, fileEnd, &format))
        return nullptr;
    const int64_t dataSize = findData(file, fileEnd);
    if (dataSize < 0)
        return nullptr;

    const int32_t frameBytes = format.channels * (format.bits / 8);
    // A size beyond the end of the file gives the frames that are there.
    const int64_t present = fileEnd - file->tell();
    const int64_t frames = (dataSize < present ? dataSize : present) / frameBytes;
    const uint32_t sampleFlags = (flags & ~uint32_t(TSCAUDIO_16BIT | TSCAUDIO_STEREO)) |
                                 (format.bits == 16 ? TSCAUDIO_16BIT : 0u) |
                                 (format.channels == 2 ? TSCAUDIO_STEREO : 0u);
    TScAudioSample* sample =
        TScAudioSample::create(float(format.rate), sampleFlags, int32_t(frames),
                               TScFixed::fromRaw(TSC_FIXED_ONE), TScFixed::fromRaw(TSC_FIXED_HALF));
    if (!sample || frames == 0)
        return sample;

    if (!readFrames(file, sample, format, int32_t(frames), (flags & TSCAUDIO_SIGNED) != 0)) {
        delete sample;
        return nullptr;
    }
    return sample;
}
