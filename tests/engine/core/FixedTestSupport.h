#pragma once
// Fixed-point values, vectors and matrices written as raw 16.16 words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScVector.h"

namespace tsc_test {

constexpr int32_t O = 65536;  // 1.0

inline TScFixed F(int32_t raw) {
    return TScFixed::fromRaw(raw);
}
// The raw word of a length in units, rounded to the nearest step.
inline int32_t raw(double units) {
    return static_cast<int32_t>(std::lround(units * O));
}
inline TScVector2 V2(int32_t x, int32_t y) {
    return TScVector2(F(x), F(y));
}
inline TScVector3 V(int32_t x, int32_t y, int32_t z) {
    return TScVector3(F(x), F(y), F(z));
}

// A matrix from raw elements in storage order.
template <class Matrix>
Matrix matrixFromRaw(std::initializer_list<int32_t> e) {
    Matrix m;
    int i = 0;
    for (int32_t v : e) {
        m.m[i++] = F(v);
    }
    return m;
}

// Every element's raw word against e, in storage order.
template <class Matrix>
void expectMatrixRaw(const Matrix& m, std::initializer_list<int32_t> e) {
    int i = 0;
    for (int32_t v : e) {
        EXPECT_EQ(m.m[i].raw(), v) << "element " << i;
        ++i;
    }
}

}  // namespace tsc_test
