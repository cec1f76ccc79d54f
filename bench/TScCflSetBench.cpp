// Loading every entry of a zlib library against plain zlib `uncompress` of the same content, which
// is the floor for this job: the difference is the library's file access, blob reads and copies.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScCflWriter.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/io/TScFilter.h"
#include "engine/core/io/TScZlibCompressor.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A linear congruential generator that wraps modulo 2^32 through unsigned arithmetic. The fixed
// seed used below gives the same content on each run of one build, so timings of separate runs can
// be compared.
struct Lcg {
    uint32_t x;
    uint32_t next() { return x = x * 1664525u + 1013904223u; }
};

// Game-like content: settings texts, fixed-point meshes, 16-bit images.
std::vector<std::pair<std::string, Bytes>> makeContent() {
    std::vector<std::pair<std::string, Bytes>> files;
    Lcg rng{12345};
    static const char* keys[] = {"speed", "grip", "mass", "texture", "sound", "ramp", "loop", "camera"};
    for (int i = 0; i < 40; ++i) {
        std::string text;
        // Between 100 and 699 lines. The few repeated keys give deflate matches to find, while the
        // random numbers keep the text from shrinking to almost nothing.
        const int lines = 100 + static_cast<int>(rng.next() % 600);
        for (int l = 0; l < lines; ++l) {
            text += std::string(keys[rng.next() % 8]) + "_" + std::to_string(rng.next() % 50) + " = " +
                    std::to_string(static_cast<int>(rng.next() % 20000) - 10000) + "\n";
        }
        files.emplace_back("text/" + std::to_string(i) + ".ini", Bytes(text.begin(), text.end()));
    }
    for (int i = 0; i < 12; ++i) {
        Bytes mesh;
        // Between 2000 and 9999 vertices at 12 bytes each, so a mesh takes 24000 to 119988 bytes.
        const int vertices = 2000 + static_cast<int>(rng.next() % 8000);
        int32_t p[3] = {0, 0, 0};
        for (int v = 0; v < vertices; ++v) {
            for (int32_t& c : p) {
                c += static_cast<int32_t>(rng.next() % 4096) - 2048;  // smooth 16.16 coordinates
                // Stores the low byte first whatever the host's byte order; the unsigned cast
                // makes the shift fill with zeros. A coordinate of -2 becomes FE FF FF FF.
                for (int b = 0; b < 4; ++b)
                    mesh.push_back(static_cast<uint8_t>(static_cast<uint32_t>(c) >> (8 * b)));
            }
        }
        files.emplace_back("mesh/" + std::to_string(i) + ".bin", std::move(mesh));
    }
    for (int i = 0; i < 6; ++i) {
        Bytes image;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                // Channels are kept to 5, 6 and 5 bits before packing. The mask on red matters at
                // the right edge: at x = 255 a set random bit gives 31 + 1 = 32, which wraps to 0
                // instead of spilling out of its field.
                const uint32_t r = (x / 8 + (rng.next() & 1)) & 31, g = (y / 4) & 63, b = ((x + y) / 16) & 31;
                const uint16_t px = static_cast<uint16_t>((r << 11) | (g << 5) | b);
                image.push_back(static_cast<uint8_t>(px));
                image.push_back(static_cast<uint8_t>(px >> 8));
            }
        }
        files.emplace_back("image/" + std::to_string(i) + ".raw", std::move(image));
    }
    return files;
}

// Writes the content once as a library and once as separate zlib streams, then opens the library
// in two ways. Any failed step aborts, since no benchmark could give a meaningful figure without
// it.
struct Fixture {
    TScFileSystem files;  // its data root is the scratch folder that holds the library
    TScFilterRegistry filters;
    std::vector<std::pair<std::string, Bytes>> content = makeContent();
    std::vector<Bytes> streams;  // complete zlib streams of the same content
    std::string path;
    TScCflSet* byPath = nullptr;
    TScCflSet* inMemory = nullptr;
    uint64_t totalBytes = 0;

