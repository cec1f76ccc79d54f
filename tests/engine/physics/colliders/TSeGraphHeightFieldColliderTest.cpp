// The height-field collider: grid and box set-up, the surface under a point against a double-
// precision bilinear reference, the point, sphere and box probes, and rasterization of meshes
// against a plain reference rasterizer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/physics/collision/TSeContact.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/physics/colliders/ColliderScenes.h"

using namespace tse_colliders;

namespace {

TScFixed F(int32_t raw) {
    return TScFixed::fromRaw(raw);
}

double real(TScFixed v) {
    return v.raw() / 65536.0;
}

// A height field of columns x rows over the box (0, 0, 0)-(width, height, depth) at the origin
// of group 1, filled with fill; the scene is settled.
struct Field {
    Field(uint32_t columns, uint32_t rows, double width, double height, double depth, uint16_t fill,
          const TScMatrix4* placement = nullptr) {
        scene.group(1, 0, v3(0, 0, 0));
        field = scene.heightField(2, 1, columns, rows, v3(0, 0, 0), v3(width, height, depth), 0, placement);
        field->fillHeights(fill);
        scene.refresh();
    }
    uint16_t at(uint32_t column, uint32_t row) const {
        return field->getHeights()[row * field->getColumns() + column];
    }

    ColliderScene scene;
    TSeGraphHeightFieldCollider* field;
};

}  // namespace

