/*
 * Loads scene files into the graph and owns what they share: the table of resource holders, the
 * numbers given to files, the listeners and the background load thread. A load empties the graph,
 * lets the loader build the tree, then refreshes it, runs its post-load steps, rebuilds physics
 * and uploads vertex buffers, with an abort check between steps. Unloading goes the other way
 * round: managers first, then graph objects, then the resources those objects use. The abort flag
 * is atomic and the error text has a lock.
 */
#include "engine/scene/resources/TSeGraphResourceManager.h"

#include <algorithm>
#include <functional>
#include <new>

#include "engine/core/text/TScString.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/physics/colliders/TSeCollisionManager.h"
#include "engine/physics/colliders/TSeGraphCollider.h"
#include "engine/physics/dynamics/TSePhysicsManager.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/loader/TSeGraphLoader.h"
#include "engine/scene/managers/TSeGraphAudioManager.h"
#include "engine/scene/managers/TSeVisibilityManager.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/render/TSeGraphMesh.h"
#include "engine/scene/resources/TSeGraphResourceListener.h"
#include "engine/scene/resources/TSeResourceHolder.h"
#include "engine/scene/resources/TSeResourceLoadThread.h"

namespace {

constexpr int32_t kFirstListenerCapacity = 3;
// Used by finishLoad to run a new tree through the three passes in a single traversal.
constexpr uint32_t kAllPasses = TSE_PASS_RENDER | TSE_PASS_AUDIO | TSE_PASS_COLLISION;

// The child lists in the order a refresh visits them.
constexpr TSeGraphGroup::ChildList kRefreshOrder[] = {
    TSeGraphGroup::LIST_GEOMETRIES, TSeGraphGroup::LIST_CAMERAS,       TSeGraphGroup::LIST_HELPERS,
    TSeGraphGroup::LIST_COLLIDERS,  TSeGraphGroup::LIST_SOUND_SOURCES, TSeGraphGroup::LIST_MICROPHONES};

}  // namespace

// A manager that lacks one of its tables is deleted again; the destructor copes with the missing
// ones.
TSeGraphResourceManager* TSeGraphResourceManager::create() {
    TSeGraphResourceManager* manager = new (std::nothrow) TSeGraphResourceManager();
    if (manager && !manager->init()) {
        delete manager;
        return nullptr;
    }
    return manager;
}

TSeGraphResourceManager::TSeGraphResourceManager() = default;

bool TSeGraphResourceManager::init() {
    // Each table is made just when it is missing, so a repeated call keeps what is there and tries
    // again for what failed.
    if (!m_fileNumbers)
        m_fileNumbers = new (std::nothrow) FileNumbers();
    if (!m_resources)
        m_resources = new (std::nothrow) Resources();
    if (!m_listeners) {
        m_listeners = new (std::nothrow) TScDynamicArray(sizeof(TSeGraphResourceListener*));
        if (m_listeners && !m_listeners->allocate(kFirstListenerCapacity)) {
            delete m_listeners;
            m_listeners = nullptr;
        }
    }
    return m_fileNumbers && m_resources && m_listeners;
}

TSeGraphResourceManager::~TSeGraphResourceManager() {
    // A load still running on the worker uses everything below.
    delete m_loadThread;
    // Objects still in the graph use the resources about to go; the other managers are left
    // alone, since they may be gone already.
    if (TSeGraph* graph = getGraph()) {
        graph->clear();
        // The graph may have been given another manager in the meantime; then its pointer is left
        // as it is.
        if (graph->getResourceManager() == this)
            graph->setResourceManager(nullptr);
    }
    releaseResources();
    delete m_fileNumbers;
    delete m_resources;
    delete[] m_errorText;
    delete m_listeners;
}

void TSeGraphResourceManager::reset() {
    unloadAll();
    setErrorText(nullptr);
    clearListeners();
}

// --- Listeners -----------------------------------------------------------------------------------

bool TSeGraphResourceManager::addListener(TSeGraphResourceListener* listener) {
    if (!m_listeners)
        return false;
    // The array reports its size after an add, so a result no larger than before means the
    // listener was not stored.
    const int32_t before = m_listeners->size();
    return m_listeners->add(&listener) > before;
}

