/*
 * Holds one bounding shape as a sphere, a fast sphere, an axis-aligned box or an oriented box, and
 * converts between them. One kind is the primary and carries the shape; others can be registered
 * as derived and are rebuilt after each change, while the rest are converted when read. The state
 * decides whether the shape counts: it is meaningful only when VALID, and EMPTY or EVERYTHING
 * leave old numbers behind in the members. Code that changes the primary must therefore set the
 * state and bring the derived kinds up to date before it returns.
 */
#include "engine/physics/collision/TSeBoundingVolume.h"

#include <cassert>
#include <new>

#include "engine/physics/collision/TSeMeshView.h"

namespace {

const TScFixed kZero = TScFixed::fromRaw(0);

}  // namespace

TSeBoundingVolume::TSeBoundingVolume(Kind kind)
    : m_state(EMPTY), m_kind(kind), m_derivedCount(0), m_status{ABSENT, ABSENT, ABSENT, ABSENT, ABSENT} {
    assert(isKind(kind));
    // The status array is indexed by kind, and exactly one entry is PRESENT at any time: the one
    // m_kind names.
    m_status[kind] = PRESENT;
    const TScVector3 origin(kZero, kZero, kZero);
    m_sphere = {origin, kZero};
    m_fastSphere = m_sphere;
    m_box = {origin, origin};
    tseOrientedBoxOf(m_box, m_orientedBox);
}

// Null for a number that is no kind and also when memory runs out.
TSeBoundingVolume* TSeBoundingVolume::create(int32_t kind) {
    if (!isKind(kind)) {
        return nullptr;
    }
    return new (std::nothrow) TSeBoundingVolume(static_cast<Kind>(kind));
}

// --- Kinds ---------------------------------------------------------------------------------------

void TSeBoundingVolume::convert(int32_t from, int32_t to) const {
    // Reads one representation and overwrites another without looking at the state or the status;
    // callers make sure that the source is current.
    if (from == to) {
        return;
    }
    if (isSphereKind(from)) {
        const TSeSphere& s = sphereOf(from);
        if (isSphereKind(to)) {
            sphereOf(to) = s;
        } else if (to == BOX) {
            tseBoxOfSphere(s, m_box);
        } else if (to == ORIENTED_BOX) {
            // There is no direct way from a sphere to an oriented box, so the axis-aligned box
            // around the sphere serves as the step between.
            TSeBox b;
            tseBoxOfSphere(s, b);
            tseOrientedBoxOf(b, m_orientedBox);
        }
    } else if (from == BOX) {
        if (isSphereKind(to)) {
            tseSphereOfBox(m_box, sphereOf(to));
        } else if (to == ORIENTED_BOX) {
            tseOrientedBoxOf(m_box, m_orientedBox);
        }
    } else if (from == ORIENTED_BOX) {
        if (isSphereKind(to)) {
            TSeSphere& s = sphereOf(to);
            // The sphere is first built in the box's own frame and then carried into the outer one
            // by boxToWorld.
            tseSphereOfBox(m_orientedBox.box, s);
            tseSphereTransform(s, m_orientedBox.boxToWorld);
        } else if (to == BOX) {
            m_box = m_orientedBox.box;
            tseBoxTransform(m_box, m_orientedBox.boxToWorld);
        }
    }
}

// The converted shape is not recorded in m_status, so an absent kind is converted again at each
// read. Marking it without counting it as derived would let later changes leave it stale.
void TSeBoundingVolume::deriveOnDemand(int32_t k) const {
    if (!isPresent(k)) {
        convert(m_kind, k);
    }
}

void TSeBoundingVolume::refreshDerived() {
    if (m_derivedCount == 0) {
        return;
    }
    for (int32_t k = SPHERE; k <= ORIENTED_BOX; ++k) {
        if (m_status[k] == DERIVED) {
            convert(m_kind, k);
        }
    }
}

