// make_fuzz_seeds OUTPUT: writes the binary seed inputs of the fuzz targets, made by the project's
// own writers, into OUTPUT/<target>/ (the folder is emptied first). Text seeds are committed under
// fuzz/corpus/ instead. Every library and image is read back with the engine's readers, so a seed
// that no longer parses fails the build rather than quietly weakening the fuzzing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/audio/xm/TScXmPlayer.h"
#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScPcxLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/platform/TScScriptedPlatform.h"
#include "engine/scene/particles/TSeParticleSystem.h"
#include "fuzz/FuzzMemoryFiles.h"
#include "fuzz/seeds/GraphFileSeeds.h"
#include "fuzz/seeds/LanBluetoothSeeds.h"
#include "fuzz/seeds/LevelFileSeeds.h"
#include "fuzz/seeds/NetworkSeeds.h"
#include "tests/engine/core/CflTestSupport.h"
#include "tools/lib/PcxWriter.h"
#include "tools/lib/Picture.h"
#include "tools/lib/TgaWriter.h"
#include "tools/lib/audio/WavWriter.h"
#include "tools/lib/audio/XmWriter.h"

using namespace tsc_test;
using tsc_tools::encodePcx;
using tsc_tools::encodeTga;
using tsc_tools::IndexedPicture;
using tsc_tools::makePcx;
using tsc_tools::makeTga;
using tsc_tools::PcxFileLayout;
using tsc_tools::Picture;
using tsc_tools::PictureRect;
using tsc_tools::TgaFileLayout;

namespace {

constexpr uint32_t kPlain = 0;
constexpr uint32_t kZlib = 1;
constexpr uint32_t kCipher = 0x3000000u;

int gFailures = 0;
std::string gRoot;

void fail(const std::string& name, const char* what) {
    std::fprintf(stderr, "make_fuzz_seeds: %s: %s\n", name.c_str(), what);
    ++gFailures;
}

void put(const std::string& name, const Bytes& bytes) {
    FILE* f = std::fopen((gRoot + "/" + name).c_str(), "wb");
    const bool ok = f && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    if (!f || std::fclose(f) != 0 || !ok)
        fail(name, "cannot write");
}

Bytes get(const std::string& name) {
    Bytes out;
    if (FILE* f = std::fopen((gRoot + "/" + name).c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return out;
}

// Mounts the library and loads every entry.
void checkLibrary(const std::string& name, size_t expectedEntries) {
    TScCflSet* set = TScCflSet::create(tscFuzzFilters(), name.c_str());
    if (!set)
        return fail(name, "does not mount");
    size_t count = 0;
    for (const TScCflEntry* e = set->getEntries(); e; e = e->next, ++count) {
        bool ok = false;
        loadEntry(*set, e->name, &ok);
        if (!ok)
            fail(name + ":" + e->name, "does not load");
    }
    if (count != expectedEntries)
        fail(name, "lists the wrong number of entries");
    delete set;
}

void library(const std::string& name, const std::vector<CflInput>& inputs, uint32_t directoryFilter) {
    if (!writeLibrary(*tscFuzzFilters(), name, inputs, directoryFilter))
        return fail(name, "the library writer refused it");
    checkLibrary(name, inputs.size());
}

void writeLibraries() {
    const Bytes settings = bytesOf("speed = 12\nname=Boltrun\n");
    Bytes ramp;
    for (int i = 0; i < 96; ++i) ramp.push_back(static_cast<uint8_t>(i * 7));
    const Bytes repeated(300, 'z');
    library("cfl_mount/plain.cfl", {{"game.ini", settings, kPlain}, {"data/ramp.bin", ramp, kPlain}}, kPlain);
    library("cfl_mount/zlib.cfl", {{"game.ini", settings, kZlib}, {"repeated.txt", repeated, kZlib}}, kZlib);
    library("cfl_mount/best.cfl",
            {{"ramp.bin", ramp, TSC_FILTER_BEST}, {"repeated.txt", repeated, TSC_FILTER_BEST}},
            TSC_FILTER_BEST);
    library("cfl_mount/enciphered.cfl",
            {{"game.ini", settings, kCipher}, {"repeated.txt", repeated, kCipher | kZlib}}, kCipher | kZlib);
    // 70 entries: the lookup index grows past its first size while mounting.
    std::vector<CflInput> many;
    for (int i = 0; i < 70; ++i)
        many.push_back({"e" + std::to_string(i), bytesOf(std::to_string(i)), kPlain});
    library("cfl_mount/many.cfl", many, kZlib);

    // A library appended to another file mounts from its trailer.
    library("cfl_mount/appended.part", {{"level.ini", settings, kZlib}}, kPlain);
    Bytes host = bytesOf("a host program's bytes come first\n");
    const Bytes tail = get("cfl_mount/appended.part");
    host.insert(host.end(), tail.begin(), tail.end());
    std::filesystem::remove(gRoot + "/cfl_mount/appended.part");
    put("cfl_mount/appended.bin", host);
    checkLibrary("cfl_mount/appended.bin", 1);
}

// Reads the image back through the registered loaders.
void checkImage(const std::string& name) {
    uint32_t* pixels = tscLoadImagePixels(name.c_str());
    if (!pixels)
        fail(name, "does not load");
    delete[] pixels;
}

void image(const std::string& name, const Bytes& bytes) {
    put(name, bytes);
    checkImage(name);
}

std::vector<uint32_t> gradient(int32_t count, bool indices) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < count; ++i)
        out.push_back(indices ? uint32_t(i % 4)
                              : 0x80000000u * uint32_t(i & 1) + 0x7F102030u + uint32_t(i) * 0x040404u);
    return out;
}

// A colour-mapped image over four map entries, its indices cycling through them.
TgaFileLayout mappedTga(uint8_t type, int32_t width, int32_t height, uint8_t entrySize) {
    TgaFileLayout s;
    s.type = type;
    s.depth = 8;
    s.width = width;
    s.height = height;
    s.stored = gradient(width * height, true);
    s.colourMap = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0x800000FF};
    s.mapEntrySize = entrySize;
    return s;
}

