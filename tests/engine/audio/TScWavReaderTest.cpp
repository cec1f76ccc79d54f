// WAV files read into samples: our writer's odd files, and files sox made, compared sample by
// sample with what sox decodes from them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioSample.h"
#include "tests/engine/core/FileTestSupport.h"
#include "tools/audio/WavWriter.h"

using tsc_test::Bytes;
using tsc_test::ScratchFileSystem;

namespace {

// What a load should give. For a refused file only loads matters, because the test goes on to the
// next case before reading the other fields.
struct Expect {
    bool loads;
    uint32_t flags = 0;
    int32_t length = 0;
    std::vector<uint8_t> data = {};  // the sample's bytes as stored
    float rate = 0.0f;
};
const Expect kRefused = {false};

// Lays values out low byte first, as WAV stores them: -2 becomes FE FF. Values such as 0x8000 are
// accepted too, since just the low 16 bits are kept.
Bytes le16(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(uint32_t(v) >> 8));
    }
    return out;
}

// Takes the file by value, so the caller's copy stays whole. The sizes written in the headers are
// not adjusted, which is what makes the result a truncated file.
Bytes cut(Bytes file, size_t size) {
    file.resize(size);
    return file;
}

// Lets a case choose its chunks and their order, for files that the ready-made pcm helpers don't
// produce.
Bytes fileWith(const std::function<void(WavWriter&)>& build) {
    WavWriter w;
    build(w);
    return w.finish();
}

}  // namespace

TEST(TScAudioWav, ReadsWhatTheWriterMakesAndRefusesTheRest) {
    const Bytes mono8 = {0x00, 0x80, 0xFF, 0x7F};
    // Six values make three stereo frames, and the expected length counts frames.
    const Bytes stereo16 = le16({1, -2, 300, -32768, 32767, 0});
    struct Case {
        const char* name;
        Bytes file;
        uint32_t askedFlags;
        Expect expect;
    };
    // WAV holds 8-bit samples unsigned and 16-bit samples signed, so the asked signedness decides
    // whether the top bit of each sample flips. Asked signed, 00 80 FF 7F becomes 80 00 7F FF;
    // asked unsigned, the 16-bit 0 and -1 become 0x8000 and 0x7FFF.
    const Case cases[] = {
        {"8-bit mono kept", WavWriter::pcm8(1, 8000, mono8), 0, {true, 0, 4, mono8, 8000.0f}},
        {"8-bit mono made signed",
         WavWriter::pcm8(1, 8000, mono8),
         TSCAUDIO_SIGNED,
         {true, TSCAUDIO_SIGNED, 4, {0x80, 0x00, 0x7F, 0xFF}, 8000.0f}},
        {"16-bit stereo after LIST, asked signed and looping",
         fileWith([&](WavWriter& w) {
             w.formatChunk({1, 2, 22050, 16});
             // An unrelated chunk between the format and the data must be stepped over by its
             // size.
             w.chunk("LIST", "INFOISFT", 8);
             w.dataChunk(stereo16.data(), uint32_t(stereo16.size()));
         }),
         TSCAUDIO_SIGNED | TSCAUDIO_LOOP,
         {true, 0x600 | TSCAUDIO_SIGNED | TSCAUDIO_LOOP, 3, stereo16, 22050.0f}},
        {"16-bit made unsigned",
         WavWriter::pcm(WavWriter::Format{1, 1, 11025, 16}, le16({0, -1}).data(), 4),
         0,
         {true, 0x200, 2, le16({0x8000, 0x7FFF}), 11025.0f}},
        {"odd chunk with its pad byte, then a format chunk of 18 bytes",
         fileWith([&](WavWriter& w) {
             w.formatChunk({1, 1, 8000, 8}, 2);
             // Three bytes of content are followed by a pad byte, because RIFF chunks start on
             // even offsets. A reader that skipped only three would look for the data chunk one
             // byte too early.
             w.chunk("junk", "abc", 3);
             w.dataChunk(mono8.data(), 4);
         }),
         0,
         {true, 0, 4, mono8, 8000.0f}},
        {"empty data", WavWriter::pcm8(1, 8000, {}), 0, {true, 0, 0, {}, 8000.0f}},
        {"data size beyond the file",
         fileWith([&](WavWriter& w) {
             w.formatChunk({1, 1, 8000, 16});
             // Five bytes are supplied under a claimed size of 1000. The expected result is the
             // two whole 16-bit frames those bytes hold, with the odd byte dropped.
             w.dataChunk(stereo16.data(), 5, 1000);
         }),
         TSCAUDIO_SIGNED,
         {true, 0x200 | TSCAUDIO_SIGNED, 2, le16({1, -2}), 8000.0f}},
        {"fmt not first", fileWith([&](WavWriter& w) {
             // The same kind of chunk is accepted after the format chunk, but ahead of it the file
             // is refused.
             w.chunk("LIST", "INFO", 4);
             w.formatChunk({1, 1, 8000, 8});
             w.dataChunk(mono8.data(), 4);
         }),
         0, kRefused},
        {"no data chunk", fileWith([&](WavWriter& w) {
             w.formatChunk({1, 1, 8000, 8});
             w.chunk("LIST", "INFO", 4);
         }),
         0, kRefused},
        {"float samples (tag 3)", WavWriter::pcm(WavWriter::Format{3, 1, 8000, 16}, stereo16.data(), 4), 0,
         kRefused},
        {"no channels", WavWriter::pcm(WavWriter::Format{1, 0, 8000, 16}, stereo16.data(), 4), 0, kRefused},
        {"three channels", WavWriter::pcm(WavWriter::Format{1, 3, 8000, 16}, stereo16.data(), 6), 0,
         kRefused},
        {"no bits", WavWriter::pcm(WavWriter::Format{1, 1, 8000, 0}, stereo16.data(), 4), 0, kRefused},
        {"24 bits", WavWriter::pcm(WavWriter::Format{1, 1, 8000, 24}, stereo16.data(), 6), 0, kRefused},
        {"cut inside the format chunk", cut(WavWriter::pcm8(1, 8000, mono8), 30), 0, kRefused},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0, kRefused},
    };
    ScratchFileSystem files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.put("t.wav", c.file);
        std::unique_ptr<TScAudioSample> s(
            TScAudio::loadWavAs("t.wav", c.askedFlags));
        // Fatal on a mismatch, so an unexpected null is never dereferenced below.
        ASSERT_EQ(s != nullptr, c.expect.loads);
        if (!s)
            continue;
        const TScAudioChannel* r = s->getChannel();
        EXPECT_EQ(r->flags, c.expect.flags);
        EXPECT_EQ(r->length, c.expect.length);
        EXPECT_EQ(r->frequency, c.expect.rate);
        // The loop range covers the whole sample even when no loop flag was asked for.
        EXPECT_EQ(r->loopStart, 0);
        EXPECT_EQ(r->loopEnd, c.expect.length);
        // An empty sound still loads, but without a data block, so the byte comparison has to be
        // left out.
        if (c.expect.length == 0) {
            EXPECT_EQ(s->getData(), nullptr);
            continue;
        }
        const uint8_t* data = static_cast<const uint8_t*>(s->getData());
        EXPECT_EQ(Bytes(data, data + c.expect.data.size()), c.expect.data);
    }
    EXPECT_EQ(TScAudio::loadWav("missing.wav"), nullptr);
}

