#pragma once
// Small helpers over the graphics device: sphere-map texture coordinates from normals, the
// camera-facing billboard rotation, immediate textured quads, and box and tube mesh builders.
// All arithmetic is 16.16.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScVector.h"

class TScIndexBuffer;
class TScVertexBuffer;

// Fills texture-coordinate set `set` from the normals as seen through world then view; false and
// no change when the buffer, its normals or that set is missing (or no device exists).
bool tscProjectTexCoords(TScVertexBuffer* buffer, int32_t set);

// The rotation that turns a quad parallel to the screen: the rigid inverse of world then view
// without translation. Identity when no device exists.
void tscGetBillboardMatrix(TScMatrix4& out);

// Draws one textured, coloured quad of width x height centred on (x, y, z), texture corners
// (uA, vA)-(uB, vB), turned by `orientation` when given. With a caller's buffer (room for four
// vertices, positions present) only its arrays are written; otherwise a temporary one is used.
// The device's vertex and index buffer bindings are left as they were.
void tscDrawQuad(TScFixed x, TScFixed y, TScFixed z, TScFixed width, TScFixed height, TScFixed uA,
                 TScFixed vA, TScFixed uB, TScFixed vB, const TScMatrix4* orientation, uint32_t colour,
                 TScVertexBuffer* buffer);
// tscDrawQuad facing the camera: orientation then the billboard rotation.
void tscDrawBillboard(TScFixed x, TScFixed y, TScFixed z, TScFixed width, TScFixed height, TScFixed uA,
                      TScFixed vA, TScFixed uB, TScFixed vB, const TScMatrix4* orientation, uint32_t colour,
                      TScVertexBuffer* buffer);

// A box of 8 vertices and 36 indices; the caller owns both buffers (release, then delete).
// False, with nothing handed out, when an allocation fails.
bool tscCreateBoxMesh(TScVertexBuffer** vertexBuffer, TScIndexBuffer** indexBuffer, int32_t* indexCount,
                      const TScVector3& halfExtents);

// A tube of `segments` around, swept along a closed knot curve of `rings` steps: one triangle
// strip of 2 * (rings + 1) indices per column. False when an allocation fails or the vertices
// would not fit 16-bit indices.
bool tscCreateTubeMesh(TScVertexBuffer** vertexBuffer, TScIndexBuffer** indexBuffer, int32_t* indexCount,
                       int32_t rings, int32_t segments, TScFixed scale, TScFixed radius, TScFixed rate,
                       TScFixed phase, TScFixed amount, TScFixed uScale, TScFixed vScale, TScFixed p,
                       TScFixed q);
