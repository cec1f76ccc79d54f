#pragma once
// The collider of shape kind 4: ground as a regular grid of 16-bit heights inside a box. Grid space
// is the collider's local space, x from 0 to the width, y from 0 to the height, z from 0 to the
// depth; a stored height h lies at h * height / 16384. The heights are filled with one value by
// the scene loader and then, when loading finishes, rasterized from the triangles of the followed
// node's meshes (the highest triangle over a grid point wins). During play it answers whether
// volume colliders dip below the surface and where the surface lies under a point. The collider
// owns its grid; the graph owns the collider.

#include <cstdint>

#include "engine/core/math/TScMatrix4.h"
#include "engine/core/math/TScVector.h"
#include "engine/physics/colliders/TSeGraphCollider.h"

class TSeGraphGeometry;
class TSeGraphNode;
struct TSeBox;
struct TSeMeshView;

class TSeGraphHeightFieldCollider : public TSeGraphCollider {
public:
    // Option bits.
    enum Option : uint32_t {
        OPTION_KEEP_CELL_BYTES = 0x1,  // setGridSize also allocates a byte per grid point
    };
    // The highest height rasterization writes; the top of the box is 16384.
    static constexpr int32_t kMaxRasterHeight = 0x3FFF;

    // A registered height field without grid, source or extents, or null.
    static TSeGraphHeightFieldCollider* create(TSeGraph* graph, int32_t index);
    TSeGraphHeightFieldCollider() = default;
    // Frees the grid.
    ~TSeGraphHeightFieldCollider() override;
    // Collider init, shape kind 4, oriented-box volumes.
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // --- Set-up (the scene loader: setGridSize, setBox, fillHeights, a source, the mode word) --
    // The box from corner a to corner b in the frame m: a grid point p lands at m applied to p + a.
    void setBox(const TScVector3& a, const TScVector3& b, const TScMatrix4& m);
    // A new grid of columns x rows points (each at least 2), heights 0. False, leaving no grid,
    // for a smaller grid or when memory runs out.
    bool setGridSize(uint32_t columns, uint32_t rows);
    // setGridSize, then a copy of the heights and, when given, the cell bytes (which also switch
    // keeping cell bytes on). False for null heights (nothing changes) or when setGridSize fails.
    bool setGrid(uint32_t columns, uint32_t rows, const uint16_t* heights, const uint8_t* cellBytes);
    void fillHeights(uint16_t value);
    // Either follows the node (a geometry or a group): the mode word becomes exactly MODE_FOLLOW.
    void setSourceGeometry(const TSeGraphNode& node);
    void setSourceGroup(const TSeGraphNode& node);
    // The source geometry is moved by the offset before rasterizing (mode bit 5).
    void setOffset(const TScVector3& offset);
    void setKeepCellBytes() { m_options |= OPTION_KEEP_CELL_BYTES; }

    // --- Queries ---------------------------------------------------------------------------------
    // 1 when the grid lies under or over the world point (its height is ignored), with the surface
    // point, the unnormalised upward normal and depth 0 in contact when given; else 0.
    int32_t sampleSurface(const TScVector3& worldPoint, TSeContact* contact) const;
    // 1 when the world point lies below the surface, with a contact pushing it out along the
    // unnormalised downward normal (pointing from the point toward the ground) when given.
    int32_t collidePoint(const TScVector3& point, TSeContact* contact) const;
    // The point test of the sphere's lowest point; a contact's point is moved onto the line
    // through the centre along the normal.
    int32_t collideSphere(const TScVector3& centre, TScFixed radius, TSeContact* contact) const;
    // The point test of the eight corners (x fastest, then y, then z): with contacts, one contact
    // per corner below the surface and their number; without, 1 at the first such corner.
    int32_t collideBox(const TSeBox& box, const TScMatrix4& boxToWorld, TSeContact* contacts) const;

    // --- Collider --------------------------------------------------------------------------------
    // The world matrix, then the world-to-grid matrix as its rigid inverse.
    void updateTransform() override;
    // Volume colliders dipping below the surface (spheres by their lowest point, boxes by their
    // corners); another height field never; others when they accept a height field.
    int32_t collide(TSeGraphCollider& other, TSeContact* contacts) override;
    bool acceptsShape(int32_t kind) const override { return kind == SHAPE_VOLUME; }
    // Rasterizes the followed node's meshes over the heights; points no triangle covers keep
    // their values, and nothing changes when the raster buffer cannot be allocated.
    void updateShape() override;

    // --- State -----------------------------------------------------------------------------------
    uint32_t getColumns() const { return m_columns; }
    uint32_t getRows() const { return m_rows; }
    // Row-major, the column fastest; null without a grid.
    const uint16_t* getHeights() const { return m_heights; }
    const uint8_t* getCellBytes() const { return m_cellBytes; }
    uint32_t getOptions() const { return m_options; }
    int32_t getFollowedIndex() const { return m_followedIndex; }
    const TScVector3& getOffset() const { return m_offset; }
    const TScVector3& getExtents() const { return m_extents; }
    TScFixed getCellWidth() const { return m_cellWidth; }
    TScFixed getCellDepth() const { return m_cellDepth; }
    const TScMatrix4& getWorldToGrid() const { return m_worldToGrid; }

private:
    // One grid cell around a grid-space point: its corner samples and the point's place in it.
    struct Cell {
        TScFixed s00, s10, s01, s11;  // corner heights in grid units
        TScFixed fx, fz;              // fractions across the cell
    };

    void freeGrid();
    void updateCellMetrics();
    // False outside the grid (or without one).
    bool findCell(const TScVector3& q, Cell& cell) const;
    TScFixed surfaceHeight(const Cell& cell) const;
    // Upward, in grid space, not unit length.
    TScVector3 upwardNormal(const Cell& cell) const;

    void rasterizeNode(int32_t index);
    void rasterizeGeometry(const TSeGraphGeometry& geometry);
    void rasterizeMesh(const TSeMeshView& mesh, const TScMatrix4& m);
    void rasterizeTriangle(const TScVector3& w0, const TScVector3& w1, const TScVector3& w2);

    uint32_t m_columns = 0;
    uint32_t m_rows = 0;
    uint16_t* m_heights = nullptr;
    uint8_t* m_cellBytes = nullptr;
    // Highest raw value written per grid point; exists only while updateShape runs.
    int32_t* m_raster = nullptr;
    int32_t m_followedIndex = -1;
    TScVector3 m_offset{};
    uint32_t m_options = 0;
    TScMatrix4 m_worldToGrid;
    TScVector3 m_extents{};
    TScFixed m_cellWidth{};
    TScFixed m_height{};
    TScFixed m_cellDepth{};
    TScFixed m_inverseCellWidth{};
    TScFixed m_inverseHeight{};
    TScFixed m_inverseCellDepth{};
    // 4 * height: a stored height taken as a raw 16.16 word times this is its grid height.
    TScFixed m_heightScale{};
};