TEST(TSeGraphHeightFieldCollider, CreateAndGrid) {
    ColliderScene scene;
    TSeGraphHeightFieldCollider* c = TSeGraphHeightFieldCollider::create(scene.graph(), 3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getShapeKind(), TSeGraphCollider::SHAPE_HEIGHT_FIELD);
    EXPECT_EQ(c->getLocalBounds()->getKind(), TSeBoundingVolume::ORIENTED_BOX);
    EXPECT_EQ(c->getWorldBounds()->getKind(), TSeBoundingVolume::ORIENTED_BOX);
    EXPECT_EQ(c->getFollowedIndex(), -1);
    EXPECT_EQ(c->getColumns(), 0u);
    EXPECT_EQ(c->getHeights(), nullptr);
    EXPECT_EQ(c->getExtents(), v3(0, 0, 0));

    // Refused sizes leave no grid, whatever there was before.
    struct Size {
        uint32_t columns, rows;
        bool accepted;
    };
    for (const Size& s :
         {Size{2, 2, true}, Size{1, 5, false}, Size{5, 1, false}, Size{0, 0, false}, Size{3, 4, true}}) {
        ASSERT_TRUE(c->setGridSize(7, 7));
        EXPECT_EQ(c->setGridSize(s.columns, s.rows), s.accepted) << s.columns << " x " << s.rows;
        EXPECT_EQ(c->getColumns(), s.accepted ? s.columns : 0u);
        EXPECT_EQ(c->getRows(), s.accepted ? s.rows : 0u);
        EXPECT_EQ(c->getHeights() != nullptr, s.accepted);
        EXPECT_EQ(c->getCellBytes(), nullptr) << "not asked for";
    }

    // Given cell bytes switch keeping them on; both tables are copied.
    const uint16_t heights[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t bytes[6] = {9, 8, 7, 6, 5, 4};
    ASSERT_TRUE(c->setGrid(3, 2, heights, bytes));
    EXPECT_TRUE(c->getOptions() & TSeGraphHeightFieldCollider::OPTION_KEEP_CELL_BYTES);
    EXPECT_TRUE(std::equal(heights, heights + 6, c->getHeights()));
    EXPECT_TRUE(std::equal(bytes, bytes + 6, c->getCellBytes()));
    EXPECT_FALSE(c->setGrid(3, 2, nullptr, bytes));
    EXPECT_EQ(c->getHeights()[5], 6) << "null heights change nothing";

    // The box: extents, cell metrics, and the placement with the corner applied first.
    const TScVector3 axes[3] = {v3(0, 0, 1), v3(0, 1, 0), v3(-1, 0, 0)};
    TScMatrix4 turned;
    turned.setFromAxes(axes, v3(10, 0, 0));
    c->setBox(v3(1, 2, 3), v3(6, 4, 6), turned);
    EXPECT_EQ(c->getExtents(), v3(5, 2, 3));
    EXPECT_EQ(c->getCellWidth(), fx(2.5));
    EXPECT_EQ(c->getCellDepth(), fx(3));
    EXPECT_EQ(c->getLocalMatrix().transformPoint(v3(0, 0, 0)), v3(7, 2, 1))
        << "corner (1, 2, 3) turned, then moved";

    c->setSourceGroup(*scene.root);
    EXPECT_EQ(c->getFollowedIndex(), 0);
    EXPECT_EQ(c->getFollowFlags(), uint32_t(TSeGraphCollider::MODE_FOLLOW));
    c->setOffset(v3(1, 0, 0));
    EXPECT_EQ(c->getFollowFlags(), uint32_t(TSeGraphCollider::MODE_FOLLOW | TSeGraphCollider::MODE_OFFSET));
    c->setSourceGeometry(*scene.root);
    EXPECT_EQ(c->getFollowFlags(), uint32_t(TSeGraphCollider::MODE_FOLLOW)) << "other bits cleared";
}

// A scene record's 16-bit sides give 65 535 x 65 535 points: 8.6 GB of heights, sized without
// wrapping; when they cannot be had the grid is refused like a small one. The system allocator
// might grant them (and zeroing would touch them all), so the probe refuses the first allocation.
TEST(TSeGraphHeightFieldCollider, GridThatCannotBeAllocatedIsRefused) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    struct Case {
        const char* what;
        uint32_t side;
        bool keepCellBytes;
        int64_t failing;
    };
    const Case cases[] = {
        {"8.6 GB of heights", 65535, false, 1},
        {"the cell bytes after the heights", 100, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ColliderScene scene;
        TSeGraphHeightFieldCollider* field = TSeGraphHeightFieldCollider::create(scene.graph(), 3);
        if (c.keepCellBytes)
            field->setKeepCellBytes();
        {
            tsc_test::AllocationProbe probe(c.failing);
            EXPECT_FALSE(field->setGridSize(c.side, c.side));
            EXPECT_TRUE(probe.failed());
            EXPECT_EQ(probe.allocations(), c.failing) << "nothing tried after the failure";
            EXPECT_EQ(probe.liveBlocks(), 0);
        }
        EXPECT_EQ(field->getColumns(), 0u);
        EXPECT_EQ(field->getRows(), 0u);
        EXPECT_EQ(field->getHeights(), nullptr);
        EXPECT_EQ(field->getCellBytes(), nullptr);
        EXPECT_EQ(field->sampleSurface(v3(0, 0, 0), nullptr), 0);
    }
}

TEST(TSeGraphHeightFieldCollider, RefusedGridHasNoSurface) {
    ColliderScene scene;
    scene.group(1, 0, v3(0, 0, 0));
    TSeGraphHeightFieldCollider* c = scene.heightField(2, 1, 1, 9, v3(0, 0, 0), v3(8, 2, 8), 255);
    scene.refresh();
    TSeContact contact;
    EXPECT_EQ(c->sampleSurface(v3(4, 1, 4), &contact), 0);
    EXPECT_EQ(c->collidePoint(v3(4, 0.5, 4), &contact), 0);
    c->updateShape();
    EXPECT_EQ(c->getHeights(), nullptr);
}

TEST(TSeGraphHeightFieldCollider, SurfaceOfAFlatGrid) {
    struct Case {
        uint16_t fill;
        int32_t surface;  // raw grid height: fill * 2.0 / 16384
    };
    // The scene loader's fill bytes 255 and 0 become 16383 and 0.
    for (const Case& c : {Case{8192, O}, Case{16383, 131064}, Case{0, 0}}) {
        SCOPED_TRACE(c.fill);
        Field f(9, 9, 8, 2, 8, c.fill);
        TSeContact contact;
        ASSERT_EQ(f.field->sampleSurface(v3(2.5, 7, 3.25), &contact), 1);
        EXPECT_EQ(contact.point, TScVector3(fx(2.5), F(c.surface), fx(3.25)));
        EXPECT_EQ(contact.normal, v3(0, 1, 0));
        EXPECT_EQ(contact.depth.raw(), 0);
    }
}

TEST(TSeGraphHeightFieldCollider, PointsOutsideTheGridHaveNoSurface) {
    Field f(9, 5, 8, 2, 4, 8192);
    struct Case {
        TScVector3 p;
        int32_t hits;
    };
    const Case cases[] = {
        {v3(0, 0, 0), 1},
        {TScVector3(F(8 * O - 1), F(0), F(0)), 1},
        {v3(8, 0, 0), 0},  // q.x equal to the width
        {TScVector3(F(0), F(0), F(-1)), 0},
        {TScVector3(F(-1), F(0), F(2 * O)), 0},
        {TScVector3(F(O), F(0), F(4 * O - 1)), 1},
        {v3(1, 0, 4), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.field->sampleSurface(c.p, nullptr), c.hits) << c.p.x.raw() << ", " << c.p.z.raw();
        EXPECT_EQ(f.field->collidePoint(TScVector3(c.p.x, fx(0.5), c.p.z), nullptr), c.hits);
    }
}

// Tilted and twisted cells of random heights under a turned and moved box, against bilinear
// interpolation in doubles: the surface height and the upward normal (-dy/dx, 1, -dy/dz).
TEST(TSeGraphHeightFieldCollider, SampleSurfaceMatchesABilinearReference) {
    const uint32_t columns = 5, rows = 4;
    const double width = 10, height = 3, depth = 6;
    const double cw = width / (columns - 1), cd = depth / (rows - 1);
    // Grid x along world -z, grid z along world x; the box corner at world (20, 1, 5).
    const TScVector3 axes[3] = {v3(0, 0, -1), v3(0, 1, 0), v3(1, 0, 0)};
    TScMatrix4 placement;
    placement.setFromAxes(axes, v3(20, 1, 5));
    Field f(columns, rows, width, height, depth, 0, &placement);
    std::mt19937 random(20);
    std::vector<uint16_t> heights(columns * rows);
    for (uint16_t& h : heights) h = static_cast<uint16_t>(random() % 16384);
    ASSERT_TRUE(f.field->setGrid(columns, rows, heights.data(), nullptr));
    const auto sampled = [&](uint32_t c, uint32_t r) { return heights[r * columns + c] * height / 16384.0; };

    std::uniform_real_distribution<double> along(0.0, 1.0);
    for (int32_t i = 0; i < 400; ++i) {
        const double gx = along(random) * width * 0.9999, gz = along(random) * depth * 0.9999;
        const uint32_t column = static_cast<uint32_t>(gx / cw), row = static_cast<uint32_t>(gz / cd);
        const double u = gx / cw - column, v = gz / cd - row;
        const double h00 = sampled(column, row), h10 = sampled(column + 1, row);
        const double h01 = sampled(column, row + 1), h11 = sampled(column + 1, row + 1);
        const double y = h00 * (1 - u) * (1 - v) + h10 * u * (1 - v) + h01 * (1 - u) * v + h11 * u * v;
        const double dx = ((h10 - h00) * (1 - v) + (h11 - h01) * v) / cw;
        const double dz = ((h01 - h00) * (1 - u) + (h11 - h10) * u) / cd;
        // World: grid x to -z, grid z to +x, grid y to +y, then the corner.
        const TScVector3 world = v3(20 + gz, 40, 5 - gx);
        TSeContact contact;
        ASSERT_EQ(f.field->sampleSurface(world, &contact), 1);
        const std::string at = "grid (" + std::to_string(gx) + ", " + std::to_string(gz) + ")";
        EXPECT_NEAR(real(contact.point.y), 1 + y, 2e-4) << at;
        EXPECT_NEAR(real(contact.point.x), 20 + gz, 2e-4) << at;
        EXPECT_NEAR(real(contact.point.z), 5 - gx, 2e-4) << at;
        // The normal in world: grid (-dx, 1, -dz) is world (-dz, 1, dx).
        EXPECT_NEAR(real(contact.normal.x), -dz, 2e-3 * (1 + std::fabs(dz))) << at;
        EXPECT_NEAR(real(contact.normal.y), 1.0, 2e-3) << at;
        EXPECT_NEAR(real(contact.normal.z), dx, 2e-3 * (1 + std::fabs(dx))) << at;
    }
}

TEST(TSeGraphHeightFieldCollider, SampleSurfaceNeedsACornerAtOrAboveZero) {
    Field f(3, 3, 4, -2, 4, 8192);
    EXPECT_EQ(f.field->sampleSurface(v3(1, 0, 1), nullptr), 0) << "a box of negative height";
}

TEST(TSeGraphHeightFieldCollider, PointAndSphereUnderAFlatSurface) {
    Field f(9, 9, 8, 2, 8, 8192);
    TSeContact contact;
    ASSERT_EQ(f.field->collidePoint(v3(3, 0.75, 5), &contact), 1);
    EXPECT_EQ(contact.point, v3(3, 1, 5));
    EXPECT_EQ(contact.normal, v3(0, -1, 0));
    EXPECT_EQ(contact.depth, fx(0.25));
    EXPECT_EQ(f.field->collidePoint(v3(3, 1, 5), nullptr), 0) << "on the surface";
    EXPECT_EQ(f.field->collidePoint(v3(3, 2, 5), nullptr), 0) << "at the top of the box";
    EXPECT_EQ(f.field->collidePoint(v3(3, -5, 5), nullptr), 1) << "below the box is below the ground";

    // A sphere of radius 1.0 whose lowest point is 0.25 under the surface.
    ASSERT_EQ(f.field->collideSphere(v3(2.5, 1.75, 3.5), fx(1), &contact), 1);
    EXPECT_EQ(contact.normal, v3(0, -1, 0));
    EXPECT_EQ(contact.depth, fx(0.25));
    EXPECT_EQ(contact.point, v3(2.5, 1, 3.5)) << "on the surface straight below the centre";
    EXPECT_EQ(f.field->collideSphere(v3(2.5, 2.0, 3.5), fx(1), nullptr), 0) << "resting on it";
}

TEST(TSeGraphHeightFieldCollider, BoxCornersInOrder) {
    Field f(9, 9, 8, 2, 8, 8192);
    const TSeBox box{v3(-1, -0.5, -0.5), v3(1, 0.5, 0.5)};
    const TScMatrix4 at = placedAt(v3(4, 1.25, 4));
    TSeContact contacts[TSeGraphCollider::kContactRoom];
    ASSERT_EQ(f.field->collideBox(box, at, contacts), 4);
    // Corners (min.x, min.y, min.z), (max.x, min.y, min.z), (min.x, min.y, max.z), (max.x, min.y, max.z).
    const TScVector3 expected[4] = {v3(3, 1, 3.5), v3(5, 1, 3.5), v3(3, 1, 4.5), v3(5, 1, 4.5)};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(contacts[i].point, expected[i]) << i;
        EXPECT_EQ(contacts[i].depth, fx(0.25)) << i;
        EXPECT_EQ(contacts[i].normal, v3(0, -1, 0)) << i;
    }
    EXPECT_EQ(f.field->collideBox(box, at, nullptr), 1);
    EXPECT_EQ(f.field->collideBox(box, placedAt(v3(4, 1.5, 4)), contacts), 0) << "resting on it";
}

