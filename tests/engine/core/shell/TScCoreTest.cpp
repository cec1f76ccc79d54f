/*
 * Exercises the core context from creation to destruction: its clock, event dispatch, owned
 * objects, heap, math tables and file services. The fixture creates a context on a fake system
 * whose tick count the tests set by hand, and most tests then compare what TScCore reports with
 * the fields of that context. Tests that destroy the context themselves also detach it and release
 * its memory, in that order. Where a process exit is expected, the fake throws an exception,
 * unless a death test needs the process to end for real.
 */
#include <unistd.h>

#include <climits>

#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/math/TScMath.h"
#include "engine/core/math/TScMathTables.h"
#include "engine/core/math/TScRandom.h"
#include "engine/core/shell/TScFatal.h"
#include "engine/core/shell/TScListenerList.h"
#include "tests/engine/core/ShellTestSupport.h"

namespace {
class TScCoreTest : public TScWinceShell {
protected:
    void SetUp() override {
        TScWinceShell::SetUp();
        // Only 256 ms short of the 32-bit wrap, so small advances already carry the system count
        // through zero.
        fake->tickCount = 0xFFFFFF00u;
        TScAppPrefs prefs{};
        TScCore::createContext(&prefs);
    }
};
}  // namespace

TEST_F(TScCoreTest, ClockBridgesWrapsAndTreatsJumpsAsOneMillisecond) {
    struct Step {
        uint32_t systemCount;
        int32_t expectedClock;
    };
    // Context created at 0xFFFFFF00: clock 0.
    const Step steps[] = {
        {0xFFFFFF00u, 0},
        {0xFFFFFF00u, 0},                                 // same millisecond
        {0xFFFFFFF0u, 0xF0},                              //
        {0x00000010u, 0xF0 + 32},                         // wrap of the system count
        {0x00000010u + 300000u, 0xF0 + 32 + 300000},      // exactly five minutes still counts
        {0x00000010u + 600001u, 0xF0 + 32 + 300000 + 1},  // more than five minutes: 1 ms
        {0x00000005u, 0xF0 + 32 + 300000 + 2},            // backwards: 1 ms
    };
    for (const Step& s : steps) {
        fake->tickCount = s.systemCount;
        EXPECT_EQ(TScCore::getTick(), s.expectedClock) << std::hex << s.systemCount;
    }
    // The system count has not moved since the last row, so this reading adds nothing and must
    // equal the 32-bit total.
    EXPECT_EQ(TScCore::getTick64(), int64_t(0xF0 + 32 + 300000 + 2));
}

TEST_F(TScCoreTest, Clock64KeepsCountingWhereTheClockWraps) {
    TScContext* c = TScCore::getContext();
    // Only the totals are moved, not the system count they are measured from, so the next reading
    // adds exactly 0x200. That takes the 32-bit clock past 0x7FFFFFFF into negative values, while
    // the 64-bit one goes on to 0x80000100.
    c->clock = 0x7FFFFF00;
    c->clock64 = 0x7FFFFF00;
    fake->tickCount += 0x200;
    EXPECT_EQ(TScCore::getTick64(), int64_t(0x80000100));
    EXPECT_EQ(c->clock, int32_t(0x80000100u));
}

TEST_F(TScCoreTest, UnconsumedCloseExitsButUnconsumedFocusLossDoesNothing) {
    struct Quiet : TScSystemListener {
        int calls = 0;
        bool onSystemEvent(int32_t, int32_t, int32_t) override {
            ++calls;
            return false;
        }
    } quiet;
    TScCore::addSystemListener(&quiet, 0);
    TScContext* c = TScCore::getContext();
    tscDispatchSystemEvent(c, TSC_EVENT_FOCUS_LOST, 1, 0);
    EXPECT_EQ(quiet.calls, 1);
    EXPECT_TRUE(fake->filtered({"ExitProcess"}).empty());
    // A close that no listener consumes destroys the context and then calls ExitProcess; the fake
    // turns that call into an exception, which lets the test go on and look at the result.
    EXPECT_THROW(tscDispatchSystemEvent(c, TSC_EVENT_CLOSE, 2, 0), TScFakeExit);
    EXPECT_EQ(fake->filtered({"ExitProcess"}), (std::vector<std::string>{"ExitProcess(0)"}));
    EXPECT_EQ(TScCore::getContext(), nullptr);
}

