// Car: the simulation step, its contacts, sounds and vibration, respawns, nitro, wheel damage,
// tyre screech, track segment, race progress and the wrong-way warning.
#include "engine/core/math/TScMath.h"
#include "engine/core/shell/TScCore.h"
#include "engine/physics/contacts/TSeContactList.h"
#include "engine/physics/dynamics/TSeDynamicsMath.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/sound/SoundManager.h"
#include "game/race/car/Car.h"
#include "game/race/car/CarBody.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/rules/RaceMessages.h"
#include "game/race/rules/RaceRules.h"
#include "game/race/track/TrackData.h"

using namespace tseConstants;

namespace {

// The car counts as upside down on the ground while its up axis points less than this upward.
const TScFixed kRoofUp = TScFixed::fromRaw(6553);  // 0.1
// A node of the next checkpoint group this far behind the car's nose counts as behind it.
const TScFixed kBehind = TScFixed::fromRaw(-19660);   // -0.3
// A full orbit takes about 251 steps.
const TScFixed kOrbitStep = TScFixed::fromRaw(1638);  // 0.025 rad
// Nitro widens the view by ten field-of-view steps (0.005 rad) a step.
const TScFixed kFovWidening = TScFixed::fromRaw(327 * 10);
// Race messages: the wrong-way warning refreshed for a quarter second each step.
constexpr int32_t kWrongWayMs = 250;
// Velocity entries apart when a touch-down is measured.
constexpr int32_t kImpactSpan = 3;

}  // namespace

// The contact flags start at their pessimistic values, the contact loop corrects them, and the
// roof, respawn, nitro and jump rules then read them. Only after that does the body respond to the
// contacts, and the node, wheels and velocity history take the new state. Moving a rule ahead of
// the loop would make it judge the car as airborne and off the road.
void Car::tick(int32_t) {
    if (!m_body || m_body->isDisabled())
        return;
    updateTrackSegment();
    if (m_spawnProtection > 0)
        --m_spawnProtection;
    // Per-step velocities of the records become per-second ones: the physics step times the
    // ticker's rate, about 1.0.
    TScFixed dt = kZero;
    if (const TSePhysicsManager* physics = getGraph()->getPhysicsManager())
        physics->getTimeStep(dt);
    const int32_t stepMs = getStepMs();
    // The integer division comes first: a 33 ms step gives 1000 / 33 = 30, and with a time step of
    // 0.033 the scale is 0.99. stepMs must not be zero.
    const TScFixed impactScale = dt * TScFixed::fromInt(1000 / stepMs);
    m_runningTime += stepMs;
    // Assumed until a contact in this step proves otherwise; evaluateContact clears them.
    m_airborne = true;
    m_offroad = true;
    m_carContact = false;

    m_respawned = false;
    if (TSeContactList* contacts = getContacts()) {
        // A record may be unlinked on the way; getNext still steps on from it. A respawn leaves
        // the rest behind with the old place.
        for (TSeContactRecord* r = contacts->getFirst(); r && !m_respawned; r = r->getNext())
            evaluateContact(r, impactScale);
    }
    if (m_airborne) {
        const int32_t now = TScCore::getTick();
        // Zero means that no flight is being timed. A ground contact puts it back to zero, so the
        // time counts from the first airborne step.
        if (m_airStartTime == 0)
            m_airStartTime = now;
        if (now - m_airStartTime > m_tuning.midairTime)
            m_longAir = true;
    }
    // Must precede applyRespawnRules, which counts the steps spent with m_upsideDown set.
    updateRoof();
    applyRespawnRules();
    updateNitro();
    scoreJumps();

    // Records unlinked in the loop above are gone from the list by now, so checkpoints and
    // triggers give no push.
    m_body->respondToContacts();
    TScMatrix4 m;
    m_body->getTransform(m);
    setLocalMatrix(m);

    updateWheels();
    // Shifted from the oldest end so that no entry is overwritten before it is copied. Entry 0 is
    // the newest. During the contact loop it still holds the velocity from the end of the previous
    // step.
    for (int32_t i = kHistory - 1; i > 0; --i) m_velocityHistory[i] = m_velocityHistory[i - 1];
    m_velocityHistory[0] = getVelocity();
    if (m_racerIndex == 0)
        updateTyreScreech();
    if (m_orbit)
        m_orbitAngle -= kOrbitStep;
    updateProgress();
}

