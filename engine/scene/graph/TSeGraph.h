#pragma once
// The scene graph: owns every object of a scene (nodes and drawables) and addresses them by graph
// index, never by pointer. It keeps the object table, a name map, the root and the active and
// pending camera and microphone, eight manager slots for per-step and per-frame work (not owned),
// a ring of deferred attach and detach requests, and the bounding-volume kinds new nodes take. It
// is the entry point of the render, audio and collision passes. Main thread only.

#include <cstdint>

#include "engine/core/containers/TScHashString.h"
#include "engine/core/containers/TScHashTable.h"

class TSeCollisionManager;
class TSeGraphAudioManager;
class TSeGraphCamera;
class TSeGraphGroup;
class TSeGraphManager;
class TSeGraphMicrophone;
class TSeGraphNode;
class TSeGraphObject;
class TSeGraphResourceManager;
class TSeGraphStateManager;
class TSeGraphTicker;
class TSePhysicsManager;
class TSeRenderContext;
class TSeRenderQueue;
class TSeSoundScape;
class TSeVisibilityManager;

class TSeGraph {
public:
    static constexpr uint32_t kInitialCapacity = 1024;
    // A table grows to the registered index plus this.
    static constexpr uint32_t kGrowthMargin = 256;
    static constexpr int32_t kInitialRingSize = 50;

    // An empty graph, or null when memory runs out.
    static TSeGraph* create();
    // destroy.
    ~TSeGraph();
    TSeGraph(const TSeGraph&) = delete;
    TSeGraph& operator=(const TSeGraph&) = delete;

    // Unloads the scene through the resource manager (which then no longer belongs to the graph),
    // deletes what is left, the name map and the table; the graph holds nothing afterwards.
    void destroy();
    // Deletes every object and forgets every name and request. Root, camera, microphone and the
    // manager slots stay as they are, and the managers are not told.
    void clear();

    // --- Objects ---------------------------------------------------------------------------------
    // Enters an initialised object at its own index, growing the table when the index lies beyond
    // it. False for a negative or occupied index or when the table cannot grow: the caller still
    // owns the object then.
    bool registerObject(TSeGraphObject* object);
    // Empties the slot and drops every name that maps to the object, which is not deleted.
    TSeGraphObject* unregisterObject(int32_t index);
    // Null for a free slot or an index outside the table.
    TSeGraphObject* getObject(int32_t index) const;
    // Typed lookups by the object's type id; null when the object is not of that kind.
    TSeGraphNode* getNode(int32_t index) const;
    TSeGraphGroup* getGroup(int32_t index) const;
    uint32_t getHighestIndex() const { return m_highestIndex; }
    uint32_t getObjectCount() const { return m_count; }
    uint32_t getCapacity() const { return m_capacity; }
    // A new graph index from the resource manager; -1 without one.
    int32_t allocateIndex(int32_t typeId);

    // --- Structure -------------------------------------------------------------------------------
    // Links the child under the parent by the child's type and tells the managers. Without a parent
    // object (-1 or a free slot) the child stays parentless and the managers hear parent -1. False,
    // with nothing changed and nobody told, for a missing child, a child that has a parent, a type
    // that no list takes, a parent that does not take that type (drawables go under geometries,
    // every other node under groups) or a group that would end up under itself.
    bool attach(int32_t parentIndex, int32_t childIndex);
    // Unlinks the child from its parent's list and tells the managers. A drawable stays in its
    // geometry; only the managers hear of it. False for a missing or parentless child.
    bool detach(int32_t childIndex);
    // Deferred forms, run in order by the next flush; the ring position used, or -1 when the ring
    // is full and cannot grow.
    int32_t queueAttach(int32_t parentIndex, int32_t childIndex);
    int32_t queueDetach(int32_t childIndex);
    // Runs the requests waiting now; requests queued meanwhile wait for the next flush.
    void flushQueue();
    int32_t getQueueReadIndex() const { return m_ringRead; }
    int32_t getQueueWriteIndex() const { return m_ringWrite; }
    int32_t getQueueSize() const { return m_ringSize; }

    int32_t getRootIndex() const { return m_rootIndex; }
    void setRootIndex(int32_t index) { m_rootIndex = index; }
    // Null when the root slot is empty or holds no group.
    TSeGraphGroup* getRoot() const { return getGroup(m_rootIndex); }

    int32_t getActiveCameraIndex() const { return m_cameraIndex; }
    void setActiveCameraIndex(int32_t index) { m_cameraIndex = index; }
    // Null when the slot is empty or holds no camera.
    TSeGraphCamera* getActiveCamera() const;
    // Becomes the active camera when the next frame renders.
    void setPendingCamera(int32_t index) { m_pendingCameraIndex = index; }
    int32_t getPendingCameraIndex() const { return m_pendingCameraIndex; }
    int32_t getActiveMicrophoneIndex() const { return m_microphoneIndex; }
    void setActiveMicrophoneIndex(int32_t index) { m_microphoneIndex = index; }
    // Becomes the active microphone at the next audio frame.
    void setPendingMicrophone(int32_t index) { m_pendingMicrophoneIndex = index; }
    int32_t getPendingMicrophoneIndex() const { return m_pendingMicrophoneIndex; }
    // Null when the active slot is empty or holds no microphone.
    TSeGraphMicrophone* getActiveMicrophone() const;

