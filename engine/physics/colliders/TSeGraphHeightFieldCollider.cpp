/*
 * Collides points, spheres and boxes with a grid of 16-bit heights inside a box, and fills that
 * grid from the meshes of a followed node. Queries bring a world point into the grid's frame
 * through m_worldToGrid, pick a cell with findCell and interpolate its four corner heights;
 * spheres and boxes are reduced to calls of collidePoint. updateShape walks the followed subtree
 * down to single triangles and keeps the highest surface over each grid point, with m_raster alive
 * only during that walk. Box and grid size may be set in either order, since both refresh the
 * shared cell metrics.
 */
#include "engine/physics/colliders/TSeGraphHeightFieldCollider.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "engine/core/math/TScMath.h"
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/collision/TSeMeshView.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphDrawable.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

namespace {

const TScFixed kZero = TScFixed::fromRaw(0);
const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);
// The metric used for a box side of length 0.
const TScFixed kDegenerateInverse = TScFixed::fromInt(100);

// Grid points of a columns x rows grid, or 0 when a raster buffer of that many 32-bit entries
// would not fit in the address space.
size_t gridPoints(uint32_t columns, uint32_t rows) {
    // The product is formed in 64 bits because two 32-bit sides can pass 32 bits. The limit for
    // 32-bit entries also covers the height and cell-byte arrays, whose entries are smaller.
    const uint64_t points = uint64_t{columns} * rows;
    return points > SIZE_MAX / sizeof(int32_t) ? 0 : static_cast<size_t>(points);
}

int32_t clampIndex(int32_t v, int32_t highest) {
    return v < 0 ? 0 : (v > highest ? highest : v);
}

TScFixed minOf(TScFixed a, TScFixed b, TScFixed c) {
    const TScFixed m = a < b ? a : b;
    return m < c ? m : c;
}

TScFixed maxOf(TScFixed a, TScFixed b, TScFixed c) {
    const TScFixed m = a > b ? a : b;
    return m > c ? m : c;
}

}  // namespace

TSeGraphHeightFieldCollider* TSeGraphHeightFieldCollider::create(TSeGraph* graph, int32_t index) {
    // The members start as a new collider must be: no source, no grid, no extents or offset.
    return tseCreateRegistered<TSeGraphHeightFieldCollider>(graph, index, TSE_OBJECT_COLLIDER);
}

TSeGraphHeightFieldCollider::~TSeGraphHeightFieldCollider() {
    freeGrid();
    delete[] m_raster;
}

bool TSeGraphHeightFieldCollider::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphCollider::init(graph, index, typeId))
        return false;
    setShapeKind(SHAPE_HEIGHT_FIELD);
    setVolumesKind(TSeBoundingVolume::ORIENTED_BOX);
    // The inverse is computed here as well as in updateTransform, so that a query made before the
    // first transform update does not use an unset matrix.
    m_worldToGrid = getWorldMatrix();
    m_worldToGrid.invertRigid();
    return true;
}

// --- Set-up --------------------------------------------------------------------------------------

void TSeGraphHeightFieldCollider::setBox(const TScVector3& a, const TScVector3& b, const TScMatrix4& m) {
    // The local volume runs from zero to b - a, which is why grid coordinates start at 0. If b
    // does not exceed a in both x and z, findCell rejects every point.
    m_extents = b - a;
    TScMatrix4 local = m;
    local.translate(a);
    TSeBoundingVolume* volume = getLocalBounds();
    volume->clear();
    volume->extend(TScVector3(kZero, kZero, kZero));
    volume->extend(m_extents);
    // The metrics divide by the number of spans, so they need two points on each side. Without a
    // grid they wait for setGridSize.
    if (m_columns > 1 && m_rows > 1)
        updateCellMetrics();
    setLocalMatrix(local);
}

void TSeGraphHeightFieldCollider::freeGrid() {
    delete[] m_heights;
    delete[] m_cellBytes;
    m_heights = nullptr;
    m_cellBytes = nullptr;
    // Zero sides go with the null arrays: gridPoints then gives 0, and loops over the grid do
    // nothing.
    m_columns = m_rows = 0;
}

