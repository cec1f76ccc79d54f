/*
 * Fills vertex and index buffers for quads and meshes, and draws the quads at once. The transform
 * helpers read world and view from the device, so their results follow whatever matrices are set
 * at the time of the call. A billboard is a quad whose corners are first turned by the inverse of
 * that transform. The mesh builders make the index buffer first and the vertex buffer second, and
 * write their out parameters last, so a failed call leaves the caller's pointers untouched.
 */
#include "engine/graphics/device/TSc3DHelpers.h"

#include <new>

#include "engine/core/math/TScMath.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScVertexBuffer.h"

namespace {

constexpr int32_t ONE = TSC_FIXED_ONE;
inline TScFixed fx(int32_t raw) {
    return TScFixed::fromRaw(raw);
}

// World then view, as the device holds them.
bool worldView(TScMatrix4& m) {
    TScGraphicsDevice* device = tscGetGraphicsDevice();
    if (device == nullptr)
        return false;
    TScMatrix4 world, view;
    // Both start as identity, so a getMatrix that writes nothing still leaves a defined product.
    world.setIdentity();
    view.setIdentity();
    device->getMatrix(MATRIX_WORLD, world);
    device->getMatrix(MATRIX_VIEW, view);
    m = world * view;
    return true;
}

void freeVertexBuffer(TScVertexBuffer* b) {
    if (b == nullptr)
        return;
    b->release();
    delete b;
}

void freeIndexBuffer(TScIndexBuffer* b) {
    delete b;  // its destructor releases the indices
}

// A new cleared buffer of count vertices in the given format, or null with nothing left behind.
TScVertexBuffer* newVertexBuffer(int32_t count, uint32_t format) {
    TScVertexBuffer* b = new (std::nothrow) TScVertexBuffer;
    if (b == nullptr)
        return nullptr;
    // Clearing comes before allocate so that release() on the failed path works on a cleared
    // buffer.
    b->clear();
    if (!b->allocate(count, format)) {
        freeVertexBuffer(b);
        return nullptr;
    }
    return b;
}

// A new buffer of count indices, or null with nothing left behind.
TScIndexBuffer* newIndexBuffer(int32_t count) {
    TScIndexBuffer* b = new (std::nothrow) TScIndexBuffer;
    if (b != nullptr && !b->allocate(count)) {
        freeIndexBuffer(b);
        return nullptr;
    }
    return b;
}

}  // namespace

bool tscProjectTexCoords(TScVertexBuffer* b, int32_t set) {
    if (b == nullptr || b->normal == nullptr || set < 0 || set > 3 || b->texCoord[set] == nullptr)
        return false;
    TScMatrix4 m;
    if (!worldView(m))
        return false;
    b->lock(0);
    // Normals are directions, so the translation is dropped; with the last word at 1.0, an affine
    // world and view give r.w = 1.0.
    m.m[12] = fx(0);
    m.m[13] = fx(0);
    m.m[14] = fx(0);
    m.m[15] = fx(ONE);
    const TScFixed half = fx(TSC_FIXED_HALF);
    TScFixed* st = b->texCoord[set];
    for (int32_t i = 0; i < b->count; ++i) {
        const TScVector4 n(b->normal[3 * i], b->normal[3 * i + 1], b->normal[3 * i + 2], fx(ONE));
        TScVector4 r;
        m.transformVector4(n, r);
        // d is twice w, so dividing by it and adding a half maps -1..1 onto 0..1. A transformed
        // unit normal of (1, 0, 0) gives d = 2 and the pair (-1.0, 0.5); (0, 0, 1) gives (-0.5,
        // 0.5). The minus sign puts the first coordinate in -1..0.
        const TScFixed d = r.w * 2;
        st[2 * i] = -(r.x / d + half);
        st[2 * i + 1] = r.y / d + half;
    }
    b->unlock();
    return true;
}

void tscGetBillboardMatrix(TScMatrix4& out) {
    if (!worldView(out)) {
        out.setIdentity();
        return;
    }
    // A rigid inverse holds only for rotation and translation, so world and view must carry no
    // scale. The translation is zeroed after the inversion because the inverse brings one of its
    // own.
    out.invertRigid();
    out.m[12] = fx(0);
    out.m[13] = fx(0);
    out.m[14] = fx(0);
}