TEST(TSeGraphHeightFieldCollider, VolumesThatMissTheBoxAreNotProbed) {
    Field f(9, 9, 8, 2, 8, 8192);
    // Below the box the point probes would report ground; the bounds say the volumes never meet.
    TSeGraphVolumeCollider* below = f.scene.box(10, 1, v3(3, -4, 3), v3(5, -3, 5));
    TSeGraphVolumeCollider* sphere =
        f.scene.box(11, 1, v3(3, -4, 3), v3(5, -3, 5), TSeBoundingVolume::SPHERE);
    TSeGraphVolumeCollider* inside = f.scene.box(12, 1, v3(3, 0.5, 3), v3(5, 1.5, 5));
    f.scene.pass();
    TSeContact contacts[TSeGraphCollider::kContactRoom];
    EXPECT_EQ(f.field->collide(*below, contacts), 0);
    EXPECT_EQ(f.field->collide(*sphere, contacts), 0);
    EXPECT_EQ(f.field->collide(*inside, contacts), 4);
    EXPECT_EQ(f.field->collideBox(TSeBox{v3(3, -4, 3), v3(5, -3, 5)}, placedAt(v3(0, 0, 0)), nullptr), 1)
        << "what a probe would have said";
}

// --- Rasterization -------------------------------------------------------------------------------

