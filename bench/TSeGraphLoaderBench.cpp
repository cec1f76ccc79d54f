// Loading a level of about 1.5 MB (hundreds of meshes with their vertex buffers, face lists and
// materials, textures from images, props placed by sub-file chunks) from a zlib library
// through the resource manager, against inflating the same entries with zlib `uncompress`: the
// physical limit of this job, since every byte of the level has to come out of the library.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScCflWriter.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/io/TScFilter.h"
#include "engine/core/io/TScZlibCompressor.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/loader/TSeDefaultGraphLoader.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"
#include "tools/lib/Picture.h"
#include "tools/lib/TgaWriter.h"
#include "tools/lib/scene/GraphFileWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tsc_tools::GraphFileWriter;
constexpr uint32_t kNone = GraphFileWriter::kNone;

// With these counts the level holds 330 x 3 x 150 = 148 500 indices over 33 000 vertices. kProps
// must not exceed kImages, because prop n names image n as its texture.
constexpr int kGeometries = 330;
constexpr int kVerticesPerBuffer = 100;
constexpr int kTrianglesPerList = 150;
constexpr int kImages = 20;
constexpr int kProps = 5;
constexpr int kPlacements = 100;

// A linear congruential generator whose product wraps modulo 2^32, which unsigned arithmetic
// defines. The same seed gives the same content, so separate runs measure the same work.
struct Lcg {
    uint32_t x;
    uint32_t next() { return x = x * 1664525u + 1013904223u; }
    // The remainder runs from 0 to 20000, giving -1 to 1 in steps of 0.0001: 0 becomes -1, 10000
    // becomes 0 and 20000 becomes 1.
    float unit() { return static_cast<float>(next() % 20001) / 10000.0f - 1.0f; }
};

// Takes six draws per vertex: three for the position, one for the colour and two for u and v. The
// generator is shared by reference, so an extra draw here changes all content made later.
GraphFileWriter::VertexBuffer vertexBuffer(Lcg& rng, int count) {
    GraphFileWriter::VertexBuffer b;
    b.flags = 7;
    for (int v = 0; v < count; ++v) {
        GraphFileWriter::Vertex vertex;
        vertex.position = {rng.unit() * 50, rng.unit() * 5, rng.unit() * 50};
        vertex.normal = {0, 1, 0};
        // The top byte is forced to 0xFF and only the low 24 bits are random.
        vertex.colour = 0xFF000000u | (rng.next() & 0xFFFFFF);
        vertex.u = rng.unit();
        vertex.v = rng.unit();
        b.vertices.push_back(vertex);
    }
    return b;
}

// Aborts when the writer cannot finish, so that no benchmark ever times a half-built file.
Bytes finished(const GraphFileWriter& w) {
    Bytes out;
    if (!w.finish(&out))
        std::abort();
    return out;
}

