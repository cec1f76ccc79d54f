/*
 * Copies settings into two plain records, so that later code reads converted fields instead of
 * looking up keys. Both read methods go through CarSettingsReader, which chooses the conversion
 * and yields zeros, or a null text, when it holds no settings. Neither read method judges what it
 * copies: findUnusableKey looks at the stored fields for three values of CarPhysics and means
 * something only after CarPhysics::read. volumeAt likewise relies on readCrossfade having derived
 * the half width.
 */
#include "game/race/car/CarTuning.h"

#include "engine/core/io/TScSettings.h"
#include "engine/core/text/TScString.h"

// The value passes through a float with its 24 significant bits, so from 256 upwards the lowest
// fraction bits of a 16.16 number can no longer all be set from the settings.
TScFixed CarSettingsReader::fixed(const char* key) const {
    return TScFixed(real(key));
}

int32_t CarSettingsReader::integer(const char* key) const {
    return m_settings ? m_settings->getInt(key) : 0;
}

// Goes by the decimal reading, so a key written as 1500.75 gives 1500. Use integer for keys that
// the source should parse as whole numbers itself.
int32_t CarSettingsReader::integerPart(const char* key) const {
    return tscFloatToInt32(real(key));
}

float CarSettingsReader::real(const char* key) const {
    return m_settings ? m_settings->getFloat(key) : 0.0f;
}

// A caller has to test for null before using the result as a string; the numeric reads fall back
// to 0 instead.
const char* CarSettingsReader::text(const char* key) const {
    return m_settings ? m_settings->getString(key) : nullptr;
}

// With start 1.0, end 0, position 3000 and width 1000 the window runs from 2500 to 3500. At 2750
// the quotient is 250 / 1000 = 0.25, so the volume is 1.0 + 0.25 * -1.0 = 0.75.
TScFixed CarCrossfade::volumeAt(TScFixed rpm) const {
    const TScFixed low = position - halfWidth;
    // This edge is exclusive and the upper one inclusive. With a width of 0 both edges fall on
    // position, so one of the two tests returns for any rpm and the division by width is not
    // reached.
    if (rpm < low)
        return startVolume;
    if (rpm >= position + halfWidth)
        return endVolume;
    // Inside the window the width is above 0: the quotient lies in 0..1.0.
    return startVolume + (rpm - low) / width * (endVolume - startVolume);
}

namespace {

CarCrossfade readCrossfade(const CarSettingsReader& in, const char* start, const char* end,
                           const char* position, const char* width) {
    CarCrossfade c;
    c.startVolume = in.fixed(start);
    c.endVolume = in.fixed(end);
    c.position = in.fixed(position);
    c.width = in.fixed(width);
    // Kept so that volumeAt finds its edges without dividing. Code that changes width afterwards
    // must update this field as well, or the window and the slope no longer match.
    c.halfWidth = c.width / 2;
    return c;
}

}  // namespace

