/*
 * Keeps the scene's objects in a table addressed by each object's own index, with a name map
 * beside it, and links them into a tree of groups, nodes and drawables. Structural changes go
 * through attach and detach, which update the parent first and then tell the installed managers; a
 * ring of requests lets callers put such changes off until the queue is flushed. Loading, time,
 * visibility and audio are handed to the managers, and the passes walk the tree from its root. The
 * graph deletes the objects still in its table, but not its managers.
 */
#include "engine/scene/graph/TSeGraph.h"

#include <new>

#include "engine/physics/colliders/TSeCollisionManager.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/managers/TSeGraphAudioManager.h"
#include "engine/scene/managers/TSeGraphStateManager.h"
#include "engine/scene/managers/TSeGraphTicker.h"
#include "engine/scene/managers/TSeVisibilityManager.h"
#include "engine/scene/nodes/TSeGraphCamera.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/render/TSeGraphFrame.h"
#include "engine/scene/render/TSeRenderQueue.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"

// A graph whose init failed goes through the normal destructor, so destroy has to cope with
// members that were never allocated.
TSeGraph* TSeGraph::create() {
    TSeGraph* graph = new (std::nothrow) TSeGraph();
    if (graph && !graph->init()) {
        delete graph;
        return nullptr;
    }
    return graph;
}

bool TSeGraph::init() {
    // The trailing parentheses set every slot to null, which registerObject reads as free.
    m_objects = new (std::nothrow) TSeGraphObject*[kInitialCapacity]();
    m_names = new (std::nothrow) NameMap();
    m_ring = new (std::nothrow) Request[kInitialRingSize];
    m_renderQueue = TSeRenderQueue::create();
    if (!m_objects || !m_names || !m_ring || !m_renderQueue)
        return false;
    // The sizes are set only once every allocation has succeeded: clear and resetRing loop up to
    // them, and after a failure must not walk a null array.
    m_capacity = kInitialCapacity;
    m_ringSize = kInitialRingSize;
    resetRing();
    return true;
}

TSeGraph::~TSeGraph() {
    destroy();
}

// The resource manager unloads first, while the table, names and ring still exist. Members are
// nulled and sizes zeroed as they go, so later lookups give null and later queueing gives -1.
void TSeGraph::destroy() {
    unloadAll();
    // The manager must not reach back into a graph that is going away.
    if (m_resourceManager) {
        m_resourceManager->setGraph(nullptr);
        m_resourceManager = nullptr;
    }
    // Without a resource manager to unload the scene, the graph deletes what it owns itself.
    clear();
    delete m_names;
    m_names = nullptr;
    delete[] m_objects;
    m_objects = nullptr;
    m_capacity = 0;
    delete[] m_ring;
    m_ring = nullptr;
    m_ringSize = 0;
    m_ringRead = m_ringWrite = 0;
    delete m_renderQueue;
    m_renderQueue = nullptr;
}

// Names and waiting requests go before the objects, so a destructor cannot reach a deleted object
// by name. The table keeps its capacity for the next scene.
void TSeGraph::clear() {
    if (m_names)
        m_names->clear();
    resetRing();
    m_pendingCameraIndex = -1;
    m_pendingMicrophoneIndex = -1;
    // Stops as soon as the count reaches zero instead of walking the empty tail of the table.
    for (uint32_t i = 0; i < m_capacity && m_count > 0; ++i) {
        if (TSeGraphObject* object = m_objects[i]) {
            // Cleared before the delete: a destructor that looks itself up finds nothing.
            m_objects[i] = nullptr;
            --m_count;
            delete object;
        }
    }
    m_highestIndex = 0;
}

// --- Objects -------------------------------------------------------------------------------------

bool TSeGraph::registerObject(TSeGraphObject* object) {
    // The object brings its own index, and a negative one means it has none. On false the graph
    // has not taken the object, so it stays with the caller.
    if (!object || object->getIndex() < 0 || !m_objects)
        return false;
    const uint32_t index = static_cast<uint32_t>(object->getIndex());
    // The margin beyond the index saves a new table for each of the next few objects.
    if (index >= m_capacity && !growTable(index + kGrowthMargin))
        return false;
    // A taken slot is refused rather than replaced, since the object in it would be lost without
    // being deleted.
    if (m_objects[index])
        return false;
    m_objects[index] = object;
    ++m_count;
    // This mark only rises; unregistering the top object leaves it, and clear sets it back to 0.
    if (index > m_highestIndex)
        m_highestIndex = index;
    return true;
}

