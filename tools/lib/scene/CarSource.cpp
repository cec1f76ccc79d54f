/*
 * Validates a car's text description and turns it into a graph file of generated boxes, wheels,
 * cameras and colliders. readCar() finishes first, so the builder works from checked values.
 * Shapes then gather triangles in local coordinates, and ModelWriter gives them buffers, materials
 * and a node. One counter supplies the ids for direct writer calls and helper calls alike, so a
 * chunk that others refer to has its id taken and kept before they are written. The bytes reach
 * the caller once the writer's final check of parents and root has passed.
 */
#include "tools/lib/scene/CarSource.h"

#include <cmath>
#include <vector>

#include "tools/lib/SourceDescription.h"
#include "tools/lib/scene/GraphFileWriter.h"

namespace tsc_tools {

namespace {

constexpr uint32_t kNone = GraphFileWriter::kNone;
constexpr uint16_t kCarNode = 2001;
// Collider shapes of the engine's bounding volumes.
constexpr uint8_t kSphere = 1;
constexpr uint8_t kBox = 3;
constexpr uint8_t kOrientedBox = 4;
// Vertex buffers carry normals, colours and texture coordinates.
constexpr uint32_t kNormalsColoursAndUvs = 1u | 2u | 4u;
constexpr uint8_t kTriangles = 1;
constexpr uint8_t kBlendSrcAlpha = 5;
constexpr uint8_t kBlendInvSrcAlpha = 6;
// Material flags: blending, two-sided.
constexpr uint32_t kBlend = 1u;
// Set on each material part() writes, since the shapes do not all wind their triangles the same
// way round as seen from outside.
constexpr uint32_t kTwoSided = 8u;
constexpr int32_t kWheelSegments = 12;
const double kPi = 3.14159265358979323846;

struct Box {
    GraphVector min, max;
};

// Triangles with their vertices, drawn with one material.
struct Shape {
    std::vector<GraphFileWriter::Vertex> vertices;
    // Indices are 16-bit, so a shape must stay within 65536 vertices or the casts below wrap
    // round. The largest shape built here, the wheel, has 120.
    std::vector<uint16_t> indices;

