#pragma once
// Level sources (.track, output a graph file): roads along centre lines, cut into the numbered
// track segments of a level, and the nodes the race finds in it, written as the level scene file
// the game loads. Lengths are world units (x east, y up, z north); headings are degrees from +z
// toward +x. Image names are files beside the level.
//
//     road.texture = road.tga        the road, its kerbs and verges, and the "_HD" road markings
//     kerb.texture = kerb.tga
//     verge.texture = grass.tga
//     detail.texture = lines.tga
//     kerb.width = 1.0               (default 1.0)
//     verge.width = 8.0              (default 8.0)
//     cell = 1.0                     the height fields' grid spacing (default 1.0)
//
//     line.0 = x,y,z,w, x,y,z,w, ... a centre line: its points and the road's width at each
//     line.0.closed = 1              a loop, the last point joining the first (default 0)
//
//     segment.0.name = TRACK0_2_4_1  a track segment: its node's name (the game's naming rules)
//     segment.0.line = 0             and its piece of a centre line, from point `from` to point
//     segment.0.from = 0             `to` (on a loop `to` may wrap past the last point)
//     segment.0.to = 3
//     segment.0.detail = 1           adds road markings as a mesh named "..._HD" (default 0)
//
// Each segment gets a geometry with the textured road, kerbs and verges and a height field
// following it; the ground reaches one point into each neighbouring piece of its line with the
// neighbour's very triangles, so the field is whole at the joints and the overlap draws nothing
// new. At the open ends of a line the field holds up to half a grid cell from the end. The nodes follow, numbered from 0; those that collide hang under a segment:
//
//     node.N.type = checkpoint       name, segment, at, size: an invisible box, as are trigger
//                   trigger            and resetzone
//                   resetzone
//                   obstacle         name, segment, at, size, texture: a box that shows, as is a
//                   solid              solid
//                   ramp             name, segment, at, size (width, height, length), heading,
//                                      texture: a wedge rising from `at` with a height field of
//                                      its own, in a plain group (which level actions may remove)
//                   animated         name, at, size, texture, move (x, y, z), time (ms): a box that
//                                      moves by `move` and back, in a PRS animation group
//                   helper           name, at: a named point
//                   path             name, at, next, [alternate], bad, [speed]: a path node's helper
//                                      with its "next", "bad" and "speed" attributes
//                   spawn            at, target: the next spawn point "SPnn" and its "SDnn"
//                   startlight       at, lamps (1-10), lamp.texture, lamp.size: "SL" with its
//                                      sprite lamps "SL00".. side by side
//                   sky              radius, top, horizon (0xRRGGBB): a dome coloured from the
//                                      horizon up to the top
//                   plane            name, at, size (x, z), texture, repeat: a flat ground around the
//                                      track that shows and never collides, its texture repeated
//                                      every `repeat` units
//
// `at` and `size` are x,y,z; a box stands on `at` (its base centre there), `size` its full extents.
// Unknown keys, numbers out of range and segments or lines that do not exist fail the build.

#include <string>
#include <vector>

#include "tools/lib/ContentOptions.h"

namespace tsc_tools {

class SourceDescription;

// The level's graph file; false with *error naming the file and key.
bool buildLevel(const SourceDescription& description, std::vector<uint8_t>* out, std::string* error);

bool compileLevelSource(const ContentOptions& options, const std::string& source, const std::string& output,
                        std::string* error);

}  // namespace tsc_tools
