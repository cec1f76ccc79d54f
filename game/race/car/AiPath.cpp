/*
 * Slides a window of nodes along the path and blends each node with its bad node into a target. A
 * branch is drawn once, when its node enters the window at the far end, so the nodes ahead do not
 * change while the car nears them. init() must fill the window before targets are asked for.
 */
#include "game/race/car/AiPath.h"

#include "game/app/GameRandom.h"
#include "game/race/track/TrackData.h"

namespace {

const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);
const TScFixed kTenth = TScFixed::fromRaw(6553);  // 0.1

TScVector3 tenthOfDirection(TScVector3 v) {
    v.normalize();
    return v * kTenth;
}

}  // namespace

AiPath::AiPath(TScFixed branchThreshold, TScFixed laneFactor, GameRandom* random)
    : m_branchThreshold(branchThreshold), m_laneFactor(laneFactor), m_random(random) {}

const PathNode* AiPath::next(const PathNode* p) const {
    // A threshold of 1.0 is 65536, above any 16-bit draw, so the alternate is always taken; at 0
    // it never is.
    if (p->alternateNext && m_random &&
        static_cast<int32_t>(m_random->next() & 0xFFFFu) < m_branchThreshold.raw())
        return p->alternateNext;
    return p->next;
}

void AiPath::init(const PathNode* node) {
    m_window[0] = node;
    m_previous = node ? node->previous : nullptr;
    for (int32_t i = 1; i < kWindow; ++i) m_window[i] = m_window[i - 1] ? next(m_window[i - 1]) : nullptr;
}

void AiPath::advance(const TScVector3& position) {
    if (!m_window[0] || !m_window[1])
        return;
    const TScVector3 a = getTarget(0);
    const TScVector3 b = getTarget(1);
    const TScVector3 p = getTarget(-1);
    const TScVector3 u = tenthOfDirection(a - position);
    // The sum is the way from the node passed last to the one after next, an average direction
    // through the node.
    const TScVector3 w = tenthOfDirection((b - a) + (a - p));
    // The way to the node points against the path's direction there: the node is behind.
    if (u.dot(w) >= TScFixed::fromRaw(0))
        return;
    m_previous = m_window[0];
    const PathNode* last = m_window[kWindow - 1];
    for (int32_t i = 0; i < kWindow - 1; ++i) m_window[i] = m_window[i + 1];
    m_window[kWindow - 1] = last ? next(last) : nullptr;
}

TScVector3 AiPath::getTarget(int32_t n) const {
    // The caller must ask only for window nodes that exist, as the node is read without a test.
    const PathNode* p = n < 0 && m_previous ? m_previous : m_window[n < 0 ? 0 : n];
    const TScVector3 on = TrackData::getNodePosition(p->node);
    const TScVector3 off = TrackData::getNodePosition(p->badNode);
    // A factor of 0.75 puts the target three quarters of the way from the bad node to the path
    // node.
    return on * m_laneFactor + off * (kOne - m_laneFactor);
}