void writeTgas() {
    for (uint8_t depth : {16, 24, 32}) {
        TgaFileLayout s;
        s.depth = depth;
        s.width = 3;
        s.height = 2;
        s.stored = gradient(6, false);
        image("tga/true" + std::to_string(depth) + ".tga", makeTga(s));
        s.type = 10;
        s.topDown = true;
        s.width = 5;
        s.height = 3;
        s.stored.assign(15, 0xFF336699);
        s.stored[14] = 0xFF000000;
        s.packets = {{9, true}, {5, true}, {1, false}};
        image("tga/rle" + std::to_string(depth) + ".tga", makeTga(s));
    }
    for (uint8_t entrySize : {16, 24, 32})
        image("tga/mapped" + std::to_string(entrySize) + ".tga", makeTga(mappedTga(1, 4, 2, entrySize)));
    TgaFileLayout mappedRle = mappedTga(9, 4, 4, 24);
    mappedRle.idLength = 5;
    mappedRle.packets = {{4, false}, {4, false}, {8, false}};
    image("tga/mapped-rle-id.tga", makeTga(mappedRle));
    // A colour map past index 255 and a run longer than the pixels left.
    TgaFileLayout edge = mappedTga(1, 4, 4, 24);
    edge.mapFirst = 250;
    edge.colourMap.assign(16, 0xFF445566);
    edge.stored.assign(16, 252);
    image("tga/map-past-255.tga", makeTga(edge));
    TgaFileLayout longRun;
    longRun.type = 10;
    longRun.width = 2;
    longRun.height = 2;
    longRun.stored.assign(128, 0xFF0000FF);
    longRun.packets = {{128, true}};
    image("tga/run-past-end.tga", makeTga(longRun));
    // Pictures as the content build stores them: packets that end at every row end.
    Picture picture(9, 4, 0x00FFFFFF);
    picture.fillRect(PictureRect{1, 0, 6, 4}, 2, 0xFF2C4C7E);
    picture.addNoise(3, 8, 1);
    image("tga/encoded-rle32.tga", encodeTga(picture, 32, true));
    image("tga/encoded-rle24.tga", encodeTga(picture, 24, true));
    // A frame as the capture writer stores it.
    const std::vector<uint32_t> frame = gradient(8 * 3, false);
    if (tscWriteTga((gRoot + "/tga/capture.tga").c_str(), frame.data(), 8, 3) == 0)
        checkImage("tga/capture.tga");
    else
        fail("tga/capture.tga", "the capture writer failed");
}

