/*
 * Turns scene time into a pose in two stages: advance moves the current track's time on, then
 * evaluate samples the key arrays at that time and hands the result to setPrs. tick and
 * frameUpdate both lead to advance, and the track's frame-driven flag decides which of them does.
 * Both stages work through m_current, which points at one of the tracks held in m_tracks. advance
 * evaluates only when currentTime differs from lastEvaluatedTime, so the time setters just change
 * fields, while refresh and setCurrentTrack evaluate at once.
 */
#include "engine/scene/animation/TSePrsAnimationGroup.h"

#include <new>

#include "engine/scene/animation/TSePrsKeySet.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/graph/TSeGraphObjectType.h"

namespace {

constexpr int32_t kCapacityStep = 3;
constexpr int32_t kOne = TSC_FIXED_ONE;
constexpr int32_t kHalf = TSC_FIXED_ONE / 2;

int32_t clampToInt32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// A looping time brought into the window: from below into [start, end), from above into
// (start, end], as repeatedly adding or taking one period would.
int64_t wrapIntoWindow(int64_t t, int64_t start, int64_t end) {
    // Must be above 0, since the remainders below divide by it; advance calls this only when end >
    // start.
    const int64_t period = end - start;
    // Adding the period lifts a negative remainder: with a window of 100 to 400, t = 50 gives -50,
    // then 250, so 350.
    if (t < start)
        return start + ((t - start) % period + period) % period;
    // Whole periods above end land on end, not start: with 100 to 400, t = 450 gives 400 - 250 =
    // 150, but t = 700 gives 400.
    if (t > end)
        return end - (period - (t - end) % period) % period;
    return t;
}

// Neither this nor quaternionAt checks the key: the caller keeps it within 0 to count - 1.
TScVector3 vectorAt(const TScFixed* array, int32_t key) {
    const TScFixed* v = array + 3 * key;
    return TScVector3(v[0], v[1], v[2]);
}

TScQuaternion quaternionAt(const TScFixed* array, int32_t key) {
    const TScFixed* q = array + 4 * key;
    return TScQuaternion(q[0], q[1], q[2], q[3]);
}

}  // namespace

TSePrsAnimationGroup* TSePrsAnimationGroup::create(TSeGraph* graph, int32_t index) {
    return tseCreateRegistered<TSePrsAnimationGroup>(graph, index, TSE_OBJECT_PRS_ANIMATION_GROUP);
}

bool TSePrsAnimationGroup::init(TSeGraph* graph, int32_t index, int32_t typeId) {
    if (!TSeGraphGroup::init(graph, index, typeId))
        return false;
    m_tracks = new (std::nothrow) TSePrsTrack*[1]();
    if (!m_tracks)
        return false;
    m_capacity = 1;
    setTicking(true);
    return true;
}

TSePrsAnimationGroup::~TSePrsAnimationGroup() {
    for (int32_t i = 0; i < m_trackCount; ++i) delete m_tracks[i];
    delete[] m_tracks;
}

// --- Virtual operations --------------------------------------------------------------------------

void TSePrsAnimationGroup::refresh() {
    TSeGraphGroup::refresh();
    evaluate();
}

void TSePrsAnimationGroup::tick(int32_t /*unused*/) {
    if (m_current && !(m_current->flags & TSE_PRS_FRAME_DRIVEN))
        advance();
}

void TSePrsAnimationGroup::frameUpdate(int32_t /*detail*/) {
    if (m_current && (m_current->flags & TSE_PRS_FRAME_DRIVEN))
        advance();
}

// --- Tracks --------------------------------------------------------------------------------------

int32_t TSePrsAnimationGroup::addTrack(const TSePrsTrack& track) {
    // Capacity goes from 1 to 4, then 7. The array holds pointers, so growing it leaves the tracks
    // in place and m_current stays valid.
    if (m_trackCount == m_capacity) {
        const int32_t capacity = m_capacity + kCapacityStep;
        TSePrsTrack** grown = new (std::nothrow) TSePrsTrack*[capacity]();
        if (!grown)
            return -1;
        for (int32_t i = 0; i < m_trackCount; ++i) grown[i] = m_tracks[i];
        delete[] m_tracks;
        m_tracks = grown;
        m_capacity = capacity;
    }
    TSePrsTrack* copy = new (std::nothrow) TSePrsTrack(track);
    if (!copy)
        return -1;
    m_tracks[m_trackCount] = copy;
    if (!m_current)
        m_current = copy;
    return m_trackCount++;
}

