/*
 * Turns the scene graph of a loaded level into tables the race can index: spawn points, cars,
 * track segments, path nodes and checkpoint groups. The constructor derives the track's names,
 * then create runs the load steps, and a step that finds broken data ends the game. Segments, path
 * nodes and checkpoints are gathered by walking the graph first and connected or checked
 * afterwards, since an entry may refer to one that the walk reaches later. The lookups findSegment
 * and findNearestPathNode read the finished tables during the race.
 */
#include "game/race/track/TrackData.h"

#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/core/text/TScPrintf.h"
#include "engine/physics/colliders/TSeGraphHeightFieldCollider.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphIterator.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "game/app/GameData.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ResourceStack.h"
#include "game/race/car/CarCast.h"
#include "game/race/nodes/CheckpointNode.h"
#include "game/race/nodes/GameNodeType.h"
#include "game/race/nodes/StartLightNode.h"
#include "game/race/nodes/TrackSegmentNode.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/track/TrackNames.h"

namespace {

// Fatal texts carry a node name (at most 255 characters) and a little more.
constexpr int32_t kMessageBytes = 512;

// The format must hold exactly one %s, which takes the name; a null name prints as nothing.
[[noreturn]] void levelFault(const char* format, const char* name) {
    char text[kMessageBytes];
    tscSnprintf(text, kMessageBytes, format, name ? name : "");
    TScCore::fatalError(text);
}

constexpr int32_t kGroupGrowth = 2;

}  // namespace

// The checks come straight after the load whose result they read. The other steps work on the
// graph alone and do not use each other's results, except that loadStartActions builds its key
// from the track name the constructor made.
TrackData* TrackData::create(TSeGraph* graph, const char* sceneFileName) {
    TrackData* data = new (std::nothrow) TrackData(graph, sceneFileName);
    if (!data)
        return nullptr;
    data->loadSpawnPoints();
    data->collectCars();
    data->loadSegments();
    data->loadPathNodes();
    data->checkPath();
    data->loadCheckpoints();
    data->checkCheckpoints();
    data->findStartLight();
    data->loadStartActions();
    return data;
}

TrackData::TrackData(TSeGraph* graph, const char* sceneFileName)
    : m_graph(graph),
      m_pathNodes(sizeof(PathNode)),
      m_groups(sizeof(CheckpointGroup)),
      m_startActions(kStartActionCapacity) {
    // A scene file "levels/canyon.sce" gives the track name "canyon" and the flares file
    // "canyon-flares.ini": the directory goes first, then the last four characters.
    makeTrackNames(sceneFileName, m_trackName, m_flaresName, kNameBytes);
}

void TrackData::release() {
    m_pathNodes.clear();
    // The groups are plain records, so their node arrays have to be freed here before clear drops
    // the only pointers to them.
    for (int32_t i = 0; i < m_groups.size(); ++i) delete[] group(i).nodes;
    m_groups.clear();
    delete[] m_segments;
    m_segments = nullptr;
    // With the count at zero, getSegment answers null instead of reading the freed array, and
    // findSegment finds nothing.
    m_segmentCount = 0;
    m_startActions.clear();
}

// The search yields a const object, so its graph index is used to get the node itself from the
// graph. A null or empty name gives null without a search.
TSeGraphNode* TrackData::findBelowRoot(const char* name) const {
    const TSeGraphGroup* root = m_graph->getRoot();
    const TSeGraphObject* found = root && name && name[0] ? root->findDescendant(name) : nullptr;
    return found ? m_graph->getNode(found->getIndex()) : nullptr;
}

TScVector3 TrackData::getNodePosition(const TSeGraphNode* node) {
    if (const TSeNodePoint* point = node->getPoint())
        return point->world;
    if (tseIsBoundedType(node->getTypeId())) {
        // The type test above makes this cast valid. Elements 12 to 14 of the world matrix are its
        // translation. A node that is neither a point nor bounded counts as standing at the
        // origin.
        const TScMatrix4& m = static_cast<const TSeGraphBoundedNode*>(node)->getWorldMatrix();
        return TScVector3(m[12], m[13], m[14]);
    }
    return TScVector3(TScFixed::fromRaw(0), TScFixed::fromRaw(0), TScFixed::fromRaw(0));
}

// --- Spawn points and cars -------------------------------------------------------------------------

