/*
 * Checks how vertex, index and triangle info buffers allocate, lay out and release their memory,
 * and how a layer set packs texture layers into descriptor words. Allocation takes a count with
 * flags or a stride and refuses sizes that are negative or too large, while release sets the
 * pointers back to null. The layer test sends five layers through setLayers and getLayer, then
 * changes the two allow switches on the same set to see which layers are refused.
 */
#include <gtest/gtest.h>

#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/device/TScTextureLayerSet.h"
#include "engine/graphics/device/TScTriangleInfoBuffer.h"
#include "engine/graphics/device/TScVertexBuffer.h"

TEST(TScVertexBuffer, AllocateMakesExactlyTheRequestedArrays) {
    TScVertexBuffer vb;
    vb.clear();
    ASSERT_TRUE(vb.allocate(4, VF_POSITION | VF_COLOUR | VF_TEXCOORD0));
    EXPECT_EQ(vb.count, 4);
    EXPECT_NE(vb.position, nullptr);
    EXPECT_NE(vb.colour, nullptr);
    EXPECT_NE(vb.texCoord[0], nullptr);
    EXPECT_EQ(vb.normal, nullptr);
    EXPECT_EQ(vb.extraA, nullptr);
    EXPECT_EQ(vb.extraB, nullptr);
    EXPECT_EQ(vb.texCoord[1], nullptr);
    EXPECT_EQ(vb.texCoord[3], nullptr);
    EXPECT_EQ(vb.deviceRecord, nullptr);
    vb.release();  // no device: only the arrays go
    EXPECT_EQ(vb.position, nullptr);
    EXPECT_EQ(vb.count, 0);

    // The same object is allocated again straight after release. 0x1FF sets the nine lowest flag
    // bits, which asks for all the texture coordinate arrays and both extra arrays.
    ASSERT_TRUE(vb.allocate(2, 0x1FF));
    for (TScFixed* t : vb.texCoord) EXPECT_NE(t, nullptr);
    EXPECT_NE(vb.extraA, nullptr);
    EXPECT_NE(vb.extraB, nullptr);
    vb.release();
    EXPECT_FALSE(vb.allocate(-1, VF_POSITION));
    // The count is a valid positive number, but multiplied by the size of a position the byte
    // total no longer fits in 32 bits, so the request must fail.
    EXPECT_FALSE(vb.allocate(0x7FFFFFFF, VF_POSITION));
}

TEST(TScIndexBuffer, AllocateAndRelease) {
    TScIndexBuffer ib;
    ASSERT_TRUE(ib.allocate(36));
    EXPECT_EQ(ib.count, 36);
    ASSERT_NE(ib.indices, nullptr);
    // Index 35 is the last of the 36 entries, so this write reaches the end of the array.
    ib.indices[35] = 7;
    ib.release();
    EXPECT_EQ(ib.indices, nullptr);
    EXPECT_FALSE(ib.allocate(-2));
}

// Groups lie in the order 1, 2, 4 within a record, and an absent group has offset -1. Groups 1 and
// 2 take 12 bytes each and group 4 takes 24. Flags 6 therefore put group 2 at 0 and group 4 at 12,
// with a stride of 12 + 24 = 36.
TEST(TScTriangleInfoBuffer, GroupOffsetsFollowTheFlags) {
    struct Case {
        uint32_t flags;
        int32_t stride, g1, g2, g4;
    };
    const Case cases[] = {
        {4, 24, -1, -1, 0}, {7, 48, 0, 12, 24}, {1, 12, 0, -1, -1}, {6, 36, -1, 0, 12}, {2, 12, -1, 0, -1}};
    for (const Case& c : cases) {
        TScTriangleInfoBuffer* b = TScTriangleInfoBuffer::create(c.flags, c.stride, 3);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->offsetGroup1, c.g1) << c.flags;
        EXPECT_EQ(b->offsetGroup2, c.g2) << c.flags;
        EXPECT_EQ(b->offsetGroup4, c.g4) << c.flags;
        EXPECT_EQ(b->lock(), b);
        EXPECT_NE(b->getData(), nullptr);
        // Writes the last byte of the third record, for example byte 143 with a stride of 48.
        b->getData()[3 * c.stride - 1] = 1;
        // Only the data goes here. The buffer object lives on and is deleted separately.
        b->releaseData();
        EXPECT_EQ(b->getData(), nullptr);
        delete b;
    }
    EXPECT_EQ(TScTriangleInfoBuffer::create(1, -12, 3), nullptr);
    // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32 bits. The size must be refused, not turned
    // into an empty allocation.
    EXPECT_EQ(TScTriangleInfoBuffer::create(1, 0x10000, 0x10000), nullptr);
}

