/*
 * Pins down the render state table: the kind and start value of the listed ids, and how integer
 * and 16.16 fixed access convert into each other. The first test compares a fresh table with one
 * row for each id, including ids outside the table. The second takes a single table through a
 * chain of writes, so its later checks depend on the stage and values set before them, and it ends
 * with a reset.
 */
#include <gtest/gtest.h>

#include "engine/graphics/device/TScRenderStateTable.h"

TEST(TScRenderStateTable, StartValues) {
    // id, kind, start as listed for the device (fixed starts in 16.16).
    struct Row {
        int id;
        TScRenderStateKind kind;
        int32_t start;
    } rows[] = {
        {0, RSK_INTEGER, 1},      {1, RSK_INTEGER, 0},    {2, RSK_INTEGER, 2},      {3, RSK_INTEGER, 4},
        {4, RSK_INTEGER, 0},      {5, RSK_INTEGER, 2},    {6, RSK_INTEGER, 1},      {7, RSK_NONE, 0},
        {8, RSK_INTEGER, 1},      {9, RSK_NONE, 0},       {10, RSK_NONE, 0},        {11, RSK_NONE, 0},
        {12, RSK_FIXED, 0},       {13, RSK_INTEGER, 1},   {14, RSK_INTEGER, 1},     {15, RSK_INTEGER, 1},
        {16, RSK_NONE, 0},        {17, RSK_NONE, 0},      {18, RSK_INTEGER, 0},     {19, RSK_INTEGER, 0},
        {20, RSK_FIXED, 0x10000}, {21, RSK_INTEGER, 0},   {22, RSK_FIXED, 0x10000}, {23, RSK_INTEGER, 0},
        {24, RSK_INTEGER, 0},     {25, RSK_INTEGER, 3},   {26, RSK_INTEGER, 0},     {27, RSK_FIXED, 0},
        {28, RSK_FIXED, 0},       {29, RSK_FIXED, 0},     {30, RSK_INTEGER, 0},     {31, RSK_PER_STAGE, 2},
        {32, RSK_PER_STAGE, 2},   {33, RSK_PER_STAGE, 1}, {34, RSK_PER_STAGE, 1},   {35, RSK_PER_STAGE, 2},
        {36, RSK_NONE, 0},        {37, RSK_NONE, 0},      {38, RSK_INTEGER, 7},     {39, RSK_FIXED, 0x8000},
        {40, RSK_NONE, 0},        {-1, RSK_NONE, 0},      {1000, RSK_NONE, 0},
    };
    TScRenderStateTable t;
    for (const Row& r : rows) {
        EXPECT_EQ(tscGetRenderStateInfo(r.id).kind, r.kind) << r.id;
        // No row starts at -77, so finding it afterwards shows that a get returning false left its
        // output alone.
        int32_t v = -77;
        TScFixed f = TScFixed::fromRaw(-77);
        EXPECT_EQ(t.get(r.id, v), r.kind != RSK_NONE) << r.id;
        EXPECT_EQ(t.getFixed(r.id, f), r.kind != RSK_NONE) << r.id;
        if (r.kind == RSK_NONE) {
            EXPECT_EQ(v, -77) << "untouched " << r.id;
            EXPECT_EQ(f.raw(), -77) << "untouched " << r.id;
        } else if (r.kind == RSK_FIXED) {
            EXPECT_EQ(f.raw(), r.start) << r.id;
            // An integer get of a fixed state drops the fraction: id 39 starts at 0x8000, which is
            // one half, and reads as 0 here.
            EXPECT_EQ(v, r.start >> 16) << r.id;
        } else {
            EXPECT_EQ(v, r.start) << r.id;
            // Integer and per-stage states have no fraction, so a start of 4 reads as 0x40000 in
            // fixed form.
            EXPECT_EQ(f.raw(), r.start * 65536) << r.id;
        }
    }
}

TEST(TScRenderStateTable, SetAndGetRules) {
    TScRenderStateTable t;
    int32_t v = 0;
    TScFixed f;
    // The alpha reference changes only through the fixed set.
    EXPECT_FALSE(t.set(RS_ALPHA_REF, 1));
    t.getFixed(RS_ALPHA_REF, f);
    EXPECT_EQ(f.raw(), 0x8000);
    EXPECT_TRUE(t.setFixed(RS_ALPHA_REF, TScFixed::fromRaw(0x4000)));
    t.getFixed(RS_ALPHA_REF, f);
    EXPECT_EQ(f.raw(), 0x4000);
    // A fixed set of an integer id forwards value >> 16; a fixed get reports value << 16.
    EXPECT_TRUE(t.setFixed(RS_BLEND, TScFixed::fromRaw(0x2FFFF)));
    t.get(RS_BLEND, v);
    EXPECT_EQ(v, 2);
    t.getFixed(RS_BLEND, f);
    EXPECT_EQ(f.raw(), 0x20000);
    // -0x18000 is -1.5. The shift rounds towards minus infinity and gives -2, where a division
    // would give -1.
    t.setFixed(RS_FOG_COLOR, TScFixed::fromRaw(-0x18000));
    t.get(RS_FOG_COLOR, v);
    EXPECT_EQ(v, -2);
    // An integer set of a fixed id stores value << 16.
    t.set(RS_POINT_SIZE, 3);
    t.getFixed(RS_POINT_SIZE, f);
    EXPECT_EQ(f.raw(), 0x30000);
    t.get(RS_POINT_SIZE, v);
    EXPECT_EQ(v, 3);
    // Bounds culling always reports 1.
    EXPECT_FALSE(t.set(RS_BOUNDS_CULLING, 0));
    t.get(RS_BOUNDS_CULLING, v);
    EXPECT_EQ(v, 1);
    // Per-stage states follow the current stage.
    t.set(RS_WRAP_U, 0);
    t.set(RS_TEXTURE_STAGE, 1);
    t.get(RS_WRAP_U, v);
    EXPECT_EQ(v, 1);
    // Written while stage 1 is current, so stage 0 must still read the start value 2 further down.
    t.set(RS_MIN_FILTER, 1);
    t.set(RS_TEXTURE_STAGE, 0);
    t.get(RS_WRAP_U, v);
    EXPECT_EQ(v, 0);
    t.get(RS_MIN_FILTER, v);
    EXPECT_EQ(v, 2);
    // A refused stage number leaves the selection as it was, so per-stage access goes on using
    // stage 0.
    EXPECT_FALSE(t.set(RS_TEXTURE_STAGE, 2));
    EXPECT_EQ(t.getTextureStage(), 0);
    // Ignored ids store nothing.
    EXPECT_FALSE(t.set(RS_DIRECT_CULL_MODE, 16));
    EXPECT_FALSE(t.set(37, 5));
    // The blend state still holds 2 from the fixed set above, so reading 0 afterwards shows that
    // the reset restores start values.
    t.reset();
    t.get(RS_BLEND, v);
    EXPECT_EQ(v, 0);
}
