#pragma once
// Sprite chunks (type 9): parent id, name, width, height, image file name, size mode, blend
// factors, colour and, from variant 2, the material value. Every sprite or texture naming the
// same image shares its texture.

#include <cstdint>

#include "engine/scene/loader/TSeGraphChunkLoader.h"

class TSeSpriteChunkLoader : public TSeGraphChunkLoader {
public:
    // flags: the TScTextureFlags the device makes textures with.
    explicit TSeSpriteChunkLoader(uint32_t textureFlags) : m_textureFlags(textureFlags) {}

    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override;

    uint32_t getTextureFlags() const { return m_textureFlags; }
    void setTextureFlags(uint32_t flags) { m_textureFlags = flags; }

private:
    uint32_t m_textureFlags;
};
