#pragma once
// Spring chunks (type 1007): two node ids, stiffness, damping, rest length and, from variant 2,
// the min and max factors. The spring goes to the graph's physics manager; without one it is
// dropped.

#include "engine/scene/loader/TSeGraphChunkLoader.h"

class TSeSpringChunkLoader : public TSeGraphChunkLoader {
public:
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override;
};