void TSeGraphResourceManager::removeListener(TSeGraphResourceListener* listener) {
    if (!m_listeners)
        return;
    const int32_t at = m_listeners->find(&listener);
    // A negative position means the listener was not registered, and nothing happens.
    if (at >= 0)
        m_listeners->remove(at);
}

void TSeGraphResourceManager::clearListeners() {
    if (!m_listeners)
        return;
    while (m_listeners->size() > 0) m_listeners->remove(m_listeners->size() - 1);
}

void TSeGraphResourceManager::notifyListeners(bool loaded) {
    if (!m_listeners)
        return;
    for (int32_t i = 0; i < m_listeners->size(); ++i) {
        TSeGraphResourceListener* listener = *static_cast<TSeGraphResourceListener**>(m_listeners->get(i));
        if (loaded)
            listener->onLoaded();
        else
            listener->onLoadFailed();
    }
}

// --- Loading -------------------------------------------------------------------------------------

bool TSeGraphResourceManager::load(const char* path) {
    // Drops the flag of an earlier aborted load, which would otherwise skip the steps below and
    // turn this load into a failure.
    setAborted(false);
    unloadAll();
    TSeGraph* graph = getGraph();
    // Stays -1 when there is no loader or no graph, so that case ends as a failed load and
    // listeners still hear of it.
    int32_t index = -1;
    if (m_loader && graph) {
        // Cleared on both sides of the load: nothing cached by an earlier loadMore is reused, and
        // nothing from this file is kept.
        m_loader->clearCache();
        index = m_loader->load(path);
        m_loader->clearCache();
    }
    bool ok = index != -1;
    if (ok) {
        graph->setRootIndex(index);
        TSeGraphGroup* root = graph->getRoot();
        if (root) {
            root->setWorldBounds(false);
            root->setColliderBounds(false);
            // The flag is read again before each step because another thread may set it at any
            // time. An abort takes effect between steps, not inside one, and the tree built so far
            // stays in the graph until the next unloadAll.
            if (!isAborted())
                refreshTree(root);
            if (!isAborted())
                finishLoad(root);
            if (!isAborted() && graph->getPhysicsManager())
                graph->getPhysicsManager()->rebuild();
            // Comes last, after the steps that prepare the meshes and their buffers.
            if (!isAborted())
                uploadVertexBuffers();
        }
        // The loader can return an index that does not lead to a root group; that counts as a
        // failure too.
        ok = root != nullptr;
    }
    if (isAborted())
        ok = false;
    // Runs on the thread that called load, after all other work, so a listener finds the outcome
    // settled.
    notifyListeners(ok);
    return ok;
}

void TSeGraphResourceManager::setAborted(bool aborted) {
    // The text is set before the flag is published, so a thread that sees the flag also finds the
    // reason. Clearing the flag leaves the text alone.
    if (aborted)
        setErrorText("Loading aborted!");
    m_aborted.store(aborted, std::memory_order_release);
}

// Adds a file to the present scene: nothing is unloaded and the root index stays. Unlike load it
// does not rebuild physics, upload vertex buffers or call listeners, and it leaves the loader's
// cache filled for further files. The result is the index of the new tree, or -1.
int32_t TSeGraphResourceManager::loadMore(const char* path) {
    TSeGraph* graph = getGraph();
    if (!m_loader || !graph)
        return -1;
    const int32_t index = m_loader->load(path);
    if (index == -1)
        return -1;
    if (TSeGraphGroup* root = graph->getGroup(index)) {
        refreshTree(root);
        finishLoad(root);
    }
    return index;
}

bool TSeGraphResourceManager::loadInBackground(const char* path) {
    // There is one worker at a time. A finished one is deleted to make room, while a running one
    // makes the call return false without touching the load in progress.
    if (m_loadThread) {
        if (!m_loadThread->isDone())
            return false;
        delete m_loadThread;
        m_loadThread = nullptr;
    }
    m_loadThread = TSeResourceLoadThread::create(this, path);
    return m_loadThread && m_loadThread->start();
}

// --- Indices, files and resources ----------------------------------------------------------------

int32_t TSeGraphResourceManager::allocateIndex(int32_t /*typeId*/) {
    // One counter serves all object types; unloadAll sets it back to 0, so indices are unique
    // within a scene but not across loads.
    return m_nextIndex++;
}

