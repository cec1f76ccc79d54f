#pragma once
// Showroom sources (.showroom, output a graph file, ".scene"): the scene the car choice shows a car
// in. The car stands at the origin on a turntable that never moves; the camera circles it instead,
// once per turn time, at a fixed distance and height, aiming at a point on the turntable's axis
// (the y axis). Lengths in metres.
//
//     camera.distance = 5.5     (from the axis, 0.5 to 100)
//     camera.height = 1.6       (above the turntable, -100 to 100)
//     camera.aim = 0.2          (the height of the point aimed at, -100 to 100)
//     camera.fov = 0.8          (radians, 0.2 to 2.5)
//     camera.far = 60           (10 to 10000)
//     turn.time = 9000          (milliseconds per turn, 1000 to 600000)
//
// The root is the group "showroom"; under it the helper "TurntableAxis" (the point aimed at) and
// the PRS animation group "Turntable", a looping track of quarter-turn rotation keys about the y
// axis, which carries the camera "Camera".

#include <string>

#include "tools/lib/ContentFiles.h"
#include "tools/lib/ContentOptions.h"

namespace tsc_tools {

class SourceDescription;

// The scene file of the described showroom; false with *error naming the file and key.
bool buildShowroomScene(const SourceDescription& description, Bytes* out, std::string* error);

bool compileShowroomSource(const ContentOptions& options, const std::string& source,
                           const std::string& output, std::string* error);

}  // namespace tsc_tools
