#pragma once
// Texture chunks (type 1004): an image file name. The texture is shared under the image path's key
// with sprites and particle systems that name the same image, and entered under the chunk's own
// key, by which meshes find it.

#include <cstdint>

#include "engine/scene/chunks/TSeResourceChunkLoader.h"

class TSeTextureChunkLoader : public TSeResourceChunkLoader {
public:
    // flags: the TScTextureFlags the device makes textures with.
    explicit TSeTextureChunkLoader(uint32_t textureFlags) : m_textureFlags(textureFlags) {}

    uint32_t getTextureFlags() const { return m_textureFlags; }
    void setTextureFlags(uint32_t flags) { m_textureFlags = flags; }

protected:
    bool readResource(TScBoundedReader& stream, TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                      TSeResourceKey key) override;

private:
    uint32_t m_textureFlags;
};