namespace {

struct Triangle {
    double x[3], y[3], z[3];
};

// The plain reference: a grid point is covered when it lies inside a triangle's x-z projection;
// its value is the highest plane height over it as y / height * 16383, clamped. Points within
// margin cells of an edge are marked uncertain.
struct Reference {
    Reference(uint32_t columns, uint32_t rows, double cell, double height,
              const std::vector<Triangle>& triangles)
        : value(columns * rows, -1e9), uncertain(columns * rows, false), covered(columns * rows, false) {
        const double margin = 0.01;
        for (const Triangle& t : triangles) {
            const double area = (t.x[1] - t.x[0]) * (t.z[2] - t.z[0]) - (t.x[2] - t.x[0]) * (t.z[1] - t.z[0]);
            if (std::fabs(area) < 1e-9)
                continue;
            for (uint32_t r = 0; r < rows; ++r) {
                for (uint32_t c = 0; c < columns; ++c) {
                    const double px = c * cell, pz = r * cell;
                    // Signed distances to the edges in cell units, positive inside.
                    double inside = 1e9;
                    for (int k = 0; k < 3; ++k) {
                        const int n = (k + 1) % 3;
                        const double ex = t.x[n] - t.x[k], ez = t.z[n] - t.z[k];
                        const double d = ((px - t.x[k]) * ez - (pz - t.z[k]) * ex) / std::hypot(ex, ez);
                        inside = std::min(inside, area < 0 ? d : -d);
                    }
                    const size_t at = r * columns + c;
                    if (std::fabs(inside) < margin * cell)
                        uncertain[at] = true;
                    if (inside < 0)
                        continue;
                    const double l0 = ((t.x[1] - px) * (t.z[2] - pz) - (t.x[2] - px) * (t.z[1] - pz)) / area;
                    const double l1 = ((t.x[2] - px) * (t.z[0] - pz) - (t.x[0] - px) * (t.z[2] - pz)) / area;
                    const double y = l0 * t.y[0] + l1 * t.y[1] + (1 - l0 - l1) * t.y[2];
                    value[at] = std::max(value[at], y / height * 16383);
                    covered[at] = true;
                }
            }
        }
    }
    std::vector<double> value;
    std::vector<bool> uncertain, covered;
};

// The source of a height field: a geometry at the world origin holding one mesh.
struct RasterScene {
    RasterScene(uint32_t columns, uint32_t rows, double size, double height, uint16_t fill)
        : field(columns, rows, size, height, size, fill) {
        mesh = field.scene.mesh(5, 0, placedAt(v3(0, 0, 0)));
    }
    // The source and the placements, as a finished load leaves them.
    void prepare() {
        field.field->setSourceGeometry(*field.scene.graph()->getNode(5));
        field.scene.refresh();
    }
    void rasterize() {
        prepare();
        field.field->updateShape();
    }
    Field field;
    MeshDouble* mesh;
};

}  // namespace

