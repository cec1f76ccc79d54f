#pragma once
// The two records a rigid body integrates: its state (what the integrator advances) and the
// quantities derived from it (velocities, world inertia, and the forces gathered for the next
// stage). Both bodies use the same records; the translation body uses the linear parts and keeps
// its fixed orientation in the derived rotation. Plain values: a body copies them freely.

#include "engine/core/math/TScMatrix3.h"
#include "engine/core/math/TScQuaternion.h"
#include "engine/core/math/TScVector.h"

struct TSeRigidBodyState {
    // Centre of mass in world space.
    TScVector3 position;
    TScQuaternion orientation;
    // Both stored divided by 100.
    TScVector3 linearMomentum;
    TScVector3 angularMomentum;
};

struct TSeRigidBodyDerived {
    // Normalised: the true inverse inertia is this divided by the body's inertia scale.
    TScMatrix3 worldInverseInertia;
    // Body frame to world (row vectors).
    TScMatrix3 rotation;
    // Both stored divided by 100.
    TScVector3 velocity;
    TScVector3 angularVelocity;
    // Gathered until the integrator stage that uses them clears them.
    TScVector3 force;
    TScVector3 torque;
};
