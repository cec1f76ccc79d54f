/*
 * Applies a car's controls and tyre contacts to its rigid body through four wheels. Drive, coast,
 * brake and steering calls pass settings to the wheels; integrate then has each wheel apply its
 * forces and adds downforce before the base class advances the body. respondToContacts offers the
 * recorded contacts to the wheels before the base class answers the list. setWheelMount has to
 * supply the locators before placeWheels derives the attach points from them.
 */
#include "game/race/car/CarBody.h"

#include <new>

#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/dynamics/TSeDynamicsMath.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/scene/nodes/TSeGraphGroup.h"

using namespace tseConstants;

namespace {

// Until creation sets the car's own value.
const TScFixed kUnsetDownforce = TScFixed::fromInt(-1000);

TScVector3 unsteeredAxis() {
    return TScVector3(-kOne, kZero, kZero);
}

}  // namespace

CarBody::CarBody() : m_downforce(kUnsetDownforce), m_steering(kZero) {
    for (TScVector3& p : m_locators) p = tseZeroVector();
}

CarBody* CarBody::create(TSeGraphGroup* node, int32_t volumeKind, TScFixed mass, TScFixed downforce) {
    CarBody* body = new (std::nothrow) CarBody();
    if (!body)
        return nullptr;
    for (CarWheel*& wheel : body->m_wheels) {
        wheel = new (std::nothrow) CarWheel();
        if (!wheel) {
            // The wheel array starts out null, so the destructor copes with a half-built body: if
            // the third allocation fails, two wheels are freed and two null deletes do nothing.
            delete body;
            return nullptr;
        }
    }
    if (!node || !body->initFromNode(*node, volumeKind, mass)) {
        delete body;
        return nullptr;
    }
    body->m_downforce = downforce;
    return body;
}

CarBody::~CarBody() {
    for (CarWheel* wheel : m_wheels) delete wheel;
}

void CarBody::drive(TScFixed force, TScFixed speedFactor) {
    for (CarWheel* wheel : m_wheels) wheel->setDrive(force, speedFactor);
}

void CarBody::coast() {
    for (CarWheel* wheel : m_wheels) wheel->setCoast();
}

void CarBody::brake(TScFixed force) {
    for (CarWheel* wheel : m_wheels) wheel->setBrake(force);
}

void CarBody::setSteering(TScFixed angle) {
    TScMatrix3 turn;
    turn.setRotationY(angle);
    // Rotating the straight axis afresh makes the angle absolute: repeated calls with 0.1 leave
    // the wheels at 0.1 and don't add up.
    const TScVector3 axis = turn.transform(unsteeredAxis());
    m_wheels[0]->setLateralAxis(axis);
    m_wheels[1]->setLateralAxis(axis);
    m_steering = angle;
}

void CarBody::setWheelMount(int32_t n, const TScVector3& locator, int32_t colliderIndex) {
    m_locators[n] = locator;
    m_wheels[n]->setColliderIndex(colliderIndex);
}

void CarBody::placeWheels() {
    for (int32_t n = 0; n < kWheelCount; ++n) {
        TScVector3 inBody = m_bodyFrameInverse.transformPoint(m_locators[n]);
        // The height is dropped along the body's own Y axis, so (1, -0.3, 2) becomes (1, 0, 2)
        // before it goes back to the node's frame.
        inBody.y = kZero;
        CarWheel* wheel = m_wheels[n];
        wheel->setAttachPoint(m_bodyFrame.transformPoint(inBody));
        wheel->clearContact();
        wheel->setLateralAxis(unsteeredAxis());
    }
}

void CarBody::integrate(int32_t mode, int32_t subStep) {
    if (isDisabled() || !getPhysicsManager())
        return;
    for (CarWheel* wheel : m_wheels) wheel->applyForces(m_derived.rotation, *this);
    const TScMatrix3& r = m_derived.rotation;
    const TScVector3 up(r[3], r[4], r[5]);
    const TScVector3 forward(r[6], r[7], r[8]);
    // Signed speed along the car's nose. With a downforce of 50, a speed of 20 presses with 1000
    // and a speed of -5 with nothing.
    const TScFixed s = m_derived.velocity.dot(forward);
    // Pressed onto the road in proportion to the forward speed; never lifted when reversing.
    if (s > kZero)
        addForce(-up * (m_downforce * s), m_state.position, m_state, m_derived);
    TSeQuatRigidBody::integrate(mode, subStep);
    // Has to follow the base stage, or the sideways momentum gained there would carry into the
    // next one.
    if (m_startHold)
        m_state.linearMomentum.x = m_state.linearMomentum.z = kZero;
}

void CarBody::respondToContacts() {
    // Comes before the checks below, so no wheel keeps an earlier contact when the body is
    // disabled or has no list.
    for (CarWheel* wheel : m_wheels) wheel->clearContact();
    const TSeGraphGroup* node = getNodeGroup();
    TSeContactList* contacts = node ? node->getContacts() : nullptr;
    if (contacts && !isDisabled()) {
        const TScMatrix3& r = m_derived.rotation;
        const TScVector3 up(r[3], r[4], r[5]);
        const TSePhysicsManager* manager = getPhysicsManager();
        // A wheel that takes a record unlinks it; getNext still steps on from it.
        for (TSeContactRecord* record = contacts->getFirst(); record; record = record->getNext()) {
            for (CarWheel* wheel : m_wheels) {
                // A record serves one wheel at most, the first in wheel order to accept it.
                if (wheel->collectContact(up, record, manager))
                    break;
            }
        }
    }
    TSeQuatRigidBody::respondToContacts();
}

void CarBody::setState(TScMatrix4& out, const TScVector3& position, const TScQuaternion& orientation,
                       const TScVector3& linearMomentum, const TScVector3& angularMomentum) {
    for (CarWheel* wheel : m_wheels) wheel->clearContact();
    m_state.position = position;
    m_state.orientation = orientation;
    m_state.linearMomentum = linearMomentum;
    m_state.angularMomentum = angularMomentum;
    // Needs the new orientation and momenta, and must precede the derived copy and the matrix
    // below, which read its results.
    computeVelocities(m_state, m_derived);
    clearForces(m_derived);
    copyState(m_state, m_startState);
    copyState(m_state, m_savedState);
    copyDerived(m_derived, m_startDerived);
    out.setProduct(m_bodyFrameInverse, tsePlacement(m_derived.rotation, m_state.position));
}
