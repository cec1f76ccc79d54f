#include "engine/graphics/device/TScRenderStateTable.h"

namespace {

constexpr int32_t kOne = 0x10000;

// Start values of the device's states; RS_TEXTURE_COMBINE starts at modulate, as GL does.
const TScRenderStateInfo kInfo[TSC_RENDER_STATE_COUNT] = {
    {RSK_INTEGER, 1},       // 0 bounds culling: always reported 1
    {RSK_INTEGER, 0},       // 1 lighting
    {RSK_INTEGER, 2},       // 2 shade mode
    {RSK_INTEGER, 4},       // 3 cull mode
    {RSK_INTEGER, 0},       // 4 blend
    {RSK_INTEGER, 2},       // 5 source blend
    {RSK_INTEGER, 1},       // 6 destination blend
    {RSK_NONE, 0},          // 7 direct cull mode
    {RSK_INTEGER, 1},       // 8 perspective nicest
    {RSK_NONE, 0},          // 9 reserved
    {RSK_NONE, 0},          // 10
    {RSK_NONE, 0},          // 11
    {RSK_FIXED, 0},         // 12 material value
    {RSK_INTEGER, 1},       // 13 depth test
    {RSK_INTEGER, 1},       // 14 depth function
    {RSK_INTEGER, 1},       // 15 depth write
    {RSK_NONE, 0},          // 16
    {RSK_NONE, 0},          // 17 direct depth mode
    {RSK_INTEGER, 0},       // 18 dither
    {RSK_INTEGER, 0},       // 19 multisample
    {RSK_FIXED, kOne},      // 20 point size
    {RSK_INTEGER, 0},       // 21 point smooth
    {RSK_FIXED, kOne},      // 22 line width
    {RSK_INTEGER, 0},       // 23 line smooth
    {RSK_INTEGER, 0},       // 24 fog
    {RSK_INTEGER, 3},       // 25 fog mode
    {RSK_INTEGER, 0},       // 26 fog colour
    {RSK_FIXED, 0},         // 27 fog density
    {RSK_FIXED, 0},         // 28 fog start
    {RSK_FIXED, 0},         // 29 fog end
    {RSK_INTEGER, 0},       // 30 texture stage
    {RSK_PER_STAGE, 2},     // 31 magnification filter
    {RSK_PER_STAGE, 2},     // 32 minification filter
    {RSK_PER_STAGE, 1},     // 33 wrap u
    {RSK_PER_STAGE, 1},     // 34 wrap v
    {RSK_PER_STAGE, 2},     // 35 texture combine
    {RSK_NONE, 0},          // 36
    {RSK_NONE, 0},          // 37
    {RSK_INTEGER, 7},       // 38 alpha function
    {RSK_FIXED, kOne / 2},  // 39 alpha reference
};
const TScRenderStateInfo kNone = {RSK_NONE, 0};

// value << 16 (wrapping) and value >> 16 (rounding down) without signed overflow.
int32_t toFixed(int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
}
int32_t fromFixed(int32_t v) {
    const int64_t w = v;
    return static_cast<int32_t>(w >= 0 ? w / 65536 : -((-w + 0xFFFF) / 65536));
}

}  // namespace

const TScRenderStateInfo& tscGetRenderStateInfo(int32_t id) {
    return (id < 0 || id >= TSC_RENDER_STATE_COUNT) ? kNone : kInfo[id];
}

void TScRenderStateTable::reset() {
    for (int32_t i = 0; i < TSC_RENDER_STATE_COUNT; ++i) {
        values[i] = kInfo[i].start;
        for (int32_t s = 0; s < TSC_TEXTURE_STAGE_COUNT; ++s) perStage[s][i] = kInfo[i].start;
    }
    stage = 0;
}

bool TScRenderStateTable::set(int32_t id, int32_t value) {
    const TScRenderStateInfo& info = tscGetRenderStateInfo(id);
    if (id == RS_BOUNDS_CULLING || id == RS_ALPHA_REF)
        return false;
    switch (info.kind) {
        case RSK_FIXED:
            return setFixed(id, TScFixed::fromRaw(toFixed(value)));
        case RSK_PER_STAGE:
            perStage[stage][id] = value;
            return true;
        case RSK_INTEGER:
            if (id == RS_TEXTURE_STAGE) {
                if (value < 0 || value >= TSC_TEXTURE_STAGE_COUNT)
                    return false;
                stage = value;
            }
            values[id] = value;
            return true;
        default:
            return false;
    }
}

bool TScRenderStateTable::setFixed(int32_t id, TScFixed value) {
    if (tscGetRenderStateInfo(id).kind != RSK_FIXED)
        return set(id, fromFixed(value.raw()));
    values[id] = value.raw();
    return true;
}

bool TScRenderStateTable::get(int32_t id, int32_t& value) const {
    switch (tscGetRenderStateInfo(id).kind) {
        case RSK_FIXED:
            value = fromFixed(values[id]);
            return true;
        case RSK_PER_STAGE:
            value = perStage[stage][id];
            return true;
        case RSK_INTEGER:
            value = id == RS_BOUNDS_CULLING ? 1 : values[id];
            return true;
        default:
            return false;
    }
}

bool TScRenderStateTable::getFixed(int32_t id, TScFixed& value) const {
    const TScRenderStateInfo& info = tscGetRenderStateInfo(id);
    if (info.kind == RSK_FIXED) {
        value = TScFixed::fromRaw(values[id]);
        return true;
    }
    int32_t v;
    if (!get(id, v))
        return false;
    value = TScFixed::fromRaw(toFixed(v));
    return true;
}