bool TSeGraphHeightFieldCollider::setGridSize(uint32_t columns, uint32_t rows) {
    // The old grid goes first, so every refusal below leaves the collider without a grid, not with
    // its former one.
    freeGrid();
    // One cell takes two points on each side.
    if (columns < 2 || rows < 2)
        return false;
    // Sides of 16 bits from a scene file already make 8.6 GB of heights: sized in 64 bits, and
    // refused like a small grid when it cannot be had.
    const size_t points = gridPoints(columns, rows);
    if (points == 0)
        return false;
    // The heights start at zero, which puts a new surface on the floor of the box.
    m_heights = new (std::nothrow) uint16_t[points]();
    if (m_heights == nullptr)
        return false;
    // One byte is kept per grid point, not per cell, so the same index serves both arrays.
    if (m_options & OPTION_KEEP_CELL_BYTES) {
        m_cellBytes = new (std::nothrow) uint8_t[points]();
        if (m_cellBytes == nullptr) {
            freeGrid();
            return false;
        }
    }
    m_columns = columns;
    m_rows = rows;
    updateCellMetrics();
    return true;
}

bool TSeGraphHeightFieldCollider::setGrid(uint32_t columns, uint32_t rows, const uint16_t* heights,
                                          const uint8_t* cellBytes) {
    // Null heights are refused before anything is freed, so the present grid survives this
    // failure, unlike one in setGridSize.
    if (heights == nullptr)
        return false;
    // The option must be set before setGridSize, which allocates the byte array only when it finds
    // it; the copy below would otherwise write through null. The option stays set for later grids.
    if (cellBytes != nullptr)
        m_options |= OPTION_KEEP_CELL_BYTES;
    if (!setGridSize(columns, rows))
        return false;
    const size_t points = gridPoints(columns, rows);
    // The source must not be this collider's own array, which setGridSize has already freed.
    std::memcpy(m_heights, heights, points * sizeof(uint16_t));
    if (cellBytes != nullptr)
        std::memcpy(m_cellBytes, cellBytes, points);
    return true;
}

void TSeGraphHeightFieldCollider::fillHeights(uint16_t value) {
    const size_t points = gridPoints(m_columns, m_rows);
    for (size_t i = 0; i < points; ++i) m_heights[i] = value;
}

void TSeGraphHeightFieldCollider::setSourceGeometry(const TSeGraphNode& node) {
    m_followedIndex = node.getIndex();
    // This replaces the whole mode word, so other mode bits, including the one from setOffset,
    // have to be set after the source.
    setFollowFlags(MODE_FOLLOW);
}

void TSeGraphHeightFieldCollider::setSourceGroup(const TSeGraphNode& node) {
    setSourceGeometry(node);
}

void TSeGraphHeightFieldCollider::setOffset(const TScVector3& offset) {
    m_offset = offset;
    setFollowFlags(getFollowFlags() | MODE_OFFSET);
}

void TSeGraphHeightFieldCollider::updateCellMetrics() {
    // A side of n points has n - 1 cells: 11 columns over an x extent of 10 give a cell width of 1
    // and an inverse of 1.
    const TScFixed spansX = TScFixed::fromInt(static_cast<int32_t>(m_columns - 1));
    const TScFixed spansZ = TScFixed::fromInt(static_cast<int32_t>(m_rows - 1));
    m_cellWidth = m_extents.x / spansX;
    m_height = m_extents.y;
    m_cellDepth = m_extents.z / spansZ;
    m_inverseCellWidth = m_extents.x == kZero ? kDegenerateInverse : spansX / m_extents.x;
    m_inverseCellDepth = m_extents.z == kZero ? kDegenerateInverse : spansZ / m_extents.z;
    m_inverseHeight = m_height == kZero ? kDegenerateInverse : kOne / m_height;
    // A stored height h is read as the raw word h, or h / 65536, so the factor 4 makes 16384 the
    // full height of the box. With a height of 10, a stored 8192 reads as 0.125 x 40 = 5.
    m_heightScale = m_height * 4;
}

