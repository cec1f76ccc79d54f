#pragma once
// Writes graph files, the chunked scene files the engine's graph loader reads: one typed call per
// chunk layout and variant (nodes, drawables, resources, the game's node records), floats as IEEE
// singles, names and file names with their length rules, sizes back-patched. The same calls give
// the same bytes. finish() refuses a file that breaks the format's rules: ids unique across all
// chunks and below 0x400000, exactly one root (a group kind or a sub-file without parent; none is
// accepted when raw content is present),
// drawables under a geometry, every other node, and every sub-file with a parent, under a group
// kind. raw() writes any header with any bytes, unchecked, for files a reader must refuse.
//
//   GraphFileWriter w;
//   w.group(1, GraphFileWriter::kNone, "root");
//   w.geometry(2, 1, "box");
//   std::vector<uint8_t> bytes;
//   if (!w.finish(&bytes)) ... w.error() ...
//
// Particle definitions are not graph files: TSeParticleSystem::save writes them.

#include <cstdint>
#include <string>
#include <vector>

namespace tsc_tools {

struct GraphVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct GraphQuaternion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

struct GraphPrs {
    GraphVector position;
    GraphQuaternion rotation;
    GraphVector scale{1.0f, 1.0f, 1.0f};
};

class GraphFileWriter {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Ids stay below this.
    static constexpr uint32_t kIdLimit = 0x400000u;