    Fixture() {
        TScNullCompressor::create(&filters);
        TScZlibCompressor::create(&filters);
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/tessera-bench-XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        path = std::string(dir) + "/content.cfl";
        files.setDataRoot(dir);
        // Has to come before the writer and the loads below, which name the library only as
        // "content.cfl" and rely on the data root to find it.
        TScFileSystem::setCurrent(&files);
        TScCflWriter* w = TScCflWriter::create(&filters, "content.cfl");
        for (const auto& f : content) {
            w->addFile(f.first.c_str(), f.second.data(), static_cast<uint32_t>(f.second.size()), 1);
            // compressBound gives the worst-case size. compress then overwrites len with the
            // length really used, and the resize cuts the stream to it.
            uLongf len = compressBound(f.second.size());
            Bytes s(len);
            compress(s.data(), &len, f.second.data(), f.second.size());
            s.resize(len);
            streams.push_back(std::move(s));
            totalBytes += f.second.size();
        }
        // The library must be finished before it is opened below.
        if (!w->finish(1))
            std::abort();
        byPath = TScCflSet::create(&filters, "content.cfl");
        uint32_t size = 0;
        uint8_t* whole = TScFile::loadFile("content.cfl", TSC_FILE_SOURCE_DISK, &size);
        inMemory = TScCflSet::createFromStream(
            &filters, TScFile::openMemory("content", whole, static_cast<int32_t>(size)));
        if (!byPath || !inMemory)
            std::abort();
    }
    // Deletes the sets first, while the file system and filter registry members still exist. The
    // file goes before its folder because rmdir removes only an empty directory.
    ~Fixture() {
        delete byPath;
        delete inMemory;
        TScFileSystem::setCurrent(nullptr);
        std::remove(path.c_str());
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
};

Fixture& fixture() {
    // Built on the first call and shared by the three benchmarks. Each calls this ahead of its
    // timed loop, so packing the content is not measured.
    static Fixture f;
    return f;
}

void loadAll(benchmark::State& state, TScCflSet* set) {
    Fixture& f = fixture();
    for (auto _ : state) {
        for (const auto& file : f.content) {
            // Starts at 0 so that a load which leaves it untouched counts as a failure; no entry
            // in the content is empty.
            uint32_t size = 0;
            uint8_t* data = set->load(file.first.c_str(), &size);
            benchmark::DoNotOptimize(data);
            if (size != file.second.size())
                state.SkipWithError("entry did not load");
            // The caller owns the buffer that load returns, so allocation and release are both
            // part of the measured time.
            delete[] data;
        }
    }
    // Counts unpacked bytes, as the zlib benchmark does, which makes the two rates directly
    // comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.totalBytes));
}

void BM_CflLoadAllEntriesByPath(benchmark::State& state) {
    loadAll(state, fixture().byPath);
}
void BM_CflLoadAllEntriesFromMemory(benchmark::State& state) {
    loadAll(state, fixture().inMemory);
}

void BM_ZlibUncompressSameContent(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        for (size_t i = 0; i < f.content.size(); ++i) {
            // The engine hands every caller a fresh buffer, so the reference allocates too.
            uLongf len = f.content[i].second.size();
            uint8_t* out = new uint8_t[len];
            // len goes in as the buffer's capacity and comes back as the unpacked size. The exact
            // size is known from the content, so the buffer needs no slack.
            if (uncompress(out, &len, f.streams[i].data(), f.streams[i].size()) != Z_OK)
                state.SkipWithError("uncompress failed");
            benchmark::DoNotOptimize(out);
            delete[] out;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.totalBytes));
}

}  // namespace

BENCHMARK(BM_ZlibUncompressSameContent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CflLoadAllEntriesByPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CflLoadAllEntriesFromMemory)->Unit(benchmark::kMillisecond);