TSePrsTrack* TSePrsAnimationGroup::getTrack(int32_t index) const {
    return index >= 0 && index < m_trackCount ? m_tracks[index] : nullptr;
}

bool TSePrsAnimationGroup::setCurrentTrack(int32_t index) {
    if (index < 0 || index >= m_trackCount)
        return false;
    m_currentIndex = index;
    m_current = m_tracks[index];
    // This also sets the track's lastUpdateTime to the scene time, so the time it spent while
    // another track was current is not played.
    evaluate();
    return true;
}

// --- The current track ---------------------------------------------------------------------------

void TSePrsAnimationGroup::setTrackFlag(uint32_t bit, bool on) {
    if (m_current)
        m_current->flags = on ? (m_current->flags | bit) : (m_current->flags & ~bit);
}

uint32_t TSePrsAnimationGroup::clearFrameDriven() {
    if (!m_current)
        return 0;
    const uint32_t old = m_current->flags;
    m_current->flags &= ~TSE_PRS_FRAME_DRIVEN;
    return old;
}

void TSePrsAnimationGroup::play(bool resyncNow) {
    setTrackFlag(TSE_PRS_PLAYING, true);
    if (resyncNow)
        resync();
}

void TSePrsAnimationGroup::resync() {
    if (m_current)
        m_current->lastUpdateTime = sceneTime();
}

void TSePrsAnimationGroup::setStartTime(int32_t ms) {
    if (m_current)
        m_current->startTime = ms;
}

void TSePrsAnimationGroup::setEndTime(int32_t ms) {
    if (m_current)
        m_current->endTime = ms;
}

// Does not resync, unlike rewind: a playing track still adds the time elapsed since lastUpdateTime
// to the new value. The window is not applied here either, but by advance while playing.
void TSePrsAnimationGroup::setCurrentTime(int32_t ms) {
    if (m_current)
        m_current->currentTime = ms;
}

void TSePrsAnimationGroup::rewind() {
    if (!m_current)
        return;
    m_current->currentTime = m_current->startTime;
    resync();
}

void TSePrsAnimationGroup::toEnd() {
    if (!m_current)
        return;
    m_current->currentTime = m_current->endTime;
    resync();
}

// Summed in 64 bits so that it cannot overflow. The step stops at the end even on a looping track:
// from 950, a step of 100 with the end at 1000 gives 1000.
void TSePrsAnimationGroup::stepForward(int32_t ms) {
    if (!m_current)
        return;
    const int64_t t = static_cast<int64_t>(m_current->currentTime) + ms;
    m_current->currentTime = clampToInt32(t < m_current->endTime ? t : m_current->endTime);
    resync();
}

void TSePrsAnimationGroup::stepBack(int32_t ms) {
    if (!m_current)
        return;
    const int64_t t = static_cast<int64_t>(m_current->currentTime) - ms;
    m_current->currentTime = clampToInt32(t > m_current->startTime ? t : m_current->startTime);
    resync();
}

void TSePrsAnimationGroup::setSpeed(TScFixed speed) {
    if (m_current)
        m_current->speed = speed;
}

int32_t TSePrsAnimationGroup::getKeyCount() const {
    return m_current && m_current->keys ? m_current->keys->count : 0;
}

int32_t TSePrsAnimationGroup::sceneTime() const {
    return getGraph() ? getGraph()->getTime() : 0;
}

// --- Advancing and sampling ----------------------------------------------------------------------

void TSePrsAnimationGroup::advance() {
    TSePrsTrack* track = m_current;
    if (!track)
        return;
    const int32_t now = sceneTime();
    if (track->flags & TSE_PRS_PLAYING) {
        int64_t t = track->currentTime;
        // Scene time wraps like the engine clock.
        const int32_t elapsed = tscSub32(now, track->lastUpdateTime);
        // Speed is 16.16, so the shift brings the product back to ms: speed 0.5 (32768) over 40 ms
        // adds 20. A negative speed runs the track backwards.
        if (elapsed > 0)
            t += (static_cast<int64_t>(track->speed.raw()) * elapsed) >> 16;
        const int64_t start = track->startTime;
        const int64_t end = track->endTime;
        // A window without length cannot loop: such a track clamps.
        if ((track->flags & TSE_PRS_LOOP) && end > start)
            t = wrapIntoWindow(t, start, end);
        else if (t < start)
            t = start;
        else if (t > end)
            t = end;
        track->currentTime = clampToInt32(t);
    }
    // A stopped track gets here too, so a time set by rewind or a step is still posed. Both
    // branches bring lastUpdateTime up to the scene time, so stopped time does not pile up.
    if (track->currentTime != track->lastEvaluatedTime)
        evaluate();
    else
        track->lastUpdateTime = now;
}

