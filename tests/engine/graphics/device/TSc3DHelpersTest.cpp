/*
 * Checks the device helpers for texture projection, billboards, quads and the box and tube meshes
 * against a device that runs over a fake GL table. The helpers take no device argument, so the
 * fixture opens one, makes it the current graphics device and then clears the recorded calls.
 * Matrices set on that device are the input the projection and billboard helpers read. Expected
 * values are raw 16.16 integers, which pins rounding to the last bit, and the quad test also reads
 * the GL calls that were recorded.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/graphics/device/TSc3DHelpers.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "tests/engine/graphics/TScFakeGL.h"

namespace {

// 1.0 in 16.16 fixed point, so ONE / 2 is raw 0x8000 and fx(3) is three raw steps, not 3.0.
constexpr int32_t ONE = 0x10000;
TScFixed fx(int32_t raw) {
    return TScFixed::fromRaw(raw);
}

class TSc3DHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        device = new TScGLDevice(fake.table);
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, which
        // deletes the device.
        ASSERT_TRUE(device->open(0));
        tscSetGraphicsDevice(device);
        // Drops the calls made by opening, so that counts in a test start at zero.
        fake.clear();
    }
    void TearDown() override {
        // The link goes first, so nothing can reach the device through it once it is deleted.
        tscSetGraphicsDevice(nullptr);
        delete device;
    }
    // The device works through this table, so it must outlive the device; TearDown deletes the
    // device while the members still exist.
    TScFakeGL fake;
    TScGLDevice* device = nullptr;
};

TScMatrix4 identity() {
    TScMatrix4 m;
    m.setIdentity();
    return m;
}

}  // namespace

TEST_F(TSc3DHelpers, ProjectTexCoordsFromNormals) {
    TScVertexBuffer vb;
    vb.clear();
    ASSERT_TRUE(vb.allocate(2, VF_POSITION | VF_NORMAL | VF_TEXCOORD1));
    const int32_t normals[6] = {0, 0, ONE, ONE, 0, 0};
    for (int i = 0; i < 6; ++i) vb.normal[i] = fx(normals[i]);
    // The results fit u = -(x + 1) / 2 and v = (y + 1) / 2 for a normal in view space: (0, 0, 1)
    // gives (-0.5, 0.5) and (1, 0, 0) gives (-1, 0.5).
    ASSERT_TRUE(tscProjectTexCoords(&vb, 1));
    EXPECT_EQ(vb.texCoord[1][0].raw(), -ONE / 2);
    EXPECT_EQ(vb.texCoord[1][1].raw(), ONE / 2);
    EXPECT_EQ(vb.texCoord[1][2].raw(), -ONE);
    EXPECT_EQ(vb.texCoord[1][3].raw(), ONE / 2);
    // The view's translation does not count; a rotation does (x axis turned onto y).
    TScMatrix4 view = identity();
    // If this counted, the first u would move from -0.5 to -25.5.
    view.m[12] = fx(50 * ONE);
    view.m[0] = fx(0);
    view.m[1] = fx(ONE);
    view.m[4] = fx(-ONE);
    view.m[5] = fx(0);
    device->setMatrix(MATRIX_VIEW, view);
    ASSERT_TRUE(tscProjectTexCoords(&vb, 1));
    // The second normal (1, 0, 0) is turned to (0, 1, 0), so u is -(0 + 1) / 2 and v is (1 + 1) /
    // 2.
    EXPECT_EQ(vb.texCoord[1][2].raw(), -ONE / 2);
    EXPECT_EQ(vb.texCoord[1][3].raw(), ONE);
    // Missing pieces: false, nothing written.
    vb.texCoord[1][0] = fx(77);
    // The buffer was allocated with coordinate set 1 alone, so set 0 has no array to write. The
    // value 77 is a marker that a real projection would replace with -0x8000.
    EXPECT_FALSE(tscProjectTexCoords(&vb, 0));
    EXPECT_FALSE(tscProjectTexCoords(&vb, 4));
    EXPECT_FALSE(tscProjectTexCoords(nullptr, 1));
    EXPECT_EQ(vb.texCoord[1][0].raw(), 77);
    vb.release();
}

TEST_F(TSc3DHelpers, BillboardMatrixDropsTranslation) {
    TScMatrix4 b;
    // No matrix has been set yet, so this relies on world and view starting as identity.
    tscGetBillboardMatrix(b);
    EXPECT_TRUE(b == identity());
    TScMatrix4 view = identity();
    view.m[12] = fx(3 * ONE);
    view.m[14] = fx(-7 * ONE);
    device->setMatrix(MATRIX_VIEW, view);
    tscGetBillboardMatrix(b);
    EXPECT_TRUE(b == identity());
    // A quarter turn about z comes back as its inverse (the transpose).
    TScMatrix4 world = identity();
    world.m[0] = fx(0);
    world.m[1] = fx(ONE);
    world.m[4] = fx(-ONE);
    world.m[5] = fx(0);
    device->setMatrix(MATRIX_WORLD, world);
    tscGetBillboardMatrix(b);
    // For a pure rotation the inverse is the transpose, so the entries at 1 and 4 change places:
    // ONE and -ONE come back as -ONE and ONE.
    EXPECT_EQ(b.m[1].raw(), -ONE);
    EXPECT_EQ(b.m[4].raw(), ONE);
    // The view still holds its x translation of 3 here, so the combined world and view translation
    // is dropped too.
    EXPECT_EQ(b.m[12].raw(), 0);
}

TEST_F(TSc3DHelpers, DrawQuadUsesIntegerHalvesAndRestoresBindings) {
    TScVertexBuffer mine;
    mine.clear();
    ASSERT_TRUE(mine.allocate(4, VF_POSITION | VF_COLOUR | VF_TEXCOORD0));
    TScIndexBuffer ib;
    ASSERT_TRUE(ib.allocate(3));
    TScVertexBuffer other;
    other.clear();
    ASSERT_TRUE(other.allocate(3, VF_POSITION));
    device->setVertexBuffer(&other);
    // With an index buffer bound a draw would go through glDrawElements, so the quad has to unbind
    // this one for its own draw and put it back afterwards.
    device->setIndexBuffer(&ib);
    fake.clear();
    tscDrawQuad(fx(10 * ONE), fx(0), fx(0), fx(3), fx(-5), fx(1), fx(2), fx(3), fx(4), nullptr, 0x80FF0000u,
                &mine);
    // The width is 3 raw steps and 3 / 2 is 1, so the edges lie one step either side of the centre
    // and the drawn width is 2.
    EXPECT_EQ(mine.position[0].raw(), 10 * ONE - 1);
    EXPECT_EQ(mine.position[6].raw(), 10 * ONE + 1);
    // An arithmetic shift would give -3 here. The corners run top-left, bottom-left, bottom-right,
    // top-right, with "top" at y + h/2.
    EXPECT_EQ(mine.position[1].raw(), -2);  // h/2 of -5 truncates toward zero
    EXPECT_EQ(mine.position[4].raw(), 2);
    const int32_t uv[8] = {1, 2, 1, 4, 3, 4, 3, 2};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mine.texCoord[0][i].raw(), uv[i]) << i;
    EXPECT_EQ(mine.colour[3], 0x80FF0000u);
    auto draws = fake.of(TSC_GL_glDrawArrays);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args, (std::vector<int64_t>{GL_TRIANGLE_FAN, 0, 4}));
    EXPECT_EQ(fake.count(TSC_GL_glDrawElements), 0u);
    EXPECT_EQ(device->getVertexBuffer(), &other);
    EXPECT_EQ(device->getIndexBuffer(), &ib);

    // Turned by an orientation, without a buffer of the caller's: a temporary one is drawn and freed.
    TScMatrix4 turn = identity();
    turn.m[0] = fx(0);
    turn.m[1] = fx(ONE);
    turn.m[4] = fx(-ONE);
    turn.m[5] = fx(0);
    tscDrawQuad(fx(0), fx(0), fx(ONE), fx(2 * ONE), fx(4 * ONE), fx(0), fx(0), fx(ONE), fx(ONE), &turn,
                0xFFFFFFFF, nullptr);
    // The record was not cleared since the first quad, so 2 means exactly one more draw.
    EXPECT_EQ(fake.count(TSC_GL_glDrawArrays), 2u);
    EXPECT_EQ(device->getVertexBuffer(), &other);
    // The billboard with identity matrices is the plain quad.
    tscDrawBillboard(fx(0), fx(0), fx(0), fx(2 * ONE), fx(2 * ONE), fx(0), fx(0), fx(ONE), fx(ONE), nullptr,
                     0, &mine);
    // A width and height of 2.0 around the origin put the first corner at (-1, 1).
    EXPECT_EQ(mine.position[0].raw(), -ONE);
    EXPECT_EQ(mine.position[1].raw(), ONE);
    // The index buffer is a local, so the device must let go of it before it is destroyed.
    device->setIndexBuffer(nullptr);
    mine.release();
    other.release();
}

TEST_F(TSc3DHelpers, BoxMesh) {
    TScVertexBuffer* vb = nullptr;
    TScIndexBuffer* ib = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(tscCreateBoxMesh(&vb, &ib, &count, TScVector3(fx(ONE), fx(2 * ONE), fx(3 * ONE))));
    EXPECT_EQ(count, 36);
    EXPECT_EQ(vb->count, 8);
    EXPECT_EQ(ib->count, 36);
    // The size vector holds half extents: corner 6 lies at (1, 2, -3), which makes the box 2 x 4 x
    // 6.
    EXPECT_EQ(vb->position[18].raw(), ONE);
    EXPECT_EQ(vb->position[19].raw(), 2 * ONE);
    EXPECT_EQ(vb->position[20].raw(), -3 * ONE);
    // The eight corners are shared by the faces, so a normal is just the signs of its corner and
    // has length sqrt(3), not 1.
    EXPECT_EQ(vb->normal[18].raw(), ONE);
    EXPECT_EQ(vb->normal[19].raw(), ONE);
    EXPECT_EQ(vb->normal[20].raw(), -ONE);
    EXPECT_EQ(vb->texCoord[0][12].raw(), ONE);
    EXPECT_EQ(vb->texCoord[0][13].raw(), ONE);
    EXPECT_EQ(vb->texCoord[0][0].raw(), 0);
    EXPECT_EQ(vb->colour[5], 0xFFFFFFFFu);
    // Two triangles per face that share the diagonal 0-2; six faces of six indices give the 36.
    const uint16_t first[6] = {0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ib->indices[i], first[i]);
    EXPECT_EQ(ib->indices[35], 4);
    vb->release();
    delete vb;
    delete ib;
}

TEST_F(TSc3DHelpers, TubeMeshLayout) {
    TScVertexBuffer* vb = nullptr;
    TScIndexBuffer* ib = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(tscCreateTubeMesh(&vb, &ib, &count, 1, 2, fx(ONE), fx(ONE / 4), fx(0), fx(0), fx(0), fx(ONE),
                                  fx(ONE), fx(2 * ONE), fx(3 * ONE)));
    EXPECT_EQ(count, 8);
    EXPECT_EQ(vb->count, 7);
    // Each side is a strip along the tube: for every row it takes a pair of neighbouring vertices.
    // With rows of three, side 0 gives 0, 1, 3, 4 and side 1 gives 1, 2, 4, 5.
    EXPECT_EQ(std::vector<uint16_t>(ib->indices, ib->indices + 8),
              (std::vector<uint16_t>{0, 1, 3, 4, 1, 2, 4, 5}));
    vb->release();
    delete vb;
    delete ib;

    // A larger tube: copies of the seam and of ring 0, unit normals, every vertex but the last used.
    const int32_t n = 6, m = 5;
    ASSERT_TRUE(tscCreateTubeMesh(&vb, &ib, &count, n, m, fx(2 * ONE), fx(ONE / 2), fx(ONE), fx(ONE / 3),
                                  fx(ONE / 4), fx(ONE), fx(2 * ONE), fx(2 * ONE), fx(3 * ONE)));
    const int32_t row = m + 1;
    // For 6 rings and 5 sides this is 2 * 5 * 7 = 70 indices over 7 * 6 + 1 = 43 vertices, of
    // which the strips use 42.
    EXPECT_EQ(count, 2 * m * (n + 1));
    EXPECT_EQ(vb->count, (n + 1) * row + 1);
    std::set<int> used(ib->indices, ib->indices + count);
    EXPECT_EQ(static_cast<int>(used.size()), (n + 1) * row);
    EXPECT_EQ(used.count(vb->count - 1), 0u);
    for (int32_t j = 0; j < n; ++j) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(vb->position[3 * (j * row + m) + c], vb->position[3 * (j * row) + c]);
            EXPECT_EQ(vb->position[3 * (n * row) + c], vb->position[c]);
        }
        // The seam column repeats column 0 in position but needs u = 1 where column 0 has u = 0,
        // which is why the vertices are doubled.
        EXPECT_EQ(vb->texCoord[0][2 * (j * row + m)].raw(), ONE);
        // The division comes before the doubling: for j = 1 it is 10922 * 2 = 21844, while 2 * ONE
        // / 6 would be 21845.
        EXPECT_EQ(vb->texCoord[0][2 * (j * row) + 1].raw(), (j * ONE / n) * 2);
        for (int32_t k = 0; k < m; ++k) {
            const TScFixed* nv = vb->normal + 3 * (j * row + k);
            // Raw values near 65536 square to about 2^32, which overflows 32 bits; hence the
            // 64-bit sum and the division by 65536 squared.
            const int64_t len2 = static_cast<int64_t>(nv[0].raw()) * nv[0].raw() +
                                 static_cast<int64_t>(nv[1].raw()) * nv[1].raw() +
                                 static_cast<int64_t>(nv[2].raw()) * nv[2].raw();
            EXPECT_NEAR(static_cast<double>(len2) / (65536.0 * 65536.0), 1.0, 0.002);
            EXPECT_EQ(vb->texCoord[0][2 * (j * row + k)].raw(), static_cast<int32_t>(k * ONE / m));
        }
    }
    EXPECT_EQ(vb->texCoord[0][2 * (n * row + m)].raw(), ONE);
    // The last row has ring 0's positions but carries v on to its end value instead of returning
    // to 0.
    EXPECT_EQ(vb->texCoord[0][2 * (n * row + m) + 1].raw(), 2 * ONE);
    vb->release();
    delete vb;
    delete ib;

    // No rings: only the copy rows; too many vertices for 16-bit indices: refused.
    ASSERT_TRUE(tscCreateTubeMesh(&vb, &ib, &count, 0, 3, fx(ONE), fx(ONE), fx(0), fx(0), fx(0), fx(ONE),
                                  fx(ONE), fx(ONE), fx(ONE)));
    // The same formulas with n = 0 and m = 3: 2 * 3 * 1 = 6 indices and 1 * 4 + 1 = 5 vertices.
    EXPECT_EQ(count, 6);
    EXPECT_EQ(vb->count, 5);
    vb->release();
    delete vb;
    delete ib;
    // 301 * 301 + 1 = 90602 vertices, more than the 65536 a 16-bit index can name.
    EXPECT_FALSE(tscCreateTubeMesh(&vb, &ib, &count, 300, 300, fx(ONE), fx(ONE), fx(0), fx(0), fx(0), fx(ONE),
                                   fx(ONE), fx(ONE), fx(ONE)));
}
