#pragma once
// A descriptor of texture layers with their blend pairs, packed three words per layer.

#include <cstdint>

class TScTexture;

// A layer as the caller describes it.
struct TScTextureLayer {
    TScTexture* texture;
    uint32_t value;
    uint8_t blend;      // blending on
    uint8_t srcFactor;  // TScBlendFactor
    uint8_t dstFactor;
    uint8_t typeBit;  // 1, 2, 4 or 8
    uint8_t flag;
};

// One packed entry: texture, format code | pair code << 8 | type << 16 | flag << 24, value.
struct TScTextureLayerEntry {
    TScTexture* texture;
    uint32_t descriptor;
    uint32_t value;
};

struct TScTextureLayerSet {
    uint32_t word0;
    uint32_t word1;
    uint32_t word2;            // kept by clear
    uint32_t allowUntextured;  // allows layers other than a textured layer of type bit 1
    uint32_t allowTextured;
    uint32_t word5;
    TScTextureLayerEntry* layers;

    // Zeroes every field but the third word.
    void clear();
    // Replaces the layers; false (and no layers) when allocation fails or a layer is not allowed.
    bool setLayers(int32_t count, const TScTextureLayer* layerList);
    void getLayer(int32_t index, TScTextureLayer* out) const;
    void release();
};

// Packing helpers, exposed for the device-free tests.
uint32_t tscTextureFormatCode(TScTexture* texture);
uint32_t tscBlendPairCode(uint8_t srcFactor, uint8_t dstFactor);