void TSeGraphHeightFieldCollider::updateTransform() {
    // The base class must run first, because the inverse is taken from the world matrix it leaves.
    TSeGraphBoundedNode::updateTransform();
    m_worldToGrid = getWorldMatrix();
    m_worldToGrid.invertRigid();
}

// --- Sampling ------------------------------------------------------------------------------------

bool TSeGraphHeightFieldCollider::findCell(const TScVector3& q, Cell& cell) const {
    // The far sides are excluded so that a cell always has a next column and row to read. Height
    // is not tested here; callers that care about it do so themselves.
    if (m_heights == nullptr || q.x < kZero || q.z < kZero || q.x >= m_extents.x || q.z >= m_extents.z)
        return false;
    const TScFixed u = q.x * m_inverseCellWidth;
    const TScFixed v = q.z * m_inverseCellDepth;
    // Inside the box the cell lies within the grid; the clamp only guards grids whose sides pass
    // the 16.16 range, where the inverse metrics wrap.
    const int32_t column = clampIndex(u.toInt(), static_cast<int32_t>(m_columns) - 2);
    const int32_t row = clampIndex(v.toInt(), static_cast<int32_t>(m_rows) - 2);
    // The low 16 bits of a 16.16 number are its fraction. With 11 columns over an extent of 10, x
    // = 9.5 gives column 9 and fx = 0.5.
    cell.fx = TScFixed::fromRaw(u.raw() & 0xFFFF);
    cell.fz = TScFixed::fromRaw(v.raw() & 0xFFFF);
    // Heights lie row by row, so h[1] is the next point in x and h[m_columns] the next in z.
    const uint16_t* h = m_heights + static_cast<size_t>(row) * m_columns + static_cast<size_t>(column);
    cell.s00 = TScFixed::fromRaw(h[0]) * m_heightScale;
    cell.s10 = TScFixed::fromRaw(h[1]) * m_heightScale;
    cell.s01 = TScFixed::fromRaw(h[m_columns]) * m_heightScale;
    cell.s11 = TScFixed::fromRaw(h[m_columns + 1]) * m_heightScale;
    return true;
}

TScFixed TSeGraphHeightFieldCollider::surfaceHeight(const Cell& c) const {
    // The twist is how far the fourth corner lies off the plane through the other three. With
    // corners 0, 0, 0 and s11 = 4 it is 4, and the middle of the cell gets 0.5 x (0.5 x 4) = 1,
    // the mean of the corners.
    const TScFixed twist = c.s11 + c.s00 - c.s01 - c.s10;
    return c.s00 + c.fx * (c.s10 - c.s00) + c.fz * (c.s01 - c.s00) + c.fz * (c.fx * twist);
}

TScVector3 TSeGraphHeightFieldCollider::upwardNormal(const Cell& c) const {
    const TScFixed twist = c.s11 + c.s00 - c.s01 - c.s10;
    // These are the height changes across a whole cell at this point: the x slope depends on fz
    // and the z slope on fx, because the surface is bilinear.
    const TScFixed ax = c.s10 - c.s00 + twist * c.fz;
    const TScFixed az = c.s01 - c.s00 + twist * c.fx;
    const TScVector3 alongX(m_cellWidth, ax, kZero);
    const TScVector3 alongZ(kZero, az, m_cellDepth);
    // The z tangent crossed with the x tangent (cross takes its operands the other way round).
    return alongX.cross(alongZ) * (m_inverseCellWidth * m_inverseCellDepth);
}

