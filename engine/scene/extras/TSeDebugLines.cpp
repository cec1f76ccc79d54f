/*
 * Collects screen-space lines and draws them onto a surface. A world-space segment is moved into
 * view space, cut to the depth range, projected to pixels and written into the first free slot. It
 * is then clipped there against the viewport, and the count advances only if something is left, so
 * a rejected line needs no undoing. Lines pushed directly skip all of these steps.
 */
#include "engine/scene/extras/TSeDebugLines.h"

#include <new>

#include "engine/core/math/TScMatrix4.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/nodes/TSeGraphCamera.h"

namespace {

// Moves the end points along axis a (b is the other coordinate) into [lo, hi]; false when the
// segment lies wholly outside. Each end is cut with the current, possibly already cut, segment.
bool clipAxis(TScFixed& a1, TScFixed& b1, TScFixed& a2, TScFixed& b2, TScFixed lo, TScFixed hi) {
    // The cut works from the second end. For (0, 0)-(10, 20) with the range [5, 7.5], the first
    // cut has the ratio (10 - 5) / 10 = 0.5 and gives b1 = 10. The second uses the shortened
    // segment: (10 - 7.5) / (10 - 5) = 0.5 gives b2 = 20 - 10 * 0.5 = 15.
    if (a1 < a2) {
        if (a2 < lo || a1 > hi)
            return false;
        if (a1 < lo) {
            b1 = b2 - (b2 - b1) * ((a2 - lo) / (a2 - a1));
            a1 = lo;
        }
        if (a2 > hi) {
            b2 = b2 - (b2 - b1) * ((a2 - hi) / (a2 - a1));
            a2 = hi;
        }
        return true;
    }
    // Equal ends come here too. Past this test they lie inside the range, so neither cut runs and
    // nothing is divided by a2 - a1 = 0.
    if (a1 < lo || a2 > hi)
        return false;
    if (a2 < lo) {
        b2 = b2 - (b2 - b1) * ((a2 - lo) / (a2 - a1));
        a2 = lo;
    }
    if (a1 > hi) {
        b1 = b2 - (b2 - b1) * ((a2 - hi) / (a2 - a1));
        a1 = hi;
    }
    return true;
}

bool inside(TScFixed v, TScFixed lo, TScFixed hi) {
    return v >= lo && v <= hi;
}

// The point of the segment a-b at view depth d: x and y interpolated from b, z exactly d.
TScVector3 atDepth(const TScVector3& a, const TScVector3& b, TScFixed d) {
    // t is 0 at b and 1 at a: for depths a = 1, b = 5 and d = 2 it is 3 / 4. The callers cut only
    // when the ends lie on different sides of d, so the divisor is not 0.
    const TScFixed t = (b.z - d) / (b.z - a.z);
    return TScVector3(b.x - (b.x - a.x) * t, b.y - (b.y - a.y) * t, d);
}

}  // namespace

bool TSeDebugLines::clipDepth(TScVector3& a, TScVector3& b, TScFixed n, TScFixed f) {
    if (a.z < b.z) {
        if (b.z < n || a.z > f)
            return false;
        if (a.z < n)
            a = atDepth(a, b, n);
        if (b.z > f)
            b = atDepth(a, b, f);
        return true;
    }
    // Segments of constant depth take this branch and, when inside the range, pass through
    // unchanged.
    if (a.z < n || b.z > f)
        return false;
    if (b.z < n)
        b = atDepth(a, b, n);
    if (a.z > f)
        a = atDepth(a, b, f);
    return true;
}

TSeDebugLines* TSeDebugLines::create(int32_t capacity) {
    if (capacity < 0)
        return nullptr;
    TSeDebugLines* lines = new (std::nothrow) TSeDebugLines();
    if (!lines)
        return nullptr;
    lines->m_x1 = new (std::nothrow) TScFixed[capacity];
    lines->m_y1 = new (std::nothrow) TScFixed[capacity];
    lines->m_x2 = new (std::nothrow) TScFixed[capacity];
    lines->m_y2 = new (std::nothrow) TScFixed[capacity];
    lines->m_colour = new (std::nothrow) uint32_t[capacity];
    // The destructor frees whichever arrays were obtained, since the others are still null.
    if (!lines->m_x1 || !lines->m_y1 || !lines->m_x2 || !lines->m_y2 || !lines->m_colour) {
        delete lines;
        return nullptr;
    }
    lines->m_capacity = capacity;
    return lines;
}

