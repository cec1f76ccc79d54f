/*
 * Runs the engine's main function in-process and records what happens as notes on a fake platform.
 * A test adjusts the shared configuration and then calls run(), which hands two hooks to
 * tscWinceMain: one copies the configuration into the preferences, the other creates the
 * application object. That object registers itself for frame, system and input callbacks and notes
 * each one it receives. The configuration and the pointer to the live application are
 * function-local statics shared by everything here, so the fixture resets the one and frees the
 * other around each test.
 */
#pragma once
// A fake platform installed around each test, a scriptable application object and a runner
// that turns the end of the process into a return value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/memory/TScMemoryManager.h"
#include "engine/core/shell/TScApp.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScDeviceServices.h"
#include "engine/core/shell/TScListener.h"
#include "engine/core/shell/TScWinceShell.h"
#include "engine/platform/TScFakePlatform.h"

// Set these fields before run(): the hooks and the application read them while the engine is
// running. SetUp assigns a fresh object, so a change lasts for one test.
struct TestAppConfig {
    bool createApp = true;
    bool initResult = true;
    bool consumeClose = false;
    bool renderResult = false;
    bool registerListeners = true;
    const char* fatalInOnInit = nullptr;
    bool exitInOnDeinit = false;
    const char* title = "Boltrun Derby";
    int32_t width = 640;
    int32_t height = 480;
    int32_t startupMemory = 0;
    const char* outOfMemoryText = nullptr;
    int32_t prefsFlags = 0;
};

inline TestAppConfig& testAppConfig() {
    static TestAppConfig c;
    return c;
}

// Notes are dropped when no fake platform is active, so the application can be created or
// destroyed outside a run without a crash.
inline void fakeNote(const std::string& s) {
    if (TScFakePlatform::active())
        TScFakePlatform::active()->note(s);
}

class TestApp;
// The application a fatal error leaves behind (the process would end there), freed by the fixture.
inline TestApp*& liveTestApp() {
    static TestApp* app = nullptr;
    return app;
}

class TestApp : public TScApp, public TScFrameController, public TScSystemListener, public TScInputListener {
public:
    TestApp() {
        // Recorded before the registrations, so the fixture can find the object even if the run
        // ends early.
        liveTestApp() = this;
        if (testAppConfig().registerListeners) {
            TScCore::addFrameController(this, 0);
            TScCore::addSystemListener(this, 0);
            TScCore::addInputListener(this, 0);
        }
    }
    ~TestApp() override {
        fakeNote("app:delete");
        // Clearing the pointer here is what keeps TearDown from freeing the same object twice,
        // once through the context and once through liveTestApp().
        if (liveTestApp() == this)
            liveTestApp() = nullptr;
    }
    void onInit() override {
        fakeNote("app:onInit");
        if (testAppConfig().fatalInOnInit)
            TScCore::fatalError(testAppConfig().fatalInOnInit);
    }
    void onDeinit() override {
        fakeNote("app:onDeinit");
        if (testAppConfig().exitInOnDeinit) {
            TScCore::exit();
            // This note appears only if exit() comes back to its caller, so its presence or
            // absence in the log shows which happened.
            fakeNote("app:exit returned");
        }
    }
    void onTick() override { fakeNote("app:onTick"); }
    bool onRender(void*) override {
        fakeNote("app:onRender");
        return testAppConfig().renderResult;
    }
    bool onSystemEvent(int32_t type, int32_t p1, int32_t p2) override {
        fakeNote("app:onSystemEvent(" + std::to_string(type) + "," + std::to_string(p1) + "," +
                 std::to_string(p2) + ")");
        // With consumeClose set, a close event reports true; every other event type reports false
        // whatever the configuration says.
        return type == TSC_EVENT_CLOSE && testAppConfig().consumeClose;
    }
    int32_t onPointerDown(TScPointerEvent* e) override { return pointer("down", e); }
    int32_t onPointerMove(TScPointerEvent* e) override { return pointer("move", e); }
    int32_t onPointerUp(TScPointerEvent* e) override { return pointer("up", e); }
    int32_t onKeyDown(TScKeyEvent* e) override { return key("down", e); }
    int32_t onKeyUp(TScKeyEvent* e) override { return key("up", e); }
    int32_t onChar(int32_t c) override {
        fakeNote("app:char(" + std::to_string(c) + ")");
        return 0;
    }

private:
    int32_t pointer(const char* kind, TScPointerEvent* e) {
        fakeNote(std::string("app:pointer-") + kind + "(" + std::to_string(e->x) + "," +
                 std::to_string(e->y) + ")");
        return 0;
    }
    int32_t key(const char* kind, TScKeyEvent* e) {
        fakeNote(std::string("app:key-") + kind + "(" + std::to_string(e->key) + ")");
        return 0;
    }
};