TEST_F(TScCoreTest, SystemEventsStopAtTheFirstConsumer) {
    struct L : TScSystemListener {
        bool consume;
        int calls = 0;
        bool onSystemEvent(int32_t, int32_t, int32_t) override {
            ++calls;
            return consume;
        }
    } high, low;
    high.consume = true;
    low.consume = false;
    // Added in ascending order on purpose: the listener with the larger number is asked first,
    // whatever the order of registration.
    TScCore::addSystemListener(&low, 1);
    TScCore::addSystemListener(&high, 2);
    // An exit here would surface as an uncaught TScFakeExit and fail the test, so this also shows
    // that a consumed close leaves the program running.
    tscDispatchSystemEvent(TScCore::getContext(), TSC_EVENT_CLOSE, 2, 0);
    EXPECT_EQ(high.calls, 1);
    EXPECT_EQ(low.calls, 0);
}

TEST_F(TScCoreTest, PointerEventsGiveEveryListenerAFreshRecord) {
    struct Mangler : TScInputListener {
        std::vector<int32_t> seen;
        int32_t onPointerDown(TScPointerEvent* e) override {
            seen.push_back(e->x);
            // Spoils the record after noting it. Were one record shared by all listeners, b, which
            // runs after a, would see -1 instead of 5.
            e->x = -1;
            return 0;
        }
        int32_t onPointerExtra(TScPointerEvent* e) override {
            return e->y + static_cast<int32_t>(seen.size());
        }
    } a, b;
    TScContext* c = TScCore::getContext();
    EXPECT_EQ(tscDispatchPointerExtra(c, 1, 2), 0) << "no listener";
    tscDispatchPointerEvent(c, 5, 6, 1);  // nothing registered: returns at once
    TScCore::addInputListener(&a, 1);
    TScCore::addInputListener(&b, 0);
    tscDispatchPointerEvent(c, 5, 6, 1);
    EXPECT_EQ(a.seen, std::vector<int32_t>{5});
    EXPECT_EQ(b.seen, std::vector<int32_t>{5});
    // Makes the two results differ: a answers 2 + 1 = 3 and b, called last, 2 + 2 = 4.
    b.seen.push_back(0);
    EXPECT_EQ(tscDispatchPointerExtra(c, 1, 2), 4) << "the last listener's result";
}

TEST_F(TScCoreTest, DestroyDeletesOwnedObjectsButNeverListeners) {
    // Static because the lambdas below become plain function pointers and so cannot capture a
    // local. It is cleared at the start, as it outlives a single run of the test.
    static std::vector<std::string> events;
    events.clear();
    struct Counted : TScFrameController {
        ~Counted() override { events.push_back("listener deleted"); }
    };
    auto* controller = new Counted();
    TScCore::addFrameController(controller, 0);
    TScContext* c = TScCore::getContext();
    // Only the addresses of these bytes matter. They serve as non-null device pointers, and the
    // destroy functions set below merely log the call without looking at the object.
    static char audio, graphics, images;
    c->audioDevice = reinterpret_cast<TScAudioDevice*>(&audio);
    c->graphicsDevice = reinterpret_cast<TScGraphicsDevice*>(&graphics);
    c->imageManager = reinterpret_cast<TSc2DImageManager*>(&images);
    c->foreign.destroyAudioDevice = [](TScAudioDevice*) { events.push_back("audio"); };
    c->foreign.destroyGraphicsDevice = [](TScGraphicsDevice*) { events.push_back("graphics"); };
    c->foreign.destroyImageManager = [](TSc2DImageManager*) { events.push_back("images"); };
    TScCore::setWorkingDirectory("levels/");
    EXPECT_STREQ(TScCore::getWorkingDirectory(), "levels/");
    TScCore::destroyContext(c);
    // Images go before the graphics device. The missing "listener deleted" entry shows that the
    // controller still belongs to the caller, who deletes it below.
    EXPECT_EQ(events, (std::vector<std::string>{"audio", "images", "graphics"}));
    EXPECT_EQ(c->graphicsDevice, nullptr);
    EXPECT_EQ(c->frameControllers, nullptr);
    delete controller;
    // destroyContext empties the context but leaves its memory readable, which the checks above
    // rely on. The pointer is detached first so that nothing reaches the context afterwards; the
    // destructor is then called by hand, because the memory goes back through tscWinceFreeSystem
    // and not through delete.
    TScCore::setContext(nullptr);
    c->~TScContext();
    tscWinceFreeSystem(c);
}