void TSeGraphResourceManager::unloadAll() {
    if (TSeGraph* graph = getGraph()) {
        // The managers are reset while the graph's objects still exist, and the objects are
        // cleared before releaseResources frees what they use. Changing this order would leave
        // pointers to freed data.
        TSeGraphManager* const resetOrder[] = {graph->getPhysicsManager(), graph->getCollisionManager(),
                                               graph->getVisibilityManager(), graph->getAudioManager()};
        for (TSeGraphManager* manager : resetOrder) {
            if (manager)
                manager->reset();
        }
        graph->clear();
    }
    releaseResources();
    if (m_fileNumbers)
        m_fileNumbers->clear();
    // Counting restarts here, after the old objects and file numbers are gone, so new ones cannot
    // clash with them.
    m_nextIndex = 0;
    m_nextFileNumber = 0;
    if (TSeGraph* graph = getGraph()) {
        // With the objects cleared, the old indices would name nothing, or later a different
        // object of the next scene.
        graph->setActiveMicrophoneIndex(-1);
        graph->setActiveCameraIndex(-1);
        graph->setRootIndex(-1);
    }
}

void TSeGraphResourceManager::releaseResources() {
    if (!m_resources)
        return;
    for (Resources::Iterator it = m_resources->begin(); !it.isEnd(); it.next()) {
        if (TSeResourceHolder* holder = it.value()) {
            holder->release();
            delete holder;
        }
    }
    // Emptying the table drops the pointers to the deleted holders, so a second call, such as the
    // destructor's after an unload, finds nothing to free.
    m_resources->clear();
}

int32_t TSeGraphResourceManager::getFileNumber(const char* path) {
    if (!path || !m_fileNumbers)
        return -1;
    // A path seen before keeps its number. The first new path gets 0, the next 1, and so on up to
    // the limit.
    FileNumbers::Iterator it = m_fileNumbers->find(path);
    if (!it.isEnd())
        return it.value();
    if (m_nextFileNumber >= kMaxFileNumbers)
        return -1;
    const int32_t before = m_fileNumbers->size();
    const uint16_t number = static_cast<uint16_t>(m_nextFileNumber);
    m_fileNumbers->insert(path, number);
    // An unchanged size shows that the insert failed. The counter moves on after this check, so a
    // failed insert uses up no number.
    if (m_fileNumbers->size() == before)
        return -1;
    ++m_nextFileNumber;
    return number;
}

TSeResourceHolder* TSeGraphResourceManager::putResource(TSeResourceKey key, TSeResourceHolder* holder) {
    // Without a table the caller gets its own holder back, which this manager has then not taken
    // over.
    if (!m_resources)
        return holder;
    return m_resources->insert(key, holder);
}

TSeResourceHolder* TSeGraphResourceManager::removeResource(TSeResourceKey key) {
    if (!m_resources)
        return nullptr;
    Resources::Iterator it = m_resources->find(key);
    if (it.isEnd())
        return nullptr;
    // The holder is taken out without being released or deleted; from here on it is the caller's
    // to free.
    TSeResourceHolder* holder = it.value();
    m_resources->remove(key);
    return holder;
}

TSeResourceHolder* TSeGraphResourceManager::findResource(TSeResourceKey key) const {
    return m_resources ? m_resources->find(key).value() : nullptr;
}

// --- Errors --------------------------------------------------------------------------------------

void TSeGraphResourceManager::setErrorText(const char* text) {
    // Copied before the lock is taken, so the lock covers just the exchange of the pointers.
    char* copy = tscStrdup(text);
    TScMutexGuard guard(&m_errorLock);
    delete[] m_errorText;
    m_errorText = copy;
}

// --- Preparing a loaded tree ---------------------------------------------------------------------

void TSeGraphResourceManager::refreshTree(TSeGraphGroup* node) {
    if (!node)
        return;
    // Goes down the tree first and computes bounds on the way back up. For a group A holding a
    // group B, A and its direct children are refreshed, then B is handled completely, and then A's
    // bounds are updated with B's already done.
    node->refresh();
    for (TSeGraphGroup::ChildList list : kRefreshOrder) {
        for (TSeGraphObject* child = node->getFirst(list); child; child = child->getNextSibling())
            child->refresh();
    }
    for (TSeGraphGroup* group = node->getFirstGroup(); group; group = group->getNextGroup())
        refreshTree(group);
    node->updateBounds();
    node->setTransformDirty(true);
}