    void vertex(float x, float y, float z, const GraphVector& normal, float u, float v) {
        GraphFileWriter::Vertex out;
        out.position = {x, y, z};
        out.normal = normal;
        out.u = u;
        out.v = v;
        vertices.push_back(out);
    }
    // The last four vertices as a quad.
    void quad() {
        // Needs four vertices already in the list, in order round the outline, because the two
        // triangles share the diagonal from 0 to 2. With 8 vertices b is 4 and the indices added
        // are 4, 5, 6, 4, 6, 7.
        const uint16_t b = static_cast<uint16_t>(vertices.size() - 4);
        for (uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(b + i));
    }
    // Appends to what the shape already holds, so several boxes can share one shape. Faces do not
    // share corners, as each needs its own normal: 24 vertices and 36 indices a box.
    void box(const Box& b) {
        const GraphVector& lo = b.min;
        const GraphVector& hi = b.max;
        // Each face with its own normal, the texture once across it.
        const struct {
            GraphVector normal;
            GraphVector corner[4];
        } faces[] = {
            {{1, 0, 0}, {{hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}}},
            {{-1, 0, 0}, {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}}},
            {{0, 1, 0}, {{lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}}},
            {{0, -1, 0}, {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}},
            {{0, 0, 1}, {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}},
            {{0, 0, -1}, {{hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}}},
        };
        const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (const auto& f : faces) {
            for (int32_t i = 0; i < 4; ++i)
                vertex(f.corner[i].x, f.corner[i].y, f.corner[i].z, f.normal, uv[i][0], uv[i][1]);
            quad();
        }
    }
    // A wheel round the x axis through the origin: tread and both side walls.
    void wheel(float radius, float halfWidth) {
        // Segments repeat their edge vertices instead of sharing them, because the tread normal is
        // constant over a segment and taken at its middle. For segment 0 the edges are at 0 and 30
        // degrees and the normal at 15.
        for (int32_t i = 0; i < kWheelSegments; ++i) {
            const double a0 = 2.0 * kPi * i / kWheelSegments;
            const double a1 = 2.0 * kPi * (i + 1) / kWheelSegments;
            const float c0 = static_cast<float>(std::cos(a0)), s0 = static_cast<float>(std::sin(a0));
            const float c1 = static_cast<float>(std::cos(a1)), s1 = static_cast<float>(std::sin(a1));
            const float mid = static_cast<float>(std::cos((a0 + a1) / 2)),
                        mis = static_cast<float>(std::sin((a0 + a1) / 2));
            vertex(-halfWidth, radius * c0, radius * s0, {0, mid, mis}, 0, 0);
            vertex(halfWidth, radius * c0, radius * s0, {0, mid, mis}, 1, 0);
            vertex(halfWidth, radius * c1, radius * s1, {0, mid, mis}, 1, 1);
            vertex(-halfWidth, radius * c1, radius * s1, {0, mid, mis}, 0, 1);
            quad();
            for (float side : {-1.0f, 1.0f}) {
                const uint16_t b = static_cast<uint16_t>(vertices.size());
                // The wall is a fan round the axle. Cosine and sine run from -1 to 1, and 0.5 + c
                // / 2 brings them into the texture's 0 to 1.
                vertex(side * halfWidth, 0, 0, {side, 0, 0}, 0.5f, 0.5f);
                vertex(side * halfWidth, radius * c0, radius * s0, {side, 0, 0}, 0.5f + c0 / 2,
                       0.5f + s0 / 2);
                vertex(side * halfWidth, radius * c1, radius * s1, {side, 0, 0}, 0.5f + c1 / 2,
                       0.5f + s1 / 2);
                // Both walls list the rim points in the same order, so from outside they wind
                // opposite ways; the two-sided material keeps both visible.
                for (uint16_t i : {0, 1, 2}) indices.push_back(static_cast<uint16_t>(b + i));
            }
        }
    }
    // A flat quad on the y = 0 plane, facing up.
    void ground(float halfX, float halfZ) {
        vertex(-halfX, 0, -halfZ, {0, 1, 0}, 0, 1);
        vertex(halfX, 0, -halfZ, {0, 1, 0}, 1, 1);
        vertex(halfX, 0, halfZ, {0, 1, 0}, 1, 0);
        vertex(-halfX, 0, halfZ, {0, 1, 0}, 0, 0);
        quad();
    }
};

// How a shape is drawn: its colour (0xRRGGBB), its texture (or none) and alpha blending.
struct Look {
    uint32_t colour;
    uint32_t texture;
    bool blend;
};

struct CarDescription {
    Box body, cabin;
    GraphVector front, rear;
    double radius = 0, width = 0;
    uint32_t bodyColour = 0, cabinColour = 0, glassColour = 0, wheelColour = 0;
    std::string bodyTexture, shadowTexture;
    GraphVector chase, cockpit, target;
    double fov = 0, farClip = 0;
};

// Writes the model's chunks with ids from 1 up.
class ModelWriter {
public:
    // Each call uses up an id, so one that is needed again must be kept in a variable. The writer
    // refuses an id used twice.
    uint32_t id() { return m_next++; }
    GraphFileWriter& out() { return m_writer; }