    struct Camera {
        uint32_t parent = kNone;
        uint32_t target = kNone;
        std::string name;
        GraphVector position;
        GraphQuaternion rotation;
        float fieldOfView = 1.0f;
        float nearPlane = 1.0f;
        float farPlane = 1000.0f;
    };
    // Mode 1 not directional, 2 directional, others leave the node's setting.
    struct Microphone {
        uint32_t parent = kNone;
        std::string name;
        GraphVector position;
        GraphQuaternion rotation;
        uint8_t mode = 1;
        float masterLevel = 1.0f;
        float range = 100.0f;
    };
    struct SoundSource {
        uint32_t parent = kNone;
        std::string name;
        GraphVector position;
        GraphQuaternion rotation;
        uint8_t mode = 1;
        float volume = 1.0f;
        float minDistance = 1.0f;
        float maxDistance = 10.0f;
        bool loop = false;
        std::string sample;
    };
    // Collider kind 1: a box volume of shape kind 1-4.
    struct BoxCollider {
        uint32_t parent = kNone;
        std::string name;
        uint8_t shape = 1;
        GraphVector cornerA;
        GraphVector cornerB;
        GraphPrs prs;
    };
    // Collider kind 101: a volume shaped by a geometry of the file.
    struct GeometryCollider {
        uint32_t parent = kNone;
        std::string name;
        uint8_t shape = 1;
        uint32_t geometry = kNone;
    };
    // Collider kind 4.
    struct HeightFieldCollider {
        uint32_t parent = kNone;
        std::string name;
        GraphVector minimum;
        GraphVector maximum;
        GraphPrs prs;
        uint32_t source = kNone;
        uint16_t columns = 1;
        uint16_t rows = 1;
        uint8_t initialHeight = 0;
        uint8_t flags = 0;
    };
    // One sub-mesh record; the triangle info id is written from variant 2, the reflection map
    // from variant 3.
    struct SubMesh {
        uint32_t vertexBuffer = kNone;
        uint32_t faceList = kNone;
        uint32_t triangleInfo = kNone;
        uint32_t material = kNone;
        uint32_t texture = kNone;
        uint32_t reflectionMap = kNone;
        uint32_t first = 0;
        uint32_t count = 0;
        uint8_t primitive = 1;
    };
    struct Mesh {
        uint32_t parent = kNone;
        std::string name;
        std::vector<SubMesh> subMeshes;
    };
    // Variant 1 has no material value (the game's sprite record); variant 2 has.
    struct Sprite {
        uint32_t parent = kNone;
        std::string name;
        float width = 1.0f;
        float height = 1.0f;
        std::string image;
        uint8_t sizeMode = 1;
        uint8_t srcBlend = 5;
        uint8_t dstBlend = 6;
        uint32_t colour = 0xFFFFFFFFu;
        float materialValue = 0.0f;
    };
    struct ParticleSystem {
        uint32_t parent = kNone;
        std::string name;
        float scale = 1.0f;
        std::string definition;
    };
    // A key's pose; which parts are written depends on the track's kinds.
    struct PrsKey {
        GraphVector position;
        GraphQuaternion rotation;
        GraphVector scale{1.0f, 1.0f, 1.0f};
    };
    // Variant 1: one track timed in frames. kinds 0 positions, 1 and rotations, 2 and scales.
    struct PrsFrameTrack {
        int32_t startFrame = 0;
        int32_t endFrame = 0;
        uint32_t framesPerSecond = 25;
        uint16_t framesPerKey = 1;
        uint8_t kinds = 2;
        std::vector<PrsKey> keys;
    };
    // Variants 2 and 3: tracks timed in ms; flags bit 0 loop, bits 1-3 position, rotation and
    // scale keys. Variant 3 writes the constants of the kinds without keys.
    struct PrsTrack {
        int32_t startTime = 0;
        int32_t endTime = 0;
        float keyRate = 1.0f;
        uint16_t flags = 0;
        GraphVector position;
        GraphQuaternion rotation;
        GraphVector scale{1.0f, 1.0f, 1.0f};
        std::vector<PrsKey> keys;
    };
    struct Vertex {
        GraphVector position;
        GraphVector normal;
        uint32_t colour = 0xFFFFFFFFu;
        float u = 0.0f, v = 0.0f;
    };
    // flags: bit 0 normals, bit 1 colours, bit 2 texture coordinates.
    struct VertexBuffer {
        uint32_t flags = 0;
        std::vector<Vertex> vertices;
    };
    // Variant 2 adds the material value; flags bit 0 blending, 1 perspective, 2 further switch,
    // 3 two-sided.
    struct Material {
        uint32_t diffuse = 0xFFFFFFFFu;
        uint32_t specular = 0xFF000000u;
        uint32_t ambient = 0xFF000000u;
        uint32_t fourthColour = 0xFF000000u;
        float power = 0.0f;
        uint32_t flags = 0;
        uint32_t shadeMode = 2;
        uint8_t srcBlend = 2;
        uint8_t dstBlend = 1;
        float materialValue = 0.0f;
    };
    // flags bit 0 three words, bit 1 three values, bit 2 three (u, v) corners.
    struct TriangleInfo {
        uint32_t words[3] = {0, 0, 0};
        float values[3] = {0, 0, 0};
        float corners[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    };
    struct Spring {
        uint32_t nodeA = kNone;
        uint32_t nodeB = kNone;
        float stiffness = 1.0f;
        float damping = 0.0f;
        float restLength = 1.0f;
        float minFactor = 0.0f;
        float maxFactor = 0.0f;
    };
    // Mode 0 links the nested root under the parent, mode 1 merges its children into the parent.
    struct SubFile {
        uint32_t parent = kNone;
        std::string name;
        GraphPrs prs;
        std::string file;
        uint8_t mode = 0;
    };

