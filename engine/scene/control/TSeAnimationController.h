#pragma once
// The abstract body that moves a group node: the engine's rigid bodies and the game's car body
// derive from it and the physics manager drives them each step. The scene graph needs of it only
// the link to its node, the disabled switch, the kind and the point velocity. The link is made by
// TSeGraphGroup::setAnimationController, which keeps both sides consistent; neither side owns the
// other (the creator deletes the controller).

#include <cstdint>

#include "engine/core/math/TScMatrix4.h"
#include "engine/scene/control/TSeNodeHandle.h"

class TSeAnimationController {
public:
    enum Type : int32_t { TYPE_BASE = 0, TYPE_MATRIX_BODY = 1, TYPE_QUATERNION_BODY = 2 };
    enum : uint32_t { FLAG_DISABLED = 0x1 };

    TSeAnimationController() = default;
    virtual ~TSeAnimationController() = default;
    TSeAnimationController(const TSeAnimationController&) = delete;
    TSeAnimationController& operator=(const TSeAnimationController&) = delete;

    // The body operations; the rigid bodies and the car body implement them.
    virtual void beginStep() = 0;
    virtual void integrate(int32_t mode, int32_t subStep) = 0;
    virtual void respondToContacts() = 0;
    virtual void getTransform(TScMatrix4& out) = 0;
    virtual void getMass(TScFixed& out) = 0;
    // Velocity of the body at a world point, per second.
    virtual void getPointVelocity(TScVector3& out, const TScVector3& worldPoint) = 0;
    virtual void getPosition(TScVector3& out) = 0;
    virtual void localToWorld(TScVector3& out, const TScVector3& point) = 0;
    virtual void applyForce(const TScVector3& force, const TScVector3& worldPoint) = 0;
    // Second entries of the four above, kept as their own slots so that a body may tell its
    // springs' calls apart; by default they are the same operations.
    virtual void copyPosition(TScVector3& out) { getPosition(out); }
    virtual void copyLocalToWorld(TScVector3& out, const TScVector3& point) { localToWorld(out, point); }
    virtual void copyPointVelocity(TScVector3& out, const TScVector3& worldPoint) {
        getPointVelocity(out, worldPoint);
    }
    // The springs push through this one.
    virtual void addForceAtPoint(const TScVector3& force, const TScVector3& worldPoint) {
        applyForce(force, worldPoint);
    }

    // A disabled body skips forces and integration; it stays linked.
    virtual void disable() { m_flags |= FLAG_DISABLED; }
    virtual void enable() { m_flags &= ~static_cast<uint32_t>(FLAG_DISABLED); }
    virtual bool isDisabled() const { return (m_flags & FLAG_DISABLED) != 0; }
    virtual int32_t getControllerType() const { return m_controllerType; }

    TSeNodeHandle& getNodeHandle() { return m_nodeHandle; }
    const TSeNodeHandle& getNodeHandle() const { return m_nodeHandle; }
    uint32_t getFlags() const { return m_flags; }

protected:
    void setControllerType(int32_t type) { m_controllerType = type; }
    uint32_t m_flags = 0;

private:
    TSeNodeHandle m_nodeHandle;
    int32_t m_controllerType = TYPE_BASE;
};