bool TSeGraph::growTable(uint32_t capacity) {
    // New slots start as null. If the allocation fails the old table is untouched and stays in
    // use.
    TSeGraphObject** table = new (std::nothrow) TSeGraphObject*[capacity]();
    if (!table)
        return false;
    for (uint32_t i = 0; i < m_capacity; ++i) table[i] = m_objects[i];
    delete[] m_objects;
    m_objects = table;
    m_capacity = capacity;
    return true;
}

// Hands the object back without deleting it, so the caller owns it from here on. Links to a parent
// or to children are left as they are.
TSeGraphObject* TSeGraph::unregisterObject(int32_t index) {
    TSeGraphObject* object = getObject(index);
    if (!object)
        return nullptr;
    m_objects[index] = nullptr;
    --m_count;
    // Its names would otherwise hand out a pointer its new owner may free.
    for (NameMap::Iterator it = m_names->begin(); !it.isEnd();) {
        // The iterator moves on before the removal, which would otherwise take away the entry it
        // stands on. The loop does not stop at the first match because one object may have several
        // names.
        const NameMap::Iterator at = it;
        it.next();
        if (at.value() == object)
            m_names->remove(at.key());
    }
    return object;
}

TSeGraphObject* TSeGraph::getObject(int32_t index) const {
    if (index < 0 || static_cast<uint32_t>(index) >= m_capacity)
        return nullptr;
    return m_objects[index];
}

TSeGraphNode* TSeGraph::getNode(int32_t index) const {
    TSeGraphObject* object = getObject(index);
    // The type id is checked before the static cast, so an index that holds another kind of object
    // gives null.
    return object && tseIsNodeType(object->getTypeId()) ? static_cast<TSeGraphNode*>(object) : nullptr;
}

TSeGraphGroup* TSeGraph::getGroup(int32_t index) const {
    TSeGraphObject* object = getObject(index);
    return object && tseIsGroupType(object->getTypeId()) ? static_cast<TSeGraphGroup*>(object) : nullptr;
}

// --- Structure -----------------------------------------------------------------------------------

bool TSeGraph::isAncestorOrSelf(const TSeGraphObject* object, const TSeGraphGroup* group) const {
    // With B under A, asking whether A may go under B walks B, then A, and finds it.
    for (const TSeGraphObject* at = group; at; at = at->getParent()) {
        if (at == object)
            return true;
    }
    return false;
}

bool TSeGraph::attach(int32_t parentIndex, int32_t childIndex) {
    TSeGraphObject* child = getObject(childIndex);
    // A child that already has a parent must be detached first; attach does not move it.
    if (!child || child->getParentIndex() != -1)
        return false;
    const int32_t type = child->getTypeId();
    const bool drawable = tseIsDrawableType(type);
    if (!drawable && !tseIsNodeType(type))
        return false;
    TSeGraphObject* parent = parentIndex == -1 ? nullptr : getObject(parentIndex);
    // Both -1 and an index without an object mean no parent. The index is set to -1 so that the
    // managers do not hear of an unknown one; no list changes and they are still notified.
    if (!parent) {
        parentIndex = -1;
    } else if (drawable) {
        // Drawables go under geometry only, nodes under groups only. Each check returns before
        // notify, so the managers never hear of a refused link.
        if (parent->getTypeId() != TSE_OBJECT_GEOMETRY)
            return false;
        if (static_cast<TSeGraphGeometry*>(parent)->addDrawable(childIndex) < 0)
            return false;
    } else {
        if (!tseIsGroupType(parent->getTypeId()))
            return false;
        TSeGraphGroup* group = static_cast<TSeGraphGroup*>(parent);
        // A group under itself or its own descendant would make every walk endless.
        if (tseIsGroupType(type) && isAncestorOrSelf(child, group))
            return false;
        group->addChild(TSeGraphGroup::listForType(type), childIndex);
    }
    notify(parentIndex, childIndex, true);
    return true;
}

