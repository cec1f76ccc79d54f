#pragma once
// The graph manager in the scene graph's resource slot, which owns the loading of a scene: it
// hands out graph indices, numbers every file path it sees, keeps the resources that graph files
// share under resource keys (it owns the holders and what they hold), runs a load through the
// installed graph loader and prepares the loaded tree (refresh, bounds, post-load hooks, physics,
// vertex-buffer upload), keeps the last error text, lets another thread cancel a load, tells load
// listeners, and unloads a scene with all its objects and resources. The loader and the listeners
// are not owned. A load may run on a worker thread (loadInBackground); the caller then leaves the
// graph, the manager and the file system alone until the worker is done.
//
// The game's level loader derives from it.

#include <atomic>
#include <cstdint>

#include "engine/core/containers/TScDynamicArray.h"
#include "engine/core/containers/TScHashString.h"
#include "engine/core/containers/TScHashTable.h"
#include "engine/core/threads/TScMutex.h"
#include "engine/scene/managers/TSeGraphManager.h"
#include "engine/scene/resources/TSeResourceKey.h"

class TSeGraphGroup;
class TSeGraphLoader;
class TSeGraphResourceListener;
class TSeResourceHolder;
class TSeResourceLoadThread;
class TScVertexBuffer;

class TSeGraphResourceManager : public TSeGraphManager {
public:
    // File numbers are 16 bits: a load that would need more paths fails.
    static constexpr int32_t kMaxFileNumbers = 0x10000;

    // An initialised manager, or null.
    static TSeGraphResourceManager* create();
    TSeGraphResourceManager();
    // Waits for a background load, deletes the graph's objects (they use the resources) and every
    // resource, leaves the graph's slot and frees what it owns. The other managers are not reset.
    ~TSeGraphResourceManager() override;

    // unloadAll, no error text, no listeners.
    void reset() override;

    // --- Listeners (not owned; told in the order added) ------------------------------------------
    virtual bool addListener(TSeGraphResourceListener* listener);
    virtual void removeListener(TSeGraphResourceListener* listener);
    virtual void clearListeners();

    // --- Loading ---------------------------------------------------------------------------------
    virtual TSeGraphLoader* getLoader() const { return m_loader; }
    virtual void setLoader(TSeGraphLoader* loader) { m_loader = loader; }
    // Unloads the scene, loads the file as the new one and prepares it; false when there is no
    // loader, the loader failed or the load was aborted (the error text tells why; what was made
    // stays until the next unload). Listeners hear the outcome.
    virtual bool load(const char* path);
    virtual bool isAborted() const { return m_aborted.load(std::memory_order_acquire); }
    // True sets the text "Loading aborted!" and then the flag; false clears the flag only.
    virtual void setAborted(bool aborted);
    virtual void abort() { setAborted(true); }

    // --- Indices, files and resources ------------------------------------------------------------
    // The next graph index (0 after an unload); the type is for subclasses.
    virtual int32_t allocateIndex(int32_t typeId);
    // Deletes every object of the graph and every resource; indices and file numbers start again
    // at 0, and the graph has no root, camera or microphone.
    virtual void unloadAll();
    // The number of the exact path text, given at its first sight since the last unload; -1 for
    // a null path, when all 65 536 numbers are taken or memory runs out.
    virtual int32_t getFileNumber(const char* path);
    // Enters the holder under the key; an entry with that key gets the new holder. Returns the
    // previous holder (neither released nor deleted), or the new one when there was none.
    virtual TSeResourceHolder* putResource(TSeResourceKey key, TSeResourceHolder* holder);
    // Removes the entry and hands its holder (payload untouched) to the caller; null when absent.
    virtual TSeResourceHolder* removeResource(TSeResourceKey key);
    virtual TSeResourceHolder* findResource(TSeResourceKey key) const;
    // True when a mesh of the graph draws the buffer in a sub-mesh with a reflection map.
    bool isReflectionMapped(const TScVertexBuffer* buffer) const;
    int32_t getResourceCount() const { return m_resources ? m_resources->size() : 0; }

    // --- Errors ----------------------------------------------------------------------------------
    virtual const char* getErrorText() const { return m_errorText; }
    // Keeps a copy (null clears).
    virtual void setErrorText(const char* text);

    // The registry, the resource map and the listener array; false when any cannot be had.
    virtual bool init();

    // --- Background load -------------------------------------------------------------------------
    // Runs load (path) on a worker thread; false while an earlier one runs or when the thread
    // cannot be made or started.
    virtual bool loadInBackground(const char* path);
    virtual TSeResourceLoadThread* getLoadThread() const { return m_loadThread; }

    // Loads a file into the current scene (no unload, the loader's cache kept) and prepares its
    // root, which is returned unattached; -1 on failure.
    virtual int32_t loadMore(const char* path);

    // --- The steps that prepare a loaded tree ----------------------------------------------------
    // Refreshes the node, its children list by list, then the child groups; then its bounds.
    virtual void refreshTree(TSeGraphGroup* node);
    // The render, audio and collision passes at once, then the post-load hooks.
    virtual void finishLoad(TSeGraphGroup* node);
    // Collider shapes, then the group's postLoad, then the child groups depth first.
    virtual void runPostLoad(TSeGraphGroup* node);
    // Moves every vertex buffer to the device, except those a reflection map draws, whose texture
    // coordinates the renderer rewrites.
    virtual void uploadVertexBuffers();

protected:
    // Every listener in the order added: loaded, or failed.
    void notifyListeners(bool loaded);

private:
    using FileNumbers = TScHashTable<TScHashString, uint16_t>;
    using Resources = TScHashTable<TSeResourceKey, TSeResourceHolder*, TSeResourceKeyTraits>;

    // Releases and deletes every holder and empties the map.
    void releaseResources();

    TSeGraphLoader* m_loader = nullptr;
    int32_t m_nextIndex = 0;
    int32_t m_nextFileNumber = 0;
    FileNumbers* m_fileNumbers = nullptr;
    Resources* m_resources = nullptr;
    // Set by the loading thread and by a thread that aborts the load.
    char* m_errorText = nullptr;
    TScMutex m_errorLock;
    TScDynamicArray* m_listeners = nullptr;
    TSeResourceLoadThread* m_loadThread = nullptr;
    // Written by whoever cancels, read by the loading thread before every chunk.
    std::atomic<bool> m_aborted{false};
};