// Seeded random triangles of a terrain (slopes up to about 0.5, heights within the box) fed as a
// list, a strip, a fan and through indices: the same coverage as the reference away from edges,
// and heights within one stored step of the reference's, truncated as the stored ones are. (The
// plane arithmetic loses precision on steep triangles: near-vertical slivers miss by more.)
TEST(TSeGraphHeightFieldCollider, RasterizationMatchesAPlainRasterizer) {
    const uint32_t columns = 33, rows = 33;
    const double size = 32, height = 32;
    const uint16_t fill = 77;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> place(-4.0, 36.0), jitter(-1.0, 1.0);
    // The terrain's height at (x, z), roughened per vertex.
    const auto vertex = [&](double x, double z) {
        return std::vector<double>{x, 20 + 0.3 * x - 0.2 * z + jitter(random), z};
    };
    enum Kind { LIST, STRIP, FAN, INDEXED };
    for (Kind kind : {LIST, STRIP, FAN, INDEXED}) {
        SCOPED_TRACE(kind);
        RasterScene s(columns, rows, size, height, fill);
        std::vector<std::vector<double>> pool;
        std::vector<int> corners;  // three pool entries per triangle
        std::vector<uint16_t> indices;
        TScPrimitiveType primitive = PRIM_TRIANGLES;
        if (kind == LIST) {
            for (int t = 0; t < 10; ++t) {
                const double cx = place(random), cz = place(random);
                for (int k = 0; k < 3; ++k)
                    pool.push_back(vertex(cx + 6 * jitter(random), cz + 6 * jitter(random)));
            }
            for (int k = 0; k < 30; ++k) corners.push_back(k);
        } else if (kind == STRIP) {
            primitive = PRIM_TRIANGLE_STRIP;
            const double x0 = place(random) - 8, z0 = place(random) - 8;
            for (int k = 0; k < 12; ++k)
                pool.push_back(vertex(x0 + 2.5 * k + jitter(random), z0 + 5 * (k % 2) + jitter(random)));
            for (int k = 0; k + 2 < 12; ++k) corners.insert(corners.end(), {k, k + 1, k + 2});
        } else if (kind == FAN) {
            primitive = PRIM_TRIANGLE_FAN;
            const double cx = place(random), cz = place(random);
            pool.push_back(vertex(cx, cz));
            for (int i = 0; i < 9; ++i)
                pool.push_back(vertex(cx + 7 * std::cos(i * 0.6), cz + 7 * std::sin(i * 0.6)));
            for (int k = 1; k + 1 < 10; ++k) corners.insert(corners.end(), {0, k, k + 1});
        } else {
            // A jittered 4 x 4 lattice, two triangles per cell, drawn through indices.
            for (int i = 0; i < 16; ++i)
                pool.push_back(vertex(-2 + 9 * (i % 4) + jitter(random), -2 + 9 * (i / 4) + jitter(random)));
            for (int c = 0; c < 9; ++c) {
                const int i = c % 3 + 4 * (c / 3);
                for (int k : {i, i + 1, i + 4, i + 1, i + 5, i + 4})
                    indices.push_back(static_cast<uint16_t>(k));
            }
            corners.assign(indices.begin(), indices.end());
        }
        std::vector<TScVector3> vertices;
        for (const auto& p : pool) vertices.push_back(v3(p[0], p[1], p[2]));
        s.mesh->addSubMesh(vertices, primitive, indices);
        std::vector<Triangle> triangles;
        for (size_t k = 0; k + 2 < corners.size(); k += 3) {
            const auto& a = pool[corners[k]];
            const auto& b = pool[corners[k + 1]];
            const auto& c = pool[corners[k + 2]];
            triangles.push_back({{a[0], b[0], c[0]}, {a[1], b[1], c[1]}, {a[2], b[2], c[2]}});
        }
        s.rasterize();

        const Reference ref(columns, rows, 1.0, height, triangles);
        int32_t checked = 0, covered = 0;
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t c = 0; c < columns; ++c) {
                const size_t at = r * columns + c;
                if (ref.uncertain[at])
                    continue;
                ++checked;
                const int32_t got = s.field.at(c, r);
                if (!ref.covered[at]) {
                    EXPECT_EQ(got, fill) << "column " << c << " row " << r;
                    continue;
                }
                ++covered;
                const double expected = std::floor(std::min(std::max(ref.value[at], 0.0), 16383.0));
                EXPECT_NEAR(got, expected, 1.0) << "column " << c << " row " << r;
            }
        }
        EXPECT_GT(covered, 20) << "the triangles reach the grid";
        EXPECT_GT(checked - covered, 20) << "and leave some of it";
    }
}