void tscDrawQuad(TScFixed x, TScFixed y, TScFixed z, TScFixed width, TScFixed height, TScFixed uA,
                 TScFixed vA, TScFixed uB, TScFixed vB, const TScMatrix4* orientation, uint32_t colour,
                 TScVertexBuffer* buffer) {
    TScGraphicsDevice* device = tscGetGraphicsDevice();
    if (device == nullptr)
        return;
    TScVertexBuffer* b = buffer;
    if (b == nullptr) {
        b = newVertexBuffer(4, VF_POSITION | VF_COLOUR | VF_TEXCOORD0);
        if (b == nullptr)
            return;
    }
    if (b->position == nullptr || b->count < 4)
        return;  // a caller's buffer without room

    b->lock(0);
    if (TScFixed* t = b->texCoord[0]) {
        // The order is upper left, lower left, lower right, upper right, the same as corners[]
        // below; changing one without the other twists the texture.
        const TScFixed uv[8] = {uA, vA, uA, vB, uB, vB, uB, vA};
        for (int i = 0; i < 8; ++i) t[i] = uv[i];
    }
    if (b->colour != nullptr) {
        for (int i = 0; i < 4; ++i) b->colour[i] = colour;
    }
    const TScFixed hw = width / 2;
    const TScFixed hh = height / 2;
    const TScVector3 corners[4] = {TScVector3(-hw, hh, fx(0)), TScVector3(-hw, -hh, fx(0)),
                                   TScVector3(hw, -hh, fx(0)), TScVector3(hw, hh, fx(0))};
    const TScVector3 at(x, y, z);
    // Each corner is turned about the quad's own centre before the position is added. With width 2
    // and x = 5, the unturned corners land at x = 4 and x = 6.
    for (int i = 0; i < 4; ++i) {
        TScVector3 c = corners[i];
        if (orientation != nullptr)
            c = orientation->transformPoint(corners[i]);
        c += at;
        b->position[3 * i] = c.x;
        b->position[3 * i + 1] = c.y;
        b->position[3 * i + 2] = c.z;
    }
    b->unlock();

    TScVertexBuffer* oldVertices = device->getVertexBuffer();
    TScIndexBuffer* oldIndices = device->getIndexBuffer();
    // A bound index buffer would make drawPrimitive follow its indices instead of taking the four
    // vertices in order, so it comes off for this draw.
    device->setIndexBuffer(nullptr);
    device->setVertexBuffer(b);
    device->drawPrimitive(PRIM_TRIANGLE_FAN, 0, 4, 0, 4);
    // The old buffer is bound again before the temporary one is freed, so the device keeps no
    // pointer to deleted memory.
    device->setVertexBuffer(oldVertices);
    device->setIndexBuffer(oldIndices);
    if (buffer == nullptr)
        freeVertexBuffer(b);
}

void tscDrawBillboard(TScFixed x, TScFixed y, TScFixed z, TScFixed width, TScFixed height, TScFixed uA,
                      TScFixed vA, TScFixed uB, TScFixed vB, const TScMatrix4* orientation, uint32_t colour,
                      TScVertexBuffer* buffer) {
    TScMatrix4 r;
    tscGetBillboardMatrix(r);
    // The given orientation acts first, in the quad's own axes, and the billboard rotation second.
    // A rotation about z therefore spins the quad within the screen plane.
    if (orientation != nullptr)
        r = *orientation * r;
    tscDrawQuad(x, y, z, width, height, uA, vA, uB, vB, &r, colour, buffer);
}