void TSeGraphResourceManager::finishLoad(TSeGraphGroup* node) {
    if (!node)
        return;
    // The whole tree is traversed before the first postLoad, so those calls find it already walked
    // once.
    node->traverse(nullptr, kAllPasses);
    runPostLoad(node);
}

void TSeGraphResourceManager::runPostLoad(TSeGraphGroup* node) {
    if (!node)
        return;
    // Works from the top down: a group's collider shapes are updated before its own postLoad, and
    // both before its subgroups get their turn. The cast relies on the collider list holding
    // nothing but colliders.
    for (TSeGraphObject* child = node->getFirstCollider(); child; child = child->getNextSibling())
        static_cast<TSeGraphCollider*>(child)->updateShape();
    node->postLoad(0, 0);
    for (TSeGraphGroup* group = node->getFirstGroup(); group; group = group->getNextGroup())
        runPostLoad(group);
}

namespace {

// Calls f (vertex buffer) for every sub-mesh of the graph's meshes that draws with a reflection map.
template <class F>
void forEachReflectionMappedBuffer(const TSeGraph* graph, F f) {
    // The loop includes the highest index and would look at index 0 even in an empty graph, so
    // that case leaves early.
    if (!graph || graph->getObjectCount() == 0)
        return;
    for (uint32_t i = 0; i <= graph->getHighestIndex(); ++i) {
        const TSeGraphObject* object = graph->getObject(static_cast<int32_t>(i));
        // Indices may have gaps, which show as null objects.
        if (!object || object->getTypeId() != TSE_OBJECT_MESH)
            continue;
        const TSeGraphMesh* mesh = static_cast<const TSeGraphMesh*>(object);
        for (int32_t s = 0; s < mesh->getSubMeshCount(); ++s) {
            if (mesh->getSubMesh(s).reflectionMap)
                f(mesh->getSubMesh(s).vertexBuffer);
        }
    }
}

}  // namespace

// Walks all meshes of the graph at each call, so its cost grows with the scene;
// uploadVertexBuffers builds a sorted list instead of asking this for each buffer.
bool TSeGraphResourceManager::isReflectionMapped(const TScVertexBuffer* buffer) const {
    bool mapped = false;
    forEachReflectionMappedBuffer(getGraph(),
                                  [&](const TScVertexBuffer* b) { mapped = mapped || b == buffer; });
    return mapped;
}

void TSeGraphResourceManager::uploadVertexBuffers() {
    if (!m_resources)
        return;
    // Buffers drawn with a reflection map stay in memory: the renderer rewrites their texture
    // coordinates whenever it draws them. They are looked up in a sorted list, not a table hashed
    // by address, whose node order (and so the heap's layout) would change with every run.
    int32_t mapped = 0;
    // Counts sub-meshes, not distinct buffers: a buffer used by two of them is listed twice, which
    // does no harm to the search. The graph must not change before the second walk, which fills
    // exactly this many places.
    forEachReflectionMappedBuffer(getGraph(), [&](const TScVertexBuffer*) { ++mapped; });
    const TScVertexBuffer** kept = nullptr;
    if (mapped > 0) {
        kept = new (std::nothrow) const TScVertexBuffer*[size_t(mapped)];
        // Without the list nothing is uploaded: every buffer still draws from memory.
        if (!kept)
            return;
        int32_t at = 0;
        forEachReflectionMappedBuffer(getGraph(), [&](const TScVertexBuffer* b) { kept[at++] = b; });
        std::sort(kept, kept + mapped, std::less<const TScVertexBuffer*>());
    }
    for (Resources::Iterator it = m_resources->begin(); !it.isEnd(); it.next()) {
        TScVertexBuffer* buffer = it.value() ? it.value()->getVertexBuffer() : nullptr;
        // With nothing mapped the range is empty, the search fails and each vertex buffer is
        // uploaded. The search must use the same std::less as the sort, which orders unrelated
        // pointers reliably.
        if (buffer && !std::binary_search(kept, kept + mapped, buffer, std::less<const TScVertexBuffer*>()))
            buffer->upload();
    }
    delete[] kept;
}
