#pragma once
// The one shape type of collision and culling. A volume has a primary representation of one of
// four kinds and may keep representations of further kinds derived from it, refreshed after every
// change. Its node, body or collider creates and owns it.
//
// Every representation lives inside the volume (one block), so only create can fail and no
// operation allocates. Representations of absent kinds are scratch space that reading operations
// derive into on demand.

#include <cstdint>

#include "engine/core/math/TScMatrix4.h"
#include "engine/physics/collision/TSeContact.h"
#include "engine/physics/collision/TSeShapes.h"

struct TSeMeshView;
struct TSeViewVolume;

class TSeBoundingVolume {
public:
    enum Kind : int32_t { SPHERE = 1, FAST_SPHERE = 2, BOX = 3, ORIENTED_BOX = 4 };
    enum State : int32_t { VALID = 0, EMPTY = 1, EVERYTHING = -1 };
    enum Status : uint8_t { ABSENT = 0, PRESENT = 1, DERIVED = 2 };

    explicit TSeBoundingVolume(Kind kind);
    virtual ~TSeBoundingVolume() = default;

    // An empty volume of the kind; null when memory runs out or the kind is not 1-4.
    static TSeBoundingVolume* create(int32_t kind);

    // --- Kinds -----------------------------------------------------------------------------------
    Kind getKind() const { return m_kind; }
    State getState() const { return m_state; }
    Status getStatus(int32_t kind) const { return isKind(kind) ? m_status[kind] : ABSENT; }
    int32_t getDerivedCount() const { return m_derivedCount; }
    // Makes the kind primary, converting the shape into it; the former primary is dropped.
    void setKind(Kind kind);
    void addDerivedKind(Kind kind);
    void removeDerivedKind(Kind kind);
    // The derived kinds in ascending order into out (room for 5); returns their number.
    int32_t getDerivedKinds(Kind* out) const;
    static Kind commonKind(const TSeBoundingVolume& a, const TSeBoundingVolume& b);

    // Neither touches the representations.
    void clear() { m_state = EMPTY; }
    void setEverything() { m_state = EVERYTHING; }

    // --- Reading (an absent kind is derived from the primary on every call) ----------------------
    void getSphere(TSeSphere& out) const;
    void getFastSphere(TSeSphere& out) const;
    void getBox(TSeBox& out) const;
    void getOrientedBox(TSeBox& box, TScMatrix4* boxToWorld, TScMatrix4* worldToBox) const;
    TScVector3 getCenter() const;

    // --- Shaping (each ends by refreshing the derived kinds) -------------------------------------
    // b is the maximum corner: nothing is sorted.
    void setFromCorners(const TScVector3& a, const TScVector3& b);
    void extend(const TScVector3& point);
    void merge(const TSeBoundingVolume& other);
    void mergeMesh(const TSeMeshView& mesh);
    // Copies other's shape in the kind both share best; returns the new state.
    State assign(const TSeBoundingVolume& other);
    void transform(const TScMatrix4& m);
    void inflate(TScFixed margin);

    // --- Tests (the normal of a contact points from b toward a) ----------------------------------
    static int intersect(const TSeBoundingVolume& a, const TSeBoundingVolume& b, TSeContact* contact);
    static int intersectPoint(const TSeBoundingVolume& v, const TScVector3& p, TSeContact* contact);
    // 1 crossing, 0 wholly in front of the plane (the side n points to), -1 wholly behind.
    static int intersectPlane(const TSeBoundingVolume& v, const TScVector3& planePoint, const TScVector3& n,
                              TSeContact* contact);
    static int intersectSegment(const TSeBoundingVolume& v, const TScVector3& a, const TScVector3& b,
                                TSeContact* contact);
    // 0 outside, 1 crossing, -1 wholly inside.
    static int classifyAgainstCamera(const TSeBoundingVolume& v, const TSeViewVolume& camera);

private:
    static bool isKind(int32_t k) { return k >= SPHERE && k <= ORIENTED_BOX; }
    static bool isSphereKind(int32_t k) { return k == SPHERE || k == FAST_SPHERE; }
    bool isPresent(int32_t k) const { return m_status[k] != ABSENT; }

    TSeSphere& sphereOf(int32_t k) const { return k == SPHERE ? m_sphere : m_fastSphere; }
    // Fills kind `to` from kind `from`; any pair not listed in the conversion table does nothing.
    void convert(int32_t from, int32_t to) const;
    // Brings kind k's storage up to date from the primary unless k is present.
    void deriveOnDemand(int32_t k) const;
    void refreshDerived();
    // Copies other's kind-k representation into this volume's kind-k storage.
    void copyKind(const TSeBoundingVolume& other, int32_t k);
    // Sets the primary to the single point p.
    void setPoint(const TScVector3& p);
    // First present sphere kind (1 before 2), or 0.
    int32_t presentSphereKind() const;
    // The sphere pre-check of the oriented-box tests: false only when both volumes have a sphere
    // kind present and those spheres miss.
    static bool spheresMayMeet(const TSeBoundingVolume& a, const TSeBoundingVolume& b);

    State m_state;
    Kind m_kind;
    int32_t m_derivedCount;
    Status m_status[5];  // by kind; entry 0 belongs to no kind
    mutable TSeSphere m_sphere;
    mutable TSeSphere m_fastSphere;
    mutable TSeBox m_box;
    mutable TSeOrientedBox m_orientedBox;
};