bool TSeGraph::detach(int32_t childIndex) {
    TSeGraphObject* child = getObject(childIndex);
    TSeGraphObject* parent = child ? child->getParent() : nullptr;
    if (!parent)
        return false;
    // Read before the child is removed, since the notification below still needs it.
    const int32_t parentIndex = parent->getIndex();
    const int32_t type = child->getTypeId();
    // A drawable stays in its geometry's array: only the managers hear of it.
    if (!tseIsDrawableType(type)) {
        // Removal must use the same list that attach chose for this type.
        if (!tseIsNodeType(type) || !tseIsGroupType(parent->getTypeId()))
            return false;
        static_cast<TSeGraphGroup*>(parent)->removeChild(TSeGraphGroup::listForType(type), childIndex);
    }
    notify(parentIndex, childIndex, false);
    return true;
}

void TSeGraph::notify(int32_t parentIndex, int32_t childIndex, bool attached) const {
    // The session slot is never called.
    TSeGraphManager* const order[] = {m_visibilityManager, m_audioManager,   m_resourceManager, m_ticker,
                                      m_collisionManager,  m_physicsManager, m_stateManager};
    // The managers are called one after another in the order of the array, whatever order they
    // were installed in; empty slots are skipped.
    for (TSeGraphManager* manager : order) {
        if (manager && attached)
            manager->onAttach(parentIndex, childIndex);
        else if (manager)
            manager->onDetach(parentIndex, childIndex);
    }
}

// --- Deferred requests ---------------------------------------------------------------------------

int32_t TSeGraph::queueAttach(int32_t parentIndex, int32_t childIndex) {
    return queue(Request{parentIndex, childIndex, REQUEST_ATTACH});
}

int32_t TSeGraph::queueDetach(int32_t childIndex) {
    // No parent is stored, because detach looks it up when the request runs.
    return queue(Request{-1, childIndex, REQUEST_DETACH});
}

int32_t TSeGraph::queue(const Request& request) {
    if (!m_ring)
        return -1;
    // One entry always stays free so that a full ring never reads as empty.
    if ((m_ringWrite + 1) % m_ringSize == m_ringRead && !growRing())
        return -1;
    // The slot returned is good only until the ring grows, because growing moves the waiting
    // requests.
    const int32_t position = m_ringWrite;
    m_ring[position] = request;
    m_ringWrite = (m_ringWrite + 1) % m_ringSize;
    return position;
}

bool TSeGraph::growRing() {
    const int32_t size = m_ringSize * 2;
    Request* ring = new (std::nothrow) Request[size];
    if (!ring)
        return false;
    // The waiting requests move to the front in the order they run.
    int32_t n = 0;
    // With size 4, read 3 and write 2, slots 3, 0 and 1 become 0, 1 and 2 of a ring of 8, and
    // writing goes on at 3.
    for (int32_t i = m_ringRead; i != m_ringWrite; i = (i + 1) % m_ringSize) ring[n++] = m_ring[i];
    for (int32_t i = n; i < size; ++i) ring[i] = Request{-1, -1, REQUEST_EMPTY};
    delete[] m_ring;
    m_ring = ring;
    m_ringSize = size;
    m_ringRead = 0;
    m_ringWrite = n;
    return true;
}

void TSeGraph::resetRing() {
    for (int32_t i = 0; i < m_ringSize; ++i) m_ring[i] = Request{-1, -1, REQUEST_EMPTY};
    m_ringRead = m_ringWrite = 0;
}

void TSeGraph::flushQueue() {
    if (!m_ring)
        return;
    // Adding the size keeps the difference positive once writing has wrapped: read 3, write 1,
    // size 4 gives 2 waiting.
    int32_t waiting = (m_ringWrite - m_ringRead + m_ringSize) % m_ringSize;
    // Each entry is taken off before it runs: a manager told of it may queue more (those wait for
    // the next flush) and may even make the ring grow.
    for (; waiting > 0; --waiting) {
        const Request request = m_ring[m_ringRead];
        m_ring[m_ringRead] = Request{-1, -1, REQUEST_EMPTY};
        m_ringRead = (m_ringRead + 1) % m_ringSize;
        // Indices are looked up only now, so a request whose child has left the table since then
        // does nothing. The results are dropped, and a refused request is not tried again.
        if (request.operation == REQUEST_ATTACH)
            attach(request.parentIndex, request.childIndex);
        else if (request.operation == REQUEST_DETACH)
            detach(request.childIndex);
    }
}

// --- Names ---------------------------------------------------------------------------------------

void TSeGraph::addName(const char* name, TSeGraphObject* object) {
    if (name && m_names)
        m_names->insert(TScHashString(name), object);
}

bool TSeGraph::removeName(const char* name) {
    // Only the name goes; the object stays in the table, along with its other names.
    return name && m_names && m_names->remove(TScHashString(name));
}