void TSePrsAnimationGroup::evaluate() {
    TSePrsTrack* track = m_current;
    if (!track)
        return;
    // The track's constants hold until a key array replaces them, kind by kind; a track without
    // keys is posed from them alone.
    TScVector3 position = track->position;
    TScQuaternion rotation = track->rotation;
    TScVector3 scale = track->scale;
    const TSePrsKeySet* keys = track->keys;
    const int32_t n = keys ? keys->count : 0;
    if (n > 0) {
        int32_t k = 0;
        int32_t t = 0;
        // Rates outside (0, 1000] keys per second have no step to sample by: the first key holds.
        const int64_t rate = track->keyRate.raw();
        // Cut to whole ms: 30 keys per second give 33, not 33.33, so key 3 lies at 99 ms.
        const int64_t msPerKey = rate > 0 && rate <= kMaxKeyRate ? ((int64_t{1000} << 32) / rate) >> 16 : 0;
        if (msPerKey > 0 && track->currentTime > 0) {
            const int64_t whole = track->currentTime / msPerKey;
            // The 16.16 fraction of the way to the next key: at 100 ms with 33 per key, whole is 3
            // and t is 65536 / 33 = 1985, about 0.03.
            t = static_cast<int32_t>(((track->currentTime - whole * msPerKey) << 16) / msPerKey);
            // From the last key on, the last two keys are used with a full fraction, which keeps k
            // + 1 inside the arrays: with 5 keys, whole = 6 gives k = 3 and the pose of key 4.
            if (whole >= n - 1) {
                k = n - 2;
                t = kOne;
            } else {
                k = static_cast<int32_t>(whole);
            }
        }
        // A single key is the pose itself.
        if (n == 1) {
            k = 0;
            t = 0;
        }
        const bool interpolate = (track->flags & TSE_PRS_INTERPOLATE) && n > 1;
        const int32_t nearest = t >= kHalf ? k + 1 : k;
        const TScFixed fraction = TScFixed::fromRaw(t);
        if (keys->positions) {
            if (interpolate)
                lerpVector(vectorAt(keys->positions, k), vectorAt(keys->positions, k + 1), fraction,
                           position);
            else
                position = vectorAt(keys->positions, nearest);
        }
        if (keys->rotations) {
            if (interpolate)
                quaternionAt(keys->rotations, k)
                    .slerp(quaternionAt(keys->rotations, k + 1), fraction, rotation);
            else
                rotation = quaternionAt(keys->rotations, nearest);
        }
        if (keys->scales) {
            if (interpolate)
                lerpVector(vectorAt(keys->scales, k), vectorAt(keys->scales, k + 1), fraction, scale);
            else
                scale = vectorAt(keys->scales, nearest);
        }
    }
    setPrs(scale, position, rotation);
    track->lastEvaluatedTime = track->currentTime;
    track->lastUpdateTime = sceneTime();
}

void TSePrsAnimationGroup::lerpVector(const TScVector3& a, const TScVector3& b, TScFixed t, TScVector3& out) {
    auto lerp = [t](TScFixed from, TScFixed to) {
        // From 1.0 to 3.0 at 0.25, 131072 * 16384 >> 16 is 32768, which makes 98304, or 1.5. At t
        // = 1.0 the result is exactly the second value.
        const int64_t delta = static_cast<int64_t>(to.raw()) - from.raw();
        return TScFixed::fromRaw(tscWrap32(from.raw() + ((delta * t.raw()) >> 16)));
    };
    out = TScVector3(lerp(a.x, b.x), lerp(a.y, b.y), lerp(a.z, b.z));
}

// Rewinds only the current track of each group; its other tracks keep their times. The type id is
// compared first because the static_cast itself checks nothing.
void tseRewindAnimationGroups(TSeGraph* graph) {
    if (!graph || graph->getObjectCount() == 0)
        return;
    for (uint32_t i = 0; i <= graph->getHighestIndex(); ++i) {
        TSeGraphObject* object = graph->getObject(static_cast<int32_t>(i));
        if (object && object->getTypeId() == TSE_OBJECT_PRS_ANIMATION_GROUP)
            static_cast<TSePrsAnimationGroup*>(object)->rewind();
    }
}