namespace {
// True only when the command exits with 0. Its output is thrown away to keep the test log
// readable.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}
Bytes readAll(const std::string& path) {
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    // c stays an int until it is stored, so a 0xFF byte is not mistaken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(uint8_t(c));
    std::fclose(f);
    return out;
}
}  // namespace

TEST(TScAudioWav, MatchesWhatSoxDecodes) {
    if (!run("command -v sox"))
        GTEST_SKIP() << "sox is not installed (Debian package sox)";
    ScratchFileSystem files;
    struct Case {
        const char* name;
        const char* soxFormat;  // how sox writes the WAV
        const char* rawFormat;  // how sox decodes it: what the loaded sample must hold
        uint32_t flags;
    };
    // Each layout appears once, two kept in the file's signedness and two converted. The flags
    // must ask for the same signedness as rawFormat, or the bytes can't match.
    const Case cases[] = {
        {"16-bit stereo", "-r 22050 -c 2 -b 16 -e signed-integer", "-e signed-integer -b 16",
         TSCAUDIO_SIGNED},
        {"16-bit mono to unsigned", "-r 11025 -c 1 -b 16 -e signed-integer", "-e unsigned-integer -b 16", 0},
        {"8-bit stereo", "-r 8000 -c 2 -b 8 -e unsigned-integer", "-e unsigned-integer -b 8", 0},
        {"8-bit mono to signed", "-r 44100 -c 1 -b 8 -e unsigned-integer", "-e signed-integer -b 8",
         TSCAUDIO_SIGNED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // sox needs real paths, while the loader below opens the same file by its bare name
        // through the scratch file system.
        const std::string wav = files.path("sox.wav"), raw = files.path("sox.raw");
        // A two-note chord, so left and right and successive samples all differ.
        ASSERT_TRUE(run(std::string("sox -n --comment 'made by sox' ") + c.soxFormat + " " + wav +
                        " synth 0.1 sine 440 sine 660 gain -3"));
        // sox decodes its own WAV to headerless samples, low byte first, which then serve as the
        // reference for the loader.
        ASSERT_TRUE(run("sox " + wav + " -t raw " + c.rawFormat + " -L " + raw));
        const Bytes expected = readAll(raw);
        std::unique_ptr<TScAudioSample> s(
            TScAudio::loadWavAs("sox.wav", c.flags));
        ASSERT_TRUE(s);
        const TScAudioChannel* r = s->getChannel();
        // Fatal, because the comparison below reads expected.size() bytes from the sample. For the
        // first case 0.1 s at 22050 Hz is 2205 frames, times 2 channels and 2 bytes, so 8820
        // bytes.
        ASSERT_EQ(size_t(r->length) * r->channels * r->bytesPerSample, expected.size());
        const uint8_t* data = static_cast<const uint8_t*>(s->getData());
        EXPECT_EQ(Bytes(data, data + expected.size()), expected);
    }
}
