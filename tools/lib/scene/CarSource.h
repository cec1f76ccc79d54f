#pragma once
// Car sources (.car, output a graph file, ".model"): the shape and colours of a race car, from
// which the builder makes the model the game loads for it. The root is the game's car node (type
// 2001) holding every node the car looks up by name: the chase and cockpit cameras with their
// look-at point, the body, cockpit and four tyre colliders, the four tyre displays and wheel
// locators, the shadow quad, the hull in two levels of detail, the windows, the exhaust pipes and
// the lights. The car's frame has x to the right, y up and z forward; all lengths in metres.
//
//     body = -0.8, -0.1, -1.6, 0.8, 0.35, 1.6    (box corners: min x, y, z, then max x, y, z)
//     cabin = -0.6, 0.35, -0.8, 0.6, 0.8, 0.5    (box corners, above the body)
//     wheel.front = 0.75, -0.2, 1.15             (centre of the right front wheel; the left one
//     wheel.rear = 0.75, -0.2, -1.1               mirrors it in x; the same for the rear)
//     wheel.radius = 0.35
//     wheel.width = 0.28
//     body.colour = 0xD04020                     (0xRRGGBB)
//     cabin.colour = 0x303840
//     glass.colour = 0x1A2A40
//     wheel.colour = 0x1C1C1C
//     body.texture = buggy.tga                   (image beside the model; its colours multiply
//     shadow.texture = shadow.tga                 the body colour; the shadow's alpha is its shape)
//     camera.chase = 0, 2.2, -6                  (where the chase camera starts)
//     camera.cockpit = 0, 0.75, 0.1
//     camera.target = 0, 0.8, 1.5                (what the chase camera looks at)
//     camera.fov = 0.9                           (radians, 0.2 to 2.5)
//     camera.far = 400

#include <string>

#include "tools/lib/ContentFiles.h"
#include "tools/lib/ContentOptions.h"

namespace tsc_tools {

class SourceDescription;

// The model file of the described car; false with *error naming the file and key.
bool buildCarModel(const SourceDescription& description, Bytes* out, std::string* error);

bool compileCarSource(const ContentOptions& options, const std::string& source, const std::string& output,
                      std::string* error);

}  // namespace tsc_tools