// A prop: a group with a geometry, a small vertex buffer, a face list and a texture.
Bytes prop(Lcg& rng, int n) {
    GraphFileWriter w;
    w.group(1, kNone, "prop" + std::to_string(n));
    w.geometry(2, 1, "");
    // Twelve vertices match the indices 0 to 11 of the face list below, which make four triangles
    // with no shared corner.
    w.vertexBuffer(3, vertexBuffer(rng, 12));
    w.faceList(4, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    w.texture(5, "img/" + std::to_string(n) + ".tga");
    return finished(w);
}

// Ids are handed out in sequence and later chunks refer to earlier ones by number. The group is 1,
// the textures are 10 to 29, and each geometry then takes five ids in a row (geometry, vertex
// buffer, face list, material, mesh) from 30 on. The placements follow from 1680.
Bytes level(Lcg& rng) {
    GraphFileWriter w;
    w.group(1, kNone, "level");
    uint32_t id = 10;
    for (int i = 0; i < kImages; ++i) w.texture(id++, "img/" + std::to_string(i) + ".tga");
    for (int g = 0; g < kGeometries; ++g) {
        tsc_tools::GraphPrs prs;
        prs.position = {rng.unit() * 500, 0, rng.unit() * 500};
        const uint32_t geometry = id++;
        w.geometry(geometry, 1, "", prs);
        w.vertexBuffer(id++, vertexBuffer(rng, kVerticesPerBuffer));
        std::vector<uint16_t> indices;
        for (int t = 0; t < 3 * kTrianglesPerList; ++t)
            indices.push_back(static_cast<uint16_t>(rng.next() % kVerticesPerBuffer));
        w.faceList(id++, 1, indices);
        GraphFileWriter::Material m;
        m.diffuse = 0xFF000000u | (rng.next() & 0xFFFFFF);
        w.material(id++, 2, m);
        GraphFileWriter::SubMesh sub;
        // These offsets count back from the next free id, so they hold only while the vertex
        // buffer, face list and material are written in this order just before. For the first
        // geometry, 30, id is now 34, giving 31, 32 and 33.
        sub.vertexBuffer = id - 3;
        sub.faceList = id - 2;
        sub.material = id - 1;
        // The textures start at id 10 and are shared in turn: geometry 25 uses 10 + 5 = 15.
        sub.texture = 10 + static_cast<uint32_t>(g % kImages);
        sub.count = 3 * kTrianglesPerList;
        GraphFileWriter::Mesh mesh;
        mesh.parent = geometry;
        mesh.subMeshes = {sub};
        w.mesh(id++, 1, mesh);
    }
    // The 100 placements use each of the five props 20 times. As 5 is odd, a prop's successive
    // placements alternate between mode 0 and mode 1, so each file is placed ten times in either
    // mode.
    for (int p = 0; p < kPlacements; ++p) {
        GraphFileWriter::SubFile sub;
        sub.parent = 1;
        sub.file = "props/" + std::to_string(p % kProps) + ".bin";
        sub.mode = static_cast<uint8_t>(p % 2);
        sub.prs.position = {rng.unit() * 500, 0, rng.unit() * 500};
        w.subFile(id++, sub);
    }
    return finished(w);
}

// Owns everything the two benchmarks share, and installs pointers to its own members as the
// current file system, graphics device and image loader list. The destructor has to clear those
// before the members go.
struct Fixture {
    TScFileSystem files;
    TScFilterRegistry filters;
    TScImageLoader* loaders = nullptr;
    std::unique_ptr<TScGLDevice> device;
    std::vector<std::pair<std::string, Bytes>> content;
    // streams[i] is the zlib stream of content[i]; the plain zlib benchmark pairs them by index.
    std::vector<Bytes> streams;
    std::string folder;
    std::unique_ptr<TScCflSet> library;
    // Sum of the uncompressed sizes, the figure from which both benchmarks derive their
    // throughput.
    uint64_t totalBytes = 0;

    Fixture() {
        TScNullCompressor::create(&filters);
        TScZlibCompressor::create(&filters);
        // The list is installed before the TGA loader is created, since create() is not handed
        // one.
        tscSetImageLoaderList(&loaders);
        TScTgaLoader::create();
        TScGLEntries entries{};
        for (int id = 0; id < TSC_GL_ENTRY_COUNT; ++id) tscSetMissingGlEntry(entries, id);
        device = std::make_unique<TScGLDevice>(entries);
        tscSetGraphicsDevice(device.get());

        // One generator feeds the images, then the props, then the level, so changing an earlier
        // part alters the later ones too.
        Lcg rng{2024};
        for (int i = 0; i < kImages; ++i) {
            tsc_tools::Picture picture(32, 32, 0xFF000000u | (rng.next() & 0xFFFFFF));
            content.emplace_back("img/" + std::to_string(i) + ".tga",
                                 tsc_tools::encodeTga(picture, 24, false));
        }
        for (int p = 0; p < kProps; ++p)
            content.emplace_back("props/" + std::to_string(p) + ".bin", prop(rng, p));
        content.emplace_back("level.bin", level(rng));

        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // string literal.
        char dir[] = "/tmp/tessera-bench-XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        folder = dir;
        // The data root is set before the writer is created, because level.cfl is named relative
        // to it and the destructor deletes it from that folder.
        files.setDataRoot(dir);
        TScFileSystem::setCurrent(&files);
        TScCflWriter* w = TScCflWriter::create(&filters, "level.cfl");
        for (const auto& f : content) {
            w->addFile(f.first.c_str(), f.second.data(), static_cast<uint32_t>(f.second.size()), 1);
            // compressBound gives the largest size the stream can need. compress then overwrites
            // len with the size it produced, and the buffer is cut to that.
            uLongf len = compressBound(f.second.size());
            Bytes s(len);
            compress(s.data(), &len, f.second.data(), f.second.size());
            s.resize(len);
            streams.push_back(std::move(s));
            totalBytes += f.second.size();
        }
        if (!w->finish(1))
            std::abort();
        library.reset(TScCflSet::create(&filters, "level.cfl"));
        if (!library)
            std::abort();
        files.setLibrarySet(library.get());
        // The level's names are found in the library, which itself reads from the disk.
        files.setDefaultFileSource(TSC_FILE_SOURCE_LIBRARY_FIRST);
    }
    // The library is detached before it is released, and released before its file is deleted. The
    // file goes before the folder, since rmdir removes only an empty directory.
    ~Fixture() {
        files.setLibrarySet(nullptr);
        library.reset();
        TScFileSystem::setCurrent(nullptr);
        tscSetGraphicsDevice(nullptr);
        tscDestroyImageLoaders();
        tscSetImageLoaderList(nullptr);
        std::remove((folder + "/level.cfl").c_str());
        rmdir(folder.c_str());
    }
};

// Built on the first call and kept until the program exits. The benchmark library may call a
// benchmark function several times while it settles the iteration count, and this keeps the setup
// from being repeated.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_GraphLoadLevelFromZlibLibrary(benchmark::State& state) {
    Fixture& f = fixture();
    std::unique_ptr<TSeGraphResourceManager> resources(TSeGraphResourceManager::create());
    std::unique_ptr<TSeGraph> graph(TSeGraph::create());
    std::unique_ptr<TSeDefaultGraphLoader> loader(TSeDefaultGraphLoader::create(graph.get()));
    graph->setResourceManager(resources.get());
    resources->setLoader(loader.get());
    for (auto _ : state) {
        // Each load first unloads the previous scene, as a level change does.
        if (!resources->load("level.bin"))
            state.SkipWithError(resources->getErrorText());
    }
    state.counters["objects"] = graph->getObjectCount();
    // Each library entry counts once per load, however many placements refer to it, so the rate is
    // on the same basis as the zlib one.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.totalBytes));
    // Without this the loader, declared last, would be destroyed while the graph it was created
    // for still exists.
    graph.reset();
}

void BM_ZlibUncompressLevelEntries(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        for (size_t i = 0; i < f.content.size(); ++i) {
            // len goes in as the room available and comes back as the bytes written, so it is set
            // afresh for each entry.
            uLongf len = f.content[i].second.size();
            // The allocation is part of the measured time, but new[] leaves the bytes
            // uninitialised, so no zero filling is added to it.
            uint8_t* out = new uint8_t[len];
            if (uncompress(out, &len, f.streams[i].data(), f.streams[i].size()) != Z_OK)
                state.SkipWithError("uncompress failed");
            benchmark::DoNotOptimize(out);
            delete[] out;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.totalBytes));
}

}  // namespace

BENCHMARK(BM_ZlibUncompressLevelEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphLoadLevelFromZlibLibrary)->Unit(benchmark::kMillisecond);
