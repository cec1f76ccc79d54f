/*
 * Tests the scene's resource manager by writing small graph files, loading them through a
 * LoaderScene and checking the graph, the results and the order of calls. The helper nodes,
 * managers and listeners append text to a Log owned by the test, so call order is checked by
 * comparing lists. The helper chunk loaders are registered by type number before a load and are
 * called in passes: objects are created in pass 0 and filled and linked in pass 1. Helpers keep
 * raw pointers to logs and counters on the test's stack and own none of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "engine/core/threads/TScSemaphore.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/managers/TSeGraphAudioManager.h"
#include "engine/scene/managers/TSeVisibilityManager.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/resources/TSeGraphResourceListener.h"
#include "engine/scene/resources/TSeResourceLoadThread.h"
#include "tests/engine/scene/loader/LoaderTestSupport.h"

using namespace tse_loader_test;
using tse_scene_test::Log;

namespace {

class ListenerLog : public TSeGraphResourceListener {
public:
    ListenerLog(const char* name, Log* log) : m_name(name), m_log(log) {}
    void onLoaded() override { m_log->push_back(std::string(m_name) + ":loaded"); }
    void onLoadFailed() override { m_log->push_back(std::string(m_name) + ":failed"); }

private:
    const char* m_name;
    Log* m_log;
};

// A group (game node type 2001) that records its hooks.
class HookGroup : public TSeGraphGroup {
public:
    // Logs before calling the base, whose refresh goes on to the children, so a parent's line
    // comes ahead of theirs.
    void refresh() override {
        log->push_back("refresh:" + std::string(getName() ? getName() : "?"));
        TSeGraphGroup::refresh();
    }
    // The mask is part of the text, so one call with combined passes reads differently from
    // several calls with one bit each: 14 is 2 + 4 + 8.
    void traverse(TSeRenderContext* rc, uint32_t mask) override {
        log->push_back("traverse" + std::to_string(mask) + ":" + (getName() ? getName() : "?"));
        TSeGraphGroup::traverse(rc, mask);
    }
    // Does not call the base, yet the children's hooks still appear in the expected log, so the
    // walk down the tree belongs to the caller and not to this hook.
    void postLoad(int32_t a, int32_t b) override {
        log->push_back("postLoad(" + std::to_string(a) + "," + std::to_string(b) + "):" + getName());
    }
    // Null until HookChunks sets it right after creation in pass 0. The hooks use it unchecked, so
    // it must be set before any of them runs.
    Log* log = nullptr;
};

class ShapeCollider : public TSeGraphCollider {
public:
    // The shape kind is set first so that it is already in place when the base init runs. It is
    // fixed here and does not come from the kind stored in the chunk.
    bool init(TSeGraph* graph, int32_t index, int32_t typeId) {
        setShapeKind(SHAPE_HEIGHT_FIELD);
        return TSeGraphCollider::init(graph, index, typeId);
    }
    // Reports no contacts and, below, accepts no shape, so the collider adds nothing to collision
    // results and serves only to record its hooks.
    int32_t collide(TSeGraphCollider&, TSeContact*) override { return 0; }
    bool acceptsShape(int32_t) const override { return false; }
    void updateShape() override { log->push_back("updateShape:" + std::string(getName())); }
    void refresh() override { log->push_back("refresh:" + std::string(getName())); }
    Log* log = nullptr;
};

// Game nodes as hook groups (layout of a group chunk), and colliders of kind 9 as shape
// colliders named by the chunk: parent id, kind, name.
class HookChunks : public TSeGraphChunkLoader {
public:
    HookChunks(TSeGraphChunkLoader* groups, Log* log) : m_groups(groups), m_log(log) {}
    // Colliders are handled here in both passes. For groups only creation is replaced: pass 0
    // makes a HookGroup under the chunk's id, and pass 1 hands the unread stream to the wrapped
    // group loader, which fills that same object and may set rootIndex. A failed creation returns
    // false.
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& ids,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override {
        if (chunk.type == TSE_OBJECT_COLLIDER)
            return loadCollider(graph, pass, stream, ids, chunk);
        if (pass == 1)
            return m_groups->load(graph, pass, stream, ids, chunk, rootIndex);
        HookGroup* g =
            tseCreateRegistered<HookGroup>(graph, ids.getOrAllocate(chunk.id, chunk.type), chunk.type);
        if (g)
            g->log = m_log;
        return g != nullptr;
    }

private:
    bool loadCollider(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& ids,
                      const TSeGraphChunkHeader& chunk) {
        // Both passes ask for the same chunk id, so pass 1 gets the index under which pass 0
        // registered the collider.
        const int32_t index = ids.getOrAllocate(chunk.id, chunk.type);
        if (pass == 0) {
            ShapeCollider* c = tseCreateRegistered<ShapeCollider>(graph, index, chunk.type);
            if (c)
                c->log = m_log;
            return c != nullptr;
        }
        uint32_t parent = 0;
        uint16_t kind = 0;
        // The reads follow the byte order of the chunk, and the chain stops at the first failure,
        // so a short chunk is never linked to a parent. The kind is read only to move the stream
        // on to the name.
        return stream.readUInt32(&parent) && stream.readUInt16(&kind) &&
               ids.getLoader()->readName(stream, graph->getObject(index)) &&
               ids.getLoader()->connectParent(stream, ids, chunk.id, parent, chunk.type);
    }

    TSeGraphChunkLoader* m_groups;
    Log* m_log;
};

// Records rebuild and reset only. The empty onAttach keeps attached colliders out of the log, so
// expected lists need no lines for them.
class LoggingPhysics : public tse_scene_test::RecordingPhysicsManager {
public:
    using RecordingPhysicsManager::RecordingPhysicsManager;
    void rebuild() override { m_log->push_back("rebuild"); }
    void reset() override { m_log->push_back("reset:physics"); }
    void onAttach(int32_t, int32_t) override {}
};

// Replaces the reset of any manager type that declares it virtual and has a default constructor.
// The base reset is not called, so only the log shows that it ran.
template <class Base>
class ResetLog : public Base {
public:
    ResetLog(const char* name, Log* log) : m_name(name), m_log(log) {}
    void reset() override { m_log->push_back(std::string("reset:") + m_name); }

private:
    const char* m_name;
    Log* m_log;
};

class ResetCollision : public TSeCollisionManager {
public:
    explicit ResetCollision(Log* log) : m_log(log) {}
    void update() override {}
    void reset() override { m_log->push_back("reset:collision"); }

private:
    Log* m_log;
};

// Blocks the load that reaches its chunk (type 6) until released.
class GateChunk : public TSeGraphChunkLoader {
public:
    // Blocks in pass 0 only, so each load needs exactly one post of release per gate chunk.
    // Posting reached before waiting tells the test that the worker is inside the load.
    bool load(TSeGraph*, int32_t pass, TScBoundedReader&, TSeGraphIdTable&, const TSeGraphChunkHeader&,
              int32_t&) override {
        if (pass == 0) {
            reached.post();
            release.wait();
        }
        return true;
    }
    TScSemaphore reached, release;
};

// Aborts the load from within its chunk, as another thread would.
class AbortChunk : public TSeGraphChunkLoader {
public:
    // Returns true even after aborting, so a failed load must come from the abort flag and not
    // from this loader's result. Calls are counted in every pass.
    bool load(TSeGraph* graph, int32_t, TScBoundedReader&, TSeGraphIdTable&, const TSeGraphChunkHeader&,
              int32_t&) override {
        graph->getResourceManager()->abort();
        ++calls;
        return true;
    }
    int32_t calls = 0;
};

// Counts its own destruction in the test's counter, which must outlive it. It has no pixels:
// locking a level gives null.
class CountingTexture : public TScTexture {
public:
    explicit CountingTexture(int32_t* deleted) : m_deleted(deleted) {}
    ~CountingTexture() override { ++*m_deleted; }
    void getInfo(int32_t*, int32_t*, int32_t*, int32_t*) override {}
    TScSurface* lockLevel(int32_t, int32_t) override { return nullptr; }
    void unlockLevel(int32_t) override {}

private:
    int32_t* m_deleted;
};

class CountingObject : public TSeResourceObject {
public:
    explicit CountingObject(int32_t* deleted) : m_deleted(deleted) {}
    ~CountingObject() override { ++*m_deleted; }

private:
    int32_t* m_deleted;
};

}  // namespace

TEST(TSeGraphResourceManager, FileNumbersAndIndicesRestartWithEachUnload) {
    LoaderScene s;
    TSeGraphResourceManager& m = *s.resources;
    EXPECT_EQ(m.getFileNumber("a"), 0);
    EXPECT_EQ(m.getFileNumber("b"), 1);
    EXPECT_EQ(m.getFileNumber("a"), 0);
    EXPECT_EQ(m.getFileNumber(nullptr), -1);
    // The argument does not select a separate sequence: 2, 3, 2 yield 0, 1, 2 from one counter.
    EXPECT_EQ(m.allocateIndex(2), 0);
    EXPECT_EQ(m.allocateIndex(3), 1);
    EXPECT_EQ(m.allocateIndex(2), 2);
    m.unloadAll();
    EXPECT_EQ(m.getFileNumber("b"), 0);
    EXPECT_EQ(m.allocateIndex(2), 0);

    // 16-bit numbers: the 65 537th path gets none.
    m.unloadAll();
    // The unload above matters: "b" would otherwise still hold number 0 and "p0" would get 1. Once
    // the table is full, a known path is still found, as "p65535" shows.
    for (int32_t i = 0; i < TSeGraphResourceManager::kMaxFileNumbers; ++i)
        ASSERT_EQ(m.getFileNumber(("p" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(m.getFileNumber("one too many"), -1);
    EXPECT_EQ(m.getFileNumber("p65535"), 65535);
}

TEST(TSeGraphResourceManager, AbortTextRemovedResourcesAndListeners) {
    LoaderScene s;
    TSeGraphResourceManager& m = *s.resources;
    m.setAborted(true);
    EXPECT_TRUE(m.isAborted());
    EXPECT_EQ(s.error(), "Loading aborted!");
    m.setAborted(false);
    EXPECT_FALSE(m.isAborted());
    // Clearing the flag leaves the message in place.
    EXPECT_EQ(s.error(), "Loading aborted!");

    int32_t deleted = 0;
    TSeResourceHolder* holder = TSeResourceHolder::forObject(new CountingObject(&deleted));
    EXPECT_EQ(m.putResource(5, holder), holder);
    TSeResourceHolder* other = TSeResourceHolder::forObject(new CountingObject(&deleted));
    // Putting into a taken id stores the new holder and returns the displaced one, while a free id
    // returns the holder just passed. Displaced and removed holders go back to the caller with
    // their payload alive, hence the zero count and the release and delete of both below.
    EXPECT_EQ(m.putResource(5, other), holder);
    EXPECT_EQ(m.removeResource(5), other);
    EXPECT_EQ(m.removeResource(5), nullptr);
    EXPECT_EQ(deleted, 0);
    for (TSeResourceHolder* h : {holder, other}) {
        h->release();
        delete h;
    }
    EXPECT_EQ(deleted, 2);

    // A file without a root fails although no message was set; every listener hears it.
    Log log;
    ListenerLog first("first", &log), second("second", &log), third("third", &log);
    ASSERT_TRUE(m.addListener(&first));
    ASSERT_TRUE(m.addListener(&second));
    ASSERT_TRUE(m.addListener(&third));
    m.removeListener(&second);
    // Drops the abort message left from above, so the null text checked after the failed load
    // shows that a missing root sets no message.
    m.setErrorText(nullptr);
    GraphFileWriter w;
    w.material(3, 1, GraphFileWriter::Material());
    w.rawBytes({});
    s.write("rootless.bin", w);
    EXPECT_FALSE(s.load("rootless.bin"));
    EXPECT_EQ(m.getErrorText(), nullptr);
    s.write("rooted.bin", rootedWriter());
    EXPECT_TRUE(s.load("rooted.bin"));
    EXPECT_EQ(log, (Log{"first:failed", "third:failed", "first:loaded", "third:loaded"}));
    // Reset also drops the listeners: the load after it succeeds, but the log stays at four lines
    // instead of growing to six.
    m.reset();
    EXPECT_TRUE(s.load("rooted.bin"));
    EXPECT_EQ(log.size(), 4u);
}

TEST(TSeGraphResourceManager, HoldersReleaseByKind) {
    int32_t textures = 0;
    CountingTexture* shared = new CountingTexture(&textures);
    // Two holders share one texture, but only the image holder deletes it on release. The id
    // holder is released first, so a count still at 0 proves that it merely lets go of its
    // pointer.
    TSeResourceHolder* byImage = TSeResourceHolder::forImageTexture(shared);
    TSeResourceHolder* byId = TSeResourceHolder::forTexture(shared);
    byId->release();
    EXPECT_EQ(textures, 0);
    EXPECT_FALSE(byId->hasPayload());
    byImage->release();
    EXPECT_EQ(textures, 1);
    EXPECT_FALSE(byImage->hasPayload());
    delete byId;
    delete byImage;

    // Typed views answer only for their kind.
    int32_t objects = 0;
    TSeResourceHolder* object = TSeResourceHolder::forObject(new CountingObject(&objects));
    EXPECT_EQ(object->getTexture(), nullptr);
    EXPECT_EQ(object->getVertexBuffer(), nullptr);
    EXPECT_NE(object->getObject(), nullptr);
    object->release();
    delete object;
    EXPECT_EQ(objects, 1);
}

TEST(TSeGraphResourceManager, PreparesALoadedTreeInOrder) {
    Log log;
    LoggingPhysics physics("phy", &log);
    LoaderScene s;
    s.graph->setPhysicsManager(&physics);
    // Fetches the regular group loader so that pass 1 can be forwarded to it. Only game node type
    // 2001 and colliders are redirected; plain groups keep their own loader.
    HookChunks hooks(s.loader->findChunkLoader(TSE_OBJECT_GROUP), &log);
    s.loader->registerChunkLoader(2001, &hooks);
    s.loader->registerChunkLoader(TSE_OBJECT_COLLIDER, &hooks);
    GraphFileWriter w;
    w.gameNode(2001, 1, kNone, "root");
    // 2002 - 1 is 2001 again, so the child also becomes a HookGroup.
    w.gameNode(2002 - 1, 2, 1, "child");
    // The bytes are a four-byte parent id with the low byte first (1), a two-byte kind (9), a name
    // length (2) and the name "c1". The next chunk hangs "c2" under node 2 in the same way.
    w.raw(TSE_OBJECT_COLLIDER, 1, 3, {1, 0, 0, 0, 9, 0, 2, 'c', '1'});
    w.raw(TSE_OBJECT_COLLIDER, 1, 4, {2, 0, 0, 0, 9, 0, 2, 'c', '2'});
    s.write("hooks.bin", w);
    ASSERT_TRUE(s.load("hooks.bin")) << s.error();
    const Log expected = {// The previous scene goes first.
                          "reset:physics",
                          // Refresh: the node, its leaf children, then the child groups.
                          "refresh:root", "refresh:c1", "refresh:child", "refresh:c2",
                          // One traversal with the three passes' masks together.
                          "traverse14:root",
                          // Collider shapes before their group's hook, depth first.
                          "updateShape:c1", "postLoad(0,0):root", "updateShape:c2", "postLoad(0,0):child",
                          "rebuild"};
    EXPECT_EQ(log, expected);
}

TEST(TSeGraphResourceManager, UnloadResetsManagersAndForgetsRootCameraAndMicrophone) {
    Log log;
    LoggingPhysics physics("phy", &log);
    ResetCollision collision(&log);
    ResetLog<TSeVisibilityManager> visibility("visibility", &log);
    ResetLog<TSeGraphAudioManager> audio("audio", &log);
    LoaderScene s;
    s.graph->setPhysicsManager(&physics);
    s.graph->setCollisionManager(&collision);
    s.graph->setVisibilityManager(&visibility);
    s.graph->setAudioManager(&audio);
    s.write("scene.bin", rootedWriter());
    ASSERT_TRUE(s.load("scene.bin"));
    // These indices need not name a real camera or microphone; they only have to differ from the
    // -1 expected after the unload.
    s.graph->setActiveCameraIndex(0);
    s.graph->setActiveMicrophoneIndex(0);
    // The load has already logged resets of its own, because it clears the previous scene first.
    // Without this the list below would hold them too.
    log.clear();
    s.resources->unloadAll();
    EXPECT_EQ(log, (Log{"reset:physics", "reset:collision", "reset:visibility", "reset:audio"}));
    EXPECT_EQ(s.graph->getRootIndex(), -1);
    EXPECT_EQ(s.graph->getActiveCameraIndex(), -1);
    EXPECT_EQ(s.graph->getActiveMicrophoneIndex(), -1);
    EXPECT_EQ(s.graph->getObjectCount(), 0u);
    EXPECT_EQ(s.resources->getResourceCount(), 0);
}

TEST(TSeGraphResourceManager, UploadsTheVertexBuffersNoReflectionMapDraws) {
    LoaderScene s;
    s.image("env.tga");
    GraphFileWriter w = rootedWriter();
    w.geometry(2, 1, "");
    GraphFileWriter::VertexBuffer vb;
    vb.vertices.resize(3);
    w.vertexBuffer(10, vb);  // drawn with a reflection map
    w.vertexBuffer(11, vb);  // drawn without
    w.vertexBuffer(12, vb);  // drawn by nothing
    w.material(13, 1, GraphFileWriter::Material());
    w.texture(14, "env.tga");
    GraphFileWriter::SubMesh mapped;
    mapped.vertexBuffer = 10;
    mapped.material = 13;
    mapped.reflectionMap = 14;
    mapped.count = 3;
    // Copies the mapped submesh, then switches to buffer 11 and removes the reflection map, so the
    // two differ in nothing else that could decide the upload.
    GraphFileWriter::SubMesh plain = mapped;
    plain.vertexBuffer = 11;
    plain.reflectionMap = kNone;
    GraphFileWriter::Mesh mesh;
    mesh.parent = 2;
    mesh.subMeshes = {mapped, plain};
    w.mesh(15, 3, mesh);
    s.write("buffers.bin", w);
    ASSERT_TRUE(s.load("buffers.bin")) << s.error();
    std::vector<TScVertexBuffer*> expected = {s.chunkResource("buffers.bin", 11)->getVertexBuffer(),
                                              s.chunkResource("buffers.bin", 12)->getVertexBuffer()};
    // The test fixes which buffers are uploaded, not their order, so both lists are sorted.
    // Uploading one twice would still fail, as the lengths would differ.
    std::sort(expected.begin(), expected.end());
    std::sort(s.device.uploads.begin(), s.device.uploads.end());
    EXPECT_EQ(s.device.uploads, expected);
}

TEST(TSeGraphResourceManager, LoadMoreAddsAnUnattachedTreeToTheScene) {
    LoaderScene s;
    s.write("scene.bin", rootedWriter());
    GraphFileWriter more;
    more.group(1, kNone, "more");
    s.write("more.bin", more);
    ASSERT_TRUE(s.load("scene.bin"));
    const int32_t root = s.graph->getRootIndex();
    // Returns the index of the new tree's top node, or -1 when the file cannot be loaded. The
    // current root stays, and the new node has parent -1 until someone attaches it.
    const int32_t added = s.resources->loadMore("more.bin");
    ASSERT_GE(added, 0);
    EXPECT_NE(added, root);
    EXPECT_EQ(s.graph->getRootIndex(), root);
    EXPECT_EQ(s.graph->getObject(added)->getParentIndex(), -1);
    EXPECT_STREQ(s.graph->getObject(added)->getName(), "more");
    EXPECT_EQ(s.resources->loadMore("missing.bin"), -1);
}

TEST(TSeGraphResourceManager, AbortStopsTheLoadAtTheNextChunk) {
    LoaderScene s;
    AbortChunk aborting;
    s.loader->registerChunkLoader(6, &aborting);
    GraphFileWriter w = rootedWriter();
    w.raw(6, 1, 50, {});
    w.raw(6, 1, 51, {});
    s.write("aborted.bin", w);
    EXPECT_FALSE(s.load("aborted.bin"));
    // The first chunk aborts in pass 0, so neither the second chunk nor pass 1 is reached. Two
    // chunks over two passes would otherwise give 4 calls.
    EXPECT_EQ(aborting.calls, 1);
    EXPECT_EQ(s.error(), "Loading aborted!");
    // The next load clears the flag.
    s.loader->unregisterChunkLoader(6);
    EXPECT_TRUE(s.load("aborted.bin"));
}

TEST(TSeGraphResourceManager, OneBackgroundLoadAtATime) {
    LoaderScene s;
    GateChunk gate;
    s.loader->registerChunkLoader(6, &gate);
    GraphFileWriter w = rootedWriter();
    w.raw(6, 1, 50, {});
    s.write("slow.bin", w);
    ASSERT_TRUE(s.resources->loadInBackground("slow.bin"));
    // From here the worker is known to be held inside the load, so the refusal of a second load
    // and the isDone check do not depend on timing.
    gate.reached.wait();
    EXPECT_FALSE(s.resources->loadInBackground("slow.bin"));
    TSeResourceLoadThread* first = s.resources->getLoadThread();
    EXPECT_FALSE(first->isDone());
    gate.release.post();
    first->join();
    EXPECT_TRUE(first->isDone());
    EXPECT_TRUE(first->succeeded());
    EXPECT_TRUE(s.graph->getRoot());

    // A finished load makes room for the next.
    gate.release.post();
    ASSERT_TRUE(s.resources->loadInBackground("slow.bin"));
    ASSERT_TRUE(s.resources->getLoadThread());
    gate.reached.wait();
    // The graph and the gate are left alone until the worker is done.
    s.resources->getLoadThread()->join();
    EXPECT_TRUE(s.resources->getLoadThread()->succeeded());
}
