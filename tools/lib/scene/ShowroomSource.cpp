/*
 * Builds a small scene graph in which a camera circles the origin, and writes it to a file. The
 * source's settings are read and range-checked into one struct before any node is made, so a bad
 * value stops the build early. The nodes then go into a single writer, linked by the ids fixed at
 * the start, and finishing that writer yields the bytes.
 */
#include "tools/lib/scene/ShowroomSource.h"

#include <cmath>

#include "tools/lib/SourceDescription.h"
#include "tools/lib/scene/GraphFileWriter.h"

namespace tsc_tools {

namespace {

using Writer = GraphFileWriter;

// Rotation keys per turn: a quarter turn between neighbours keeps every slerp on the short way.
constexpr int32_t kKeysPerTurn = 4;
// Track flags: loop, rotation keys.
constexpr uint16_t kLoopingRotations = 0x1 | 0x4;

struct Showroom {
    double distance = 0, height = 0, aim = 0, fov = 0, farClip = 0;
    int32_t turnMs = 0;
};

bool readShowroom(const SourceDescription& d, Showroom* s, std::string* error) {
    // The chain stops at the first bad key, leaving its message in *error; checkAllRead comes last
    // because it judges the keys fetched before it.
    return d.getReal("camera.distance", 0.5, 100.0, &s->distance, error) &&
           d.getReal("camera.height", -100.0, 100.0, &s->height, error) &&
           d.getReal("camera.aim", -100.0, 100.0, &s->aim, error) &&
           d.getReal("camera.fov", 0.2, 2.5, &s->fov, error) &&
           d.getReal("camera.far", 10.0, 10000.0, &s->farClip, error) &&
           d.getInt("turn.time", 1000, 600000, &s->turnMs, error) && d.checkAllRead(error);
}

// The rotation by `angle` radians about the y axis.
GraphQuaternion aboutY(double angle) {
    GraphQuaternion q;
    q.y = static_cast<float>(std::sin(angle / 2));
    q.w = static_cast<float>(std::cos(angle / 2));
    return q;
}

}  // namespace

bool buildShowroomScene(const SourceDescription& d, Bytes* out, std::string* error) {
    Showroom s;
    if (!readShowroom(d, &s, error))
        return false;
    Writer w;
    const uint32_t root = 1, axis = 2, turntable = 3, camera = 4;
    w.group(root, Writer::kNone, "showroom");
    w.helper(axis, root, "TurntableAxis", GraphVector{0.0f, static_cast<float>(s.aim), 0.0f});

    // One turn per track: the last key is the first one's pose again, so the loop has no seam.
    Writer::PrsTrack track;
    track.startTime = 0;
    track.endTime = s.turnMs;
    // Keys per second: a 9000 ms turn gives 4 * 1000 / 9000 = 0.444, a key every 2250 ms, so key 4
    // falls on endTime.
    track.keyRate = static_cast<float>(kKeysPerTurn * 1000.0 / s.turnMs);
    track.flags = kLoopingRotations;
    const double pi = std::acos(-1.0);
    for (int32_t k = 0; k <= kKeysPerTurn; ++k) {
        Writer::PrsKey key;
        // Key 4 has w = -1, not 1: the same pose, but on key 3's side, so the last quarter also
        // turns the short way.
        key.rotation = aboutY(2 * pi * k / kKeysPerTurn);
        track.keys.push_back(key);
    }
    w.prsTrackGroup(turntable, 2, root, "Turntable", {track});

    Writer::Camera c;
    c.parent = turntable;
    c.target = axis;
    c.name = "Camera";
    // Relative to the turntable, whose rotation swings this offset around the y axis.
    c.position = {0.0f, static_cast<float>(s.height), static_cast<float>(-s.distance)};
    c.fieldOfView = static_cast<float>(s.fov);
    c.nearPlane = 0.25f;
    c.farPlane = static_cast<float>(s.farClip);
    w.camera(camera, c);

    if (!w.finish(out)) {
        *error = d.getPath() + ": " + w.error();
        return false;
    }
    return true;
}

bool compileShowroomSource(const ContentOptions&, const std::string& source, const std::string& output,
                           std::string* error) {
    SourceDescription d;
    Bytes bytes;
    // Output is written only after loading and building succeed.
    return d.load(source, error) && buildShowroomScene(d, &bytes, error) &&
           writeHostFile(output, bytes, error);
}

}  // namespace tsc_tools