namespace {
class Tex : public TScTexture {
public:
    explicit Tex(int32_t f) : format(f) {}
    // Writes the format alone, and only if the caller asks for it. The other outputs keep whatever
    // the caller had in them.
    void getInfo(int32_t*, int32_t* f, int32_t*, int32_t*) override {
        if (f)
            *f = format;
    }
    TScSurface* lockLevel(int32_t, int32_t) override { return nullptr; }
    void unlockLevel(int32_t) override {}
    int32_t format;
};
}  // namespace

TEST(TScTextureLayerSet, PacksAndUnpacksLayers) {
    Tex pal(7), rgb(8), rgba(9), argb(4);
    TScTextureLayerSet set;
    set.word2 = 0x55;
    set.clear();
    EXPECT_EQ(set.word2, 0x55u);
    set.allowTextured = 1;
    set.allowUntextured = 1;
    const TScTextureLayer layers[] = {
        {&pal, 11, 1, BF_DST_COLOR, BF_INV_SRC_ALPHA, 1, 3},
        {&rgb, 12, 0, BF_ONE, BF_ZERO, 2, 0},
        {&rgba, 13, 1, BF_SRC_ALPHA, BF_ONE, 4, 0},
        {&argb, 14, 1, BF_SRC_ALPHA, BF_INV_SRC_ALPHA, 8, 0},
        {nullptr, 15, 1, BF_ZERO, BF_ONE, 1, 9},
    };
    ASSERT_TRUE(set.setLayers(5, layers));
    // The lowest byte encodes the texture format, the second the layer type, the third the blend
    // factors, and the top byte the layer's last value. For this layer that gives 0x03000303.
    // Formats are recoded, not copied: 7 becomes 3, 8 becomes 1, 9 becomes 2 and 4 becomes 0.
    EXPECT_EQ(set.layers[0].descriptor, 3u | 3u << 8 | 0u << 16 | 3u << 24);
    EXPECT_EQ(set.layers[1].descriptor, 1u | 0u << 8 | 1u << 16);
    EXPECT_EQ(set.layers[2].descriptor, 2u | 2u << 8 | 2u << 16);
    EXPECT_EQ(set.layers[3].descriptor, 0u | 1u << 8 | 3u << 16);
    // The second byte is 4 here but 3 for layer 0, although both have type bit 1, because this
    // layer has no texture.
    EXPECT_EQ(set.layers[4].descriptor, 0u | 4u << 8 | 0u << 16 | 9u << 24);
    struct Out {
        uint8_t blend, src, dst, type;
    };
    // What getLayer can rebuild from the descriptors. The last layer went in with blending on and
    // factors BF_ZERO and BF_ONE, but its descriptor does not keep them, so all three come back as
    // 0.
    const Out out[] = {{1, BF_DST_COLOR, BF_INV_SRC_ALPHA, 1},
                       {0, BF_ONE, BF_ZERO, 2},
                       {1, BF_SRC_ALPHA, BF_ONE, 4},
                       {1, BF_SRC_ALPHA, BF_INV_SRC_ALPHA, 8},
                       {0, 0, 0, 1}};
    for (int i = 0; i < 5; ++i) {
        TScTextureLayer l{};
        set.getLayer(i, &l);
        EXPECT_EQ(l.texture, layers[i].texture) << i;
        EXPECT_EQ(l.value, layers[i].value) << i;
        EXPECT_EQ(l.flag, layers[i].flag) << i;
        EXPECT_EQ(l.blend, out[i].blend) << i;
        EXPECT_EQ(l.srcFactor, out[i].src) << i;
        EXPECT_EQ(l.dstFactor, out[i].dst) << i;
        EXPECT_EQ(l.typeBit, out[i].type) << i;
    }

    // Refusals leave the set without layers.
    set.allowUntextured = 0;
    EXPECT_FALSE(set.setLayers(1, &layers[1]));  // textured but type bit 2
    EXPECT_EQ(set.layers, nullptr);
    EXPECT_TRUE(set.setLayers(1, &layers[0]));   // textured with type bit 1 is always allowed
    EXPECT_FALSE(set.setLayers(1, &layers[4]));  // no texture
    set.allowUntextured = 1;
    set.allowTextured = 0;
    // The same layer passed above while allowTextured was on, so the free pass for type bit 1
    // concerns allowUntextured only.
    EXPECT_FALSE(set.setLayers(1, &layers[0]));
    // A type of 3 sets two bits at once and matches no single layer type, so it is refused even
    // though untextured layers are allowed.
    const TScTextureLayer odd = {nullptr, 0, 0, BF_ONE, BF_ZERO, 3, 0};
    EXPECT_FALSE(set.setLayers(1, &odd));
    EXPECT_TRUE(set.setLayers(1, &layers[4]));
    set.release();
    EXPECT_EQ(set.layers, nullptr);
}