// --- Contacts ------------------------------------------------------------------------------------

void Car::evaluateContact(TSeContactRecord* record, TScFixed impactScale) {
    // Sorts a contact by what was touched. Checkpoints, triggers, obstacles and reset zones are
    // dealt with in the switch and return early, so they neither make an impact sound here nor end
    // a flight.
    const TSeGraphObject* other = getGraph()->getObject(record->otherNode);
    const int32_t type = other ? other->getTypeId() : -1;
    switch (type) {
        case GAME_NODE_CHECKPOINT:
        case GAME_NODE_TRIGGER:
            // Lap counting and level actions only: they never push the car.
            record->unlink();
            return;
        case GAME_NODE_OBSTACLE: {
            // The relative speed at the contact point, squared below: twice the speed gives four
            // times the damage.
            const TScVector3 v = (record->otherPointVelocity - record->ownPointVelocity) * impactScale;
            const TScFixed energy = v.lengthSquared() * m_physics.colliderDamageMultiplier;
            if (energy > m_physics.hullDamageLimit)
                applyDamage(kPartHull, m_physics.hullDamageCoefficient * energy);
            return;
        }
        case GAME_NODE_RESET_ZONE:
            respawnOnPath();
            return;
        default:
            break;
    }
    if (m_racerIndex == 0 && record->ownSubCollider == m_nodes.bodyCollider && m_rules &&
        !m_rules->isRaceOver() && m_raceStarted)
        playImpactSounds(*record, type, impactScale);
    // The road clears both flags. Another car clears neither, so resting on one still counts as
    // airborne. Anything else that gets here ends the flight but leaves the car off the road.
    if (type == GAME_NODE_TRACK_SEGMENT) {
        m_airborne = m_offroad = false;
        m_airStartTime = 0;
    } else if (type != GAME_NODE_CAR) {
        m_airborne = false;
        m_airStartTime = 0;
    }
}

void Car::playImpactSounds(const TSeContactRecord& record, int32_t otherType, TScFixed impactScale) {
    // Counts calls, and there is one call per body contact, not per step. After a measurement sets
    // it to 3, the next two contacts are skipped and the third is measured again.
    if (m_landingSoundCounter > 0)
        --m_landingSoundCounter;
    if ((otherType == TSE_OBJECT_GROUP || otherType == GAME_NODE_TRACK_SEGMENT) &&
        m_landingSoundCounter == 0) {
        m_landingSoundCounter = kImpactSpan;
        // The velocity change over three recorded steps, since a hit may be spread over more than
        // one. The history must hold more than kImpactSpan entries.
        const TScVector3 dv = (m_velocityHistory[kImpactSpan] - m_velocityHistory[0]) * impactScale;
        const TScFixed vertical = TScMath::abs(dv.y);
        const TScFixed horizontal = TScMath::sqrt(TScVector3(dv.x, kZero, dv.z).lengthSquared());
        const TScFixed bump = m_tuning.landingThreshold;
        const TScFixed sideways = m_tuning.collisionThreshold;
        if ((vertical > bump || horizontal > sideways) && m_collisionSoundHoldOff == 0) {
            // After a long jump more of a hit counts as landing.
            const bool landing = sideways * vertical * (m_longAir ? 2 : 1) > bump * horizontal;
            TScFixed volume, level;
            int32_t effect, swing, duration;
            // The landing test compares vertical / bump with horizontal / sideways, multiplied out
            // to avoid dividing. With bump 2, sideways 4, vertical 3 and horizontal 7 it is 12
            // against 14, a collision; after a long jump it is 24 against 14, a landing.
            if (landing) {
                const TScFixed excess = vertical - bump;
                volume = m_tuning.jumpVolumeMultiplier * excess + m_tuning.jumpVolumeAdd;
                level = m_tuning.jumpForceMultiplier * excess + m_tuning.jumpForceAdd;
                effect = SFX_LANDING_BUMP;
                swing = m_tuning.jumpSwing;
                duration = m_tuning.jumpForceDuration;
            } else {
                const TScFixed excess = horizontal - sideways;
                volume = m_tuning.otherCollisionVolumeMultiplier * excess + m_tuning.otherCollisionVolumeAdd;
                level = m_tuning.otherCollisionForceMultiplier * excess + m_tuning.otherCollisionForceAdd;
                effect = SFX_OBSTACLE_CRASH;
                swing = m_tuning.otherCollisionSwing;
                duration = m_tuning.otherCollisionForceDuration;
            }
            // Doubled after the choice above; playEffect and vibrate cap the results at one.
            if (m_longAir) {
                volume = volume * 2;
                level = level * 2;
            }
            playEffect(effect, volume, swing);
            const int32_t now = TScCore::getTick();
            // A long jump's landing is felt at once; other hits wait until rumblerWait has passed
            // since the last vibration.
            if (m_longAir || now - m_lastVibration > m_tuning.rumblerWait) {
                vibrate(duration, level);
                m_lastVibration = now;
            }
            // The long jump is used up by the first impact that sounds. The hold-off set next is
            // counted down once a step in scoreJumps and keeps the same crash from sounding again.
            m_longAir = false;
            m_collisionSoundHoldOff = m_tuning.doubleCollisionLimit;
        }
    }
    // tick clears the flag, so several contact records with other cars in one step count as one
    // hit.
    if (otherType == GAME_NODE_CAR && !m_carContact) {
        m_carContact = true;
        playCarContactSounds(record, impactScale);
    }
}