TEST(TSeGraphHeightFieldCollider, HigherTriangleWinsAndOutsideTrianglesChangeNothing) {
    RasterScene s(9, 9, 8, 4, 100);
    // Two triangles over the same points at 1.0 and 3.0, in either order, and one wholly beyond
    // the grid in x.
    s.mesh->addSubMesh({v3(0, 1, 0), v3(8, 1, 0), v3(0, 1, 8), v3(0, 3, 0), v3(8, 3, 0), v3(0, 3, 8),
                        v3(9, 2, 0), v3(12, 2, 0), v3(9, 2, 8)},
                       PRIM_TRIANGLES);
    s.mesh->addSubMesh(
        {v3(8, 2, 8), v3(8, 0.5, 0), v3(0, 0.5, 8), v3(8, 3.5, 8), v3(0, 3.5, 8), v3(8, 3.5, 0)},
        PRIM_TRIANGLE_STRIP);
    s.rasterize();
    // 3.0 / 4.0 * 16383 = 12287.25 where the first pair covers; 3.5 / 4.0 * 16383 = 14335.1 over
    // the far half of the strip; points of neither keep 100.
    EXPECT_EQ(s.field.at(1, 1), 12287);
    EXPECT_EQ(s.field.at(2, 5), 12287);
    EXPECT_EQ(s.field.at(7, 7), 14335);
    EXPECT_EQ(s.field.at(8, 8), 14335);
    EXPECT_EQ(s.field.at(4, 4), 14335) << "both halves meet on the diagonal";

    // Triangles wholly beyond the grid on each side change nothing.
    RasterScene beyond(9, 9, 8, 4, 100);
    beyond.mesh->addSubMesh(
        {v3(8.5, 1, 0), v3(12, 1, 0), v3(9, 1, 8), v3(0, 1, -5), v3(8, 1, -5), v3(0, 1, -0.5), v3(-3, 1, 0),
         v3(-0.5, 1, 4), v3(-3, 1, 8), v3(0, 1, 8.25), v3(8, 1, 9), v3(0, 1, 12)},
        PRIM_TRIANGLES);
    beyond.rasterize();
    for (uint32_t i = 0; i < 81; ++i) EXPECT_EQ(beyond.field.field->getHeights()[i], 100) << i;

    // The first triangle over a point writes it, even below the box (clamped to 0).
    RasterScene below(9, 9, 8, 4, 100);
    below.mesh->addSubMesh({v3(0, -1, 0), v3(8, -1, 0), v3(0, -1, 8)}, PRIM_TRIANGLES);
    below.rasterize();
    EXPECT_EQ(below.field.at(1, 1), 0);
    EXPECT_EQ(below.field.at(7, 7), 100);
}