void TrackData::loadSpawnPoints() {
    // Numbers must run from 00 without a gap, because the first missing "SP" name ends the search:
    // with SP00, SP01 and SP03 the count is 2 and SP03 is ignored.
    m_spawnCount = 0;
    for (int32_t n = 0; n < kMaxSpawnPoints; ++n) {
        char name[8];
        tscSnprintf(name, sizeof name, "SP%02d", n);
        const TSeGraphObject* point = m_graph->findByName(name);
        if (!point)
            break;
        // The buffer is reused, so the fault below names the missing target and not the spawn
        // point.
        tscSnprintf(name, sizeof name, "SD%02d", n);
        const TSeGraphObject* target = m_graph->findByName(name);
        if (!target)
            levelFault("%s missing", name);
        m_spawnPoints[n] = m_graph->getNode(point->getIndex());
        m_spawnTargets[n] = m_graph->getNode(target->getIndex());
        // Raised only once both the point and its target are stored, so that each index below the
        // count has both.
        m_spawnCount = n + 1;
    }
    if (m_spawnCount == 0)
        TScCore::fatalError("No spawning points!");
}

void TrackData::collectCars() {
    m_carCount = 0;
    for (Car*& car : m_cars) car = nullptr;
    const TSeGraphGroup* root = m_graph->getRoot();
    // Only groups directly below the root are looked at; a car nested deeper is not found.
    for (TSeGraphGroup* g = root ? root->getFirstGroup() : nullptr; g; g = g->getNextGroup()) {
        Car* car = asCar(g);
        const int32_t racer = car ? car->getRacerIndex() : -1;
        // A car the loader gave no racer (or one beyond the grid) races for nobody.
        if (!inRange(racer, kMaxCars))
            continue;
        // The slot is the racer index, not the order in the graph, so there may be null slots
        // between cars. A loop over the racers has to run to kMaxCars and test for null, not stop
        // at getCarCount.
        m_cars[racer] = car;
        ++m_carCount;
    }
}

// --- Segments --------------------------------------------------------------------------------------

void TrackData::loadSegments() {
    const TSeGraphGroup* root = m_graph->getRoot();
    // The segments are counted before any name is parsed, because a segment number is only valid
    // below this count.
    int32_t count = 0;
    for (TSeGraphGroup* g = root ? root->getFirstGroup() : nullptr; g; g = g->getNextGroup())
        count += g->getTypeId() == GAME_NODE_TRACK_SEGMENT ? 1 : 0;
    delete[] m_segments;
    m_segmentCount = 0;
    // The array starts out all null, which is how a missing number is recognised further down.
    m_segments = count > 0 ? new (std::nothrow) TrackSegmentNode*[count]() : nullptr;
    // The parsed names are kept until the end of the load: the backward links need the forward
    // links of all segments, and a fault there quotes the token.
    SegmentName* names = count > 0 ? new (std::nothrow) SegmentName[count] : nullptr;
    if (count > 0 && (!m_segments || !names)) {
        delete[] names;
        TScCore::fatalError("Out of memory - track segments");
    }
    m_segmentCount = count;
    for (TSeGraphGroup* g = root ? root->getFirstGroup() : nullptr; g; g = g->getNextGroup()) {
        if (g->getTypeId() != GAME_NODE_TRACK_SEGMENT)
            continue;
        TrackSegmentNode* segment = static_cast<TrackSegmentNode*>(g);
        SegmentName parsed;
        char token[SegmentName::kTokenBytes];
        // The number follows the fifth character of the name and the parts are split at '_'. With
        // 12 segments, "3_2_1_4_+7_-9" after the prefix gives number 3, depths 2 and 1, forward
        // link 4, extra visible segment 7 and hidden segment 9. A name without a forward link
        // leads to the next number, and the last segment to 0.
        switch (parseSegmentName(segment->getName(), count, &parsed, token, sizeof token)) {
            case SEGMENT_NAME_INVALID_NUMBER:
                levelFault("Track segment has invalid number: %s", segment->getName());
            case SEGMENT_NAME_INVALID_TOKEN: {
                char text[kMessageBytes];
                tscSnprintf(text, kMessageBytes, "Track segment %s has invalid token %s.", segment->getName(),
                            token);
                TScCore::fatalError(text);
            }
            case SEGMENT_NAME_OK:
                break;
        }
        const TSeGraphHeightFieldCollider* field = TrackSegmentNode::findHeightField(segment);
        if (!field)
            levelFault("Track segment %s has no height field collider.", segment->getName());
        // The middle of the field's box, which spans its extents from its own origin.
        const TScVector3& extents = field->getExtents();
        const TScVector3 middle(TScFixed::fromRaw(extents.x.raw() / 2),
                                TScFixed::fromRaw(extents.y.raw() / 2),
                                TScFixed::fromRaw(extents.z.raw() / 2));
        // This world position is what findSegment measures distances to.
        segment->setCentre(field->getWorldMatrix().transformPoint(middle));
        segment->setNumber(parsed.number);
        segment->setDepths(parsed.firstDepth, parsed.secondDepth);
        for (int32_t i = 0; i < SegmentName::kLinks; ++i) {
            segment->setForwardLink(i, parsed.forward[i]);
            // Negative means a free slot; the linking pass below relies on this to find room.
            segment->setBackwardLink(i, -1);
        }
        for (int32_t i = 0; i < parsed.extraVisibleCount; ++i)
            segment->addExtraVisible(parsed.extraVisible[i]);
        for (int32_t i = 0; i < parsed.hiddenCount; ++i) segment->addHidden(parsed.hidden[i]);
        m_segments[parsed.number] = segment;
        names[parsed.number] = parsed;
    }
    // This also catches duplicate numbers. Numbers lie below the count, so two equal ones leave a
    // gap: three segments numbered 0, 1 and 1 are reported as segment 2 missing.
    for (int32_t n = 0; n < count; ++n) {
        if (!m_segments[n]) {
            char text[64];
            tscSnprintf(text, sizeof text, "Track segment %d is missing.", n);
            TScCore::fatalError(text);
        }
    }
    // Every forward link is a backward link of the segment it leads to; a segment has room for two.
    for (int32_t i = 0; i < count; ++i) {
        // Runs only after all segments are in place, as a link may lead to a higher number. If
        // segments 1 and 4 both lead to 5, then 5 gets the backward links 1 and 4; a third segment
        // leading there ends the game.
        for (int32_t k = 0; k < names[i].forwardCount; ++k) {
            TrackSegmentNode* target = m_segments[names[i].forward[k]];
            const int32_t slot =
                target->getBackwardLink(0) < 0 ? 0 : (target->getBackwardLink(1) < 0 ? 1 : -1);
            if (slot < 0) {
                char text[kMessageBytes];
                tscSnprintf(text, kMessageBytes, "Track segment %s has invalid token %s.",
                            m_segments[i]->getName(), names[i].forwardToken[k]);
                TScCore::fatalError(text);
            }
            target->setBackwardLink(slot, i);
        }
    }
    delete[] names;
}