TEST_F(TScCoreTest, InitLocksTheHeapMakesTheListsAndIdentityHooksAndReadsDiskFirst) {
    TScContext* c = TScCore::getContext();
    EXPECT_TRUE(c->heapLocking);
    EXPECT_EQ(c->defaultFileSource, 1);
    EXPECT_EQ(c->clock, 0);
    EXPECT_NE(c->frameControllers, nullptr);
    EXPECT_NE(c->inputListeners, nullptr);
    EXPECT_NE(c->systemListeners, nullptr);
    for (TScHookFn* table : c->hookTables) {
        ASSERT_NE(table, nullptr);
        // Until something replaces them, hooks return their argument unchanged, so callers can run
        // a value through them without testing for null.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(table[i](1234 + i), 1234 + i);
        EXPECT_EQ(table[0], table[7]);
        EXPECT_EQ(table[8], table[15]);
    }
    TScCore::setDefaultFileSource(2);
    EXPECT_EQ(TScCore::getDefaultFileSource(), 2);
}

// The file layer takes only sources 1-4; the context must refuse the same, or the two disagree
// about where files come from.
TEST_F(TScCoreTest, DefaultFileSourceTakesOnlySourcesOneToFour) {
    TScContext* c = TScCore::getContext();
    struct Case {
        int32_t source;
        int32_t expected;
    };
    // Order matters, because a refused source leaves the previous one in force: 0 and 5 keep the 2
    // of the first row, and INT32_MIN keeps the 3 before it.
    const Case cases[] = {{2, 2}, {0, 2},         {5, 2}, {-1, 2},       {4, 4},
                          {3, 3}, {INT32_MIN, 3}, {1, 1}, {INT32_MAX, 1}};
    for (const Case& k : cases) {
        TScCore::setDefaultFileSource(k.source);
        EXPECT_EQ(TScCore::getDefaultFileSource(), k.expected) << k.source;
        EXPECT_EQ(c->fileSystem->getDefaultFileSource(), k.expected) << k.source;
    }
}

// Worker threads (audio output) stop on the quit flag, so it must be up before the context goes.
TEST_F(TScCoreTest, FatalErrorRaisesTheQuitFlagBeforeTearingDown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the flag is never lowered
    TScContext* c = TScCore::getContext();
    static char graphics;
    c->graphicsDevice = reinterpret_cast<TScGraphicsDevice*>(&graphics);
    // Runs in the child process while the context is being torn down and reports through the exit
    // code: 7 if the quit flag was already up, 8 if not.
    c->foreign.destroyGraphicsDevice = [](TScGraphicsDevice*) { _exit(tscIsQuitRequested() ? 7 : 8); };
    EXPECT_EXIT(TScCore::fatalError("Broken data."), ::testing::ExitedWithCode(7), "");
    // The fatal error happened only in the child, so the parent's context still holds the hook.
    // Left in place, it would end the whole test run with _exit as soon as this context is
    // destroyed.
    c->graphicsDevice = nullptr;
    c->foreign.destroyGraphicsDevice = nullptr;
}

