/*
 * Gives new colliders their default flags and holds the steps that concrete colliders share. A
 * collider that cannot compute a pair hands it over through collideSwapped, which exchanges the
 * two sides and flips the results back. placeLike puts a collider on a followed node by writing
 * only its local matrix and flags. refreshParentBoundsIfStatic passes a changed shape on to the
 * parent group.
 */
#include "engine/physics/colliders/TSeGraphCollider.h"

#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/physics/collision/TSeContact.h"
#include "engine/scene/graph/TSeGraphMath.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

bool TSeGraphCollider::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphBoundedNode::init(graph, index, typeId))
        return false;
    setCollidable(true);
    setRenderable(false);
    setAudible(false);
    setEnabled(true);
    setInParentBounds(true);
    m_mode = 0;
    return true;
}

void TSeGraphCollider::computeLocalBounds(TSeBoundingVolume* volume) {
    if (volume != getLocalBounds())
        volume->assign(*getLocalBounds());
}

int32_t TSeGraphCollider::collideSwapped(TSeGraphCollider& other, TSeContact* contacts) {
    // Asking first means that a pair neither side handles ends with no contact, instead of being
    // passed back and forth.
    if (!other.acceptsShape(m_shapeKind))
        return 0;
    const int32_t n = other.collide(*this, contacts);
    if (contacts != nullptr) {
        for (int32_t i = 0; i < n; ++i) contacts[i].flip();
    }
    return n;
}

void TSeGraphCollider::placeLike(const TSeGraphBoundedNode& p) {
    if (getParentIndex() == p.getParentIndex()) {
        if (p.hasOwnTransform()) {
            setOwnTransform(true);
            setLocalMatrix(p.getLocalMatrix());
        } else {
            setOwnTransform(false);
            TScMatrix4 identity;
            identity.setIdentity();
            setLocalMatrix(identity);
        }
        setStatic(p.isStatic());
        return;
    }
    // Without a parent group the parent's world is the identity, so p's world matrix becomes the
    // local one unless it is the identity too, in which case no own transform is kept.
    TScMatrix4 parentWorld;
    if (const TSeGraphGroup* parent = getParentGroup())
        parentWorld = parent->getWorldMatrix();
    else
        parentWorld.setIdentity();
    if (tseMatricesEqual(parentWorld, p.getWorldMatrix())) {
        setOwnTransform(false);
        TScMatrix4 identity;
        identity.setIdentity();
        setLocalMatrix(identity);
    } else {
        // local x parent world = p's world: local = p's world x the parent's inverse.
        parentWorld.invertRigid();
        TScMatrix4 local;
        local.setProduct(p.getWorldMatrix(), parentWorld);
        setLocalMatrix(local);
        setOwnTransform(true);
    }
    setStatic(isRigidlyConnectedTo(&p));
}

void TSeGraphCollider::setVolumesKind(int32_t kind) {
    getLocalBounds()->setKind(TSeBoundingVolume::Kind(kind));
    getWorldBounds()->setKind(TSeBoundingVolume::Kind(kind));
}

void TSeGraphCollider::refreshParentBoundsIfStatic() {
    if (!isStatic())
        return;
    if (TSeGraphGroup* parent = getParentGroup())
        parent->updateBounds();
}