// Reached through playImpactSounds alone, so its conditions (racer 0, race started and not over)
// also decide when the hull damage here is done. Changing when sounds play would change the
// damage.
void Car::playCarContactSounds(const TSeContactRecord& record, TScFixed impactScale) {
    const TScVector3 v = (record.otherPointVelocity - record.ownPointVelocity) * impactScale;
    const TScFixed s = TScMath::sqrt(v.lengthSquared());
    if (s <= m_physics.hullDamageLimit)
        return;
    applyDamage(kPartHull, m_physics.hullDamageCoefficient * s);
    playEffect(SFX_OBSTACLE_CRASH, m_tuning.carCollisionVolumeMultiplier * s + m_tuning.carCollisionVolumeAdd,
               m_tuning.carCollisionSwing);
    const int32_t now = TScCore::getTick();
    if (now - m_lastVibration > m_tuning.rumblerWait) {
        vibrate(m_tuning.carCollisionForceDuration,
                m_tuning.carCollisionForceMultiplier * s + m_tuning.carCollisionForceAdd);
        m_lastVibration = now;
    }
}

void Car::updateRoof() {
    SoundManager* sounds = getSoundManager();
    // An up axis with y below 0.1 means a tilt of more than about 84 degrees. A car in the air is
    // not counted as upside down, however it is turned.
    if (!m_airborne && getAxis(1).y < kRoofUp) {
        m_upsideDown = true;
        m_airStartTime = 0;
        // The flag makes the crash and the start of the screech happen once per roll-over, not
        // every step. It is cleared below when the car rights itself or leaves the ground.
        if (m_racerIndex == 0 && !m_roofScreechPlaying) {
            playEffect(SFX_OBSTACLE_CRASH, m_tuning.roofHitVolumeMultiplier, m_tuning.roofHitSwing);
            if (sounds)
                sounds->playEffect(SFX_METAL_SCREECH, 0.0f, TScFixed::fromRaw(-TSC_FIXED_ONE));
            m_roofScreechPlaying = true;
        }
        return;
    }
    m_upsideDown = false;
    if (m_racerIndex == 0 && m_roofScreechPlaying) {
        if (sounds)
            sounds->stopEffect(SFX_METAL_SCREECH);
        m_roofScreechPlaying = false;
    }
}

// --- Respawn -------------------------------------------------------------------------------------