void writePcxs() {
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 5);
    PcxFileLayout runs;
    runs.xmax = 5;
    runs.ymax = 2;
    runs.lines = {1, 1, 1, 1, 2, 3, 7, 7, 7, 7, 7, 7, 0xC5, 0xC5, 0xFF, 9, 9, 0};
    runs.palette = palette;
    image("pcx/runs.pcx", makePcx(runs));
    PcxFileLayout literal = runs;
    literal.useRuns = false;
    image("pcx/literal.pcx", makePcx(literal));
    // An odd width with a padded line, from an origin other than (0, 0).
    PcxFileLayout padded;
    padded.xmin = 2;
    padded.ymin = 1;
    padded.xmax = 4;
    padded.ymax = 2;
    padded.bytesPerLine = 4;
    padded.lines = {10, 11, 12, 0, 0xC0, 0xC1, 0xC1, 0};
    padded.palette = palette;
    image("pcx/padded.pcx", makePcx(padded));
    // An odd width as the content build stores it: lines padded to an even length.
    IndexedPicture indexed;
    indexed.width = 7;
    indexed.height = 3;
    indexed.indices = {0, 0, 0, 1, 2, 2, 0xC3, 1, 1, 1, 1, 1, 1, 1, 9, 8, 7, 6, 5, 4, 3};
    indexed.palette = palette;
    image("pcx/encoded-odd.pcx", encodePcx(indexed));
}

// A map file from a literal, embedded zeros included, without the final terminator.
template <size_t N>
void fontMap(const std::string& name, const char (&text)[N]) {
    put("font_map/" + name, Bytes(text, text + N - 1));
}

// Character maps over the fixed cell image of the font target (four cells).
void writeFontMaps() {
    fontMap("codes.map",
            "Sans\0cells.tga\0"
            "65\0"
            "0x42\0"
            "\0"
            "#263A\0");
    fontMap("probe.map",
            "Sym\0cells.tga\0"
            "65\0"
            "0x263A\0"
            "0x1F600\0"
            "122\0");
    fontMap("repeat.map",
            "Mono\0cells.tga\0"
            "97\0"
            "97\0"
            "-5\0"
            "99999999999\0"
            "0x\0");
    fontMap("early-end.map", "Sans\0cells.tga\0");
    fontMap("no-image.map",
            "Sans\0other.tga\0"
            "65\0");
}

// Compressed texture files: header, level sizes, then the level bytes.
void writeTextures() {
    auto texture = [](const std::string& name, uint32_t format, uint32_t w, uint32_t h,
                      const std::vector<uint32_t>& levels) {
        Bytes f;
        auto word = [&f](uint32_t v) {
            for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        for (uint32_t v : {0x30747374u, format, w, h, 0u, static_cast<uint32_t>(levels.size())}) word(v);
        for (uint32_t size : levels) word(size);
        for (size_t i = 0; i < levels.size(); ++i)
            f.insert(f.end(), levels[i], static_cast<uint8_t>(0x11 * i));
        put("compressed_texture/" + name, f);
        // The device with do-nothing GL entries, as the fuzz target runs it.
        TScGLEntries entries{};
        for (int id = 0; id < TSC_GL_ENTRY_COUNT; ++id) tscSetMissingGlEntry(entries, id);
        TScGLDevice device(entries);
        TScTexture* t = device.createCompressedTexture(f.data(), f.size());
        if (!t)
            fail(name, "is refused by the device");
        delete t;
    };
    texture("palette4-rgb8.tst", 0x8B90, 64, 32, {40, 12, 5});  // GL_PALETTE4_RGB8_OES
    texture("palette8-rgba8.tst", 0x8B96, 8, 8, {1024 + 64});   // GL_PALETTE8_RGBA8_OES
    texture("etc1.tst", 0x8D64, 16, 16, {128, 32});             // GL_ETC1_RGB8_OES
}

}  // namespace