inline void testPrefsHook(TScAppPrefs* p) {
    fakeNote("hook:prefs");
    // Static because the preferences receive only a pointer to the array, which has to stay valid
    // after the hook returns.
    static const uint32_t pools[] = {0x10000, 0};
    const TestAppConfig& c = testAppConfig();
    p->poolSizes = pools;
    p->title = c.title;
    p->width = c.width;
    p->height = c.height;
    p->startupMemory = c.startupMemory;
    p->outOfMemoryText = c.outOfMemoryText;
    p->flags = c.prefsFlags;
}

inline bool testInitHook(TScNullCompressor*) {
    fakeNote("hook:init");
    // The new object is not kept here; its constructor stores it in liveTestApp(). The result is
    // independent of it, so a test can create an application and still report a failed start.
    if (testAppConfig().createApp)
        new TestApp();
    return testAppConfig().initResult;
}

class TScWinceShell : public ::testing::Test {
protected:
    void SetUp() override {
        testAppConfig() = TestAppConfig{};
        tscWinceResetState();
        tscResetDeviceSettings();
        TScCore::setContext(nullptr);
        fake = new TScFakePlatform();
        tscSetPlatform(fake);
    }

    void TearDown() override {
        // A run that ended without a stop order leaves its context behind.
        if (TScContext* c = TScCore::getContext()) {
            // The application goes first and its pointer is cleared, so destroyContext finds no
            // application left to deal with.
            if (c->app)
                delete c->app;
            c->app = nullptr;
            TScCore::destroyContext(c);
            TScCore::setContext(nullptr);
            // The destructor is called by hand because the memory is given back separately,
            // through tscWinceFreeSystem and not delete.
            c->~TScContext();
            tscWinceFreeSystem(c);
        }
        // Already null if the application was deleted through the context above, and deleting null
        // does nothing.
        delete liveTestApp();
        // Uninstalled before it is deleted, so the engine never holds a pointer to a freed
        // platform.
        tscSetPlatform(nullptr);
        delete fake;
        tscWinceResetState();
        tscResetDeviceSettings();
    }

    // Runs the engine main; exited tells whether the process would have ended.
    int32_t run() {
        exited = false;
        try {
            return tscWinceMain(nullptr, 5, testInitHook, testPrefsHook, "boltrun");
        } catch (const TScFakeExit& e) {
            // An exit arrives as an exception carrying the exit code. A normal return leaves
            // exited false, so tests can tell the two apart even when the codes match.
            exited = true;
            return e.code;
        }
    }

    // A Smartphone on CE 4 with every optional service and a seeded registry.
    void makeSmartphone() {
        // Call before run(), so that the engine meets this device when it starts.
        fake->versionMajor = 4;
        fake->platformType = "Smartphone";
        fake->provideAllHandheldServices();
        uint32_t battery = 30, ac = 60;
        fake->regSeed(TSC_BACKLIGHT_KEY, "BatteryTimeout", &battery, 4);
        fake->regSeed(TSC_BACKLIGHT_KEY, "ACTimeout", &ac, 4);
        const uint16_t script[] = {'c', 'l', 'i', 0};
        const uint16_t beep[] = {0, 0};
        // The size is in bytes and includes the terminator: four 16-bit words, 8 bytes.
        fake->regSeed(TSC_KEYPRESS_KEY, "Script", script, sizeof script);
        fake->regSeed(TSC_KEYPRESS_KEY, "BeepMode", beep, sizeof beep);
    }

    TScFakePlatform* fake = nullptr;
    bool exited = false;
};