void Car::applyRespawnRules() {
    // Respawning needs path nodes; without them even the step counters stand still.
    if (!m_trackData || m_trackData->getPathNodeCount() == 0)
        return;
    // Fell below the track.
    if (getPosition().y < m_groundLevel)
        respawnOnPath();
    // Off the track, or on its roof, for too long.
    if (m_offroad) {
        // Off the road includes airborne steps, since a track contact alone clears m_offroad. The
        // increment comes first, so with a limit of 90 the respawn falls on step 91.
        if (++m_offroadSteps > m_tuning.offroadLimit)
            respawnOnPath();
    } else {
        m_offroadSteps = 0;
    }
    if (m_upsideDown) {
        if (++m_upsideDownSteps > m_tuning.upsideDownLimit)
            respawnOnPath();
    } else {
        m_upsideDownSteps = 0;
    }
}

void Car::respawnOnPath() {
    // Checked again because a reset zone calls this straight from the contact loop, before
    // applyRespawnRules.
    if (!m_trackData || m_trackData->getPathNodeCount() == 0)
        return;
    const PathNode& nearest = m_trackData->getPathNode(m_trackData->findNearestPathNode(getPosition()));
    // Behind the nearest node, facing along the path; a node that no other leads to has nothing
    // behind it, so the car starts at that node itself.
    const PathNode& from = nearest.previous ? *nearest.previous : nearest;
    const TScVector3 at = TrackData::getNodePosition(from.node);
    // A point to face, not a direction. At the end of a path a point ahead of the nose is used,
    // which keeps the car's present heading.
    const TScVector3 facing = from.next ? TrackData::getNodePosition(from.next->node) : at + getAxis(2);
    respawn(at, facing);
}

// --- Nitro, jumps, wheels ------------------------------------------------------------------------

void Car::updateNitro() {
    // Three states: burning drains the supply and the charge, not ready refills the charge, and
    // ready but unused changes nothing.
    if (m_nitroBurning) {
        m_nitroAmount -= m_physics.nitroUsageSpeed;
        // The gauge never reads below empty.
        if (m_nitroAmount < kZero)
            m_nitroAmount = kZero;
        m_nitroCharge -= m_chargeDrain;
        // Widens up to distortedFov and no further; updateFieldOfView narrows the view again when
        // the nitro stops.
        if (m_fov < m_physics.distortedFov) {
            m_fov += kFovWidening;
            if (m_fov > m_physics.distortedFov)
                m_fov = m_physics.distortedFov;
        }
        // An empty charge ends readiness but not m_nitroBurning, which falls at the next throttle
        // call through decideNitro.
        if (m_nitroCharge <= kZero) {
            m_nitroReady = false;
            m_nitroCharge = kZero;
        }
    } else if (!m_nitroReady) {
        m_nitroCharge += m_chargeRefill;
        // Strictly above one: from 0.5 with a refill of 0.25 the charge goes 0.75, 1.0, then 1.25,
        // so it is ready on the third step. Setting it to exactly one matters, as decideNitro
        // compares it with one to detect a full charge.
        if (m_nitroCharge > kOne) {
            m_nitroReady = true;
            m_nitroCharge = kOne;
        }
    }
}

// Flight length is counted in steps and judged on the first step with ground contact. The rules'
// scoreJump is asked last, after the cheaper conditions, so it is not called for landings that
// cannot score. Both hold-offs count down here once per step, in the air as well.
void Car::scoreJumps() {
    if (m_doubleJumpHoldOff > 0)
        --m_doubleJumpHoldOff;
    if (m_collisionSoundHoldOff > 0)
        --m_collisionSoundHoldOff;
    if (m_airborne) {
        ++m_airSteps;
        return;
    }
    // Only a landing on the road scores, and not right after another scored jump.
    if (m_airSteps > 0 && m_doubleJumpHoldOff == 0 && !m_offroad && m_rules &&
        m_rules->scoreJump(TScFixed::fromInt(m_airSteps), m_racerIndex))
        m_doubleJumpHoldOff = m_tuning.doubleJumpLimit;
    // Cleared whether or not the landing scored, so a flight ending off the road is not added to
    // the next one.
    m_airSteps = 0;
}