// The mode bits choose which nodes and triangles are rasterized. The source group holds: a
// static geometry (area A, y 1.0), a moving group with a geometry (B, y 1.5), a geometry wholly
// above the box (C, y 6.0), a geometry with one triangle inside (D, y 2.0) and one above the box
// (E, y 6.0), and a group of a game type with a geometry (F, y 2.5).
TEST(TSeGraphHeightFieldCollider, ModeBitsChooseTheSource) {
    struct Area {
        const char* name;
        double x, z;  // the corner of its 2 x 2 square of grid points
    };
    const Area areas[] = {{"A", 1, 1}, {"A moved", 9, 1}, {"B", 5, 1}, {"C", 1, 5},
                          {"D", 5, 5}, {"E", 1, 9},       {"F", 5, 9}};
    constexpr int32_t kAreas = 7;
    // y / 4.0 * 16383: 1.0 -> 4095, 1.5 -> 6143, 2.0 -> 8191, 2.5 -> 10239, above -> 16383.
    struct Case {
        uint32_t mode;
        int32_t heights[kAreas];
    };
    const Case cases[] = {
        {0x01, {4095, 0, 6143, 16383, 8191, 16383, 10239}},
        {0x03, {4095, 0, 0, 16383, 8191, 16383, 10239}},  // rigidly connected only
        {0x05, {4095, 0, 6143, 0, 8191, 16383, 10239}},   // within the box's bounds
        {0x09, {4095, 0, 6143, 0, 8191, 0, 10239}},       // triangles meeting the box's height
        {0x11, {4095, 0, 6143, 16383, 8191, 16383, 0}},   // geometry of the parent's type only
        {0x21, {0, 4095, 0, 0, 0, 0, 0}},                 // everything moved by the offset
        {0x00, {0, 0, 0, 0, 0, 0, 0}},                    // following nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ColliderScene scene;
        scene.group(1, 0, v3(0, 0, 0));
        TSeGraphHeightFieldCollider* field = scene.heightField(2, 1, 17, 17, v3(0, 0, 0), v3(16, 4, 16), 0);
        scene.group(3, 0, v3(0, 0, 0));
        const auto square = [](double x, double z, double y) {
            return std::vector<TScVector3>{v3(x, y, z), v3(x + 2, y, z), v3(x, y, z + 2),
                                           v3(x + 2, y, z + 2)};
        };
        scene.mesh(10, 3, placedAt(v3(0, 0, 0)))->addSubMesh(square(1, 1, 1.0), PRIM_TRIANGLE_STRIP);
        scene.group(20, 3, v3(0, 0, 0))->setStatic(false);
        scene.mesh(21, 20, placedAt(v3(0, 0, 0)))->addSubMesh(square(5, 1, 1.5), PRIM_TRIANGLE_STRIP);
        scene.mesh(30, 3, placedAt(v3(0, 0, 0)))->addSubMesh(square(1, 5, 6.0), PRIM_TRIANGLE_STRIP);
        MeshDouble* mixed = scene.mesh(40, 3, placedAt(v3(0, 0, 0)));
        mixed->addSubMesh(square(5, 5, 2.0), PRIM_TRIANGLE_STRIP);
        mixed->addSubMesh(square(1, 9, 6.0), PRIM_TRIANGLE_STRIP);
        tseCreateRegistered<TSeGraphGroup>(scene.graph(), 50, TSE_OBJECT_GAME_NODE_BASE + 1)
            ->setLocalMatrix(placedAt(v3(0, 0, 0)));
        scene.graph()->attach(3, 50);
        scene.mesh(51, 50, placedAt(v3(0, 0, 0)))->addSubMesh(square(5, 9, 2.5), PRIM_TRIANGLE_STRIP);

        field->setSourceGroup(*scene.graph()->getNode(3));
        field->setOffset(v3(8, 0, 0));
        field->setFollowFlags(c.mode);
        scene.refresh();
        field->updateShape();
        for (int32_t a = 0; a < kAreas; ++a) {
            const uint32_t column = static_cast<uint32_t>(areas[a].x) + 1,
                           row = static_cast<uint32_t>(areas[a].z) + 1;
            EXPECT_EQ(field->getHeights()[row * 17 + column], c.heights[a]) << areas[a].name;
        }
    }
}