// Sets the whole record, one key or key group per field. The integer and float fields have no
// initialisers, so nothing may use them before this has run. No line depends on a field set by
// another, so their order is free.
void CarTuning::read(const CarSettingsReader& in) {
    microphoneRange = in.fixed("sound.car.microphone.range");
    playerMinRange = in.fixed("sound.car.engine.player.minrange");
    playerMaxRange = in.fixed("sound.car.engine.player.maxrange");
    botsMinRange = in.fixed("sound.car.engine.bots.minrange");
    botsMaxRange = in.fixed("sound.car.engine.bots.maxrange");
    // These two drop the fraction of a decimal value, while the screech swings further down are
    // read as integers. Keep each key on its own form when copying a line.
    idleSwing = in.integerPart("sound.car.engine.idle.samplingrate.swing");
    basicSwing = in.integerPart("sound.car.engine.basic.samplingrate.swing");
    // The three multipliers stay floats, which spares them the 1/65536 granularity of 16.16.
    idleRpmMultiplier = in.real("sound.car.engine.idle.rpm.multiplier");
    basicRpmMultiplier = in.real("sound.car.engine.basic.rpm.multiplier");
    botsRpmMultiplier = in.real("sound.car.engine.bots.rpm.multiplier");
    // The four keys go in the order start, end, position, width. They share one type, so the
    // compiler does not notice two that are swapped.
    idleCrossfade = readCrossfade(
        in, "sound.car.engine.idle.crossfade.start.volume", "sound.car.engine.idle.crossfade.end.volume",
        "sound.car.engine.idle.crossfade.position", "sound.car.engine.idle.crossfade.width");
    basicCrossfade = readCrossfade(
        in, "sound.car.engine.basic.crossfade.start.volume", "sound.car.engine.basic.crossfade.end.volume",
        "sound.car.engine.basic.crossfade.position", "sound.car.engine.basic.crossfade.width");
    idleAccelerationVolume = in.fixed("sound.car.engine.idle.acceleration.volume.mul");
    basicAccelerationVolume = in.fixed("sound.car.engine.basic.acceleration.volume.mul");
    maxRevRpm = in.fixed("sound.car.engine.max.rev.rpm");
    weightUp = in.fixed("sound.car.engine.weight.up");
    weightDown = in.fixed("sound.car.engine.weight.down");
    softening = in.fixed("sound.car.engine.softening.factor");
    velocityToRpm = in.fixed("velocity2rpm.multiplier");
    // Keys count from 1 and the array from 0: car.gear.ratio.1 lands in gearRatios[0],
    // car.gear.ratio.4 in gearRatios[3]. This table, the loop bound and the array size have to
    // change together.
    const char* const ratioKeys[4] = {"car.gear.ratio.1", "car.gear.ratio.2", "car.gear.ratio.3",
                                      "car.gear.ratio.4"};
    for (int32_t g = 0; g < 4; ++g) gearRatios[g] = in.fixed(ratioKeys[g]);
    gearUp = in.fixed("car.gear.threshold.up");
    gearDown = in.fixed("car.gear.threshold.down");
    offroadLimit = in.integer("offroad.limit");
    upsideDownLimit = in.integer("upside.down.limit");
    midairTime = in.integer("midair.time.threshold");
    rumblerWait = in.integer("rumbler.waittime");
    wheelRotationSpeed = in.fixed("wheel.rotspeed");
    screechThreshold = in.fixed("sound.tirescreech.threshold");
    screechVelocityThreshold = in.fixed("sound.tirescreech.velocity.threshold");
    screechVolumeAdd = in.fixed("sound.tirescreech.volume.add");
    screechVolumeMultiplier = in.fixed("sound.tirescreech.volume.multiplier");
    // The key is spelled "breaking" although the field says braking. It has to match the settings
    // text letter for letter, since an absent key reads 0.
    screechBrakingThreshold = in.fixed("sound.tirescreech.breaking.threshold");
    screechBrakingVolumeAdd = in.fixed("sound.tirescreech.breaking.volume.add");
    screechSwing = in.integer("sound.tirescreech.samplingrate.swing");
    roofScreechSwing = in.integer("sound.roofscreech.samplingrate.swing");
    landingThreshold = in.fixed("sound.landing.bump.threshold");
    collisionThreshold = in.fixed("sound.horizontal.collision.threshold");
    jumpVolumeAdd = in.fixed("sound.car.jump.damage.volume.add");
    jumpVolumeMultiplier = in.fixed("sound.car.jump.damage.volume.multiplier");
    jumpSwing = in.integerPart("sound.car.jump.damage.samplingrate.swing");
    carCollisionVolumeAdd = in.fixed("sound.car.carcollision.damage.volume.add");
    carCollisionVolumeMultiplier = in.fixed("sound.car.carcollision.damage.volume.multiplier");
    carCollisionSwing = in.integerPart("sound.car.carcollision.damage.samplingrate.swing");
    otherCollisionVolumeAdd = in.fixed("sound.car.othercollision.damage.volume.add");
    otherCollisionVolumeMultiplier = in.fixed("sound.car.othercollision.damage.volume.multiplier");
    otherCollisionSwing = in.integerPart("sound.car.othercollision.damage.samplingrate.swing");
    roofHitVolumeMultiplier = in.fixed("sound.car.roofhit.damage.volume.multiplier");
    roofHitSwing = in.integerPart("sound.car.roofhit.damage.samplingrate.swing");
    jumpForceDuration = in.integer("car.jump.damage.force.duration");
    carCollisionForceDuration = in.integer("car.carcollision.damage.force.duration");
    otherCollisionForceDuration = in.integer("car.othercollision.damage.force.duration");
    nitroForceDuration = in.integer("car.nitro.force.duration");
    jumpForceAdd = in.fixed("car.jump.damage.force.add");
    jumpForceMultiplier = in.fixed("car.jump.damage.force.multiplier");
    carCollisionForceAdd = in.fixed("car.carcollision.damage.force.add");
    carCollisionForceMultiplier = in.fixed("car.carcollision.damage.force.multiplier");
    otherCollisionForceAdd = in.fixed("car.othercollision.damage.force.add");
    otherCollisionForceMultiplier = in.fixed("car.othercollision.damage.force.multiplier");
    nitroForce = in.fixed("car.nitro.force");
    wrongWayLimit = in.integer("wrong.way.limit");
    cameraDistance = in.fixed("car.camera.distance");
    cameraHeight = in.fixed("car.camera.height");
    cameraMinSpeed = in.fixed("car.camera.min.speed");
    spawnProtection = in.integer("car.ignore.damage.spawn.count");
    damageDisabled = in.integer("car.disable.damage");
    // Only the low eight bits are kept, so both limits end up in 0..255: 300 becomes 44, 256
    // becomes 0 and -1 becomes 255.
    doubleJumpLimit = in.integer("car.double.jump.limit") & 0xFF;
    doubleCollisionLimit = in.integer("sound.double.collision.limit") & 0xFF;
}