void TSeBoundingVolume::setKind(Kind kind) {
    if (!isKind(kind) || m_status[kind] == PRESENT) {
        return;
    }
    // A derived kind is already in step with the primary and only changes its role; an absent one
    // must be converted while m_kind still names the old primary.
    if (m_status[kind] == DERIVED) {
        --m_derivedCount;
    } else if (m_state == VALID) {
        convert(m_kind, kind);
    }
    // The former primary is dropped rather than kept as a derived kind.
    m_status[m_kind] = ABSENT;
    m_kind = kind;
    m_status[kind] = PRESENT;
}

void TSeBoundingVolume::addDerivedKind(Kind kind) {
    if (!isKind(kind) || isPresent(kind)) {
        return;
    }
    // An empty volume has nothing to convert; the new kind is filled when the volume first gets a
    // shape.
    if (m_state == VALID) {
        convert(m_kind, kind);
    }
    m_status[kind] = DERIVED;
    ++m_derivedCount;
}

void TSeBoundingVolume::removeDerivedKind(Kind kind) {
    if (isKind(kind) && m_status[kind] == DERIVED) {
        m_status[kind] = ABSENT;
        --m_derivedCount;
    }
}

// out needs room for three kinds, since one of the four is the primary.
int32_t TSeBoundingVolume::getDerivedKinds(Kind* out) const {
    int32_t n = 0;
    for (int32_t k = SPHERE; k <= ORIENTED_BOX; ++k) {
        if (m_status[k] == DERIVED) {
            out[n++] = static_cast<Kind>(k);
        }
    }
    return n;
}

// Picks the representation in which two volumes can be combined with the least conversion: a's
// primary if b has it, then b's primary if a has it, then the first kind both hold. The result is
// a kind that a holds in every case, so only b may need a conversion.
TSeBoundingVolume::Kind TSeBoundingVolume::commonKind(const TSeBoundingVolume& a,
                                                      const TSeBoundingVolume& b) {
    if (b.isPresent(a.m_kind)) {
        return a.m_kind;
    }
    if (a.isPresent(b.m_kind)) {
        return b.m_kind;
    }
    // With no derived kinds on one side, its primary is all it has, and the two tests above have
    // already ruled that out as a shared kind.
    if (a.m_derivedCount == 0 || b.m_derivedCount == 0) {
        return a.m_kind;
    }
    for (int32_t k = SPHERE; k <= ORIENTED_BOX; ++k) {
        if (a.isPresent(k) && b.isPresent(k)) {
            return static_cast<Kind>(k);
        }
    }
    return a.m_kind;
}

// --- Reading -------------------------------------------------------------------------------------

void TSeBoundingVolume::getSphere(TSeSphere& out) const {
    deriveOnDemand(SPHERE);
    out = m_sphere;
}

void TSeBoundingVolume::getFastSphere(TSeSphere& out) const {
    deriveOnDemand(FAST_SPHERE);
    out = m_fastSphere;
}

void TSeBoundingVolume::getBox(TSeBox& out) const {
    deriveOnDemand(BOX);
    out = m_box;
}

void TSeBoundingVolume::getOrientedBox(TSeBox& box, TScMatrix4* boxToWorld, TScMatrix4* worldToBox) const {
    deriveOnDemand(ORIENTED_BOX);
    box = m_orientedBox.box;
    if (boxToWorld != nullptr) {
        *boxToWorld = m_orientedBox.boxToWorld;
    }
    if (worldToBox != nullptr) {
        *worldToBox = m_orientedBox.worldToBox;
    }
}

TScVector3 TSeBoundingVolume::getCenter() const {
    switch (m_kind) {
        case SPHERE:
        case FAST_SPHERE:
            return sphereOf(m_kind).center;
        case BOX:
            return tseBoxCenter(m_box);
        case ORIENTED_BOX:
            // The centre is found in the box's own frame and has to be carried out of it.
            return m_orientedBox.boxToWorld.transformPoint(tseBoxCenter(m_orientedBox.box));
    }
    return TScVector3(kZero, kZero, kZero);
}

// --- Shaping -------------------------------------------------------------------------------------

