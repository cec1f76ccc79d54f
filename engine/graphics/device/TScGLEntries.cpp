#include "engine/graphics/device/TScGLEntries.h"

#include <dlfcn.h>

#include <atomic>

#include "engine/core/shell/TScWinceShell.h"

namespace {

const char* const kEntryNames[TSC_GL_ENTRY_COUNT] = {
#define TSC_GL_ENTRY_NAME(ret, name, params) #name,
    TSC_GL_ENTRIES(TSC_GL_ENTRY_NAME)
#undef TSC_GL_ENTRY_NAME
};

// Fixed system sonames only: never a path from data, the working directory or $ORIGIN.
const char* const kModules[] = {"libGLESv1_CM.so.1", "libEGL.so.1"};

void* moduleHandle(int i) {
    // Opened once for the life of the process; GL drivers do not survive being unloaded.
    static void* handles[2] = {dlopen(kModules[0], RTLD_NOW | RTLD_LOCAL),
                               dlopen(kModules[1], RTLD_NOW | RTLD_LOCAL)};
    return handles[i];
}

void* builtinLookup(const char* name) {
    for (int i = 0; i < 2; ++i) {
        void* module = moduleHandle(i);
        if (module == nullptr)
            continue;
        if (void* p = dlsym(module, name))
            return p;
    }
    void* egl = moduleHandle(1);
    if (egl == nullptr)
        return nullptr;
    using GetProc = void* (*)(const char*);
    auto getProc = reinterpret_cast<GetProc>(dlsym(egl, "eglGetProcAddress"));
    return getProc != nullptr ? getProc(name) : nullptr;
}

std::atomic<TScGlesLookup> g_lookup{nullptr};

template <typename F>
struct MissingEntry;
template <typename R, typename... A>
struct MissingEntry<R (*)(A...)> {
    static R call(A...) { return R(); }
};

using Setter = void (*)(TScGLEntries&);
const Setter kMissingSetters[TSC_GL_ENTRY_COUNT] = {
#define TSC_GL_ENTRY_MISSING(ret, name, params) \
    [](TScGLEntries& t) { t.name = &MissingEntry<decltype(t.name)>::call; },
    TSC_GL_ENTRIES(TSC_GL_ENTRY_MISSING)
#undef TSC_GL_ENTRY_MISSING
};

// Tables whose lazy stubs are to be replaced by the resolved addresses (one per live device).
constexpr int kMaxLazyTables = 8;
TScGLEntries* g_lazyTables[kMaxLazyTables] = {};

template <int I, typename F>
struct LazyEntry;
template <int I, typename R, typename... A>
struct LazyEntry<I, R (*)(A...)> {
    static R call(A... a) {
        void* p = tscGetGlesProcAddress(kEntryNames[I]);
        if (p == nullptr)
            return R();
        void* self = reinterpret_cast<void*>(&LazyEntry::call);
        for (TScGLEntries* table : g_lazyTables) {
            if (table != nullptr && table->slots()[I] == self)
                table->slots()[I] = p;
        }
        return reinterpret_cast<R (*)(A...)>(p)(a...);
    }
};

const Setter kLazySetters[TSC_GL_ENTRY_COUNT] = {
#define TSC_GL_ENTRY_LAZY(ret, name, params) \
    [](TScGLEntries& t) { t.name = &LazyEntry<TSC_GL_##name, decltype(t.name)>::call; },
    TSC_GL_ENTRIES(TSC_GL_ENTRY_LAZY)
#undef TSC_GL_ENTRY_LAZY
};

}  // namespace

const char* tscGlEntryName(int id) {
    return id >= 0 && id < TSC_GL_ENTRY_COUNT ? kEntryNames[id] : nullptr;
}

void tscSetGlesLookup(TScGlesLookup lookup) {
    g_lookup.store(lookup);
}

void* tscGetGlesProcAddress(const char* name) {
    if (name == nullptr)
        return nullptr;
    TScGlesLookup lookup = g_lookup.load();
    if (lookup != nullptr)
        return lookup(name);
    // The shell's module slots first (GL ES, then every module it loaded); before the shell has
    // loaded them, the same sonames opened here.
    if (void* p = tscWinceGetProcAddress(name, 3))
        return p;
    return builtinLookup(name);
}

void tscSetMissingGlEntry(TScGLEntries& table, int id) {
    if (id >= 0 && id < TSC_GL_ENTRY_COUNT)
        kMissingSetters[id](table);
}

void tscResolveGlEntries(TScGLEntries& table) {
    void** slots = table.slots();
    for (int id = 0; id < TSC_GL_ENTRY_COUNT; ++id) {
        void* p = nullptr;
        if (id < TSC_GL_FIRST_BUFFER_ENTRY || id > TSC_GL_glBufferDataARB)
            p = tscGetGlesProcAddress(kEntryNames[id]);
        if (p != nullptr) {
            slots[id] = p;
        } else {
            tscSetMissingGlEntry(table, id);
        }
    }
}

void tscInstallLazyGlEntries(TScGLEntries& table) {
    for (int id = 0; id < TSC_GL_ENTRY_COUNT; ++id) {
        if (id >= TSC_GL_FIRST_BUFFER_ENTRY && id <= TSC_GL_glBufferDataARB) {
            tscSetMissingGlEntry(table, id);
        } else {
            kLazySetters[id](table);
        }
    }
    for (TScGLEntries*& slot : g_lazyTables) {
        if (slot == &table)
            return;
    }
    // A table that finds no free place still works; its stubs then look up on every call.
    for (TScGLEntries*& slot : g_lazyTables) {
        if (slot == nullptr) {
            slot = &table;
            return;
        }
    }
}

void tscForgetLazyGlEntries(TScGLEntries& table) {
    for (TScGLEntries*& slot : g_lazyTables) {
        if (slot == &table)
            slot = nullptr;
    }
}
