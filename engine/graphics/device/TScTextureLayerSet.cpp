/*
 * Packs texture layers into compact entries and unpacks them again, folding format, blend pair,
 * type and flag into one descriptor word. setLayers checks each layer against the two allow fields
 * and installs the new array only once every layer has passed; getLayer reverses the packing as
 * far as the codes permit. The set must be cleared before its first setLayers, which frees
 * whatever the layers pointer holds.
 */
#include "engine/graphics/device/TScTextureLayerSet.h"

#include <cstddef>
#include <new>

#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScTexture.h"

uint32_t tscTextureFormatCode(TScTexture* texture) {
    if (texture == nullptr)
        return 0;
    int32_t format = 0;
    texture->getInfo(nullptr, &format, nullptr, nullptr);
    switch (format) {
        case 7:
            return 3;
        case 8:
            return 1;
        case 9:
            return 2;
        // Formats other than 7, 8 and 9 share code 0 with a missing texture, so the code alone
        // can't tell those cases apart.
        default:
            return 0;
    }
}

uint32_t tscBlendPairCode(uint8_t src, uint8_t dst) {
    if (src == BF_ONE && dst == BF_ZERO)
        return 0;
    if (src == BF_SRC_ALPHA && dst == BF_INV_SRC_ALPHA)
        return 1;
    if (src == BF_SRC_ALPHA && dst == BF_ONE)
        return 2;
    if (src == BF_DST_COLOR && dst == BF_INV_SRC_ALPHA)
        return 3;
    // Code 4 covers every other pair and doesn't record which one it was.
    return 4;
}

void TScTextureLayerSet::clear() {
    word0 = 0;
    word1 = 0;
    allowUntextured = 0;
    allowTextured = 0;
    word5 = 0;
    layers = nullptr;
}

bool TScTextureLayerSet::setLayers(int32_t count, const TScTextureLayer* list) {
    delete[] layers;
    layers = nullptr;
    if (count < 0 || (count > 0 && list == nullptr))
        return false;
    TScTextureLayerEntry* entries = new (std::nothrow) TScTextureLayerEntry[static_cast<size_t>(count)];
    if (entries == nullptr)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const TScTextureLayer& l = list[i];
        uint32_t type;
        switch (l.typeBit) {
            case 1:
                type = 0;
                break;
            case 2:
                type = 1;
                break;
            case 4:
                type = 2;
                break;
            case 8:
                type = 3;
                break;
            default:
                type = 4;
                break;
        }
        // A layer must pass both tests: with allowTextured set and allowUntextured zero, a
        // textured layer passes only with type bit 1, and an untextured one fails.
        const bool texturedOk = l.texture == nullptr || allowTextured != 0;
        const bool otherOk = (l.typeBit == 1 && l.texture != nullptr) || allowUntextured != 0;
        if (type == 4 || !texturedOk || !otherOk) {
            delete[] entries;
            return false;
        }
        entries[i].texture = l.texture;
        // For example, format 8, source alpha with inverse source alpha, type bit 2 and flag 0
        // give 1 | 1 << 8 | 1 << 16 = 0x00010101.
        entries[i].descriptor = tscTextureFormatCode(l.texture) |
                                tscBlendPairCode(l.srcFactor, l.dstFactor) << 8 | type << 16 |
                                static_cast<uint32_t>(l.flag) << 24;
        entries[i].value = l.value;
    }
    layers = entries;
    return true;
}

void TScTextureLayerSet::getLayer(int32_t index, TScTextureLayer* out) const {
    if (out == nullptr || layers == nullptr || index < 0)
        return;
    // The set keeps no layer count, so the caller must pass an index below the count given to
    // setLayers.
    const TScTextureLayerEntry& e = layers[index];
    out->texture = e.texture;
    out->value = e.value;
    out->flag = static_cast<uint8_t>(e.descriptor >> 24);
    const uint32_t type = (e.descriptor >> 16) & 0xFF;
    out->typeBit = type >= 8 ? 0 : static_cast<uint8_t>(1u << type);
    switch ((e.descriptor >> 8) & 0xFF) {
        case 0:
            out->srcFactor = BF_ONE;
            out->dstFactor = BF_ZERO;
            break;
        case 1:
            out->srcFactor = BF_SRC_ALPHA;
            out->dstFactor = BF_INV_SRC_ALPHA;
            break;
        case 2:
            out->srcFactor = BF_SRC_ALPHA;
            out->dstFactor = BF_ONE;
            break;
        case 3:
            out->srcFactor = BF_DST_COLOR;
            out->dstFactor = BF_INV_SRC_ALPHA;
            break;
        default:
            out->srcFactor = 0;
            out->dstFactor = 0;
            break;
    }
    // BF_ONE is 2, so the opaque pair gives 0; BF_SRC_ALPHA (5) and BF_DST_COLOR (9) are odd and
    // give 1.
    out->blend = out->srcFactor & 1;
}

void TScTextureLayerSet::release() {
    delete[] layers;
    layers = nullptr;
}