// A valid current segment limits the search to at most five candidates, its four links and itself.
// Any other value searches the whole track. The result is -1 only when there are no segments.
int32_t TrackData::findSegment(const TScVector3& position, int32_t current) const {
    int32_t candidates[5];
    int32_t count = 0;
    if (inRange(current, m_segmentCount)) {
        const TrackSegmentNode* s = m_segments[current];
        for (int32_t link :
             {s->getBackwardLink(0), s->getForwardLink(0), s->getBackwardLink(1), s->getForwardLink(1)}) {
            if (inRange(link, m_segmentCount))
                candidates[count++] = link;
        }
        // The current segment goes last, and only a strictly smaller distance replaces the best,
        // so a neighbour at the same distance wins over it.
        candidates[count++] = current;
    }
    // Keeps the squares within 16.16, whose largest value is just under 32768: a distance of 200
    // would square to 40000, but scaled to 2 it squares to 4. The factor is the same for all
    // candidates, so their order is kept.
    const TScFixed scale(0.01f);
    int32_t best = -1;
    TScFixed bestDistance = TScFixed::fromRaw(0);
    const int32_t total = count > 0 ? count : m_segmentCount;
    for (int32_t i = 0; i < total; ++i) {
        const int32_t n = count > 0 ? candidates[i] : i;
        TScVector3 d = (position - m_segments[n]->getCentre()) * scale;
        // Height is left out, so a car high above a segment still belongs to it.
        d.y = TScFixed::fromRaw(0);
        const TScFixed distance = d.lengthSquared();
        if (best < 0 || distance < bestDistance) {
            best = n;
            bestDistance = distance;
        }
    }
    return best < 0 ? -1 : m_segments[best]->getNumber();
}

// --- Path --------------------------------------------------------------------------------------------

void TrackData::loadPathNodes() {
    m_pathNodes.clear();
    TSeGraphGroup* root = m_graph->getRoot();
    for (TSeGraphIterator it(root); it.getCurrent(); it.next()) {
        for (TSeGraphNode* h = it.getCurrent()->getFirstHelper(); h;
             h = static_cast<TSeGraphNode*>(h->getNextSibling())) {
            const char* name = h->getName();
            if (name && name[0] == 'W' && name[1] == 'P')
                addPathNode(h);
        }
    }
    // Linking waits for the whole walk, since a node may name a helper found later, and because
    // the links are addresses of records in m_pathNodes. Adding nodes afterwards would need the
    // links to be made anew.
    linkPathNodes();
}