// PCM in every layout the reader takes, one without frames, and a file with an odd "LIST" chunk and a
// "data" size running past the end. Each is read back by the engine's reader.
void writeWavs() {
    std::vector<int16_t> wave;
    for (int i = 0; i < 32; ++i) wave.push_back(static_cast<int16_t>((i * 2731) % 20000 - 10000));
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 48; ++i) bytes.push_back(static_cast<uint8_t>(0x80 + (i * 37) % 100 - 50));
    auto wav = [](const std::string& name, const Bytes& file) {
        put(name, file);
        TScAudioSample* sample = TScAudio::loadWav(name.c_str());
        if (!sample)
            fail(name, "does not load");
        delete sample;
    };
    wav("wav/mono8.wav", WavWriter::pcm8(1, 11025, bytes));
    wav("wav/stereo8.wav", WavWriter::pcm8(2, 22050, bytes));
    wav("wav/mono16.wav", WavWriter::pcm16(1, 22050, wave));
    wav("wav/stereo16.wav", WavWriter::pcm16(2, 44100, wave));
    wav("wav/empty.wav", WavWriter::pcm16(1, 22050, {}));
    WavWriter odd;
    odd.formatChunk(WavWriter::Format{1, 2, 22050, 16}, 2);
    odd.chunk("LIST", "INFOISFTabc", 11);
    odd.dataChunk(wave.data(), 60, 4000);
    wav("wav/list-odd-truncated.wav", odd.finish());
}