TEST(TSeGraphHeightFieldCollider, RasterBufferThatCannotBeAllocatedKeepsTheFill) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    RasterScene s(9, 9, 8, 4, 321);
    s.mesh->addSubMesh({v3(0, 1, 0), v3(8, 1, 0), v3(0, 1, 8)}, PRIM_TRIANGLES);
    s.prepare();
    {
        tsc_test::AllocationProbe probe(1);
        s.field.field->updateShape();
        EXPECT_TRUE(probe.failed());
        EXPECT_EQ(probe.liveBlocks(), 0);
    }
    EXPECT_EQ(s.field.at(1, 1), 321);
    s.rasterize();
    EXPECT_EQ(s.field.at(1, 1), 4095);
}

TEST(TSeGraphHeightFieldCollider, VerticesOutsideTheirBufferAreLeftOut) {
    RasterScene s(9, 9, 8, 4, 7);
    // The second triangle names vertex 9 of a 6-vertex buffer.
    s.mesh->addSubMesh({v3(0, 1, 0), v3(3, 1, 0), v3(0, 1, 3), v3(5, 2, 5), v3(8, 2, 5), v3(5, 2, 8)},
                       PRIM_TRIANGLES, {0, 1, 2, 3, 4, 9});
    s.rasterize();
    EXPECT_EQ(s.field.at(1, 1), 4095);
    EXPECT_EQ(s.field.at(6, 6), 7);
}