int32_t TSeGraphHeightFieldCollider::sampleSurface(const TScVector3& worldPoint, TSeContact* contact) const {
    // Only x and z of the grid point matter here: a point far above or below the surface still
    // gets the surface point, with depth 0.
    const TScVector3 q = m_worldToGrid.transformPoint(worldPoint);
    Cell cell;
    if (!findCell(q, cell))
        return 0;
    if (cell.s00 < kZero && cell.s10 < kZero && cell.s01 < kZero && cell.s11 < kZero)
        return 0;
    if (contact != nullptr) {
        const TScMatrix4& world = getWorldMatrix();
        const TScVector3 s(q.x, surfaceHeight(cell), q.z);
        const TScVector3 point = world.transformPoint(s);
        // Transforming both ends and subtracting cancels the translation, so only the rotation
        // acts on the normal. It points up out of the surface here, while collidePoint returns it
        // pointing down.
        contact->set(point, world.transformPoint(s + upwardNormal(cell)) - point, kZero);
    }
    return 1;
}

int32_t TSeGraphHeightFieldCollider::collidePoint(const TScVector3& point, TSeContact* contact) const {
    const TScVector3 q = m_worldToGrid.transformPoint(point);
    Cell cell;
    // The cheap height test comes first. There is no lower limit, so a point below the floor of
    // the box still counts as under the surface.
    if (q.y >= m_height || !findCell(q, cell))
        return 0;
    // The interpolated height cannot exceed the highest corner, so a point above all four needs no
    // interpolation.
    if (cell.s00 < q.y && cell.s10 < q.y && cell.s01 < q.y && cell.s11 < q.y)
        return 0;
    const TScFixed y = surfaceHeight(cell);
    if (q.y >= y)
        return 0;
    if (contact != nullptr) {
        const TScMatrix4& world = getWorldMatrix();
        const TScVector3 s(q.x, y, q.z);
        const TScVector3 ws = world.transformPoint(s);
        // The normal points down into the field, from the other collider toward this one, as
        // collide has to return it.
        const TScVector3 n = ws - world.transformPoint(s + upwardNormal(cell));
        // Depth counts lengths of n, not world units. For a point 0.5 below a 45-degree slope, n
        // is (1, -1, 0) and depth is 0.5 / 2 = 0.25; moving by -0.25 n lands on the slope's plane.
        const TScFixed depth = (point - ws).dot(n) / n.lengthSquared();
        contact->set(point - n * depth, n, depth);
    }
    return 1;
}

int32_t TSeGraphHeightFieldCollider::collideSphere(const TScVector3& centre, TScFixed radius,
                                                   TSeContact* contact) const {
    const TScVector3 down =
        m_worldToGrid.transformPoint(TScVector3(kZero, -radius, kZero)) - m_worldToGrid.transformPoint({});
    // One point at the radius from the centre stands for the whole sphere, so the result is at
    // most one contact.
    if (collidePoint(centre + down, contact) == 0)
        return 0;
    if (contact != nullptr) {
        const TScVector3& n = contact->normal;
        // The contact point moves to the foot of the perpendicular from the centre onto the
        // tangent plane. The depth stays as collidePoint computed it.
        contact->point = centre + n * (n.dot(contact->point - centre) / n.lengthSquared());
    }
    return 1;
}

