#pragma once
// Render-state ids with their start values, and the shadow table that stores states the way
// the device's set and get operations see them: fixed states hold 16.16 values, per-stage
// states one entry per texture stage, and ids without a state are ignored.

#include <cstdint>

#include "engine/core/math/TScFixed.h"

enum TScRenderState : int32_t {
    RS_BOUNDS_CULLING = 0,
    RS_LIGHTING = 1,
    RS_SHADE_MODE = 2,
    RS_CULL_MODE = 3,
    RS_BLEND = 4,
    RS_SRC_BLEND = 5,
    RS_DST_BLEND = 6,
    RS_DIRECT_CULL_MODE = 7,
    RS_PERSPECTIVE_NICEST = 8,
    RS_RESERVED_9 = 9,
    RS_MATERIAL_VALUE = 12,
    RS_DEPTH_TEST = 13,
    RS_DEPTH_FUNC = 14,
    RS_DEPTH_WRITE = 15,
    RS_DIRECT_DEPTH_MODE = 17,
    RS_DITHER = 18,
    RS_MULTISAMPLE = 19,
    RS_POINT_SIZE = 20,
    RS_POINT_SMOOTH = 21,
    RS_LINE_WIDTH = 22,
    RS_LINE_SMOOTH = 23,
    RS_FOG = 24,
    RS_FOG_MODE = 25,
    RS_FOG_COLOR = 26,
    RS_FOG_DENSITY = 27,
    RS_FOG_START = 28,
    RS_FOG_END = 29,
    RS_TEXTURE_STAGE = 30,
    RS_MAG_FILTER = 31,
    RS_MIN_FILTER = 32,
    RS_WRAP_U = 33,
    RS_WRAP_V = 34,
    RS_TEXTURE_COMBINE = 35,
    RS_ALPHA_FUNC = 38,
    RS_ALPHA_REF = 39,
};

constexpr int32_t TSC_RENDER_STATE_COUNT = 40;
constexpr int32_t TSC_TEXTURE_STAGE_COUNT = 2;

enum TScRenderStateKind : uint8_t {
    RSK_NONE = 0,  // accepted and ignored; gets leave the caller's variable untouched
    RSK_INTEGER = 1,
    RSK_FIXED = 2,      // the value is a TScFixed
    RSK_PER_STAGE = 3,  // integer, one entry per texture stage
};

struct TScRenderStateInfo {
    TScRenderStateKind kind;
    int32_t start;  // raw 16.16 for fixed states
};

// The row of an id; ids outside 0-39 get the RSK_NONE row.
const TScRenderStateInfo& tscGetRenderStateInfo(int32_t id);

class TScRenderStateTable {
public:
    // Every state at its start value, stage 0 current.
    TScRenderStateTable() { reset(); }
    void reset();

    // Integer set: fixed ids take value << 16; RS_BOUNDS_CULLING and RS_ALPHA_REF are not
    // settable here; RS_TEXTURE_STAGE accepts 0 and 1 only. False when nothing was stored.
    bool set(int32_t id, int32_t value);
    // Fixed set: fixed ids (RS_ALPHA_REF included) store the value; others take value >> 16.
    bool setFixed(int32_t id, TScFixed value);
    // False, with value untouched, for ids without a state.
    bool get(int32_t id, int32_t& value) const;
    bool getFixed(int32_t id, TScFixed& value) const;

    int32_t getTextureStage() const { return stage; }

private:
    int32_t values[TSC_RENDER_STATE_COUNT];
    int32_t perStage[TSC_TEXTURE_STAGE_COUNT][TSC_RENDER_STATE_COUNT];
    int32_t stage;
};
