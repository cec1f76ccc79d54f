#pragma once
// Microphone chunks (type 11): parent id, name, position, rotation, mode (1 not directional,
// 2 directional), master level and range. The first microphone read becomes the active one.

#include "engine/scene/loader/TSeGraphChunkLoader.h"

class TSeMicrophoneChunkLoader : public TSeGraphChunkLoader {
public:
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override;
};
