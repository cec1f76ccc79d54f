/*
 * Drives a car along the level's path. On each step the path window moves on first, then the
 * steering turns towards its first node, and last the throttle is chosen from the speed and from
 * the misalignment the steering returned, so this order matters. Controllers come from create(),
 * which fills in the tolerances that the constructor leaves at zero. A reset only marks the path
 * as stale, and the next preTick() finds it again.
 */
#include "game/race/car/AiController.h"

#include <new>

#include "engine/core/math/TScMath.h"
#include "game/app/GameData.h"
#include "game/app/GameRandom.h"
#include "game/app/data/ResourceStack.h"
#include "game/race/car/Car.h"
#include "game/race/car/CarTuning.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/track/TrackData.h"

namespace {

const TScFixed kZero = TScFixed::fromRaw(0);
const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);
const TScFixed kHalf = TScFixed::fromRaw(TSC_FIXED_HALF);
// The aim follows the way to the target by a tenth each step.
const TScFixed kAimFollow = TScFixed::fromRaw(6553);  // 0.1
// The two weights add up to 65535, one raw unit below 1.0, so repeated smoothing cannot make the
// aim grow by itself.
const TScFixed kAimKeep = TScFixed::fromRaw(58982);   // 0.9
// The nitro is wanted unless a draw lands above 0.8 + 0.2 x nitro happiness.
const TScFixed kNitroBase = TScFixed::fromRaw(52428);   // 0.8
// At happiness 1.0 the limit is 52428 + 13107 = 65535, the largest 16-bit draw, so any draw
// passes.
const TScFixed kNitroShare = TScFixed::fromRaw(13107);  // 0.2

TScVector3 ahead() {
    return TScVector3(kZero, kZero, kOne);
}

}  // namespace

AiController* AiController::create(Car* car, TScFixed skill, TScFixed accuracy, TScFixed nitroHappiness,
                                   TScFixed aggression) {
    if (!car)
        return nullptr;
    const GameData* data = gameDataOf(car->getGraph());
    AiController* ai = new (std::nothrow)
        AiController(car, skill, accuracy, nitroHappiness, aggression, data ? data->getRandom() : nullptr);
    if (!ai)
        return nullptr;
    const CarSettingsReader settings(data ? data->getResourceStack() : nullptr);
    ai->m_directionTolerance = settings.fixed("ai.waypoint.direction.tolerance");
    ai->m_maxTurningAngle = settings.fixed("ai.max.turning.angle");
    ai->m_steeringTolerance = settings.fixed("ai.steering.tolerance");
    ai->m_minBrakeSpeed = settings.fixed("ai.min.brake.speed");
    TScFixed reload = settings.fixed("ai.nitro.reload.speed");
    // Zero counts as 1.0, since multiplying by it would leave the car with no refill at all.
    reload = reload == kZero ? kOne : reload;
    car->setNitroCharge(kZero);
    // This scales the refill the car has at this moment, so the car's own rate must be set before
    // the controller is made.
    car->setNitroRefill(car->getNitroRefill() * reload);
    return ai;
}

AiController::AiController(Car* car, TScFixed skill, TScFixed accuracy, TScFixed nitroHappiness,
                           TScFixed aggression, GameRandom* random)
    : CarController(car),
      m_path(skill, accuracy, random),
      m_aim(ahead()),
      m_directionTolerance(kZero),
      m_maxTurningAngle(kZero),
      m_steeringTolerance(kZero),
      m_minBrakeSpeed(kZero),
      m_skill(skill),
      m_accuracy(accuracy),
      m_nitroHappiness(nitroHappiness),
      m_aggression(aggression),
      m_random(random) {}

void AiController::resetSteering() {
    CarController::resetSteering();
    m_refind = true;
    m_aim = ahead();
}

// Nothing in this class turns cruising off again; it lasts as long as the controller.
void AiController::setCruise(bool brake) {
    m_cruise = 1;
    m_cruiseBrake = brake ? 1 : 0;
}

void AiController::preTick(TSeGraphGroup*, int32_t) {
    const TrackData* track = m_car->getTrackData();
    if (!track || track->getPathNodeCount() == 0)
        return;
    const TScVector3 position = m_car->getPosition();
    const TScFixed speed = TScMath::sqrt(m_car->getVelocity().lengthSquared());
    // The nearest node is looked up only after a reset. Later steps slide the window instead,
    // which keeps the branches already drawn at forks.
    if (m_refind) {
        m_path.init(&track->getPathNode(track->findNearestPathNode(position)));
        m_refind = false;
    }
    m_path.advance(position);
    const TScFixed misalignment = steer(position);

    // A cruising car has steered by now, so it still follows the path, but it skips the speed
    // checks and the nitro.
    if (m_cruise) {
        m_car->setThrottle(m_cruiseBrake ? THROTTLE_BRAKE : THROTTLE_COAST, false);
        return;
    }
    // Skilled drivers take corners up to half as fast again as the node says.
    const TScFixed allowance = m_skill + kHalf > kOne ? m_skill + kHalf : kOne;
    // Skill 0.8 gives 0.8 + 0.5 = 1.3, so a node speed of 20 allows 26; skill 0.5 or less allows
    // just 20.
    if (speed > m_path.getNode(0)->speed * allowance) {
        m_car->setThrottle(THROTTLE_BRAKE, false);
        return;
    }
    const bool nitro = wantsNitro();
    // A slow car accelerates even when it points the wrong way, because without speed it could not
    // turn round.
    if (misalignment < m_directionTolerance || speed < m_minBrakeSpeed) {
        m_car->setThrottle(THROTTLE_ACCELERATE, nitro);
        return;
    }
    // With a tolerance of 0.1, a misalignment of 0.15 coasts and 0.25 brakes.
    m_car->setThrottle(misalignment > m_directionTolerance * 2 ? THROTTLE_BRAKE : THROTTLE_COAST, false);
}

TScFixed AiController::steer(const TScVector3& position) {
    m_aim = (m_path.getTarget(0) - position) * kAimFollow + m_aim * kAimKeep;
    // The aim in the car's axes (the rows of its rotation), flat.
    const Car& car = *m_car;
    TScVector3 a(m_aim.dot(car.getAxis(0)), kZero, m_aim.dot(car.getAxis(2)));
    a.normalize();
    // The value is one minus the cosine of the angle to the aim: 0.5 at 60 degrees, 1.0 at a right
    // angle.
    const TScFixed misalignment = kOne - a.z;
    TScFixed angle = TScMath::acosAccurate(a.z);
    angle = angle < m_maxTurningAngle ? angle : m_maxTurningAngle;
    if (misalignment < m_steeringTolerance)
        angle = kZero;
    // The arc cosine has no sign, so the side to turn to comes from the aim's sideways part.
    m_car->setSteering(a.x >= kZero ? angle : -angle);
    return misalignment;
}

bool AiController::wantsNitro() {
    if (m_car->isAirborne())
        return false;
    // A burn under way goes on without a new draw, so chance cannot cut it short.
    if (m_car->isNitroBurning())
        return true;
    // Happiness 0.5 puts the limit near 58981, about nine draws in ten. Without a generator r is
    // 65536, which a happiness of up to 1.0 cannot reach.
    const int32_t r = m_random ? static_cast<int32_t>(m_random->next() & 0xFFFFu) : TSC_FIXED_ONE;
    return r <= (kNitroBase + kNitroShare * m_nitroHappiness).raw();
}