// A definition written by the particle system's own save, then the cases a loader must refuse made
// from it: cut short, pool or pre-warm out of range, a name too long, too many names. Each is read
// back: the first must load, the rest must be refused.
void writeParticleDefinitions() {
    TSeParticleSystem system;
    TSeParticleDefinition d{};
    for (int i = 0; i < 3; ++i) {
        d.velocityRetention[i] = 0xF000;
        d.velocityModulator[i] = {1 + i, 0x8000, 0x10000 * (i + 1)};
        d.emissionExtents[i] = 0x4000;
        d.bounds[i] = 0x50000;
    }
    d.flags = 0x49;
    d.initialVelocity[1] = 0x18000;
    d.acceleration[1] = -0x2000;
    d.emissionRate = 0x140000;
    d.lifetime = 1500;
    d.lifetimeModulator = {5, 0x4000, 0x10000};
    d.poolSize = 32;
    d.particleSize = 0x10000;
    d.timeScale = 0x10000;
    d.updateFrequency = 0x190000;
    d.blendMode = 1;
    d.alphaBirth = 0xFF0000;
    d.sizeBirth = 0x10000;
    d.sizeDeath = 0x30000;
    d.angularVelocity = 0x1000;
    d.textureModulator = {3, 0x20000, 0x40000};
    d.preWarmUpdates = 4;
    system.setDefinition(d);
    const char* names[] = {"textures/smoke.tga", "textures/spark.tga"};
    system.setNames(names, 2);
    const std::string valid = "particle_definition/valid.ps";
    if (!system.save(valid.c_str()))
        return fail(valid, "cannot write");
    TSeParticleSystem check;
    if (!check.loadFile(valid.c_str()))
        fail(valid, "does not load");
    const Bytes good = get(valid);
    if (good.size() < size_t(TSeParticleSystem::kFixedPartSize))
        return fail(valid, "too short");
    // Rates read from a file may be negative: backwards time, negative update frequency and
    // emission; such a definition loads.
    d.timeScale = -0x10000;
    d.updateFrequency = -0x190000;
    d.emissionRate = -0x50000;
    system.setDefinition(d);
    const std::string negative = "particle_definition/negative-rates.ps";
    if (!system.save(negative.c_str()))
        return fail(negative, "cannot write");
    if (!check.loadFile(negative.c_str()))
        fail(negative, "does not load");
    auto refused = [&](const std::string& name, const Bytes& bytes) {
        put("particle_definition/" + name, bytes);
        TSeParticleSystem probe;
        if (probe.loadFile(("particle_definition/" + name).c_str()))
            fail(name, "loads, but must be refused");
    };
    auto withWord = [&](size_t offset, int32_t v) {
        Bytes b = good;
        for (int k = 0; k < 4; ++k) b[offset + k] = uint8_t(uint32_t(v) >> (8 * k));
        return b;
    };
    refused("short.ps", Bytes(good.begin(), good.begin() + 200));
    refused("negative-pool.ps", withWord(140, -1));
    refused("huge-pool.ps", withWord(140, TSeParticleSystem::kMaxPoolSize + 1));
    refused("huge-prewarm.ps", withWord(264, TSeParticleSystem::kMaxPreWarmUpdates + 1));
    Bytes longName(good.begin(), good.begin() + TSeParticleSystem::kFixedPartSize);
    longName.insert(longName.end(), 300, 'n');
    longName.push_back('|');
    refused("long-name.ps", longName);
    Bytes manyNames(good.begin(), good.begin() + TSeParticleSystem::kFixedPartSize);
    for (int i = 0; i < 300; ++i) {
        manyNames.push_back('t');
        manyNames.push_back('|');
    }
    refused("many-names.ps", manyNames);
}