void Car::updateWheels() {
    for (int32_t n = 0; n < kWheels; ++n) {
        const CarWheel* wheel = m_body->getWheel(n);
        const TScFixed excess = wheel->getCompression() - m_physics.wheelDamageMinCompression;
        // The wheel index doubles as the damage part number. The damage grows with the square: an
        // excess of 0.5 counts 0.25, an excess of 1 counts 1.
        if (excess > kZero)
            applyDamage(n, m_physics.wheelDamageCoefficient * (excess * excess));
        // Summed up here per step and turned into the visible rotation by updateWheelDisplay per
        // frame.
        m_wheelSpin[n] += m_tuning.wheelRotationSpeed * wheel->getSpinSpeed();
    }
}

void Car::updateTyreScreech() {
    SoundManager* sounds = getSoundManager();
    if (!m_airborne && !m_upsideDown && m_rules && !m_rules->isRaceOver() && m_raceStarted) {
        const TScVector3& newest = m_velocityHistory[0];
        // The velocity in the car's own axes, x sideways and z along the nose, with the vertical
        // part left out.
        const TScVector3 v(newest.dot(getAxis(0)), kZero, newest.dot(getAxis(2)));
        const TScFixed q = v.lengthSquared();
        const TScFixed speed = TScMath::sqrt(q);
        // Sliding sideways screeches: nothing straight ahead, most at right angles.
        TScFixed skid = kZero;
        // The lower limit keeps a near-zero speed out of the division. At speed 10 with 6 of it
        // along the nose, the skid is 10 * 0.5 * (1 - 0.6) = 2.
        if (q >= kOne)
            skid = speed * kHalf * (kOne - TScMath::abs(v.z / speed));
        if (speed > m_tuning.screechBrakingThreshold && m_braking)
            skid += m_tuning.screechBrakingVolumeAdd;
        // screechVelocityThreshold is compared with a squared speed, and unlike the skid it
        // includes vertical motion.
        if (skid > m_tuning.screechThreshold && newest.lengthSquared() > m_tuning.screechVelocityThreshold) {
            TScFixed volume = m_tuning.screechVolumeMultiplier * skid + m_tuning.screechVolumeAdd;
            volume = volume > kOne ? kOne : volume;
            if (sounds) {
                // The effect is started once and afterwards only its volume follows the skid.
                // Every other way through this method ends at the stop below.
                if (!m_tyreScreechPlaying)
                    sounds->playEffect(SFX_TIRE_SCREECH, 0.0f, TScFixed::fromRaw(-TSC_FIXED_ONE));
                sounds->setEffectVolume(SFX_TIRE_SCREECH, volume);
            }
            m_tyreScreechPlaying = true;
            return;
        }
    }
    if (m_tyreScreechPlaying && sounds)
        sounds->stopEffect(SFX_TIRE_SCREECH);
    m_tyreScreechPlaying = false;
}

// --- Track segment, progress, wrong way ----------------------------------------------------------

void Car::updateTrackSegment() {
    if (!m_trackData)
        return;
    const int32_t segment = m_trackData->findSegment(getPosition(), m_segment);
    // The previous segment changes only together with the current one, so the two stay different;
    // updateShadow relies on it as its second choice.
    if (segment != m_segment) {
        m_previousSegment = m_segment;
        m_segment = segment;
    }
}

int32_t Car::getTrackSegment() const {
    // Before the first step there is none yet: the segment under the car, looked up afresh.
    if (m_segment < 0 && m_trackData)
        return m_trackData->findSegment(getPosition(), -1);
    return m_segment;
}

