/*
 * Compiles a text description of a level into the bytes of a graph file. LevelBuilder reads
 * settings and centre lines first, then writes a root group and two shared materials, then track
 * segments, then the numbered nodes; later stages index the lines and segments of earlier ones, so
 * the order is fixed. Record gives the build functions one numbered entry's keys, and Part
 * collects triangles that meshGeometry turns into chunks. The functions return false at the first
 * error with the message in the shared error string, and the finished bytes come from the writer's
 * own final check.
 */
#include "tools/lib/scene/LevelSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/lib/ContentFiles.h"
#include "tools/lib/SourceDescription.h"
#include "tools/lib/scene/GraphFileWriter.h"

namespace tsc_tools {

namespace {

using Writer = GraphFileWriter;

// The game's node types (graph-file chunk types) that levels hold.
enum : uint16_t {
    kTrackSegment = 2002,
    kCheckpoint = 2003,
    kTrigger = 2004,
    kStartLight = 2005,
    kSky = 2006,
    kSolid = 2007,
    kObstacle = 2008,
    kResetZone = 2009,
};

constexpr double kPi = 3.14159265358979323846;
// Bounds coordinates, road widths, box sizes and the sky radius alike; a plane may be twice this,
// which spans the whole world.
constexpr double kMaxCoordinate = 30000.0;
// Height-field grids are held to this many points a side.
constexpr int32_t kMaxGridSide = 256;
// Also keeps 16-bit vertex indices sufficient: a segment covers at most 4096 points plus one step
// at each end, and kerbs and verges use four vertices a point, so 4098 * 4 = 16392.
constexpr int32_t kMaxPoints = 4096;
// Lines, segments and nodes are each looked up as numbers 0 to 999.
constexpr int32_t kMaxNumbered = 1000;
// The game's helpers keep names of at most 255 characters; attribute texts are a name and a word.
constexpr size_t kMaxName = 255;

// Geometry is worked out in doubles; gv() narrows to the file's floats when a value is handed to
// the writer.
struct Vec {
    double x, y, z;
};

Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(Vec a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}

GraphVector gv(Vec v) {
    return GraphVector{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// The width is that of the whole road at this point; groundParts lays half of it on either side.
struct LinePoint {
    Vec at;
    double width;
};

// An open line of n points has n - 1 pieces; a closed one has n, the last running from point n - 1
// back to point 0.
struct Line {
    std::vector<LinePoint> points;
    bool closed = false;
};

// A mesh part: triangles over its own vertices, drawn with one texture (none: empty).
struct Part {
    std::vector<Writer::Vertex> vertices;
    std::vector<uint16_t> indices;
    std::string texture;

    // Returns the index of the new vertex for use in quad() and triangle(). Indices are 16 bits,
    // so a part must stay within 65536 vertices. Each normal points straight up, on box sides and
    // wedge faces too.
    uint16_t add(Vec p, double u, double v, uint32_t colour = 0xFFFFFFFFu) {
        Writer::Vertex vertex;
        vertex.position = gv(p);
        vertex.normal = GraphVector{0.0f, 1.0f, 0.0f};
        vertex.colour = colour;
        vertex.u = static_cast<float>(u);
        vertex.v = static_cast<float>(v);
        vertices.push_back(vertex);
        return static_cast<uint16_t>(vertices.size() - 1);
    }
    // Splits along the a-c diagonal. Corners go round the outline, and both triangles keep the
    // caller's winding, which decides the side that counts as the front.
    void quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        indices.insert(indices.end(), {a, b, c, a, c, d});
    }
    void triangle(uint16_t a, uint16_t b, uint16_t c) { indices.insert(indices.end(), {a, b, c}); }
};

// The reader of one numbered record's keys ("segment.N.", "node.N."), failing with file and key.
class Record {
public:
    // Keeps references to the description and the error string, so both must outlive the record;
    // the prefix is copied, so a temporary is fine.
    Record(const SourceDescription& d, const std::string& prefix, std::string* error)
        : d(d), prefix(prefix), error(error) {}

    std::string key(const char* name) const { return prefix + name; }
    bool has(const char* name) const { return d.has(key(name)); }
    // An empty text is an error here, so callers can take an empty string to mean that an optional
    // key was absent.
    bool text(const char* name, std::string* out) const {
        if (!d.getText(key(name), out, error))
            return false;
        if (out->empty() || out->size() > kMaxName)
            return fail(name, "expected a text of 1 to 255 characters");
        return true;
    }
    bool file(const char* name, std::string* out) const { return d.getFileName(key(name), out, error); }
    bool integer(const char* name, int32_t min, int32_t max, int32_t* out) const {
        return d.getInt(key(name), min, max, out, error);
    }
    bool real(const char* name, double min, double max, double* out) const {
        return d.getReal(key(name), min, max, out, error);
    }
    bool colour(const char* name, uint32_t* out) const { return d.getColour(key(name), out, error); }
    // x,y,z within the world.
    bool vector(const char* name, Vec* out) const {
        std::vector<std::string> items;
        double v[3];
        // The bounds 3, 3 ask for exactly three items, so the loop below can index them without a
        // check.
        if (!d.getList(key(name), 3, 3, &items, error))
            return false;
        for (int i = 0; i < 3; ++i) {
            if (!parseSourceReal(items[i], &v[i]) || std::fabs(v[i]) > kMaxCoordinate)
                return fail(name, "expected three numbers within +-30000");
        }
        *out = Vec{v[0], v[1], v[2]};
        return true;
    }
    // Extents above 0.
    bool size(const char* name, Vec* out) const {
        if (!vector(name, out))
            return false;
        if (out->x <= 0 || out->y <= 0 || out->z <= 0)
            return fail(name, "expected three sizes above 0");
        return true;
    }
    // Always returns false, so a caller can report and leave in one statement.
    bool fail(const char* name, const std::string& what) const {
        *error = d.fail(key(name), what);
        return false;
    }

    const SourceDescription& d;
    const std::string prefix;
    std::string* error;
};

// Good for a single build: ids, chunks, lines and segments accumulate in the members and are not
// reset. buildLevel makes a new one for each call.
class LevelBuilder {
public:
    LevelBuilder(const SourceDescription& d, std::string* error) : d(d), error(error) {}

    bool build(std::vector<uint8_t>* out);

private:
    // Hands out 1, 2, 3 and so on in order of creation, across all chunk kinds, which keeps ids
    // unique in the file and the same for the same description.
    uint32_t newId() { return m_nextId++; }
    uint32_t textureId(const std::string& image);
    // A geometry holding one mesh of the parts; its id.
    uint32_t meshGeometry(uint32_t parent, const std::string& geometryName, const std::string& meshName,
                          const std::vector<Part>& parts, const GraphPrs& prs, uint32_t material);
    // A height field over the box (in the parent's frame) following the source geometry.
    void heightField(uint32_t parent, Vec minimum, Vec maximum, uint32_t source);

    bool readSettings();
    bool readLines();
    bool buildSegments();
    bool buildSegment(const Record& r);
    // The road, kerbs and verges along points [from, to] of the line and one step into each
    // neighbouring piece (three parts), the road markings along [from, to] alone, and the extent
    // of the three parts in *low and *high. The steps into the neighbours repeat their triangles
    // exactly, so they draw the same pixels; they let the height field that follows the parts
    // cover the joints, where a field's edge would otherwise blend in points no triangle covers.
    void groundParts(const Line& line, int32_t from, int32_t count, std::vector<Part>* parts, Part* marks,
                     Vec* low, Vec* high) const;
    bool buildNodes();
    bool buildNode(const Record& r, const std::string& type);
    bool boxNode(const Record& r, uint16_t type, bool visible);
    bool rampNode(const Record& r);
    bool animatedNode(const Record& r);
    bool pathNode(const Record& r);
    bool spawnNode(const Record& r);
    bool startLightNode(const Record& r);
    bool skyNode(const Record& r);
    bool planeNode(const Record& r);
    // The segment a node names, as its parent.
    bool parentSegment(const Record& r, uint32_t* out) const;
    void attribute(uint32_t target, const std::string& text);

    const SourceDescription& d;
    std::string* error;
    Writer w;
    uint32_t m_nextId = 1;
    uint32_t m_root = 0;
    uint32_t m_material = 0;
    uint32_t m_twoSided = 0;
    // Image file name to texture chunk id, so parts that use the same image share one chunk.
    std::map<std::string, uint32_t> m_textures;
    std::string m_road, m_kerb, m_verge, m_detail;
    // The next three hold the defaults for the optional keys kerb.width, verge.width and cell.
    double m_kerbWidth = 1.0;
    double m_vergeWidth = 8.0;
    double m_cell = 1.0;
    std::vector<Line> m_lines;
    // Ids of the segment nodes, indexed by the number in "segment.N."; nodes name their parent by
    // that number.
    std::vector<uint32_t> m_segments;
    int32_t m_spawns = 0;
};

// Writes a texture chunk on the first use of an image and returns the known id after that. The
// comparison is by exact text, so two spellings of one file give two chunks.
uint32_t LevelBuilder::textureId(const std::string& image) {
    const auto found = m_textures.find(image);
    if (found != m_textures.end())
        return found->second;
    const uint32_t id = newId();
    w.texture(id, image);
    m_textures[image] = id;
    return id;
}

uint32_t LevelBuilder::meshGeometry(uint32_t parent, const std::string& geometryName,
                                    const std::string& meshName, const std::vector<Part>& parts,
                                    const GraphPrs& prs, uint32_t material) {
    // The geometry's id is taken first because the mesh needs it as parent; the buffers and
    // textures then follow before the mesh chunk that refers to them.
    const uint32_t geometry = newId();
    w.geometry(geometry, parent, geometryName, prs);
    Writer::Mesh mesh;
    mesh.parent = geometry;
    mesh.name = meshName;
    for (const Part& part : parts) {
        // A part without triangles gets no buffers and no sub-mesh.
        if (part.indices.empty())
            continue;
        Writer::VertexBuffer buffer;
        // Normals, colours and texture coordinates.
        buffer.flags = 7;
        buffer.vertices = part.vertices;
        const uint32_t vertexBuffer = newId();
        w.vertexBuffer(vertexBuffer, buffer);
        const uint32_t faces = newId();
        // Variant 1 stores triangles and needs a multiple of three indices, which holds because
        // parts grow only through quad() and triangle().
        w.faceList(faces, 1, part.indices);
        Writer::SubMesh sub;
        sub.vertexBuffer = vertexBuffer;
        sub.faceList = faces;
        sub.material = material;
        sub.texture = part.texture.empty() ? Writer::kNone : textureId(part.texture);
        // Counts indices rather than triangles: one quad gives 6.
        sub.count = static_cast<uint32_t>(part.indices.size());
        sub.primitive = 1;
        mesh.subMeshes.push_back(sub);
    }
    w.mesh(newId(), 1, mesh);
    return geometry;
}

// The collider keeps the default placement, so its box is in the parent's frame. The source
// geometry's id must exist already, so callers write the mesh first.
void LevelBuilder::heightField(uint32_t parent, Vec minimum, Vec maximum, uint32_t source) {
    Writer::HeightFieldCollider field;
    field.parent = parent;
    field.minimum = gv(minimum);
    field.maximum = gv(maximum);
    field.source = source;
    // Points along one side: one more than the cells needed to cover the extent. With a cell of 1,
    // an extent of 9.4 gives ceil(9.4) + 1 = 11 points. The result is held to 2 to 256, so an
    // extent of 400 gets 256 points instead of 401 and a coarser grid than the cell setting asks
    // for.
    const auto side = [this](double extent) {
        const int32_t n = static_cast<int32_t>(std::ceil(extent / m_cell)) + 1;
        return static_cast<uint16_t>(std::clamp(n, 2, kMaxGridSide));
    };
    field.columns = side(maximum.x - minimum.x);
    field.rows = side(maximum.z - minimum.z);
    w.heightFieldCollider(newId(), field);
}

bool LevelBuilder::readSettings() {
    if (!d.getFileName("road.texture", &m_road, error) || !d.getFileName("kerb.texture", &m_kerb, error) ||
        !d.getFileName("verge.texture", &m_verge, error) ||
        !d.getFileName("detail.texture", &m_detail, error) ||
        !d.getOptionalReal("kerb.width", 0.0, 100.0, &m_kerbWidth, error) ||
        !d.getOptionalReal("verge.width", 0.0, 1000.0, &m_vergeWidth, error) ||
        !d.getOptionalReal("cell", 0.25, 100.0, &m_cell, error))
        return false;
    return true;
}

// Reads "line.0", "line.1" and on until the first missing number; a gap ends the list and later
// lines stay unread.
bool LevelBuilder::readLines() {
    for (int32_t n = 0; n < kMaxNumbered; ++n) {
        const std::string key = "line." + std::to_string(n);
        if (!d.has(key))
            break;
        std::vector<std::string> items;
        // Four numbers a point, so the minimum of 8 items means at least two points.
        if (!d.getList(key, 8, kMaxPoints * 4, &items, error))
            return false;
        if (items.size() % 4 != 0) {
            *error = d.fail(key, "expected points of four numbers: x, y, z and the road's width");
            return false;
        }
        Line line;
        for (size_t i = 0; i < items.size(); i += 4) {
            double v[4];
            for (size_t k = 0; k < 4; ++k) {
                // The width passes the same +-30000 test as the coordinates before it is checked
                // to be above 0.
                if (!parseSourceReal(items[i + k], &v[k]) || std::fabs(v[k]) > kMaxCoordinate) {
                    *error = d.fail(key, "\"" + items[i + k] + "\" is no number within +-30000");
                    return false;
                }
            }
            if (v[3] <= 0) {
                *error = d.fail(key, "a road width must be above 0");
                return false;
            }
            line.points.push_back(LinePoint{Vec{v[0], v[1], v[2]}, v[3]});
        }
        int32_t closed = 0;
        if (!d.getOptionalInt(key + ".closed", 0, 1, &closed, error))
            return false;
        line.closed = closed != 0;
        m_lines.push_back(line);
    }
    // Besides reporting an empty level, this guarantees that the range 0 to size - 1 for a
    // segment's line index is not empty.
    if (m_lines.empty()) {
        *error = d.fail("line.0", "a level needs a centre line");
        return false;
    }
    return true;
}

// Writes no chunks, only fills the parts. It walks the points from first to last, adds one
// cross-section of vertices at each, and joins it to the one before with quads. The caller ensures
// count is at least 1 and, on an open line, that from + count is a valid point.
void LevelBuilder::groundParts(const Line& line, int32_t from, int32_t count, std::vector<Part>* parts,
                               Part* marks, Vec* low, Vec* high) const {
    const int32_t n = static_cast<int32_t>(line.points.size());
    // Maps any index onto the line, negative ones too: with 10 points, -1 gives ((-1 % 10) + 10) %
    // 10 = 9 and 12 gives 2.
    auto wrap = [n](int32_t i) { return ((i % n) + n) % n; };
    auto point = [&](int32_t i) -> const LinePoint& { return line.points[static_cast<size_t>(wrap(i))]; };
    // Texture coordinates run along the whole line, so the pieces of two segments (and the steps
    // one takes into the other) meet without a seam; a loop's length is stretched to a whole
    // number of the textures' repeats (every 40 units covers all of them on a 10-unit road).
    std::vector<double> distance(static_cast<size_t>(n) + 1, 0.0);
    // Running length in the ground plane, height ignored. The last entry includes the step from
    // the final point back to point 0, which counts only for a closed line.
    for (int32_t i = 1; i <= n; ++i) {
        const Vec step = point(i).at - point(i - 1).at;
        distance[static_cast<size_t>(i)] =
            distance[static_cast<size_t>(i - 1)] + std::sqrt(step.x * step.x + step.z * step.z);
    }
    const double total =
        line.closed ? distance[static_cast<size_t>(n)] : distance[static_cast<size_t>(n - 1)];
    // A loop of 90 units has round(2.25) = 2 repeats, so lengths are scaled by 80 / 90; one of 100
    // rounds to 3 and is scaled by 1.2. The lower bound of 1 keeps a very short loop from getting
    // zero repeats.
    const double stretch =
        line.closed && total > 0 ? std::max(1.0, std::round(total / 40.0)) * 40.0 / total : 1.0;
    // Carries on past either end of a loop instead of jumping back to 0. With 10 points, index -1
    // is point 9 on lap -1, so it lies the length of the closing step before 0, and index 12 is
    // point 2 plus one whole length.
    auto alongAt = [&](int32_t i) {
        const int32_t laps = (i - wrap(i)) / n;
        return (distance[static_cast<size_t>(wrap(i))] + laps * total) * stretch;
    };
    Part road{{}, {}, m_road};
    Part kerbs{{}, {}, m_kerb};
    Part verges{{}, {}, m_verge};
    *marks = Part{{}, {}, m_detail};
    *low = Vec{1e9, 1e9, 1e9};
    *high = Vec{-1e9, -1e9, -1e9};
    // One extra step on each side, unless an open line ends there. For from = 5 and count = 5 on
    // an open line of 20 points the walk covers 4 to 11, of which 5 to 10 are the segment's own.
    const int32_t first = line.closed || from > 0 ? from - 1 : from;
    const int32_t last = line.closed || from + count < n - 1 ? from + count + 1 : from + count;
    // The road runs between the edges of each point's cross-section, outward the kerbs and verges.
    std::vector<uint16_t> previous;
    for (int32_t i = first; i <= last; ++i) {
        const LinePoint& p = point(i);
        // The direction at a point looks at both neighbours, so the pieces of two segments meet.
        const bool hasPrevious = line.closed || i > 0;
        const bool hasNext = line.closed || i < n - 1;
        const Vec a = hasPrevious ? point(i - 1).at : p.at;
        const Vec b = hasNext ? point(i + 1).at : p.at;
        Vec t{b.x - a.x, 0.0, b.z - a.z};
        const double length = std::sqrt(t.x * t.x + t.z * t.z);
        // When both neighbours share the same ground position there is no direction, so +z stands
        // in and the division by zero is avoided.
        t = length > 0 ? t * (1.0 / length) : Vec{0, 0, 1};
        // A quarter turn in the ground plane: travelling along +z gives +x, which the names below
        // call right. It has no height, so the cross-section is level from edge to edge of the
        // road even on a slope.
        const Vec side{t.z, 0.0, -t.x};
        const double along = alongAt(i);
        const double half = p.width / 2;
        const Vec left = p.at - side * half;
        const Vec right = p.at + side * half;
        // The outer kerb edge rises 0.05 above the road, and the outer verge edge drops 0.3 from
        // there, ending 0.25 below the road.
        const Vec kerbLeft = left - side * m_kerbWidth + Vec{0, 0.05, 0};
        const Vec kerbRight = right + side * m_kerbWidth + Vec{0, 0.05, 0};
        const Vec vergeLeft = kerbLeft - side * m_vergeWidth + Vec{0, -0.3, 0};
        const Vec vergeRight = kerbRight + side * m_vergeWidth + Vec{0, -0.3, 0};
        // Slots used by the quads below: 0 and 1 road left and right, 2 and 3 left kerb inner and
        // outer, 4 and 5 right kerb, 6 and 7 left verge, 8 and 9 right verge. Kerb and verge
        // corners at the same place are separate vertices because they belong to different parts.
        const std::vector<uint16_t> ring = {
            road.add(left, 0.0, along / p.width),    road.add(right, 1.0, along / p.width),
            kerbs.add(left, 0.0, along / 4.0),       kerbs.add(kerbLeft, 1.0, along / 4.0),
            kerbs.add(right, 0.0, along / 4.0),      kerbs.add(kerbRight, 1.0, along / 4.0),
            verges.add(kerbLeft, 0.0, along / 8.0),  verges.add(vergeLeft, m_vergeWidth / 8.0, along / 8.0),
            verges.add(kerbRight, 0.0, along / 8.0), verges.add(vergeRight, m_vergeWidth / 8.0, along / 8.0),
        };
        // The markings skip the steps into the neighbours. They sit 0.03 above the road, a strip
        // 0.3 wide.
        const bool own = i >= from && i <= from + count;
        const uint16_t markLeft =
            own ? marks->add(p.at - side * 0.15 + Vec{0, 0.03, 0}, 0.0, along / 2.0) : 0;
        const uint16_t markRight =
            own ? marks->add(p.at + side * 0.15 + Vec{0, 0.03, 0}, 1.0, along / 2.0) : 0;
        // These four corners are enough for the extent: the road's edges lie between the kerbs' in
        // plan, and between kerb and verge in height.
        for (const Vec& v : {vergeLeft, vergeRight, kerbLeft, kerbRight}) {
            *low = Vec{std::min(low->x, v.x), std::min(low->y, v.y), std::min(low->z, v.z)};
            *high = Vec{std::max(high->x, v.x), std::max(high->y, v.y), std::max(high->z, v.z)};
        }
        if (i > first) {
            // Front faces wind counter-clockwise as the camera sees them: here seen from above.
            road.quad(previous[0], previous[1], ring[1], ring[0]);
            kerbs.quad(previous[3], previous[2], ring[2], ring[3]);
            kerbs.quad(previous[4], previous[5], ring[5], ring[4]);
            verges.quad(previous[7], previous[6], ring[6], ring[7]);
            verges.quad(previous[8], previous[9], ring[9], ring[8]);
            // Each own point adds exactly two marking vertices, so the pair of the previous point
            // is always two indices back. The first own point has no such pair, hence the strict
            // comparison.
            if (own && i > from)
                marks->quad(static_cast<uint16_t>(markLeft - 2), static_cast<uint16_t>(markRight - 2),
                            markRight, markLeft);
        }
        // The next cross-section joins on to this one.
        previous = ring;
    }
    *parts = {road, kerbs, verges};
}

// Writes a segment node with its ground mesh and the height field that follows it, plus the
// markings when "detail" is 1. Node and ground use the default placement, so positions stay in
// level coordinates.
bool LevelBuilder::buildSegment(const Record& r) {
    std::string name;
    int32_t lineIndex = 0, from = 0, to = 0, detail = 0;
    if (!r.text("name", &name) ||
        !r.integer("line", 0, static_cast<int32_t>(m_lines.size()) - 1, &lineIndex) ||
        !r.integer("from", 0, kMaxPoints, &from) || !r.integer("to", 0, kMaxPoints, &to) ||
        !d.getOptionalInt(r.key("detail"), 0, 1, &detail, error))
        return false;
    const Line& line = m_lines[static_cast<size_t>(lineIndex)];
    const int32_t n = static_cast<int32_t>(line.points.size());
    if (from >= n || to >= n)
        return r.fail(from >= n ? "from" : "to", "no such point on line " + std::to_string(lineIndex));
    // On a loop a piece may run over the start: from 8 to 2 on 10 points gives (2 - 8 + 10) % 10 =
    // 4 steps. Equal ends give 0 and are refused, so one segment can't cover a whole loop.
    const int32_t count = line.closed ? (to - from + n) % n : to - from;
    if (count < 1)
        return r.fail("to", "the piece needs at least two points, in the line's direction");
    const uint32_t segment = newId();
    w.gameNode(kTrackSegment, segment, m_root, name);
    std::vector<Part> parts;
    Part marks;
    Vec low, high;
    groundParts(line, from, count, &parts, &marks, &low, &high);
    // Taken before the segment is stored, so it equals the segment's own number.
    const std::string number = std::to_string(m_segments.size());
    const uint32_t ground =
        meshGeometry(segment, "GROUND" + number, "ground" + number, parts, GraphPrs(), m_material);
    // The margins keep the mesh inside the box, 0.5 sideways and 2 up and down. The field follows
    // the ground geometry alone; the markings are a geometry of their own.
    heightField(segment, low - Vec{0.5, 2.0, 0.5}, high + Vec{0.5, 2.0, 0.5}, ground);
    if (detail)
        meshGeometry(segment, "MARKS" + number, "marks" + number + "_HD", {marks}, GraphPrs(), m_material);
    m_segments.push_back(segment);
    return true;
}

// Stops at the first number without a "name" key.
bool LevelBuilder::buildSegments() {
    for (int32_t n = 0; n < kMaxNumbered; ++n) {
        const Record r(d, "segment." + std::to_string(n) + ".", error);
        if (!r.has("name"))
            break;
        if (!buildSegment(r))
            return false;
    }
    // Also ensures that parentSegment has a valid range to check against.
    if (m_segments.empty()) {
        *error = d.fail("segment.0.name", "a level needs a track segment");
        return false;
    }
    return true;
}

// --- Nodes ---------------------------------------------------------------------------------------

// A box standing on the origin: six faces with their own corners.
std::vector<Part> boxParts(Vec size, const std::string& texture) {
    Part p{{}, {}, texture};
    const double x = size.x / 2, y = size.y, z = size.z / 2;
    // Corners 0 to 3 go round the base and 4 to 7 round the top in the same order, so i + 4 is
    // above i.
    const Vec c[8] = {{-x, 0, -z}, {x, 0, -z}, {x, 0, z}, {-x, 0, z},
                      {-x, y, -z}, {x, y, -z}, {x, y, z}, {-x, y, z}};
    const int faces[6][4] = {{4, 7, 6, 5}, {0, 1, 2, 3}, {3, 2, 6, 7},
                             {1, 0, 4, 5}, {2, 1, 5, 6}, {0, 3, 7, 4}};
    // Four new vertices a face, so that each face shows the whole texture once.
    for (const auto& f : faces) {
        const uint16_t a = p.add(c[f[0]], 0, 0), b = p.add(c[f[1]], 1, 0), e = p.add(c[f[2]], 1, 1),
                       g = p.add(c[f[3]], 0, 1);
        // The corners run clockwise seen from outside; front faces wind the other way.
        p.quad(a, g, e, b);
    }
    return {p};
}

bool LevelBuilder::parentSegment(const Record& r, uint32_t* out) const {
    int32_t segment = 0;
    if (!r.integer("segment", 0, static_cast<int32_t>(m_segments.size()) - 1, &segment))
        return false;
    *out = m_segments[static_cast<size_t>(segment)];
    return true;
}

// Default rotation and scale, position only.
GraphPrs placedAt(Vec at) {
    GraphPrs prs;
    prs.position = gv(at);
    return prs;
}

// A game node with a box collider, and a textured box of the same size when visible. The texture
// key is read only in that case.
bool LevelBuilder::boxNode(const Record& r, uint16_t type, bool visible) {
    std::string name, texture;
    uint32_t parent = 0;
    Vec at, size;
    if (!r.text("name", &name) || !parentSegment(r, &parent) || !r.vector("at", &at) ||
        !r.size("size", &size) || (visible && !r.file("texture", &texture)))
        return false;
    const uint32_t node = newId();
    // The parent segment has no offset of its own, so "at" remains a level position although the
    // node hangs under the segment.
    w.gameNode(type, node, parent, name, placedAt(at));
    Writer::BoxCollider box;
    box.parent = node;
    box.shape = 3;
    box.cornerA = gv(Vec{-size.x / 2, 0, -size.z / 2});
    box.cornerB = gv(Vec{size.x / 2, size.y, size.z / 2});
    w.boxCollider(newId(), box);
    if (visible)
        meshGeometry(node, name + ".BOX", "box", boxParts(size, texture), GraphPrs(), m_material);
    return true;
}

// Unlike a box, the ramp starts at its position and extends along its own +z, turned by the
// heading about the vertical axis. Driving on it rests on a height field of its own, placed under
// the same group and so turned with it.
bool LevelBuilder::rampNode(const Record& r) {
    std::string name, texture;
    uint32_t parent = 0;
    Vec at, size;
    double heading = 0;
    if (!r.text("name", &name) || !parentSegment(r, &parent) || !r.vector("at", &at) ||
        !r.size("size", &size) || !r.real("heading", -360.0, 360.0, &heading) || !r.file("texture", &texture))
        return false;
    GraphPrs prs = placedAt(at);
    // Half the heading in radians, as a quaternion takes it: 90 degrees gives 0.785, whose sine
    // and cosine are both 0.707.
    const double half = heading * kPi / 360.0;
    prs.rotation =
        GraphQuaternion{0.0f, static_cast<float>(std::sin(half)), 0.0f, static_cast<float>(std::cos(half))};
    const uint32_t group = newId();
    w.group(group, parent, name, prs);
    // The wedge: up from its low edge at z = 0 to its height at z = length, open below.
    Part p{{}, {}, texture};
    const double x = size.x / 2, h = size.y, l = size.z;
    const uint16_t a = p.add({-x, 0, 0}, 0, 0), b = p.add({x, 0, 0}, 1, 0), c = p.add({x, h, l}, 1, 1),
                   e = p.add({-x, h, l}, 0, 1);
    p.quad(a, b, c, e);
    const uint16_t f = p.add({-x, 0, l}, 0, 0), g = p.add({x, 0, l}, 1, 0), k = p.add({x, h, l}, 1, 1),
                   m = p.add({-x, h, l}, 0, 1);
    p.quad(g, f, m, k);
    p.triangle(p.add({x, 0, 0}, 0, 0), p.add({x, 0, l}, 1, 0), p.add({x, h, l}, 1, 1));
    p.triangle(p.add({-x, 0, l}, 0, 0), p.add({-x, 0, 0}, 1, 0), p.add({-x, h, l}, 0, 1));
    const uint32_t wedge = meshGeometry(group, name + ".WEDGE", "wedge", {p}, GraphPrs(), m_material);
    // The box leaves 0.5 around the wedge and 1 above and below it.
    heightField(group, Vec{-x - 0.5, -1.0, -0.5}, Vec{x + 0.5, h + 1.0, l + 0.5}, wedge);
    return true;
}

// Hangs under the root rather than a segment, and the group's track sets its position, so the keys
// hold level positions.
bool LevelBuilder::animatedNode(const Record& r) {
    std::string name, texture;
    Vec at, size, move;
    int32_t time = 0;
    if (!r.text("name", &name) || !r.vector("at", &at) || !r.size("size", &size) ||
        !r.file("texture", &texture) || !r.vector("move", &move) || !r.integer("time", 100, 600000, &time))
        return false;
    // Out by `move` in half the time, back in the other half.
    Writer::PrsTrack track;
    track.startTime = 0;
    track.endTime = time;
    // Three keys make two intervals over the whole time in milliseconds: 4000 gives 0.5 intervals
    // a second, one every 2 seconds. The lower bound on "time" rules out a division by zero.
    track.keyRate = 2000.0f / static_cast<float>(time);
    // Bit 1 alone: position keys, without rotation or scale keys.
    track.flags = 2;
    for (const Vec& p : {at, at + move, at}) {
        Writer::PrsKey key;
        key.position = gv(p);
        track.keys.push_back(key);
    }
    const uint32_t group = newId();
    w.prsTrackGroup(group, 2, m_root, name, {track});
    meshGeometry(group, name + ".BOX", "box", boxParts(size, texture), GraphPrs(), m_material);
    return true;
}

// The data is the text with a terminating zero byte. The target must be written before, as its id
// is needed here.
void LevelBuilder::attribute(uint32_t target, const std::string& text) {
    Writer::Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    w.nodeAttribute(newId(), target, bytes);
}

// A helper at the point, with its links and speed attached as attribute texts such as "next P2"
// and "speed 12.500". "alternate" and "speed" are optional.
bool LevelBuilder::pathNode(const Record& r) {
    std::string name, next, alternate, bad;
    Vec at;
    double speed = 0;
    if (!r.text("name", &name) || !r.vector("at", &at) || !r.text("next", &next) || !r.text("bad", &bad) ||
        (r.has("alternate") && !r.text("alternate", &alternate)) ||
        (r.has("speed") && !r.real("speed", 0.0, 1000.0, &speed)))
        return false;
    const uint32_t helper = newId();
    w.helper(helper, m_root, name, gv(at));
    attribute(helper, "next " + next);
    // The alternative uses the same "next" word as the main link and is written after it.
    if (!alternate.empty())
        attribute(helper, "next " + alternate);
    attribute(helper, "bad " + bad);
    if (r.has("speed")) {
        char text[40];
        std::snprintf(text, sizeof text, "speed %.3f", speed);
        attribute(helper, text);
    }
    return true;
}

// Each spawn point is a pair of root helpers, SP00 for the position and SD00 for the target,
// numbered in the order the spawn nodes appear and not by their node number.
bool LevelBuilder::spawnNode(const Record& r) {
    Vec at, target;
    if (!r.vector("at", &at) || !r.vector("target", &target))
        return false;
    if (m_spawns >= 6)
        return r.fail("at", "a level has at most six spawn points");
    char name[16];
    std::snprintf(name, sizeof name, "SP%02d", m_spawns);
    w.helper(newId(), m_root, name, gv(at));
    std::snprintf(name, sizeof name, "SD%02d", m_spawns);
    w.helper(newId(), m_root, name, gv(target));
    ++m_spawns;
    return true;
}

// A node "SL" with one geometry a lamp, SL00 and up, each holding a square sprite.
bool LevelBuilder::startLightNode(const Record& r) {
    Vec at;
    int32_t lamps = 0;
    std::string texture;
    double size = 0;
    if (!r.vector("at", &at) || !r.integer("lamps", 1, 10, &lamps) || !r.file("lamp.texture", &texture) ||
        !r.real("lamp.size", 0.1, 100.0, &size))
        return false;
    const uint32_t light = newId();
    w.gameNode(kStartLight, light, m_root, "SL", placedAt(at));
    for (int32_t i = 0; i < lamps; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "SL%02d", i);
        const uint32_t geometry = newId();
        // Spaces the lamps 1.25 sizes apart and centres the row on the node: three lamps of size 2
        // stand at -2.5, 0 and 2.5. Dividing by 2.0 keeps the half step for even counts, so two
        // lamps stand at -1.25 and 1.25.
        w.geometry(geometry, light, name, placedAt(Vec{(i - (lamps - 1) / 2.0) * size * 1.25, 0, 0}));
        Writer::Sprite sprite;
        sprite.parent = geometry;
        sprite.name = std::string("lamp") + name;
        sprite.width = static_cast<float>(size);
        sprite.height = static_cast<float>(size);
        sprite.image = texture;
        w.sprite(newId(), 1, sprite);
    }
    return true;
}

bool LevelBuilder::skyNode(const Record& r) {
    double radius = 0;
    uint32_t top = 0, horizon = 0;
    if (!r.real("radius", 1.0, kMaxCoordinate, &radius) || !r.colour("top", &top) ||
        !r.colour("horizon", &horizon))
        return false;
    // A dome of rings from the horizon (ring 0, a little below it) to the top.
    constexpr int kRings = 6, kSectors = 16;
    Part dome;
    // Mixes the three low bytes one by one and sets the top byte to FF. Halfway between 0x40 and
    // 0x80 a byte becomes 0x60.
    auto blend = [&](double t) {
        uint32_t c = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const double a = (horizon >> shift) & 0xFF, b = (top >> shift) & 0xFF;
            c |= static_cast<uint32_t>(std::lround(a + (b - a) * t)) << shift;
        }
        return c;
    };
    for (int ring = 0; ring <= kRings; ++ring) {
        const double t = static_cast<double>(ring) / kRings;
        // From 0.1 radians below the horizon at ring 0 to straight up at ring 6, in equal steps.
        const double elevation = -0.1 + t * (kPi / 2 + 0.1);
        for (int s = 0; s < kSectors; ++s) {
            const double azimuth = 2 * kPi * s / kSectors;
            const Vec p{radius * std::cos(elevation) * std::sin(azimuth), radius * std::sin(elevation),
                        radius * std::cos(elevation) * std::cos(azimuth)};
            dome.add(p, 0, 0, blend(t));
        }
    }
    for (int ring = 0; ring < kRings; ++ring) {
        for (int s = 0; s < kSectors; ++s) {
            // Rings are stored one after another, 16 vertices each; the remainder joins sector 15
            // back to sector 0.
            const auto at = [&](int rr, int ss) {
                return static_cast<uint16_t>(rr * kSectors + (ss % kSectors));
            };
            // The top ring's vertices all fall on one point, so the uppermost quads shrink to
            // triangles there.
            dome.quad(at(ring, s), at(ring + 1, s), at(ring + 1, s + 1), at(ring, s + 1));
        }
    }
    const uint32_t sky = newId();
    w.gameNode(kSky, sky, m_root, "SKY");
    // The dome has no texture, only vertex colours, and takes the two-sided material so that it
    // draws from within.
    meshGeometry(sky, "DOME", "dome", {dome}, GraphPrs(), m_twoSided);
    return true;
}

bool LevelBuilder::planeNode(const Record& r) {
    std::string name, texture;
    Vec at;
    std::vector<std::string> items;
    double extent[2] = {0, 0}, repeat = 0;
    // Two numbers, so the list is read directly and not through Record::vector, which demands
    // three.
    if (!r.text("name", &name) || !r.vector("at", &at) || !d.getList(r.key("size"), 2, 2, &items, error) ||
        !r.file("texture", &texture) || !r.real("repeat", 0.1, 1000.0, &repeat))
        return false;
    for (int i = 0; i < 2; ++i) {
        if (!parseSourceReal(items[size_t(i)], &extent[i]) || extent[i] <= 0 ||
            extent[i] > 2 * kMaxCoordinate)
            return r.fail("size", "expected two sizes above 0 and within 60000");
    }
    // One quad facing up, its texture repeated every `repeat` units.
    Part p{{}, {}, texture};
    const double x = extent[0] / 2, z = extent[1] / 2;
    // The position is added to the vertices themselves and the geometry keeps the default
    // placement. A side of 100 with repeat 20 gets texture coordinates from 0 to 5.
    const uint16_t a = p.add(at + Vec{-x, 0, -z}, 0, 0), b = p.add(at + Vec{x, 0, -z}, extent[0] / repeat, 0),
                   c = p.add(at + Vec{x, 0, z}, extent[0] / repeat, extent[1] / repeat),
                   e = p.add(at + Vec{-x, 0, z}, 0, extent[1] / repeat);
    p.quad(a, b, c, e);
    meshGeometry(m_root, name, "plane", {p}, GraphPrs(), m_material);
    return true;
}

// Picks the builder by type. Checkpoints, triggers and reset zones have a collider only; obstacles
// and solids also get a visible box.
bool LevelBuilder::buildNode(const Record& r, const std::string& type) {
    if (type == "checkpoint")
        return boxNode(r, kCheckpoint, false);
    if (type == "trigger")
        return boxNode(r, kTrigger, false);
    if (type == "resetzone")
        return boxNode(r, kResetZone, false);
    if (type == "obstacle")
        return boxNode(r, kObstacle, true);
    if (type == "solid")
        return boxNode(r, kSolid, true);
    if (type == "ramp")
        return rampNode(r);
    if (type == "animated")
        return animatedNode(r);
    if (type == "path")
        return pathNode(r);
    if (type == "spawn")
        return spawnNode(r);
    if (type == "startlight")
        return startLightNode(r);
    if (type == "sky")
        return skyNode(r);
    if (type == "plane")
        return planeNode(r);
    if (type == "helper") {
        std::string name;
        Vec at;
        if (!r.text("name", &name) || !r.vector("at", &at))
            return false;
        w.helper(newId(), m_root, name, gv(at));
        return true;
    }
    return r.fail("type", "unknown node type \"" + type +
                              "\" (checkpoint, trigger, resetzone, obstacle, solid, ramp, animated, path, "
                              "spawn, startlight, sky, plane, helper)");
}

// Nodes are optional: a missing "node.0.type" leaves a level of segments only. A gap in the
// numbers ends the list.
bool LevelBuilder::buildNodes() {
    for (int32_t n = 0; n < kMaxNumbered; ++n) {
        const Record r(d, "node." + std::to_string(n) + ".", error);
        std::string type;
        if (!r.has("type"))
            break;
        if (!r.text("type", &type) || !buildNode(r, type))
            return false;
    }
    return true;
}

bool LevelBuilder::build(std::vector<uint8_t>* out) {
    if (!readSettings() || !readLines())
        return false;
    // The root must be the only node without a parent, or the writer refuses the file, so what
    // follows hangs under it directly or through a segment or group.
    m_root = newId();
    w.group(m_root, Writer::kNone, "LEVEL");
    Writer::Material material;
    m_material = newId();
    w.material(m_material, 1, material);
    // The sky is seen from inside.
    material.flags = 8;
    m_twoSided = newId();
    w.material(m_twoSided, 1, material);
    // checkAllRead has to come last, as only then have the nodes' readers asked for their keys.
    if (!buildSegments() || !buildNodes() || !d.checkAllRead(error))
        return false;
    // Errors from the typed calls, such as a name too long, surface only here, so they carry the
    // description's path and not a key.
    if (!w.finish(out)) {
        *error = d.getPath() + ": " + w.error();
        return false;
    }
    return true;
}

}  // namespace

bool buildLevel(const SourceDescription& description, std::vector<uint8_t>* out, std::string* error) {
    return LevelBuilder(description, error).build(out);
}

bool compileLevelSource(const ContentOptions&, const std::string& source, const std::string& output,
                        std::string* error) {
    SourceDescription d;
    std::vector<uint8_t> bytes;
    // The output is written only after the whole level has been built, so a failed compile leaves
    // an existing file as it was.
    if (!d.load(source, error) || !buildLevel(d, &bytes, error))
        return false;
    return writeHostFile(output, bytes, error);
}

}  // namespace tsc_tools
