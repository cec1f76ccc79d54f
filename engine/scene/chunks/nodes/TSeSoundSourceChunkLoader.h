#pragma once
// Sound source chunks (type 10): parent id, name, position, rotation, mode (1 not directional,
// 2 directional), volume, minimum and maximum distance, loop, and the sample's file name. Every
// source naming the same file shares one sample.

#include "engine/scene/loader/TSeGraphChunkLoader.h"

class TSeGraphSoundNode;

class TSeSoundSourceChunkLoader : public TSeGraphChunkLoader {
public:
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override;

    // The placement both sound nodes begin with: static, name, position and rotation, mode. The
    // parent id is read into parentId.
    static bool readSoundNode(TSeGraphSoundNode* node, TScBoundedReader& stream, TSeGraphIdTable& idTable,
                              uint32_t* parentId);
};
