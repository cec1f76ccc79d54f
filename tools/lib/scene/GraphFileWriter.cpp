/*
 * Builds a graph file in memory as a row of little-endian chunks, a 12-byte header and then the
 * data. A typed method calls begin(), appends its fields and calls end(), which fills in the size;
 * chunks of the node tree are also noted with record(). Mistakes do not stop the writing: fail()
 * keeps the first message and the caller learns of it from finish(). Parents are looked up there
 * too, so a child may be written before its parent. The raw methods add bytes without these
 * checks.
 */
#include "tools/lib/scene/GraphFileWriter.h"

#include <algorithm>
#include <cstring>

namespace tsc_tools {

namespace {

enum : uint16_t {
    TYPE_GROUP = 2,
    TYPE_GEOMETRY = 3,
    TYPE_MESH = 4,
    TYPE_CAMERA = 5,
    TYPE_HELPER = 7,
    TYPE_PARTICLE_SYSTEM = 8,
    TYPE_SPRITE = 9,
    TYPE_SOUND_SOURCE = 10,
    TYPE_MICROPHONE = 11,
    TYPE_COLLIDER = 12,
    TYPE_VERTEX_BUFFER = 1001,
    TYPE_FACE_LIST = 1002,
    TYPE_MATERIAL = 1003,
    TYPE_TEXTURE = 1004,
    TYPE_PRS_GROUP = 1005,
    TYPE_SUB_FILE = 1006,
    TYPE_SPRING = 1007,
    TYPE_TRIANGLE_INFO = 1008,
    TYPE_NODE_ATTRIBUTE = 1009,
    TYPE_GAME_FIRST = 2001,
    TYPE_GAME_LAST = 2009,
};

constexpr size_t kHeaderSize = 12;
// A name's length is stored in one byte.
constexpr size_t kMaxName = 255;

bool isGroupKind(uint16_t type) {
    return type == TYPE_GROUP || type == TYPE_PRS_GROUP || type >= 2000;
}

bool isDrawable(uint16_t type) {
    return type == TYPE_MESH || type == TYPE_PARTICLE_SYSTEM || type == TYPE_SPRITE;
}

std::string describe(uint16_t type, uint32_t id) {
    return "chunk " + std::to_string(id) + " (type " + std::to_string(type) + ")";
}

}  // namespace

// --- Frame ---------------------------------------------------------------------------------------

void GraphFileWriter::begin(uint16_t type, uint16_t variant, uint32_t id) {
    // After a failure the chunk is still written, so that the calling method can run on to end().
    // Only one chunk can be open at a time, as m_chunkStart holds a single position.
    if (id >= kIdLimit)
        fail(describe(type, id) + ": ids stay below 0x400000");
    else if (std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end())
        fail(describe(type, id) + ": the id is used by another chunk");
    m_ids.push_back(id);
    m_chunkStart = m_bytes.size();
    u16(type);
    u16(variant);
    u32(id);
    // The size is not known yet; end() overwrites these four bytes.
    u32(0);
}

void GraphFileWriter::end() {
    // Counts the data without the header. A texture named buggy.tga has a length byte and 9
    // characters, so 10 is stored at offset 8, after type, variant and id.
    const uint32_t size = static_cast<uint32_t>(m_bytes.size() - m_chunkStart - kHeaderSize);
    for (int i = 0; i < 4; ++i) m_bytes[m_chunkStart + 8 + i] = static_cast<uint8_t>(size >> (8 * i));
}

// Keeps what checkRecords() needs for the tree. root marks a chunk that counts as a root;
// needsParent makes a missing parent an error. Buffers, materials and other resources are not
// recorded, so the caller must pass correct ids when it refers to them.
void GraphFileWriter::record(uint32_t id, uint16_t type, uint32_t parent, bool root, bool needsParent) {
    m_records.push_back(Record{id, type, parent, root, needsParent});
}

// The first message wins, since later ones may just follow from it.
void GraphFileWriter::fail(const std::string& what) {
    if (m_error.empty())
        m_error = what;
}

void GraphFileWriter::u8(uint8_t v) {
    m_bytes.push_back(v);
}

// Low byte first whatever the host's byte order: 2001 is 0x07D1 and becomes D1 07.
void GraphFileWriter::u16(uint16_t v) {
    m_bytes.push_back(static_cast<uint8_t>(v));
    m_bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void GraphFileWriter::u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Copies the bit pattern, as reading a float through an integer pointer is undefined. 1.0 is
// 0x3F800000 and becomes 00 00 80 3F.
void GraphFileWriter::f32(float v) {
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof v, "IEEE single");
    std::memcpy(&bits, &v, sizeof bits);
    u32(bits);
}

// A length byte and then the text, without a terminator. A longer text is cut to 255 bytes, so the
// length still agrees with what follows. An empty name is allowed and takes one zero byte.
void GraphFileWriter::name(const std::string& text) {
    if (text.size() > kMaxName)
        fail("the name \"" + text.substr(0, 16) + "...\" is longer than 255 bytes");
    const size_t n = std::min(text.size(), kMaxName);
    u8(static_cast<uint8_t>(n));
    m_bytes.insert(m_bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

void GraphFileWriter::fileName(const std::string& text) {
    if (text.empty())
        fail("a file name is empty");
    name(text);
}

void GraphFileWriter::vector(const GraphVector& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
}

void GraphFileWriter::quaternion(const GraphQuaternion& q) {
    f32(q.x);
    f32(q.y);
    f32(q.z);
    f32(q.w);
}

void GraphFileWriter::prs(const GraphPrs& p) {
    vector(p.position);
    quaternion(p.rotation);
    vector(p.scale);
}

// Nothing in a key says which parts it has, so the arguments must agree with the kinds or flags
// the chunk wrote before its keys. The order is fixed: position, rotation, scale.
void GraphFileWriter::key(const PrsKey& k, bool positions, bool rotations, bool scales) {
    if (positions)
        vector(k.position);
    if (rotations)
        quaternion(k.rotation);
    if (scales)
        vector(k.scale);
}

// --- Nodes and drawables -------------------------------------------------------------------------

void GraphFileWriter::placed(uint16_t type, uint32_t id, uint32_t parent, const std::string& text,
                             const GraphPrs& transform, bool rootAllowed) {
    begin(type, 1, id);
    u32(parent);
    name(text);
    prs(transform);
    end();
    // Without a parent, a group or game node becomes the root while a geometry node is an error.
    record(id, type, parent, rootAllowed && parent == kNone, !rootAllowed);
}

void GraphFileWriter::group(uint32_t id, uint32_t parent, const std::string& text,
                            const GraphPrs& transform) {
    placed(TYPE_GROUP, id, parent, text, transform, true);
}

void GraphFileWriter::gameNode(uint16_t type, uint32_t id, uint32_t parent, const std::string& text,
                               const GraphPrs& transform) {
    if (type < TYPE_GAME_FIRST || type > TYPE_GAME_LAST)
        fail(describe(type, id) + ": the game's node types are 2001-2009");
    placed(type, id, parent, text, transform, true);
}

void GraphFileWriter::geometry(uint32_t id, uint32_t parent, const std::string& text,
                               const GraphPrs& transform) {
    placed(TYPE_GEOMETRY, id, parent, text, transform, false);
}

void GraphFileWriter::helper(uint32_t id, uint32_t parent, const std::string& text,
                             const GraphVector& position) {
    begin(TYPE_HELPER, 1, id);
    u32(parent);
    name(text);
    vector(position);
    end();
    record(id, TYPE_HELPER, parent, false, true);
}

void GraphFileWriter::camera(uint32_t id, const Camera& c) {
    begin(TYPE_CAMERA, 1, id);
    u32(c.parent);
    u32(c.target);
    name(c.name);
    vector(c.position);
    quaternion(c.rotation);
    f32(c.fieldOfView);
    f32(c.nearPlane);
    f32(c.farPlane);
    end();
    record(id, TYPE_CAMERA, c.parent, false, true);
}

void GraphFileWriter::microphone(uint32_t id, const Microphone& m) {
    begin(TYPE_MICROPHONE, 1, id);
    u32(m.parent);
    name(m.name);
    vector(m.position);
    quaternion(m.rotation);
    u8(m.mode);
    f32(m.masterLevel);
    f32(m.range);
    end();
    record(id, TYPE_MICROPHONE, m.parent, false, true);
}

void GraphFileWriter::soundSource(uint32_t id, const SoundSource& s) {
    begin(TYPE_SOUND_SOURCE, 1, id);
    u32(s.parent);
    name(s.name);
    vector(s.position);
    quaternion(s.rotation);
    u8(s.mode);
    f32(s.volume);
    f32(s.minDistance);
    f32(s.maxDistance);
    u8(s.loop ? 1 : 0);
    fileName(s.sample);
    end();
    record(id, TYPE_SOUND_SOURCE, s.parent, false, true);
}

void GraphFileWriter::boxCollider(uint32_t id, const BoxCollider& c) {
    begin(TYPE_COLLIDER, 1, id);
    u32(c.parent);
    // The kind decides the layout after it: 1 here for two corners and a transform, 101 for a
    // reference to a geometry, 4 for a height field.
    u16(1);
    name(c.name);
    u8(c.shape);
    vector(c.cornerA);
    vector(c.cornerB);
    prs(c.prs);
    end();
    record(id, TYPE_COLLIDER, c.parent, false, true);
}

void GraphFileWriter::geometryCollider(uint32_t id, const GeometryCollider& c) {
    begin(TYPE_COLLIDER, 1, id);
    u32(c.parent);
    u16(101);
    name(c.name);
    u8(c.shape);
    u32(c.geometry);
    end();
    record(id, TYPE_COLLIDER, c.parent, false, true);
}

void GraphFileWriter::heightFieldCollider(uint32_t id, const HeightFieldCollider& c) {
    begin(TYPE_COLLIDER, 1, id);
    u32(c.parent);
    u16(4);
    name(c.name);
    vector(c.minimum);
    vector(c.maximum);
    prs(c.prs);
    u32(c.source);
    u16(c.columns);
    u16(c.rows);
    u8(c.initialHeight);
    u8(c.flags);
    end();
    record(id, TYPE_COLLIDER, c.parent, false, true);
}

// The parent goes into the file but record() gets kNone, so the parent is not looked up and the
// chunk never counts as a root.
void GraphFileWriter::otherCollider(uint32_t id, uint32_t parent, uint16_t kind) {
    begin(TYPE_COLLIDER, 1, id);
    u32(parent);
    u16(kind);
    end();
    // Readers skip it: it joins no tree.
    record(id, TYPE_COLLIDER, kNone, false, false);
}

void GraphFileWriter::mesh(uint32_t id, uint16_t variant, const Mesh& m) {
    if (variant < 1 || variant > 3)
        fail(describe(TYPE_MESH, id) + ": mesh variants are 1-3");
    // Without this test the cast below would wrap: 65536 would be stored as 0 with all the entries
    // still following.
    if (m.subMeshes.size() > 0xFFFF)
        fail(describe(TYPE_MESH, id) + ": more than 65535 sub-meshes");
    begin(TYPE_MESH, variant, id);
    u32(m.parent);
    name(m.name);
    u16(static_cast<uint16_t>(m.subMeshes.size()));
    // Later variants insert fields in the middle, not at the end, so the order here is the format.
    // An entry takes 25 bytes in variant 1, 29 in variant 2 and 33 in variant 3.
    for (const SubMesh& s : m.subMeshes) {
        u32(s.vertexBuffer);
        u32(s.faceList);
        if (variant >= 2)
            u32(s.triangleInfo);
        u32(s.material);
        u32(s.texture);
        if (variant >= 3)
            u32(s.reflectionMap);
        u32(s.first);
        u32(s.count);
        u8(s.primitive);
    }
    end();
    record(id, TYPE_MESH, m.parent, false, true);
}

void GraphFileWriter::sprite(uint32_t id, uint16_t variant, const Sprite& s) {
    if (variant < 1 || variant > 2)
        fail(describe(TYPE_SPRITE, id) + ": sprite variants are 1 and 2");
    begin(TYPE_SPRITE, variant, id);
    u32(s.parent);
    name(s.name);
    f32(s.width);
    f32(s.height);
    fileName(s.image);
    u8(s.sizeMode);
    u8(s.srcBlend);
    u8(s.dstBlend);
    u32(s.colour);
    if (variant >= 2)
        f32(s.materialValue);
    end();
    record(id, TYPE_SPRITE, s.parent, false, true);
}

void GraphFileWriter::particleSystem(uint32_t id, const ParticleSystem& p) {
    begin(TYPE_PARTICLE_SYSTEM, 1, id);
    u32(p.parent);
    name(p.name);
    f32(p.scale);
    fileName(p.definition);
    end();
    record(id, TYPE_PARTICLE_SYSTEM, p.parent, false, true);
}

void GraphFileWriter::prsFrameGroup(uint32_t id, uint32_t parent, const std::string& text,
                                    const PrsFrameTrack& track) {
    if (track.keys.size() > 0xFFFF)
        fail(describe(TYPE_PRS_GROUP, id) + ": more than 65535 keys");
    begin(TYPE_PRS_GROUP, 1, id);
    u32(parent);
    name(text);
    u32(static_cast<uint32_t>(track.startFrame));
    u32(static_cast<uint32_t>(track.endFrame));
    u32(track.framesPerSecond);
    u32(0);
    u16(track.framesPerKey);
    u8(track.kinds);
    u16(static_cast<uint16_t>(track.keys.size()));
    // Positions are in each key. Kind 1 adds rotations and kind 2 rotations and scales, so a key
    // takes 12, 28 or 40 bytes; a different kind is written as positions alone.
    const bool rotations = track.kinds == 1 || track.kinds == 2;
    for (const PrsKey& k : track.keys) key(k, true, rotations, track.kinds == 2);
    end();
    record(id, TYPE_PRS_GROUP, parent, parent == kNone, false);
}

void GraphFileWriter::prsTrackGroup(uint32_t id, uint16_t variant, uint32_t parent, const std::string& text,
                                    const std::vector<PrsTrack>& tracks) {
    if (variant < 2)
        fail(describe(TYPE_PRS_GROUP, id) + ": track lists are variants 2 and up");
    if (tracks.size() > 0xFFFF)
        fail(describe(TYPE_PRS_GROUP, id) + ": more than 65535 tracks");
    begin(TYPE_PRS_GROUP, variant, id);
    u32(parent);
    name(text);
    u16(static_cast<uint16_t>(tracks.size()));
    for (const PrsTrack& t : tracks) {
        // A set bit means the part changes from key to key and is stored in each of them.
        const bool positions = t.flags & 0x2;
        const bool rotations = t.flags & 0x4;
        const bool scales = t.flags & 0x8;
        u32(static_cast<uint32_t>(t.startTime));
        u32(static_cast<uint32_t>(t.endTime));
        f32(t.keyRate);
        u16(t.flags);
        // A part without keys stores one fixed value from variant 3 on; variant 2 leaves it out.
        // With flags 0x4, position and scale are written once, 24 bytes, and each key holds a
        // 16-byte rotation.
        if (variant >= 3) {
            if (!positions)
                vector(t.position);
            if (!rotations)
                quaternion(t.rotation);
            if (!scales)
                vector(t.scale);
        }
        u32(static_cast<uint32_t>(t.keys.size()));
        for (const PrsKey& k : t.keys) key(k, positions, rotations, scales);
    }
    end();
    record(id, TYPE_PRS_GROUP, parent, parent == kNone, false);
}

// --- Resources and links -------------------------------------------------------------------------

void GraphFileWriter::vertexBuffer(uint32_t id, const VertexBuffer& b) {
    begin(TYPE_VERTEX_BUFFER, 1, id);
    u32(b.flags);
    u16(0);
    u32(static_cast<uint32_t>(b.vertices.size()));
    for (const Vertex& v : b.vertices) {
        vector(v.position);
        // The flags written above apply to all vertices and so fix their size. With all three bits
        // a vertex takes 12 + 12 + 4 + 8 = 36 bytes.
        if (b.flags & 0x1)
            vector(v.normal);
        if (b.flags & 0x2)
            u32(v.colour);
        if (b.flags & 0x4) {
            f32(v.u);
            f32(v.v);
        }
    }
    end();
}

void GraphFileWriter::faceList(uint32_t id, uint16_t variant, const std::vector<uint16_t>& indices) {
    // The stored count is in triangles for variant 1 and in indices for the others: 36 indices
    // give 12 or 36. The u16 limit applies to that count, so variant 1 can hold up to 196605
    // indices.
    const size_t count = variant == 1 ? indices.size() / 3 : indices.size();
    if (variant == 1 && indices.size() % 3 != 0)
        fail(describe(TYPE_FACE_LIST, id) + ": variant 1 holds whole triangles");
    if (count > 0xFFFF)
        fail(describe(TYPE_FACE_LIST, id) + ": the count is a u16");
    begin(TYPE_FACE_LIST, variant, id);
    u16(static_cast<uint16_t>(count));
    for (uint16_t i : indices) u16(i);
    end();
}

void GraphFileWriter::material(uint32_t id, uint16_t variant, const Material& m) {
    begin(TYPE_MATERIAL, variant, id);
    u32(m.diffuse);
    u32(m.specular);
    u32(m.ambient);
    u32(m.fourthColour);
    f32(m.power);
    u32(m.flags);
    u32(m.shadeMode);
    u8(m.srcBlend);
    u8(m.dstBlend);
    if (variant >= 2)
        f32(m.materialValue);
    end();
}

void GraphFileWriter::texture(uint32_t id, const std::string& image) {
    begin(TYPE_TEXTURE, 1, id);
    fileName(image);
    end();
}

// The flags choose the parts for the whole list, not per triangle. With all three bits clear only
// the count and the flags are written.
void GraphFileWriter::triangleInfoBuffer(uint32_t id, uint32_t flags,
                                         const std::vector<TriangleInfo>& triangles) {
    if (triangles.size() > 0xFFFF)
        fail(describe(TYPE_TRIANGLE_INFO, id) + ": the count is a u16");
    begin(TYPE_TRIANGLE_INFO, 1, id);
    u16(static_cast<uint16_t>(triangles.size()));
    u32(flags);
    for (const TriangleInfo& t : triangles) {
        if (flags & 0x1)
            for (uint32_t w : t.words) u32(w);
        if (flags & 0x2)
            for (float v : t.values) f32(v);
        if (flags & 0x4) {
            for (const auto& corner : t.corners) {
                f32(corner[0]);
                f32(corner[1]);
            }
        }
    }
    end();
}

void GraphFileWriter::nodeAttribute(uint32_t id, uint32_t target, const Bytes& data) {
    begin(TYPE_NODE_ATTRIBUTE, 1, id);
    u32(target);
    u32(static_cast<uint32_t>(data.size()));
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    end();
}

void GraphFileWriter::spring(uint32_t id, uint16_t variant, const Spring& s) {
    begin(TYPE_SPRING, variant, id);
    u32(s.nodeA);
    u32(s.nodeB);
    f32(s.stiffness);
    f32(s.damping);
    f32(s.restLength);
    if (variant >= 2) {
        f32(s.minFactor);
        f32(s.maxFactor);
    }
    end();
}

void GraphFileWriter::subFile(uint32_t id, const SubFile& s) {
    begin(TYPE_SUB_FILE, 1, id);
    u32(s.parent);
    name(s.name);
    prs(s.prs);
    fileName(s.file);
    u8(s.mode);
    end();
    // Only mode 0 without a parent counts as the root. In another mode a missing parent is neither
    // a root nor an error.
    record(id, TYPE_SUB_FILE, s.parent, s.mode == 0 && s.parent == kNone, false);
}

// --- Unchecked -----------------------------------------------------------------------------------

void GraphFileWriter::raw(uint16_t type, uint16_t variant, uint32_t id, const Bytes& data) {
    rawHeader(type, variant, id, static_cast<uint32_t>(data.size()), data);
}

// statedSize goes in as given, even when it differs from the data's length. The id is not added to
// m_ids and nothing is recorded, so duplicate ids pass here and no typed chunk can hang under this
// one.
void GraphFileWriter::rawHeader(uint16_t type, uint16_t variant, uint32_t id, uint32_t statedSize,
                                const Bytes& data) {
    m_hasRaw = true;
    u16(type);
    u16(variant);
    u32(id);
    u32(statedSize);
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
}

void GraphFileWriter::rawBytes(const Bytes& data) {
    m_hasRaw = true;
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
}

// --- Finishing -----------------------------------------------------------------------------------

bool GraphFileWriter::checkRecords() const {
    int roots = 0;
    for (const Record& r : m_records) {
        roots += r.root ? 1 : 0;
        if (r.parent == kNone) {
            if (r.needsParent) {
                // Set directly, as this method is const and fail() is not. The message stays, so
                // later calls of finish() fail as well.
                m_error = describe(r.type, r.id) + " has no parent";
                return false;
            }
            continue;
        }
        const auto parent = std::find_if(m_records.begin(), m_records.end(),
                                         [&r](const Record& p) { return p.id == r.parent; });
        if (parent == m_records.end()) {
            m_error = describe(r.type, r.id) + " names a parent that no chunk defines";
            return false;
        }
        // A mesh, sprite or particle system needs a geometry node; the rest need a group, a PRS
        // group or a type from 2000 up. So nodes cannot hang under geometry.
        const bool fits = isDrawable(r.type) ? parent->type == TYPE_GEOMETRY : isGroupKind(parent->type);
        if (!fits) {
            m_error = describe(r.type, r.id) + " cannot hang under " + describe(parent->type, parent->id);
            return false;
        }
    }
    // Two roots are refused in any case, while none is accepted once raw bytes were added, since
    // the root may be among them. A writer without chunks has none and fails.
    if (roots > 1 || (roots == 0 && !m_hasRaw)) {
        m_error = "the file has " + std::to_string(roots) + " roots instead of one";
        return false;
    }
    return true;
}

bool GraphFileWriter::finish(Bytes* out) const {
    // The stored error is tested first, so checkRecords() cannot replace it with a later one.
    if (!m_error.empty() || !checkRecords())
        return false;
    // out may be null for a check alone. The bytes are copied, so the writer keeps its own and
    // more chunks can follow.
    if (out)
        *out = m_bytes;
    return true;
}

}  // namespace tsc_tools