    // A geometry node of the shapes, each with its look.
    void part(const std::string& name, uint32_t parent, const GraphVector& at,
              const std::vector<std::pair<Shape, Look>>& shapes) {
        // Each shape becomes a vertex buffer, a face list, a material and a sub-mesh. The mesh
        // comes last, as it needs the full list and the node's id. Vertices stay in the node's
        // frame and the node carries the position, so one shape can be placed many times.
        GraphFileWriter::Mesh mesh;
        for (const auto& s : shapes) {
            GraphFileWriter::VertexBuffer buffer;
            buffer.flags = kNormalsColoursAndUvs;
            buffer.vertices = s.first.vertices;
            // The game draws unlit, where only the vertex colours tint the texture; the material
            // keeps the same colour for a lit view.
            for (GraphFileWriter::Vertex& v : buffer.vertices) v.colour = 0xFF000000u | s.second.colour;
            GraphFileWriter::SubMesh sub;
            sub.vertexBuffer = id();
            m_writer.vertexBuffer(sub.vertexBuffer, buffer);
            sub.faceList = id();
            m_writer.faceList(sub.faceList, 2, s.first.indices);
            GraphFileWriter::Material material;
            material.diffuse = material.ambient = 0xFF000000u | s.second.colour;
            material.flags = kTwoSided | (s.second.blend ? kBlend : 0u);
            if (s.second.blend) {
                material.srcBlend = kBlendSrcAlpha;
                material.dstBlend = kBlendInvSrcAlpha;
            }
            sub.material = id();
            m_writer.material(sub.material, 1, material);
            sub.texture = s.second.texture;
            sub.count = static_cast<uint32_t>(s.first.indices.size());
            sub.primitive = kTriangles;
            mesh.subMeshes.push_back(sub);
        }
        GraphPrs prs;
        prs.position = at;
        const uint32_t node = id();
        m_writer.geometry(node, parent, name, prs);
        mesh.parent = node;
        m_writer.mesh(id(), 1, mesh);
    }
    // The box alone places the collider; its transform keeps the default. For a sphere the caller
    // passes the enclosing cube.
    void collider(const std::string& name, uint32_t parent, uint8_t shape, const Box& box) {
        GraphFileWriter::BoxCollider c;
        c.parent = parent;
        c.name = name;
        c.shape = shape;
        c.cornerA = box.min;
        c.cornerB = box.max;
        m_writer.boxCollider(id(), c);
    }

private:
    GraphFileWriter m_writer;
    uint32_t m_next = 1;
};

// Passes count as both bounds so that the list must have exactly that length. On failure out may
// be partly filled, so callers read it only after true.
bool getVector(const SourceDescription& d, const std::string& key, size_t count, float* out,
               std::string* error) {
    std::vector<std::string> items;
    if (!d.getList(key, count, count, &items, error))
        return false;
    for (size_t i = 0; i < count; ++i) {
        double v = 0;
        if (!parseSourceReal(items[i], &v) || std::fabs(v) > 100.0) {
            *error = d.fail(key, "expected numbers from -100 to 100");
            return false;
        }
        out[i] = static_cast<float>(v);
    }
    return true;
}

bool getPoint(const SourceDescription& d, const std::string& key, GraphVector* out, std::string* error) {
    float v[3];
    if (!getVector(d, key, 3, v, error))
        return false;
    *out = {v[0], v[1], v[2]};
    return true;
}

bool getBox(const SourceDescription& d, const std::string& key, Box* out, std::string* error) {
    float v[6];
    if (!getVector(d, key, 6, v, error))
        return false;
    out->min = {v[0], v[1], v[2]};
    out->max = {v[3], v[4], v[5]};
    // Equal sides are refused too, since faces of a box without thickness collapse. The comparison
    // is on floats, so values that differ only beyond float precision count as equal.
    if (v[0] >= v[3] || v[1] >= v[4] || v[2] >= v[5]) {
        *error = d.fail(key, "each minimum must lie below its maximum");
        return false;
    }
    return true;
}

bool readCar(const SourceDescription& d, CarDescription* car, std::string* error) {
    if (!getBox(d, "body", &car->body, error) || !getBox(d, "cabin", &car->cabin, error) ||
        !getPoint(d, "wheel.front", &car->front, error) || !getPoint(d, "wheel.rear", &car->rear, error) ||
        !d.getReal("wheel.radius", 0.05, 2.0, &car->radius, error) ||
        !d.getReal("wheel.width", 0.05, 2.0, &car->width, error) ||
        !d.getColour("body.colour", &car->bodyColour, error) ||
        !d.getColour("cabin.colour", &car->cabinColour, error) ||
        !d.getColour("glass.colour", &car->glassColour, error) ||
        !d.getColour("wheel.colour", &car->wheelColour, error) ||
        !d.getFileName("body.texture", &car->bodyTexture, error) ||
        !d.getFileName("shadow.texture", &car->shadowTexture, error) ||
        !getPoint(d, "camera.chase", &car->chase, error) ||
        !getPoint(d, "camera.cockpit", &car->cockpit, error) ||
        !getPoint(d, "camera.target", &car->target, error) ||
        !d.getReal("camera.fov", 0.2, 2.5, &car->fov, error) ||
        !d.getReal("camera.far", 10.0, 10000.0, &car->farClip, error))
        return false;
    for (const char* key : {"wheel.front", "wheel.rear"}) {
        const GraphVector& w = key[6] == 'f' ? car->front : car->rear;
        // The builder places the left wheel at -x. With x at 0 both wheels would fall on one spot,
        // and below 0 left and right would change places.
        if (w.x <= 0) {
            *error = d.fail(key, "the right wheel lies at x above 0");
            return false;
        }
    }
    if (car->front.z <= car->rear.z) {
        *error = d.fail("wheel.front", "the front wheels lie ahead of the rear ones");
        return false;
    }
    // Comes last, since the getters above must all have run before unread keys can be told apart.
    return d.checkAllRead(error);
}

Box grown(const Box& b, float by) {
    return {{b.min.x - by, b.min.y - by, b.min.z - by}, {b.max.x + by, b.max.y + by, b.max.z + by}};
}

Shape boxShape(const Box& b) {
    Shape s;
    s.box(b);
    return s;
}

}  // namespace