    // --- Nodes and drawables ---------------------------------------------------------------------
    // parent kNone: the file's root.
    void group(uint32_t id, uint32_t parent, const std::string& name, const GraphPrs& prs = GraphPrs());
    // The game's node records (types 2001-2009) in the group layout.
    void gameNode(uint16_t type, uint32_t id, uint32_t parent, const std::string& name,
                  const GraphPrs& prs = GraphPrs());
    void geometry(uint32_t id, uint32_t parent, const std::string& name, const GraphPrs& prs = GraphPrs());
    void helper(uint32_t id, uint32_t parent, const std::string& name, const GraphVector& position);
    void camera(uint32_t id, const Camera& camera);
    void microphone(uint32_t id, const Microphone& microphone);
    void soundSource(uint32_t id, const SoundSource& source);
    void boxCollider(uint32_t id, const BoxCollider& collider);
    void geometryCollider(uint32_t id, const GeometryCollider& collider);
    void heightFieldCollider(uint32_t id, const HeightFieldCollider& collider);
    // A collider chunk of a kind readers ignore: parent and kind only.
    void otherCollider(uint32_t id, uint32_t parent, uint16_t kind);
    // Variants 1-3.
    void mesh(uint32_t id, uint16_t variant, const Mesh& mesh);
    // Variants 1 and 2.
    void sprite(uint32_t id, uint16_t variant, const Sprite& sprite);
    void particleSystem(uint32_t id, const ParticleSystem& system);
    void prsFrameGroup(uint32_t id, uint32_t parent, const std::string& name, const PrsFrameTrack& track);
    // Variants 2 and 3.
    void prsTrackGroup(uint32_t id, uint16_t variant, uint32_t parent, const std::string& name,
                       const std::vector<PrsTrack>& tracks);

    // --- Resources and links ---------------------------------------------------------------------
    void vertexBuffer(uint32_t id, const VertexBuffer& buffer);
    // Variant 1 writes triangles (the index count must be a multiple of 3), others indices.
    void faceList(uint32_t id, uint16_t variant, const std::vector<uint16_t>& indices);
    // Variants 1 and 2.
    void material(uint32_t id, uint16_t variant, const Material& material);
    void texture(uint32_t id, const std::string& image);
    void triangleInfoBuffer(uint32_t id, uint32_t flags, const std::vector<TriangleInfo>& triangles);
    void nodeAttribute(uint32_t id, uint32_t target, const Bytes& data);
    // Variants 1 and 2.
    void spring(uint32_t id, uint16_t variant, const Spring& spring);
    void subFile(uint32_t id, const SubFile& subFile);

    // --- Unchecked -------------------------------------------------------------------------------
    // A chunk whose header states data.size().
    void raw(uint16_t type, uint16_t variant, uint32_t id, const Bytes& data);
    // A header stating any size, followed by the given bytes.
    void rawHeader(uint16_t type, uint16_t variant, uint32_t id, uint32_t statedSize, const Bytes& data);
    // Bytes appended as they are.
    void rawBytes(const Bytes& data);

    // The file, when every typed chunk keeps the rules; false with error() telling the first
    // broken one.
    bool finish(Bytes* out) const;
    const std::string& error() const { return m_error; }

private:
    // What finish() checks of a typed chunk.
    struct Record {
        uint32_t id;
        uint16_t type;
        uint32_t parent;   // kNone: none
        bool root;         // defines the file's root
        bool needsParent;  // a node that must hang under something
    };
    void begin(uint16_t type, uint16_t variant, uint32_t id);
    void end();
    void record(uint32_t id, uint16_t type, uint32_t parent, bool root, bool needsParent);
    void fail(const std::string& what);
    // Names: at most 255 bytes; file names: 1 to 255.
    void name(const std::string& text);
    void fileName(const std::string& text);
    void u8(uint8_t v);
    void u16(uint16_t v);
    void u32(uint32_t v);
    void f32(float v);
    void vector(const GraphVector& v);
    void quaternion(const GraphQuaternion& q);
    void prs(const GraphPrs& p);
    void key(const PrsKey& k, bool positions, bool rotations, bool scales);
    void placed(uint16_t type, uint32_t id, uint32_t parent, const std::string& name, const GraphPrs& prs,
                bool rootAllowed);
    bool checkRecords() const;

    Bytes m_bytes;
    size_t m_chunkStart = 0;
    std::vector<Record> m_records;
    std::vector<uint32_t> m_ids;
    // Raw content may hold the root the typed chunks lack.
    bool m_hasRaw = false;
    // The first error of a typed call; finish() adds what it finds.
    mutable std::string m_error;
};

}  // namespace tsc_tools