void TSeBoundingVolume::setFromCorners(const TScVector3& a, const TScVector3& b) {
    if (isSphereKind(m_kind)) {
        const TScFixed two = TScFixed::fromRaw(TSC_FIXED_TWO);
        // a must be the lower corner, because the edges are taken as b - a without absolute
        // values. The radius is half the longest edge, not half the diagonal: corners (0, 0, 0)
        // and (4, 2, 2) give centre (2, 1, 1) and radius 2.
        const TScVector3 d = b - a;
        TScFixed widest = d.x > d.y ? d.x : d.y;
        widest = widest > d.z ? widest : d.z;
        sphereOf(m_kind) = {(a + b) / two, widest / 2};
    } else if (m_kind == BOX) {
        m_box = {a, b};
    } else {
        tseOrientedBoxOf({a, b}, m_orientedBox);
    }
    m_state = VALID;
    refreshDerived();
}

// Writes only the primary shape; extend sets the state and refreshes the derived kinds.
void TSeBoundingVolume::setPoint(const TScVector3& p) {
    if (isSphereKind(m_kind)) {
        sphereOf(m_kind) = {p, kZero};
    } else if (m_kind == BOX) {
        m_box = {p, p};
    } else {
        tseOrientedBoxOf({p, p}, m_orientedBox);
    }
}

void TSeBoundingVolume::extend(const TScVector3& point) {
    if (m_state == EVERYTHING) {
        return;
    }
    // The first point replaces the old shape instead of growing it, so leftovers from before the
    // volume was emptied do not count.
    if (m_state == EMPTY) {
        setPoint(point);
        m_state = VALID;
    } else {
        switch (m_kind) {
            case SPHERE:
                tseSphereExtend(m_sphere, point);
                break;
            case FAST_SPHERE:
                tseSphereExtendFast(m_fastSphere, point);
                break;
            case BOX:
                tseBoxExtend(m_box, point);
                break;
            case ORIENTED_BOX:
                // The point is brought into the box's frame, so the box grows along its own axes
                // and keeps its orientation.
                tseBoxExtend(m_orientedBox.box, m_orientedBox.worldToBox.transformPoint(point));
                break;
        }
    }
    refreshDerived();
}

// EMPTY takes over the other volume and EVERYTHING absorbs whatever it meets. Otherwise both
// shapes are joined in a common kind, and this volume's remaining kinds are rebuilt from the
// result.
void TSeBoundingVolume::merge(const TSeBoundingVolume& other) {
    if (m_state == EMPTY) {
        assign(other);
        return;
    }
    if (m_state == EVERYTHING || other.m_state == EMPTY) {
        return;
    }
    if (other.m_state == EVERYTHING) {
        m_state = EVERYTHING;
        return;
    }
    // For example, a sphere with a derived box merged with a plain box gives BOX: the boxes are
    // united, and the sphere is then rebuilt from the larger box.
    const Kind k = commonKind(*this, other);
    other.deriveOnDemand(k);
    deriveOnDemand(k);
    switch (k) {
        case SPHERE:
        case FAST_SPHERE: {
            const TSeSphere o = other.sphereOf(k);
            if (k == SPHERE) {
                tseSphereMerge(m_sphere, o);
            } else {
                tseSphereMergeFast(m_fastSphere, o);
            }
            break;
        }
        case BOX: {
            const TSeBox o = other.m_box;
            tseBoxUnion(m_box, o);
            break;
        }
        case ORIENTED_BOX: {
            // other's box carried into this box's frame.
            TScMatrix4 t;
            // The first factor applies first: out of the other box's frame into the world, then
            // into this box's frame.
            t.setProduct(other.m_orientedBox.boxToWorld, m_orientedBox.worldToBox);
            TSeBox o = other.m_orientedBox.box;
            tseBoxTransform(o, t);
            tseBoxUnion(m_orientedBox.box, o);
            break;
        }
    }
    // The union may have happened in a derived kind, so the primary is rebuilt from k as well;
    // does nothing when k is the primary.
    convert(k, m_kind);
    for (int32_t d = SPHERE; d <= ORIENTED_BOX; ++d) {
        if (d != k && m_status[d] == DERIVED) {
            convert(k, d);
        }
    }
}