// *out is written by finish() alone, so it stays as it was on failure.
bool buildCarModel(const SourceDescription& d, Bytes* out, std::string* error) {
    CarDescription car;
    if (!readCar(d, &car, error))
        return false;
    ModelWriter m;
    GraphFileWriter& w = m.out();
    // Taken first because the parts below name it as their parent. It is the one node without a
    // parent, as the writer demands exactly one root.
    const uint32_t root = m.id();
    w.gameNode(kCarNode, root, kNone, "car");
    const uint32_t bodyTexture = m.id();
    w.texture(bodyTexture, car.bodyTexture);
    const uint32_t shadowTexture = m.id();
    w.texture(shadowTexture, car.shadowTexture);

    // Cameras: the chase camera looks at the point ahead of the car; the cockpit looks forward.
    const uint32_t target = m.id();
    w.helper(target, root, "CamLookAt", car.target);
    GraphFileWriter::Camera chase;
    chase.parent = root;
    chase.target = target;
    chase.name = "CarCamera";
    chase.position = car.chase;
    chase.fieldOfView = static_cast<float>(car.fov);
    chase.nearPlane = 0.25f;
    chase.farPlane = static_cast<float>(car.farClip);
    w.camera(m.id(), chase);
    // Copies the chase camera for its parent, field of view and far plane. The target must be
    // cleared, or this camera would be aimed at the chase camera's point.
    GraphFileWriter::Camera cockpit = chase;
    cockpit.target = kNone;
    cockpit.name = "CockPitCamera";
    cockpit.position = car.cockpit;
    cockpit.nearPlane = 0.1f;
    w.camera(m.id(), cockpit);

    // The body moves as the body collider; the cockpit collider guards the roof.
    m.collider("col_col_car_body", root, kOrientedBox, car.body);
    m.collider("col_col_car_cockpit", root, kBox, car.cabin);

    // Wheels in the car's order: left front, right front, left rear, right rear (left is -x).
    const char* const colliders[4] = {"col_col_LF_tire", "col_col_RF_tire", "col_col_LB_tire",
                                      "col_col_RB_tire"};
    const char* const displays[4] = {"LF_tire", "RF_tire", "LB_tire", "RB_tire"};
    const char* const locators[4] = {"FL", "FR", "RL", "RR"};
    const float r = static_cast<float>(car.radius);
    const float halfWidth = static_cast<float>(car.width / 2);
    Shape tyre;
    tyre.wheel(r, halfWidth);
    // A hub of the body's colour makes the spin visible.
    const float hub = r * 0.45f;
    // Sticks out 0.01 beyond the tyre on both sides. Its corners lie at 0.45 times the square root
    // of 2, about 0.64 of the radius, so they stay inside the tread.
    const Shape hubShape = boxShape({{-halfWidth - 0.01f, -hub, -hub}, {halfWidth + 0.01f, hub, hub}});
    for (int32_t n = 0; n < 4; ++n) {
        const GraphVector& side = n < 2 ? car.front : car.rear;
        // Even n is left and takes the mirrored x. From 0.75, -0.2, 1.15 in front, wheel 0 lands
        // at x -0.75 and wheel 1 at 0.75.
        const GraphVector at{n % 2 == 0 ? -side.x : side.x, side.y, side.z};
        m.collider(colliders[n], root, kSphere,
                   {{at.x - r, at.y - r, at.z - r}, {at.x + r, at.y + r, at.z + r}});
        m.part(displays[n], root, at,
               {{tyre, {car.wheelColour, kNone, false}}, {hubShape, {car.bodyColour, kNone, false}}});
        w.helper(m.id(), root, locators[n], at);
    }

    // The shadow lies just above the ground under the wheels, a little larger than the body.
    const float groundY = std::fmin(car.front.y, car.rear.y) - r + 0.03f;
    Shape shadow;
    // The factors apply to the full size but ground() takes half sizes: a body 1.6 wide gives 0.96
    // against a half width of 0.8, 20 percent more, and the length gets 16 percent more.
    shadow.ground((car.body.max.x - car.body.min.x) * 0.6f, (car.body.max.z - car.body.min.z) * 0.58f);
    m.part("Carshadow", root, {0, groundY, 0}, {{shadow, {0xFFFFFF, shadowTexture, true}}});

    // The hull near and far: body and cabin, or one textured block.
    m.part("Hull", root, {},
           {{boxShape(car.body), {car.bodyColour, bodyTexture, false}},
            {boxShape(car.cabin), {car.cabinColour, kNone, false}}});
    const Box block{car.body.min, {car.body.max.x, car.cabin.max.y, car.body.max.z}};
    m.part("Hull_LD", root, {}, {{boxShape(block), {car.bodyColour, bodyTexture, false}}});

    // Glass round the upper cabin, under the roof.
    const Box& c = car.cabin;
    const float cabinHeight = c.max.y - c.min.y;
    // For a cabin from y 0.35 to 0.8 the glass runs from 0.5075 to 0.746. It stands 0.01 outside
    // the walls, because faces in the same plane would flicker against each other.
    const Box glass{{c.min.x - 0.01f, c.min.y + cabinHeight * 0.35f, c.min.z - 0.01f},
                    {c.max.x + 0.01f, c.max.y - cabinHeight * 0.12f, c.max.z + 0.01f}};
    m.part("windows", root, {}, {{boxShape(glass), {car.glassColour, kNone, false}}});

    // Exhaust pipes and lights on the body's ends.
    const Box& b = car.body;
    const float halfBody = (b.max.x - b.min.x) / 2;
    Shape pipes;
    // Two boxes in one shape, so they share a node and a material. With a half width of 0.8 they
    // sit at x -0.36 and 0.36, reaching 0.1 into the body and 0.18 out behind.
    for (float x : {-0.45f * halfBody, 0.45f * halfBody})
        pipes.box(
            {{x - 0.05f, b.min.y + 0.04f, b.min.z - 0.18f}, {x + 0.05f, b.min.y + 0.14f, b.min.z + 0.1f}});
    m.part("pipes", root, {}, {{pipes, {0x8A8A8A, kNone, false}}});
    const float lightTop = b.max.y - 0.04f;
    const float lightBottom = b.max.y - 0.14f;
    // A strip across the rear. With the body ending at z -1.6, growing it by 0.005 makes it run
    // from -1.615 to -1.595, so it overlaps the body and leaves no gap.
    m.part(
        "backlight", root, {},
        {{boxShape(grown(
              {{b.min.x + 0.1f, lightBottom, b.min.z - 0.01f}, {b.max.x - 0.1f, lightTop, b.min.z}}, 0.005f)),
          {0xFF2A1A, kNone, false}}});
    for (int32_t n = 0; n < 2; ++n) {
        const float x = (n == 0 ? -1.0f : 1.0f) * 0.62f * halfBody;
        m.part(n == 0 ? "frontlight_L" : "frontlight_R", root, {},
               {{boxShape({{x - 0.12f, lightBottom, b.max.z}, {x + 0.12f, lightTop, b.max.z + 0.02f}}),
                 {0xFFF2B8, kNone, false}}});
    }

    if (!w.finish(out)) {
        *error = d.getPath() + ": " + w.error();
        return false;
    }
    return true;
}

bool compileCarSource(const ContentOptions&, const std::string& source, const std::string& output,
                      std::string* error) {
    // The chain stops at the first failure, so the output file is written only from a complete
    // model.
    SourceDescription d;
    Bytes bytes;
    return d.load(source, error) && buildCarModel(d, &bytes, error) && writeHostFile(output, bytes, error);
}

}  // namespace tsc_tools