void TSeDebugLines::destroy() {
    delete[] m_x1;
    delete[] m_y1;
    delete[] m_x2;
    delete[] m_y2;
    delete[] m_colour;
    // Clearing the pointers lets the destructor run again after an explicit destroy, and the zero
    // capacity makes later pushes see a full list.
    m_x1 = m_y1 = m_x2 = m_y2 = nullptr;
    m_colour = nullptr;
    m_capacity = m_count = 0;
}

int32_t TSeDebugLines::push(TScFixed x1, TScFixed y1, TScFixed x2, TScFixed y2, uint32_t colour) {
    if (m_count >= m_capacity)
        return m_capacity;
    m_x1[m_count] = x1;
    m_y1[m_count] = y1;
    m_x2[m_count] = x2;
    m_y2[m_count] = y2;
    m_colour[m_count] = colour;
    return ++m_count;
}

int32_t TSeDebugLines::pushProjected(const TScVector3& p1, const TScVector3& p2, const TSeGraphCamera* camera,
                                     uint32_t colour) {
    if (m_count >= m_capacity)
        return m_count;
    const TScMatrix4& view = camera->getViewRotation();
    // The camera's position is subtracted first, so the matrix is applied to camera-relative
    // points.
    TScVector3 a = view.transformPoint(p1 - camera->getWorldPosition());
    TScVector3 b = view.transformPoint(p2 - camera->getWorldPosition());
    if (!clipDepth(a, b, camera->getEffectiveNear(), camera->getEffectiveFar()))
        return 1;

    const TScViewport& viewport = camera->getDeviceViewport();
    const int32_t halfWidth = viewport.width / 2;
    const int32_t halfHeight = viewport.height / 2;
    const TScFixed one = TScFixed::fromRaw(TSC_FIXED_ONE);
    TScFixed screen[4];
    const TScVector3* ends[2] = {&a, &b};
    for (int32_t e = 0; e < 2; ++e) {
        TScVector4 clip;
        camera->getProjectionMatrix().transformVector4(TScVector4(ends[e]->x, ends[e]->y, ends[e]->z, one),
                                                       clip);
        if (clip.w.raw() == 0)
            return 1;
        // With a viewport at x 0 and 640 wide, a ratio of 0.5 gives 320 + 160 = 480. The vertical
        // term is subtracted instead, because y grows downwards on the screen.
        screen[2 * e] =
            TScFixed::fromInt(viewport.x) + TScFixed::fromInt(halfWidth) + (clip.x / clip.w) * halfWidth;
        screen[2 * e + 1] =
            TScFixed::fromInt(viewport.y) + TScFixed::fromInt(halfHeight) - (clip.y / clip.w) * halfHeight;
    }
    // The slot is filled before it is counted, so that clipLine can work on it in place.
    m_x1[m_count] = screen[0];
    m_y1[m_count] = screen[1];
    m_x2[m_count] = screen[2];
    m_y2[m_count] = screen[3];
    // Given as 0xRRGGBBAA.
    m_colour[m_count] = colour >> 8 | colour << 24;
    const bool kept = clipLine(m_count, TScFixed::fromInt(viewport.x), TScFixed::fromInt(viewport.y),
                               TScFixed::fromInt(viewport.x + viewport.width),
                               TScFixed::fromInt(viewport.y + viewport.height));
    if (kept)
        ++m_count;
    return kept ? 1 : 0;
}

bool TSeDebugLines::clipLine(int32_t index, TScFixed xMin, TScFixed yMin, TScFixed xMax, TScFixed yMax) {
    // The limit is the capacity and not the count, because pushProjected clips a slot it has not
    // counted yet.
    if (index < 0 || index >= m_capacity)
        return false;
    // The cuts work on copies, which keeps the entry intact on failure. The second clipAxis call
    // swaps the roles of x and y and starts from the ends already cut in x.
    TScFixed x1 = m_x1[index], y1 = m_y1[index], x2 = m_x2[index], y2 = m_y2[index];
    if (!clipAxis(x1, y1, x2, y2, xMin, xMax) || !clipAxis(y1, x1, y2, x2, yMin, yMax))
        return false;
    // Rounding in the cuts can leave an end just outside.
    if (!inside(x1, xMin, xMax) || !inside(x2, xMin, xMax) || !inside(y1, yMin, yMax) ||
        !inside(y2, yMin, yMax))
        return false;
    m_x1[index] = x1;
    m_y1[index] = y1;
    m_x2[index] = x2;
    m_y2[index] = y2;
    return true;
}

void TSeDebugLines::draw(TScSurface* surface) const {
    for (int32_t i = 0; i < m_count; ++i) surface->drawLine(m_x1[i], m_y1[i], m_x2[i], m_y2[i], m_colour[i]);
}