void TrackData::addPathNode(TSeGraphNode* helper) {
    PathNode node = {nullptr, nullptr, nullptr, nullptr, helper, nullptr, TScFixed::fromRaw(kNoSpeedLimit),
                     nullptr};
    int32_t nextCount = 0;
    bool made = false;
    // The first "next" is the main way and the second the alternate; further ones are ignored.
    // With several "bad" or "speed" attributes the last one counts. A name not found below the
    // root leaves null, which checkPath reports for the main way and the bad node.
    for (int32_t n = 0; const TSeGraphAttribute* a = helper->getAttribute(n); ++n) {
        PathAttribute attribute;
        switch (parsePathAttribute(a->data, a->size, &attribute)) {
            case PATH_ATTRIBUTE_NEXT:
                if (nextCount == 0)
                    node.nextNode = findBelowRoot(attribute.name);
                else if (nextCount == 1)
                    node.alternateNextNode = findBelowRoot(attribute.name);
                ++nextCount;
                break;
            case PATH_ATTRIBUTE_BAD:
                node.badNode = findBelowRoot(attribute.name);
                break;
            case PATH_ATTRIBUTE_SPEED:
                node.speed = attribute.speed;
                break;
            case PATH_ATTRIBUTE_NONE:
                // Skips the mark below, so a helper with no attribute of these kinds makes no path
                // node.
                continue;
        }
        made = true;
    }
    const int32_t before = m_pathNodes.size();
    // An unchanged size after add means that the record was not stored.
    if (made && m_pathNodes.add(&node) == before)
        TScCore::fatalError("Out of memory - path nodes");
}

void TrackData::linkPathNodes() {
    const int32_t count = m_pathNodes.size();
    // Finds the path record of a graph node. Null when no node was named, or when the named node
    // made no record of its own.
    auto recordOf = [&](const TSeGraphNode* node) -> PathNode* {
        for (int32_t j = 0; node && j < count; ++j) {
            if (pathNode(j).node == node)
                return &pathNode(j);
        }
        return nullptr;
    };
    // Main links go first, and if several lead to the same node, the last in list order becomes
    // its previous. With 0 to 1, 1 to 2, 3 to 2 and 3 as the alternate of 1, node 2 gets 3 as
    // previous.
    for (int32_t i = 0; i < count; ++i) {
        PathNode& p = pathNode(i);
        p.next = recordOf(p.nextNode);
        if (p.next)
            p.next->previous = &p;
    }
    // A separate pass, so that an alternate way sets previous only where no main link did. In the
    // example above, node 3 gets 1 this way.
    for (int32_t i = 0; i < count; ++i) {
        PathNode& p = pathNode(i);
        p.alternateNext = recordOf(p.alternateNextNode);
        if (p.alternateNext && !p.alternateNext->previous)
            p.alternateNext->previous = &p;
    }
    // A node that nothing leads to keeps a null previous. This is only traced and does not end the
    // game, so code that walks backwards must expect null.
    for (int32_t i = 0; i < count; ++i) {
        bool referenced = false;
        for (int32_t j = 0; j < count && !referenced; ++j)
            referenced = pathNode(j).next == &pathNode(i) || pathNode(j).alternateNext == &pathNode(i);
        if (!referenced)
            gameTrace("Pathnode %u is unreferenced!", static_cast<uint32_t>(i));
    }
}

void TrackData::checkPath() const {
    // The computer drivers and the respawn rules follow the path from any node of it.
    if (m_pathNodes.size() == 0)
        TScCore::fatalError("Level has no path nodes.");
    for (int32_t i = 0; i < m_pathNodes.size(); ++i) {
        const PathNode& p = getPathNode(i);
        // Tests the linked record, not the named node: a "next" that names an existing node which
        // is no path node fails here too.
        if (!p.next)
            levelFault("Path node %s has no next path node.", p.node->getName());
        if (!p.badNode)
            levelFault("Path node %s has no bad node.", p.node->getName());
    }
}