TSeGraphObject* TSeGraph::findByName(const char* name) const {
    if (!name || !m_names)
        return nullptr;
    return m_names->find(TScHashString(name)).value();
}

// --- Managers ------------------------------------------------------------------------------------

namespace {

// The slot is filled before setGraph runs, so a manager that looks back into the graph from there
// finds itself installed. Null just empties the slot, and the calls that go through it then do
// nothing or return a default.
template <class Manager>
void install(Manager*& slot, Manager* manager, TSeGraph* graph) {
    slot = manager;
    if (manager)
        manager->setGraph(graph);
}

}  // namespace

void TSeGraph::setVisibilityManager(TSeVisibilityManager* manager) {
    install(m_visibilityManager, manager, this);
}

void TSeGraph::setAudioManager(TSeGraphAudioManager* manager) {
    install(m_audioManager, manager, this);
}

void TSeGraph::setTicker(TSeGraphTicker* ticker) {
    install(m_ticker, ticker, this);
}

void TSeGraph::setCollisionManager(TSeCollisionManager* manager) {
    install(m_collisionManager, manager, this);
}

void TSeGraph::setPhysicsManager(TSePhysicsManager* manager) {
    install(m_physicsManager, manager, this);
}

void TSeGraph::setResourceManager(TSeGraphResourceManager* manager) {
    install(m_resourceManager, manager, this);
}

void TSeGraph::setStateManager(TSeGraphStateManager* manager) {
    install(m_stateManager, manager, this);
}

// --- Forwarders and passes -----------------------------------------------------------------------

void TSeGraph::tick() {
    if (m_ticker)
        m_ticker->tick();
}

int32_t TSeGraph::getTime() const {
    // Without a ticker time stands at 0, and setTime has no effect.
    return m_ticker ? m_ticker->getTime() : 0;
}

void TSeGraph::setTime(int32_t ms) {
    if (m_ticker)
        m_ticker->setTime(ms);
}

void TSeGraph::updateVisibility() {
    if (m_visibilityManager)
        m_visibilityManager->update();
}

void TSeGraph::updateAudioNodes() {
    if (m_audioManager)
        m_audioManager->update();
}

int32_t TSeGraph::allocateIndex(int32_t typeId) {
    // The -1 given without a resource manager is an index that registerObject refuses.
    return m_resourceManager ? m_resourceManager->allocateIndex(typeId) : -1;
}

bool TSeGraph::load(const char* path) {
    return m_resourceManager && m_resourceManager->load(path);
}

void TSeGraph::unloadAll() {
    if (m_resourceManager)
        m_resourceManager->unloadAll();
}

// The mask tells the nodes which pass is running; a graph without a root is skipped.
void TSeGraph::traverseRoot(TSeRenderContext* renderContext, uint32_t mask) {
    if (TSeGraphGroup* root = getRoot())
        root->traverse(renderContext, mask);
}

void TSeGraph::updateRenderPass(TSeRenderContext* renderContext) {
    // Walks the nodes only: unlike render, it neither switches to a pending camera nor draws a
    // frame.
    traverseRoot(renderContext, TSE_PASS_RENDER);
}

TSeGraphCamera* TSeGraph::getActiveCamera() const {
    // The index may be -1, or its object may be gone or of another type; each of these gives null.
    TSeGraphObject* object = getObject(m_cameraIndex);
    return object && object->getTypeId() == TSE_OBJECT_CAMERA ? static_cast<TSeGraphCamera*>(object)
                                                              : nullptr;
}

void TSeGraph::render(TSeRenderContext* renderContext) {
    // A camera change waits for the start of a frame, so until then getActiveCamera still gives
    // the earlier one.
    if (m_pendingCameraIndex != -1) {
        m_cameraIndex = m_pendingCameraIndex;
        m_pendingCameraIndex = -1;
    }
    // Without an active camera nothing is drawn, but the pending change above has still been made.
    if (TSeGraphCamera* camera = getActiveCamera())
        tseRenderFrame(renderContext, camera, getRoot(), m_renderQueue);
}

void TSeGraph::updateAudioPass() {
    // Audio and collision passes hand the nodes a null render context, so a node must not use it
    // under these masks.
    traverseRoot(nullptr, TSE_PASS_AUDIO);
}

void TSeGraph::updateCollisionPass() {
    traverseRoot(nullptr, TSE_PASS_COLLISION);
}