bool tscCreateBoxMesh(TScVertexBuffer** vbOut, TScIndexBuffer** ibOut, int32_t* countOut,
                      const TScVector3& e) {
    if (vbOut == nullptr || ibOut == nullptr || countOut == nullptr)
        return false;
    // Corner signs, multiplied by the half extents below: corner 6 with e = (2, 3, 4) lies at (2,
    // 3, -4) and has texture coordinates (1, 1).
    static const int8_t corners[8][3] = {{-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1},
                                         {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
    // Two triangles per side, wound clockwise when seen from outside. Swapping two indices of a
    // triple turns that triangle over under back-face culling.
    static const uint16_t indices[36] = {0, 2, 1, 0, 3, 2, 1, 6, 5, 1, 2, 6, 5, 7, 4, 5, 6, 7,
                                         4, 3, 0, 4, 7, 3, 3, 6, 2, 3, 7, 6, 1, 4, 0, 1, 5, 4};
    TScIndexBuffer* ib = newIndexBuffer(36);
    if (ib == nullptr)
        return false;
    ib->lock(0);
    for (int i = 0; i < 36; ++i) ib->indices[i] = indices[i];
    ib->unlock();

    TScVertexBuffer* vb = newVertexBuffer(8, VF_POSITION | VF_NORMAL | VF_COLOUR | VF_TEXCOORD0);
    if (vb == nullptr) {
        freeIndexBuffer(ib);
        return false;
    }
    vb->lock(0);
    const TScFixed ext[3] = {e.x, e.y, e.z};
    for (int v = 0; v < 8; ++v) {
        vb->colour[v] = 0xFFFFFFFFu;
        for (int c = 0; c < 3; ++c) {
            const TScFixed unit = fx(corners[v][c] * ONE);
            vb->position[3 * v + c] = unit * ext[c];
            // Three sides share each corner, so the normal points along the corner's diagonal and
            // not along one side's own direction. Its components stay at plus or minus 1.0
            // whatever the extents.
            vb->normal[3 * v + c] = unit;
        }
        vb->texCoord[0][2 * v] = fx(corners[v][0] > 0 ? ONE : 0);
        vb->texCoord[0][2 * v + 1] = fx(corners[v][1] > 0 ? ONE : 0);
    }
    vb->unlock();
    *vbOut = vb;
    *ibOut = ib;
    *countOut = 36;
    return true;
}

namespace {

// Point of the knot curve at parameter t.
TScVector3 curvePoint(TScFixed t, int32_t rings, TScFixed scale, TScFixed p, TScFixed q) {
    const TScFixed twoPi = fx(TSC_FIXED_TWO_PI);
    const TScFixed a = (twoPi * (t * p)) / rings;
    const TScFixed b = (twoPi * (t * q)) / rings;
    const TScFixed h = scale * ((TScMath::sin(b) + fx(TSC_FIXED_TWO)) * fx(TSC_FIXED_HALF));
    return TScVector3(h * TScMath::cos(a), h * TScMath::cos(b), h * TScMath::sin(a));
}

}  // namespace

bool tscCreateTubeMesh(TScVertexBuffer** vbOut, TScIndexBuffer** ibOut, int32_t* countOut, int32_t rings,
                       int32_t segments, TScFixed scale, TScFixed radius, TScFixed rate, TScFixed phase,
                       TScFixed amount, TScFixed uScale, TScFixed vScale, TScFixed p, TScFixed q) {
    if (vbOut == nullptr || ibOut == nullptr || countOut == nullptr || rings < 0 || segments < 0)
        return false;
    // One extra column and one extra ring repeat the first ones at the texture seams, and one
    // spare vertex follows. With 2 rings and 3 segments that makes 3 * 4 + 1 = 13 vertices and 2 *
    // 3 * 3 = 18 indices. A limit of 65,536 vertices keeps the largest index at 65,535.
    const int64_t vertices = static_cast<int64_t>(rings + 1) * (segments + 1) + 1;
    const int64_t indexCount = 2 * static_cast<int64_t>(segments) * (rings + 1);
    if (vertices > 0x10000 || indexCount > 0x7FFFFFFF)
        return false;
    const int32_t n = rings, m = segments, row = segments + 1;

    TScIndexBuffer* ib = newIndexBuffer(static_cast<int32_t>(indexCount));
    if (ib == nullptr)
        return false;
    ib->lock(0);
    int32_t at = 0;
    // Each column k is a strip of its own: with 2 rings and 3 segments, column 0 is 0, 1, 4, 5, 8,
    // 9. Nothing joins one strip to the next, so each run has to be drawn separately.
    for (int32_t k = 0; k < m; ++k) {
        for (int32_t j = 0; j <= n; ++j) {
            ib->indices[at++] = static_cast<uint16_t>(k + j * row);
            ib->indices[at++] = static_cast<uint16_t>(k + 1 + j * row);
        }
    }
    ib->unlock();

    TScVertexBuffer* vb =
        newVertexBuffer(static_cast<int32_t>(vertices), VF_POSITION | VF_NORMAL | VF_COLOUR | VF_TEXCOORD0);
    if (vb == nullptr) {
        freeIndexBuffer(ib);
        return false;
    }
    vb->lock(0);
    // Every vertex gets defined values first, because the spare last one is not written again.
    for (int32_t i = 0; i < vb->count; ++i) {
        vb->colour[i] = 0xFFFFFFFFu;
        for (int c = 0; c < 3; ++c) {
            vb->position[3 * i + c] = fx(0);
            vb->normal[3 * i + c] = fx(0);
        }
        vb->texCoord[0][2 * i] = fx(0);
        vb->texCoord[0][2 * i + 1] = fx(0);
    }
    auto setVertex = [&](int32_t index, const TScVector3& pos, const TScVector3& normal, TScFixed u,
                         TScFixed v) {
        vb->position[3 * index] = pos.x;
        vb->position[3 * index + 1] = pos.y;
        vb->position[3 * index + 2] = pos.z;
        vb->normal[3 * index] = normal.x;
        vb->normal[3 * index + 1] = normal.y;
        vb->normal[3 * index + 2] = normal.z;
        vb->texCoord[0][2 * index] = u;
        vb->texCoord[0][2 * index + 1] = v;
    };
    auto posOf = [&](int32_t i) {
        return TScVector3(vb->position[3 * i], vb->position[3 * i + 1], vb->position[3 * i + 2]);
    };
    auto normalOf = [&](int32_t i) {
        return TScVector3(vb->normal[3 * i], vb->normal[3 * i + 1], vb->normal[3 * i + 2]);
    };

    const TScFixed twoPi = fx(TSC_FIXED_TWO_PI);
    const TScFixed one = fx(ONE);
    const TScFixed r = scale * radius;
    for (int32_t j = 0; j < n; ++j) {
        const TScFixed t = fx(tscShl32(j, 16));
        const TScVector3 pj = curvePoint(t, n, scale, p, q);
        // A second point about a tenth of a ring further along gives the tangent by difference.
        const TScVector3 qj = curvePoint(t + fx(6553), n, scale, p, q);
        const TScVector3 tangent = qj - pj;
        const TScVector3 sum = qj + pj;
        // Both cross products are perpendicular to the tangent and to each other, so d1 and d2
        // span the plane of the tube's cross-section at this ring.
        TScVector3 d1 = sum.cross(tangent);
        TScVector3 d2 = tangent.cross(d1);
        d1.normalize();
        d2.normalize();
        const TScFixed v = fx(tscIntDiv32(tscShl32(j, 16), n));
        // phi varies the cross-section along the tube. Ring n copies ring 0, so rate, p and q need
        // to be whole numbers for the pattern and the curve to meet without a jump.
        const TScFixed phi = phase + (twoPi * (rate * j)) / n;
        for (int32_t k = 0; k < m; ++k) {
            // k times a 16.16 two pi passes 32 bits for large k, hence the 64-bit product. With m
            // = 4, k = 1 gives a quarter turn.
            const TScFixed theta = fx(static_cast<int32_t>(static_cast<int64_t>(k) * TSC_FIXED_TWO_PI / m));
            const TScFixed a1 = (TScMath::cos(theta) * r) * (amount * TScMath::cos(phi) + one);
            const TScFixed a2 = (amount * TScMath::sin(phi) + one) * (TScMath::sin(theta) * r);
            const TScVector3 offset = d2 * a2 + d1 * a1;
            TScVector3 normal = offset;
            normal.normalize();
            const TScFixed u = uScale * fx(static_cast<int32_t>(static_cast<int64_t>(k) * ONE / m));
            setVertex(j * row + k, offset + pj, normal, u, v * vScale);
        }
        // The seam column copies column 0 instead of computing a full turn, so rounding cannot
        // open a crack; only u differs.
        const int32_t first = j * row;
        setVertex(first + m, posOf(first), normalOf(first), uScale, vb->texCoord[0][2 * first + 1]);
    }
    // The closing ring copies ring 0 in the same way and differs only in v, which is vScale here.
    for (int32_t k = 0; k < m; ++k) {
        setVertex(n * row + k, posOf(k), normalOf(k), vb->texCoord[0][2 * k], vScale);
    }
    setVertex(n * row + m, posOf(0), normalOf(0), uScale, vScale);
    vb->unlock();
    *vbOut = vb;
    *ibOut = ib;
    *countOut = static_cast<int32_t>(indexCount);
    return true;
}