// Unlike findSegment, this compares full distances, height included, and looks at all nodes on
// each call. The scale again keeps the squares in range.
int32_t TrackData::findNearestPathNode(const TScVector3& position) const {
    const int32_t count = m_pathNodes.size();
    if (count < 2)
        return 0;
    const TScFixed scale(0.01f);
    int32_t best = 0;
    TScFixed bestDistance = TScFixed::fromRaw(0);
    for (int32_t i = 0; i < count; ++i) {
        const TScFixed distance = ((getNodePosition(getPathNode(i).node) - position) * scale).lengthSquared();
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// --- Checkpoints ---------------------------------------------------------------------------------

bool TrackData::addToGroup(CheckpointGroup& g, int32_t node) {
    // A new group has no array and a capacity of 0, so its first checkpoint allocates. Three
    // checkpoints take the capacity from 0 to 2 to 4. When memory runs out the group is left as it
    // was.
    if (g.count == g.capacity) {
        int32_t* grown = new (std::nothrow) int32_t[g.capacity + kGroupGrowth];
        if (!grown)
            return false;
        for (int32_t i = 0; i < g.count; ++i) grown[i] = g.nodes[i];
        delete[] g.nodes;
        g.nodes = grown;
        g.capacity += kGroupGrowth;
    }
    g.nodes[g.count++] = node;
    return true;
}

void TrackData::loadCheckpoints() {
    for (int32_t i = 0; i < m_groups.size(); ++i) delete[] group(i).nodes;
    m_groups.clear();
    TSeGraphGroup* root = m_graph->getRoot();
    int32_t highest = -1;
    for (TSeGraphIterator it(root); it.getCurrent(); it.next()) {
        const TSeGraphGroup* g = it.getCurrent();
        if (g->getTypeId() != GAME_NODE_CHECKPOINT)
            continue;
        const int32_t index = static_cast<const CheckpointNode*>(g)->getCheckpointIndex();
        if (index != CheckpointNode::kNoIndex && index > highest)
            highest = index;
    }
    // One group is made for each index up to the highest, so that a group's position equals its
    // checkpoint index. Indices 0 and 2 make three groups, and checkCheckpoints then reports group
    // 1 as empty.
    for (int32_t i = 0; i <= highest; ++i) {
        const CheckpointGroup empty = {nullptr, 0, i, 0};
        if (m_groups.add(&empty) != i + 1)
            TScCore::fatalError("Out of memory - checkpoints");
    }
    for (TSeGraphIterator it(root); it.getCurrent(); it.next()) {
        if (it.getCurrent()->getTypeId() != GAME_NODE_CHECKPOINT)
            continue;
        CheckpointNode* checkpoint = static_cast<CheckpointNode*>(it.getCurrent());
        const int32_t index = checkpoint->getCheckpointIndex();
        if (index == CheckpointNode::kNoIndex)
            continue;
        if (!addToGroup(group(index), checkpoint->getIndex()))
            TScCore::fatalError("Out of memory - checkpoints");
        // Each indexed checkpoint learns the total number of groups, which is known only after the
        // first walk.
        checkpoint->setGroupCount(static_cast<uint8_t>(highest + 1));
    }
}

void TrackData::checkCheckpoints() const {
    // One group would complete a lap at every touch of the line; none could not count laps at all.
    if (m_groups.size() < 2)
        TScCore::fatalError("Track needs at least two checkpoint groups.");
    for (int32_t i = 0; i < m_groups.size(); ++i) {
        if (getCheckpointGroup(i).count == 0) {
            char text[64];
            tscSnprintf(text, sizeof text, "Checkpoint group %d has no checkpoint.", i);
            TScCore::fatalError(text);
        }
    }
}

// --- Start -----------------------------------------------------------------------------------------

void TrackData::findStartLight() {
    // A node named "SL" of another type counts as no start light.
    TSeGraphNode* light = findBelowRoot("SL");
    m_startLight =
        light && light->getTypeId() == GAME_NODE_START_LIGHT ? static_cast<StartLightNode*>(light) : nullptr;
    // Every race mode arms the light at the start.
    if (!m_startLight)
        TScCore::fatalError("Level has no start light (SL).");
}

void TrackData::loadStartActions() {
    m_startActions.clear();
    // Without game data there are no texts to read, and the start list stays empty.
    GameData* data = gameDataOf(m_graph);
    if (!data)
        return;
    char key[kNameBytes + 8];
    tscSnprintf(key, sizeof key, "%s.start", m_trackName);
    char error[LevelActionList::kErrorBytes];
    // A track without a start entry is no fault as long as getString gives null for it, since
    // parse takes null as an empty list.
    if (!m_startActions.parse(data->getResourceStack()->getString(key), LEVEL_ACTIONS_START, m_graph,
                              data->getContentRegistry(), error, sizeof error))
        TScCore::fatalError(error);
}
