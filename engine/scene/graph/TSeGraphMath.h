#pragma once
// Two helpers of the node and physics code: exact matrix comparison, and the shortening of vectors
// whose squared length would leave the 16.16 range.

#include <cstdint>

#include "engine/core/math/TScMatrix4.h"

// 104.5116 in 16.16: the largest component tseLimitVectorRange leaves alone.
constexpr int32_t TSE_VECTOR_RANGE_LIMIT = 6849269;

// True when all 16 elements are equal bit for bit.
bool tseMatricesEqual(const TScMatrix4& a, const TScMatrix4& b);
// A vector with a component beyond +-TSE_VECTOR_RANGE_LIMIT keeps its direction and gets that
// length; any other vector is left alone.
void tseLimitVectorRange(TScVector3& v);