// Progress runs from 0 to 1 over the whole race: checkpoint groups passed plus a share of the way
// to the next, divided by the groups of all laps.
void Car::updateProgress() {
    if (!m_rules || !m_trackData || m_racerIndex < 0 || m_trackData->getCheckpointGroupCount() == 0)
        return;
    const int32_t racer = m_racerIndex;
    if (m_rules->isRacerFinished(racer)) {
        m_progress = kOne;
    } else {
        const int32_t groups = m_trackData->getCheckpointGroupCount();
        const int32_t current = m_rules->getCheckpointProgress(racer);
        const auto firstNode = [this](int32_t group) {
            return TrackData::getNodePosition(
                getGraph()->getNode(m_trackData->getCheckpointGroup(group).nodes[0]));
        };
        const TScVector3 p = getPosition();
        // Scaled down before squaring to keep the fixed-point values small: 200 units give 4, not
        // 40000.
        const TScFixed d1 = ((p - firstNode(current)) * kHundredth).lengthSquared();
        const TScFixed d2 = ((firstNode(m_rules->getNextCheckpoint(racer)) - p) * kHundredth).lengthSquared();
        // Standing on both groups' first nodes at once leaves no distance to share.
        const TScFixed sum = d1 + d2;
        // A ratio of squared distances, so it is not linear: halfway gives 0.5, but a quarter of
        // the way gives 1 / (1 + 9) = 0.1.
        const TScFixed fraction = sum == kZero ? kZero : d1 / sum;
        const int32_t lap = m_rules->getCurrentLap(racer);
        // Laps count from 1. With 10 groups, 3 laps, lap 2, group 4 and a fraction of 0.5 this is
        // (4 + 10 + 0.5) / 30, about 0.48.
        m_progress = (TScFixed::fromInt(current + groups * (lap - 1)) + fraction) /
                     TScFixed::fromInt(groups * m_rules->getLapCount());
    }
    if (racer == 0)
        updateWrongWay();
}

void Car::updateWrongWay() {
    const CheckpointGroup& next = m_trackData->getCheckpointGroup(m_rules->getNextCheckpoint(0));
    const TScVector3 forward = getAxis(2);
    const TScVector3 p = getPosition();
    bool wrongWay = !m_wrecked;
    // Every node of the next group has to be behind the car; the first one that is not ends the
    // loop and the warning. A wrecked car skips the test.
    for (int32_t i = 0; i < next.count && wrongWay; ++i) {
        const TScVector3 ahead = TrackData::getNodePosition(getGraph()->getNode(next.nodes[i])) - p;
        // The vector is not normalized, so this is a distance along the nose: a node straight to
        // the side gives 0 and does not count as behind.
        wrongWay = forward.dot(ahead) <= kBehind;
    }
    if (!wrongWay) {
        m_wrongWaySteps = 0;
        return;
    }
    // Short turns are forgiven: the message starts when the count passes wrongWayLimit, and one
    // step in a right direction starts it over.
    if (++m_wrongWaySteps <= m_tuning.wrongWayLimit)
        return;
    const char* text = nullptr;
    if (const GameData* data = gameDataOf(getGraph())) {
        // Falls back in order: the registry's text for the key, then the key itself, then null.
        const char* key = data->getResourceStack()->getString("wrong.way.text");
        text = key ? data->getContentRegistry()->getText(key) : nullptr;
        text = text ? text : key;
    }
    m_rules->showMessage(RACE_MESSAGE_WRONG_WAY, kWrongWayMs, text);
}

// --- Sound and vibration -------------------------------------------------------------------------

void Car::playEffect(int32_t effect, TScFixed volume, int32_t swing) {
    SoundManager* sounds = getSoundManager();
    if (!sounds)
        return;
    // At the sample's own rate, then at the volume and the jittered pitch.
    sounds->playEffect(effect, 0.0f, TScFixed::fromRaw(-TSC_FIXED_ONE));
    // Capped above only; the volume formulas of the callers may pass values over one.
    sounds->setEffectVolume(effect, volume > kOne ? kOne : volume);
    sounds->setEffectFrequency(effect, pitchJitter(swing));
}

void Car::vibrate(int32_t durationMs, TScFixed level) {
    // The level is cut to one and mapped to at most 255; the duration is passed in units of 10 ms,
    // so 120 becomes 12.
    if (SoundManager* sounds = getSoundManager())
        sounds->vibrate(durationMs / 10, ((level > kOne ? kOne : level) * 255).toInt());
}

float Car::pitchJitter(int32_t swing) {
    // The low 16 bits give 0 to 65535, which makes the result run from -swing / 2 up to just under
    // swing / 2. With a swing of 200, 0 gives -100 and 32768 gives 0.
    const float r = static_cast<float>(m_random.next() & 0xFFFFu);
    return r / 65536.0f * static_cast<float>(swing) - static_cast<float>(swing) / 2.0f;
}
