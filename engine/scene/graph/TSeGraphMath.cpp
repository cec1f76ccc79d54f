#include "engine/scene/graph/TSeGraphMath.h"

namespace {

bool inRange(TScFixed c) {
    return c.raw() >= -TSE_VECTOR_RANGE_LIMIT && c.raw() <= TSE_VECTOR_RANGE_LIMIT;
}

}  // namespace

bool tseMatricesEqual(const TScMatrix4& a, const TScMatrix4& b) {
    for (int i = 0; i < 16; ++i) {
        if (a[i].raw() != b[i].raw())
            return false;
    }
    return true;
}

void tseLimitVectorRange(TScVector3& v) {
    if (inRange(v.x) && inRange(v.y) && inRange(v.z))
        return;
    // Scaled down first so that normalising does not square values beyond the range.
    v.set(v.x / 1024, v.y / 1024, v.z / 1024);
    v.normalize();
    v *= TScFixed::fromRaw(TSE_VECTOR_RANGE_LIMIT);
}