int32_t TSeGraphHeightFieldCollider::collideBox(const TSeBox& box, const TScMatrix4& boxToWorld,
                                                TSeContact* contacts) const {
    int32_t n = 0;
    // The three bits of corner choose max or min for x, y and z: corner 5 is max x, min y, max z.
    // Only corners are tested, so a peak that enters through a face between them gives no contact.
    for (int32_t corner = 0; corner < 8; ++corner) {
        const TScVector3 local((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                               (corner & 4) ? box.max.z : box.min.z);
        const TScVector3 p = boxToWorld.transformPoint(local);
        // Without a contact array the first corner found settles the answer, so the result is 1
        // and not the number of corners.
        if (contacts == nullptr) {
            if (collidePoint(p, nullptr) != 0)
                return 1;
        } else {
            // The slot advances only on a hit, which keeps the contacts contiguous; eight corners
            // can fill exactly kMaxContacts.
            n += collidePoint(p, contacts + n);
        }
    }
    return n;
}

// --- Collider ------------------------------------------------------------------------------------

int32_t TSeGraphHeightFieldCollider::collide(TSeGraphCollider& other, TSeContact* contacts) {
    switch (other.getShapeKind()) {
        case SHAPE_VOLUME: {
            const TSeBoundingVolume& volume = *other.getWorldBounds();
            // The bounds test also rejects shapes that lie wholly below the box, which
            // collidePoint alone would report as contacts.
            if (TSeBoundingVolume::intersect(*getWorldBounds(), volume, nullptr) == 0)
                return 0;
            if (volume.getKind() == TSeBoundingVolume::SPHERE ||
                volume.getKind() == TSeBoundingVolume::FAST_SPHERE) {
                TSeSphere sphere;
                volume.getFastSphere(sphere);
                return collideSphere(sphere.center, sphere.radius, contacts);
            }
            TSeBox box;
            TScMatrix4 boxToWorld;
            // Every volume kind other than the two spheres is tested as its oriented box.
            volume.getOrientedBox(box, &boxToWorld, nullptr);
            return collideBox(box, boxToWorld, contacts);
        }
        case SHAPE_HEIGHT_FIELD:
            // Two height fields never produce contacts with each other.
            return 0;
        default:
            return collideSwapped(other, contacts);
    }
}

// --- Rasterization -------------------------------------------------------------------------------

void TSeGraphHeightFieldCollider::updateShape() {
    const size_t points = gridPoints(m_columns, m_rows);
    if (m_heights == nullptr || points == 0)
        return;
    // If the buffer cannot be had, the heights stay as they were.
    m_raster = new (std::nothrow) int32_t[points];
    if (m_raster == nullptr)
        return;
    // The lowest value lets the first triangle over a point replace the old height, even with a
    // lower one. Points that no triangle covers keep what they had.
    for (size_t i = 0; i < points; ++i) m_raster[i] = INT32_MIN;
    if (hasMode(MODE_FOLLOW))
        rasterizeNode(m_followedIndex);
    delete[] m_raster;
    m_raster = nullptr;
}

void TSeGraphHeightFieldCollider::rasterizeNode(int32_t index) {
    TSeGraph* graph = getGraph();
    TSeGraphObject* object = graph->getObject(index);
    if (object == nullptr)
        return;
    // The type id decides which casts below are valid, so it must be checked before either of
    // them.
    const int32_t type = object->getTypeId();
    if (type == TSE_OBJECT_GEOMETRY) {
        const TSeGraphGeometry& geometry = *static_cast<TSeGraphGeometry*>(object);
        if (hasMode(MODE_RIGID_ONLY) && !isRigidlyConnectedTo(&geometry))
            return;
        if (hasMode(MODE_WITHIN_BOUNDS) &&
            TSeBoundingVolume::intersect(*geometry.getWorldBounds(), *getWorldBounds(), nullptr) == 0)
            return;
        rasterizeGeometry(geometry);
        return;
    }
    // Only groups have children to search.
    if (!tseIsGroupType(type))
        return;
    const TSeGraphGroup& group = *static_cast<TSeGraphGroup*>(object);
    const TSeGraphObject* parent = getParent();
    // The test is on the group that holds the geometry, and it skips only that group's own
    // geometry; its subgroups are still searched.
    if (!hasMode(MODE_PARENT_TYPE_ONLY) || (parent != nullptr && parent->getTypeId() == type)) {
        for (const TSeGraphNode* g = group.getFirstGeometry(); g;
             g = graph->getNode(g->getNextSiblingIndex()))
            rasterizeNode(g->getIndex());
    }
    for (const TSeGraphGroup* g = group.getFirstGroup(); g; g = g->getNextGroup()) {
        // Skipping a group here drops its whole subtree.
        if (hasMode(MODE_RIGID_ONLY) && !isRigidlyConnectedTo(g))
            continue;
        // A group that keeps no world bounds cannot be ruled out, so it is searched.
        if (hasMode(MODE_WITHIN_BOUNDS) && g->hasWorldBounds() &&
            TSeBoundingVolume::intersect(*g->getWorldBounds(), *getWorldBounds(), nullptr) == 0)
            continue;
        rasterizeNode(g->getIndex());
    }
}

void TSeGraphHeightFieldCollider::rasterizeGeometry(const TSeGraphGeometry& geometry) {
    for (int32_t position = 0; position < geometry.getDrawableCount(); ++position) {
        const TSeGraphDrawable* drawable = geometry.getDrawable(position);
        TSeMeshView mesh;
        // Drawables that are missing, are not meshes or give no mesh view are passed over, and the
        // rest of the geometry still counts.
        if (drawable == nullptr || drawable->getTypeId() != TSE_OBJECT_MESH || !drawable->getMeshView(mesh))
            continue;
        TScMatrix4 m = geometry.getWorldMatrix();
        if (hasMode(MODE_OFFSET))
            m.translate(m_offset);
        rasterizeMesh(mesh, m);
    }
}

void TSeGraphHeightFieldCollider::rasterizeMesh(const TSeMeshView& mesh, const TScMatrix4& m) {
    // The raster exists only while updateShape runs, so a call at another time changes nothing.
    if (m_heights == nullptr || m_raster == nullptr)
        return;
    tseForEachSubMesh(mesh, [&](const TSeSubMesh& sub, const TSeSubMeshVertices& vertices) {
        // A triangle with a vertex outside its buffer is left out.
        const auto triangle = [&](int32_t i0, int32_t i1, int32_t i2) {
            TScVector3 p[3];
            if (!vertices.get(i0, p[0]) || !vertices.get(i1, p[1]) || !vertices.get(i2, p[2]))
                return;
            rasterizeTriangle(m.transformPoint(p[0]), m.transformPoint(p[1]), m.transformPoint(p[2]));
        };
        const int32_t n = vertices.count();
        switch (sub.primitiveType) {
            case PRIM_TRIANGLES:
                // Left-over vertices are ignored: 7 vertices make two triangles.
                for (int32_t k = 0; k + 2 < n; k += 3) triangle(k, k + 1, k + 2);
                break;
            case PRIM_TRIANGLE_STRIP:
                // Every second triangle of a strip has the opposite winding. No swap is needed,
                // because rasterizeTriangle works with either.
                for (int32_t k = 0; k + 2 < n; ++k) triangle(k, k + 1, k + 2);
                break;
            case PRIM_TRIANGLE_FAN:
                for (int32_t k = 1; k + 1 < n; ++k) triangle(0, k, k + 1);
                break;
            default:
                break;
        }
    });
}

void TSeGraphHeightFieldCollider::rasterizeTriangle(const TScVector3& w0, const TScVector3& w1,
                                                    const TScVector3& w2) {
    const TScVector3 g[3] = {m_worldToGrid.transformPoint(w0), m_worldToGrid.transformPoint(w1),
                             m_worldToGrid.transformPoint(w2)};
    const TScFixed minX = minOf(g[0].x, g[1].x, g[2].x), maxX = maxOf(g[0].x, g[1].x, g[2].x);
    const TScFixed minZ = minOf(g[0].z, g[1].z, g[2].z), maxZ = maxOf(g[0].z, g[1].z, g[2].z);
    if (minX > m_extents.x || minZ > m_extents.z || maxX < kZero || maxZ < kZero)
        return;
    // Without this mode, triangles outside the box's height still count, and their heights are
    // clamped to its floor or top.
    if (hasMode(MODE_CLIP_HEIGHT) &&
        (minOf(g[0].y, g[1].y, g[2].y) > m_height || maxOf(g[0].y, g[1].y, g[2].y) < kZero))
        return;
    const int32_t lastColumn = static_cast<int32_t>(m_columns) - 1;
    const int32_t lastRow = static_cast<int32_t>(m_rows) - 1;
    // Rounding outward covers every grid line the triangle may touch: 2.3 to 4.1 cells gives
    // columns 2 to 5. The edge tests below make the exact choice.
    const int32_t column0 = clampIndex(TScMath::floor(minX * m_inverseCellWidth).toInt(), lastColumn);
    const int32_t column1 = clampIndex(TScMath::ceil(maxX * m_inverseCellWidth).toInt(), lastColumn);
    const int32_t row0 = clampIndex(TScMath::floor(minZ * m_inverseCellDepth).toInt(), lastRow);
    const int32_t row1 = clampIndex(TScMath::ceil(maxZ * m_inverseCellDepth).toInt(), lastRow);

    // The corners in cell units and each edge's normal, turned toward the third corner.
    TScVector2 u[3];
    for (int32_t k = 0; k < 3; ++k) u[k].set(g[k].x * m_inverseCellWidth, g[k].z * m_inverseCellDepth);
    TScVector2 inward[3];
    for (int32_t k = 0; k < 3; ++k) {
        const TScVector2 edge = u[(k + 1) % 3] - u[k];
        const TScVector2 next = u[(k + 2) % 3] - u[(k + 1) % 3];
        inward[k].set(-edge.y, edge.x);
        // The sign test makes the result independent of the winding of the triangle.
        if (inward[k].dot(next) < kZero)
            inward[k].set(edge.y, -edge.x);
    }

    // Where a vertical line of the grid meets the triangle's plane: G + up * ((W0 - G) . n / k).
    TScVector3 a = w1 - w0;
    TScVector3 b = w2 - w0;
    a.prescale();
    b.prescale();
    TScVector3 normal = a.cross(b);
    normal.normalize();
    const TScMatrix4& world = getWorldMatrix();
    const TScVector3 origin = world.transformPoint(TScVector3(kZero, kZero, kZero));
    const TScVector3 up = world.transformPoint(TScVector3(kZero, kOne, kZero)) - origin;
    const TScFixed k = up.dot(normal);
    // A triangle parallel to the grid's up direction has no single height over a point, so it adds
    // nothing.
    if (k == kZero)
        return;
    // Dividing by k makes up . scaledNormal equal to 1, so neither the sign nor the length of the
    // normal affects the heights.
    const TScVector3 scaledNormal = normal / k;
    // y / height * 16383 as a raw word.
    const TScFixed toStored = TScFixed::fromRaw(kMaxRasterHeight);

    for (int32_t row = row0; row <= row1; ++row) {
        bool entered = false;
        for (int32_t column = column0; column <= column1; ++column) {
            const TScVector2 p(TScFixed::fromInt(column), TScFixed::fromInt(row));
            bool inside = true;
            // Points exactly on an edge count as inside, so neighbouring triangles leave no gap
            // along a shared edge.
            for (int32_t e = 0; e < 3 && inside; ++e) inside = (p - u[e]).dot(inward[e]) >= kZero;
            if (!inside) {
                // A triangle is convex: once a row has left it, it does not come back.
                if (entered)
                    break;
                continue;
            }
            entered = true;
            const TScVector3 ground =
                world.transformPoint(TScVector3(m_cellWidth * column, kZero, m_cellDepth * row));
            // For a level triangle at y = 3 over ground at 0, the dot product is 3 and the hit
            // lies 3 up. In a box of height 4 that becomes 0.75 x 16383, about 12287.
            const TScVector3 hit = ground + up * (w0 - ground).dot(scaledNormal);
            const TScFixed value = m_worldToGrid.transformPoint(hit).y * m_inverseHeight * toStored;
            const size_t at = static_cast<size_t>(row) * m_columns + static_cast<size_t>(column);
            // The raster holds the unclamped value, so the highest triangle wins whatever the
            // order in which triangles arrive.
            if (value.raw() > m_raster[at]) {
                m_raster[at] = value.raw();
                // Clamping happens only on storing: a surface below the floor becomes 0 and one
                // above the top becomes the highest raster height, instead of wrapping in 16 bits.
                m_heights[at] = static_cast<uint16_t>(clampIndex(value.raw(), kMaxRasterHeight));
            }
        }
    }
}