TEST_F(TScCoreTest, HeapServicesAndTheFatalOutOfMemoryFlag) {
    // The fixture's context was made without pools; a context with one 64 KB pool:
    TScContext* old = TScCore::getContext();
    TScCore::destroyContext(old);
    old->~TScContext();
    tscWinceFreeSystem(old);
    // The list of pool sizes ends with a zero.
    static const uint32_t pools[] = {0x10000, 0};
    TScAppPrefs prefs{};
    prefs.poolSizes = pools;
    TScCore::createContext(&prefs);
    TScContext* c = TScCore::getContext();
    ASSERT_NE(c->heap, nullptr);
    EXPECT_TRUE(c->heap->isLocking());
    const int32_t free0 = TScCore::getFreeMemory();
    // Bookkeeping may take less than 64 bytes of the pool.
    EXPECT_GT(free0, 0x10000 - 64);
    void* block = c->heap->alloc(100);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(TScCore::getBlockSize(block), 104);
    EXPECT_EQ(TScCore::getBlockSize(nullptr), 0);
    EXPECT_LT(TScCore::getFreeMemory(), free0);
    c->heap->free(block);
    TScCore::compactMemory();
    EXPECT_EQ(TScCore::getFreeMemory(), free0);

    TScCore::useMemoryReserve(true);
    TScCore::useMemoryReserve(true);
    // Uses of the reserve are counted, so nested callers each have to give back what they switched
    // on.
    EXPECT_EQ(c->reserveNesting, 2);
    TScCore::useMemoryReserve(false);
    TScCore::useMemoryReserve(false);
    EXPECT_EQ(c->reserveNesting, 0);

    // Enough free memory in total, but split by a block in use: no block can serve it.
    void* a = c->heap->alloc(0x6000);
    void* b = c->heap->alloc(0x6000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    c->heap->free(a);
    ASSERT_GT(TScCore::getFreeMemory(), 0x8000);
    EXPECT_EQ(c->heap->alloc(0x8000), nullptr) << "not fatal by default";
    TScCore::setOutOfMemoryFatal(true);
    // EXPECT_EXIT needs the child to end with an exit code, which the fake's usual exception would
    // not give. Reset afterwards, so that the parent gets the exception again.
    fake->realExit = true;
    EXPECT_EXIT(c->heap->alloc(0x8000), ::testing::ExitedWithCode(TSC_EXIT_FATAL),
                "MessageBox\\(Out of memory - 32768B\\|Tessera/WinCE\\|16\\)\nExitProcess\\(1\\)");
    fake->realExit = false;
    c->heap->free(b);
}

TEST_F(TScCoreTest, ContextOwnsTheMathTables) {
    TScContext* c = TScCore::getContext();
    ASSERT_NE(c->lnTable, nullptr);
    EXPECT_EQ(c->lnTable[0], 45426);  // ln 2 in 16.16
    ASSERT_NE(c->sineTable, nullptr);
    // Kept for comparison only; after destroyContext the tables behind it are gone and must not be
    // read.
    const TScMathTables* owned = c->mathTables;
    EXPECT_EQ(TScMath::tables(), owned);
    TScCore::destroyContext(c);
    EXPECT_NE(TScMath::tables(), owned) << "uninstalled before they are freed";
    EXPECT_EQ(c->sineTable, nullptr);
    TScCore::setContext(nullptr);
    c->~TScContext();
    tscWinceFreeSystem(c);
}

TEST_F(TScCoreTest, FileServicesForwardToTheContextsFileSystem) {
    TScContext* c = TScCore::getContext();
    ASSERT_NE(c->fileSystem, nullptr);
    EXPECT_EQ(TScFileSystem::getCurrent(), c->fileSystem);
    ASSERT_NE(c->librarySet, nullptr);
    EXPECT_EQ(c->fileSystem->getLibrarySet(), c->librarySet);
    ASSERT_NE(TScCore::getFilters(), nullptr);

    TScCore::setDefaultFileSource(2);
    EXPECT_EQ(c->fileSystem->getDefaultFileSource(), 2);
    TScCore::setWorkingDirectory("levels/");
    EXPECT_STREQ(c->fileSystem->getWorkingDirectory(), "levels/");
    // Null is a valid argument and clears the directory.
    TScCore::setWorkingDirectory(nullptr);
    EXPECT_EQ(c->fileSystem->getWorkingDirectory(), nullptr);

    EXPECT_FALSE(TScCore::mountLibrary("no-such-library.cfl"));
    EXPECT_FALSE(TScCore::mountLibrary(nullptr));
    // Unmounting must leave the context with a library set, and the file system must point to that
    // same set, or later mounts and lookups would work on different ones.
    TScCore::unmountLibraries();
    ASSERT_NE(c->librarySet, nullptr);
    EXPECT_EQ(c->fileSystem->getLibrarySet(), c->librarySet);

    // Saved for its address alone, to show that the destroyed file system is no longer the current
    // one.
    TScFileSystem* fs = c->fileSystem;
    TScCore::destroyContext(c);
    EXPECT_NE(TScFileSystem::getCurrent(), fs);
    EXPECT_EQ(c->librarySet, nullptr);
    TScCore::setContext(nullptr);
    c->~TScContext();
    tscWinceFreeSystem(c);
}

TEST_F(TScCoreTest, GeneratorsSeededFromTheClockReadTheEngineClock) {
    fake->tickCount += 1234;
    // The raw system count has wrapped by now, so 1234 can only come from the engine clock, which
    // started at 0 with the context.
    EXPECT_EQ(tscRandomTick(), 1234u);
    fake->tickCount += 6;
    EXPECT_EQ(tscRandomTick(), 1240u);
}