namespace {

// The values are placed by position, so the order must follow the declaration of CarAxle.
// Reordering its fields would mix up frictions and limits without a compile error.
CarAxle readAxle(const CarSettingsReader& in, const char* friction, const char* sliding, const char* lower,
                 const char* upper) {
    return CarAxle{in.fixed(friction), in.fixed(sliding), in.fixed(lower), in.fixed(upper)};
}

}  // namespace

// The keys carry no car name, so the choice of car lies in the settings the reader was built on.
// Values keep the file's units except distorted.fov: 90 degrees is stored as 90 * 0.0174533, about
// 1.5708.
void CarPhysics::read(const CarSettingsReader& in) {
    mass = in.fixed("car.mass");
    downforce = in.fixed("car.downforce");
    front = readAxle(in, "front.axis.friction", "front.axis.sliding.friction",
                     "lower.front.axis.sliding.limit", "upper.front.axis.sliding.limit");
    rear = readAxle(in, "rear.axis.friction", "rear.axis.sliding.friction", "lower.rear.axis.sliding.limit",
                    "upper.rear.axis.sliding.limit");
    springConstant = in.fixed("spring.constant");
    springDamping = in.fixed("spring.damping");
    forceScale = in.fixed("force.scale");
    enginePower = in.fixed("engine.power");
    engineTorque = in.fixed("engine.torque");
    brakeForce = in.fixed("brake.force");
    maxTurningAngle = in.fixed("max.turning.angle");
    turningSpeed = in.fixed("turning.speed");
    returnCoefficient = in.fixed("return.coeff");
    returnConstant = in.fixed("return.constant");
    nitroStrength = in.fixed("nitro.strength");
    nitroUsageSpeed = in.fixed("nitro.usage.speed");
    nitroImpulseTime = in.real("nitro.impulse.time");
    nitroReloadTime = in.real("nitro.reload.time");
    hullDamageCoefficient = in.fixed("hull.damage.coeff");
    hullDamageLimit = in.fixed("hull.damage.limit");
    wheelDamageCoefficient = in.fixed("wheel.damage.coeff");
    wheelDamageMinCompression = in.fixed("wheel.damage.min.compression");
    colliderDamageMultiplier = in.fixed("global.collider.damage.mul");
    // Degrees in the file.
    distortedFov = TScFixed(in.real("distorted.fov") * 0.0174533f);
}

// Stops at the first hit, so a second bad key shows up only once the first is corrected. The
// result is a string literal and needs no freeing. A positive engine.power below 1/65536 is
// truncated to raw 0 on reading and is reported too.
const char* CarPhysics::findUnusableKey() const {
    // The speed factor is 1.0 / power and the nitro's charge rates divide the step by the two
    // times: none may be 0, and a negative one makes no sense.
    if (enginePower.raw() <= 0)
        return "engine.power";
    // The negated comparison also catches NaN, for which any ordering test is false; written as <=
    // 0.0f it would let NaN through.
    if (!(nitroImpulseTime > 0.0f))
        return "nitro.impulse.time";
    if (!(nitroReloadTime > 0.0f))
        return "nitro.reload.time";
    return nullptr;
}