// Modules with packed and unpacked patterns, 8- and 16-bit samples with every loop kind,
// envelopes with sustain and loop, and cells that use every effect, volume-column command and
// jump. Each is loaded back by the player.
void writeXms() {
    auto sample = [](int32_t frames, bool wide, uint8_t loop) {
        XmWriter::Sample s;
        s.sixteenBit = wide;
        for (int32_t i = 0; i < frames; ++i)
            s.frames.push_back(int16_t(((i * 37) % 200 - 100) * (wide ? 200 : 1)));
        s.loop = loop;
        s.loopStart = uint32_t(frames / 4);
        s.loopLength = uint32_t(frames / 2);
        return s;
    };
    XmWriter::Instrument drum;
    drum.samples = {sample(300, false, 0), sample(200, true, 1)};
    for (int32_t n = 48; n < 96; ++n) drum.noteToSample[n] = 1;
    drum.volume = {{{0, 64}, {4, 40}, {10, 50}, {30, 0}}, 1, 1, 2, 7};
    drum.panning = {{{0, 0}, {8, 64}, {16, 32}}, 1, 0, 2, 5};
    drum.fadeout = 2000;
    XmWriter::Instrument pad;
    pad.samples = {sample(120, false, 2)};
    pad.vibratoRate = 3;
    pad.vibratoDepth = 4;

    XmWriter::Module m;
    m.name = "fuzz seed";
    m.channels = 4;
    m.tempo = 3;
    m.orders = {0, 1, 0, 2};
    m.restart = 1;
    m.instruments = {drum, pad, XmWriter::Instrument{}};
    for (int32_t p = 0; p < 3; ++p) {
        m.patterns.emplace_back(p == 2 ? 8 : 16, 4);
        m.patterns.back().packing = p == 1 ? XmWriter::PACK_FULL : XmWriter::PACK_COMPACT;
    }
    // Effects 0-33 in turn, with parameters and volume-column commands that vary with them.
    for (int32_t i = 0; i < 34 * 2; ++i) {
        XmWriter::Pattern& pattern = m.patterns[size_t(i / 32) % 2];
        const int32_t row = i % 16, channel = (i / 16) % 4;
        const uint8_t effect = uint8_t(i % 34 == 11 || i % 34 == 13 ? 0 : i % 34);
        pattern.at(row, channel) = {uint8_t(i % 5 == 0 ? 0 : 30 + i % 60), uint8_t(1 + i % 3),
                                    uint8_t(0x10 + (i * 23) % 0xF0), effect, uint8_t(i * 29)};
    }
    m.patterns[2].at(7, 0) = {0, 0, 0, 0x0B, 0x01};
    m.patterns[2].at(3, 1) = {97, 0, 0, 0x0E, 0xE2};
    m.patterns[2].at(5, 2) = {0, 0, 0, 0x0D, 0x04};
    auto xm = [](const std::string& name, const XmWriter::Module& module) {
        put(name, XmWriter::write(module));
        TScXmPlayer player(22050.0f, TSCAUDIO_16BIT | TSCAUDIO_STEREO | TSCAUDIO_SIGNED, 0);
        if (!player.init() || !player.load(name.c_str()))
            fail(name, "does not load");
    };
    xm("xm/effects.xm", m);
    XmWriter::Module small;
    small.channels = 1;
    small.orders = {0};
    small.patterns.emplace_back(4, 1);
    small.patterns[0].at(0, 0) = {49, 1, 0, 0, 0};
    small.instruments = {pad};
    xm("xm/small.xm", small);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUTPUT\n");
        return 2;
    }
    gRoot = std::filesystem::absolute(argv[1]).string();
    std::error_code ec;
    std::filesystem::remove_all(gRoot, ec);
    for (const char* target :
         {"cfl_mount", "tga", "pcx", "font_map", "compressed_texture", "wav", "xm", "reliable_datagram",
          "udp_connection_datagram", "tagged_packet", "particle_definition", "lan_service_record",
          "bt_registry_entry", "bt_stream", "graph_file", "level_file"})
        std::filesystem::create_directories(gRoot + "/" + target, ec);
    TScFileSystem fs;
    fs.setDataRoot(gRoot.c_str());
    TScFileSystem::setCurrent(&fs);
    TScImageLoader* loaders = nullptr;
    tscSetImageLoaderList(&loaders);
    TScPcxLoader::create();
    TScTgaLoader::create();

    writeLibraries();
    writeTgas();
    writePcxs();
    writeFontMaps();
    writeTextures();
    writeWavs();
    writeParticleDefinitions();
    writeXms();
    tsc_seeds::writeNetworkSeeds([](const std::string& name, const tsc_seeds::SeedBytes& bytes, bool valid) {
        if (!valid)
            return fail(name, "a datagram the writer refused or that does not parse");
        put(name, Bytes(bytes.begin(), bytes.end()));
    });
    tsc_seeds::writeTaggedPacketSeeds([](const std::string& name, const tsc_seeds::SeedBytes& bytes) {
        if (bytes.empty())
            return fail(name, "a packet the writer refused or that does not parse");
        put(name, Bytes(bytes.begin(), bytes.end()));
    });
    tsc_seeds::writeLanBluetoothSeeds([](const std::string& name, const Bytes& bytes, bool valid) {
        if (!valid)
            return fail(name, "made by the writer but not read back");
        put(name, bytes);
    });
    // The graph and level seeds read through libraries of their own.
    auto putScene = [](const std::string& name, const Bytes& bytes, bool asMeant) {
        if (!asMeant)
            return fail(name,
                        "the writer refused it, or it loads when it must not or fails when it must load");
        put(name, bytes);
    };
    tsc_seeds::writeGraphFileSeeds(putScene);
    tsc_seeds::writeLevelFileSeeds(putScene);
    TScFileSystem::setCurrent(&fs);

    tscDestroyImageLoaders();
    tscSetImageLoaderList(nullptr);
    TScFileSystem::setCurrent(nullptr);
    return gFailures == 0 ? 0 : 1;
}