void TSeBoundingVolume::mergeMesh(const TSeMeshView& mesh) {
    if (m_state == EVERYTHING) {
        return;
    }
    const bool empty = m_state == EMPTY;
    if (isSphereKind(m_kind)) {
        TSeSphere s;
        // The state becomes VALID only if the mesh yields a bound, so a mesh without one leaves an
        // empty volume empty.
        if (tseSphereOfMesh(mesh, s)) {
            // Both sphere kinds grow a mesh with the exact root.
            if (empty) {
                sphereOf(m_kind) = s;
            } else {
                tseSphereMerge(sphereOf(m_kind), s);
            }
            m_state = VALID;
        }
    } else {
        TSeBox b;
        if (tseBoxOfMesh(mesh, b)) {
            if (m_kind == BOX) {
                if (empty) {
                    m_box = b;
                } else {
                    tseBoxUnion(m_box, b);
                }
            } else if (empty) {
                tseOrientedBoxOf(b, m_orientedBox);
            } else {
                // The mesh box is in the outer frame and must enter this box's frame before the
                // two can be united.
                tseBoxTransform(b, m_orientedBox.worldToBox);
                tseBoxUnion(m_orientedBox.box, b);
            }
            m_state = VALID;
        }
    }
    refreshDerived();
}

void TSeBoundingVolume::copyKind(const TSeBoundingVolume& other, int32_t k) {
    if (isSphereKind(k)) {
        sphereOf(k) = other.sphereOf(k);
    } else if (k == BOX) {
        m_box = other.m_box;
    } else {
        m_orientedBox = other.m_orientedBox;
    }
}

// Takes over the other volume's shape and state but keeps its own choice of primary and derived
// kinds. When the other is not VALID, only the state is copied.
TSeBoundingVolume::State TSeBoundingVolume::assign(const TSeBoundingVolume& other) {
    if (other.m_state != VALID) {
        m_state = other.m_state;
        return m_state;
    }
    const Kind k = commonKind(*this, other);
    other.deriveOnDemand(k);
    copyKind(other, k);
    convert(k, m_kind);
    for (int32_t d = SPHERE; d <= ORIENTED_BOX; ++d) {
        if (d == k || m_status[d] != DERIVED) {
            continue;
        }
        // Copying a kind the other volume already holds avoids the looser fit that a conversion
        // through k can bring.
        if (other.isPresent(d)) {
            copyKind(other, d);
        } else {
            convert(k, d);
        }
    }
    m_state = VALID;
    return m_state;
}

void TSeBoundingVolume::transform(const TScMatrix4& m) {
    if (m_state != VALID) {
        return;
    }
    // Derived kinds are rebuilt from the primary afterwards, which is what transforming each of
    // them would leave as well.
    switch (m_kind) {
        case SPHERE:
            tseSphereTransform(m_sphere, m);
            break;
        case FAST_SPHERE:
            // The cheap kind keeps its radius even under scaling.
            m.transformPoint(m_fastSphere.center, m_fastSphere.center);
            break;
        case BOX:
            tseBoxTransform(m_box, m);
            break;
        case ORIENTED_BOX:
            // The box itself stays as it is and only its frame moves. The inverse is a rigid one,
            // so for this kind m should hold just rotation and translation.
            m_orientedBox.boxToWorld *= m;
            m_orientedBox.worldToBox = m_orientedBox.boxToWorld;
            m_orientedBox.worldToBox.invertRigid();
            break;
    }
    refreshDerived();
}

void TSeBoundingVolume::inflate(TScFixed margin) {
    if (m_state != VALID) {
        return;
    }
    if (isSphereKind(m_kind)) {
        tseInflateSphere(sphereOf(m_kind), margin);
    } else {
        // For an oriented box the margin is applied along the box's own axes.
        tseInflateBox(m_kind == BOX ? m_box : m_orientedBox.box, margin);
    }
    refreshDerived();
}