    // --- Names -----------------------------------------------------------------------------------
    // An equal name already entered now finds the new object.
    void addName(const char* name, TSeGraphObject* object);
    bool removeName(const char* name);
    TSeGraphObject* findByName(const char* name) const;

    // --- Managers (each setter gives the manager this graph; none is owned or told anything) -----
    TSeVisibilityManager* getVisibilityManager() const { return m_visibilityManager; }
    void setVisibilityManager(TSeVisibilityManager* manager);
    TSeGraphAudioManager* getAudioManager() const { return m_audioManager; }
    void setAudioManager(TSeGraphAudioManager* manager);
    TSeGraphTicker* getTicker() const { return m_ticker; }
    void setTicker(TSeGraphTicker* ticker);
    TSeCollisionManager* getCollisionManager() const { return m_collisionManager; }
    void setCollisionManager(TSeCollisionManager* manager);
    TSePhysicsManager* getPhysicsManager() const { return m_physicsManager; }
    void setPhysicsManager(TSePhysicsManager* manager);
    TSeGraphResourceManager* getResourceManager() const { return m_resourceManager; }
    void setResourceManager(TSeGraphResourceManager* manager);
    // The game's session: stored and returned, never called.
    void* getSession() const { return m_session; }
    void setSession(void* session) { m_session = session; }
    TSeGraphStateManager* getStateManager() const { return m_stateManager; }
    void setStateManager(TSeGraphStateManager* manager);

    // --- Bounding-volume kinds of new nodes (existing nodes keep theirs) ------------------------
    void setDefaultBoundsKind(int32_t kind) { m_defaultBoundsKind = kind; }
    int32_t getDefaultBoundsKind() const { return m_defaultBoundsKind; }
    void setDefaultGroupBoundsKind(int32_t kind) { m_defaultGroupBoundsKind = kind; }
    int32_t getDefaultGroupBoundsKind() const { return m_defaultGroupBoundsKind; }

    // --- Forwarders (an empty slot does nothing and gives 0) -------------------------------------
    void tick();
    // Scene time in ms.
    int32_t getTime() const;
    void setTime(int32_t ms);
    void updateVisibility();
    void updateAudioNodes();
    // Loads a scene through the resource manager; false without one.
    bool load(const char* path);
    // Deletes the scene's objects and resources through the resource manager; nothing without one.
    void unloadAll();

    // --- Passes from the root (nothing without a root group) ------------------------------------
    void updateRenderPass(TSeRenderContext* renderContext);
    void updateAudioPass();
    // Run by the ticker once per simulation step.
    void updateCollisionPass();

    // --- Output of a frame -----------------------------------------------------------------------
    // Draws the frame from the active camera (a pending one becomes active first): the tree with
    // view-volume culling, then the render queue. Without an active camera nothing is drawn and no
    // device state changes.
    void render(TSeRenderContext* renderContext);
    // Drawables queue their translucent parts, sprites and particles here while the root renders.
    TSeRenderQueue* getRenderQueue() const { return m_renderQueue; }
    // Positional sound heard from the active microphone (a pending one becomes active first):
    // nothing without one; else the scape takes its range and runs one frame of the root's walk.
    void updateAudio(TSeSoundScape* soundScape);

private:
    enum RequestOperation : uint8_t { REQUEST_ATTACH = 0, REQUEST_DETACH = 1, REQUEST_EMPTY = 2 };
    struct Request {
        int32_t parentIndex;
        int32_t childIndex;
        uint8_t operation;
    };
    using NameMap = TScHashTable<TScHashString, TSeGraphObject*>;

    TSeGraph() = default;
    bool init();
    bool growTable(uint32_t minimumCapacity);
    // Puts the request at the write position, growing a full ring in order; the position or -1.
    int32_t queue(const Request& request);
    bool growRing();
    void resetRing();
    // Tells every installed manager, in the fixed order, of an attach or a detach.
    void notify(int32_t parentIndex, int32_t childIndex, bool attached) const;
    // True when the object is the group or one of its ancestors.
    bool isAncestorOrSelf(const TSeGraphObject* object, const TSeGraphGroup* group) const;
    void traverseRoot(TSeRenderContext* renderContext, uint32_t mask);

    uint32_t m_highestIndex = 0;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    TSeGraphObject** m_objects = nullptr;
    NameMap* m_names = nullptr;
    int32_t m_rootIndex = -1;
    int32_t m_cameraIndex = -1;
    int32_t m_microphoneIndex = -1;

    TSeVisibilityManager* m_visibilityManager = nullptr;
    TSeGraphAudioManager* m_audioManager = nullptr;
    TSeGraphTicker* m_ticker = nullptr;
    TSeCollisionManager* m_collisionManager = nullptr;
    TSePhysicsManager* m_physicsManager = nullptr;
    TSeGraphResourceManager* m_resourceManager = nullptr;
    void* m_session = nullptr;
    TSeGraphStateManager* m_stateManager = nullptr;

    // A ring of m_ringSize entries; a full ring grows instead of dropping requests.
    Request* m_ring = nullptr;
    int32_t m_ringSize = 0;
    int32_t m_ringRead = 0;
    int32_t m_ringWrite = 0;

    int32_t m_pendingCameraIndex = -1;
    int32_t m_pendingMicrophoneIndex = -1;
    // TSeBoundingVolume kinds: 2 is the fast sphere.
    int32_t m_defaultBoundsKind = 2;
    int32_t m_defaultGroupBoundsKind = 2;
    TSeRenderQueue* m_renderQueue = nullptr;
};
