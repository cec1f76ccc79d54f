#include "engine/graphics/TScGLEntries.h"

#include "engine/core/TScWinceShell.h"

#include <dlfcn.h>

#include <atomic>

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
    if (module == nullptr) continue;
    if (void* p = dlsym(module, name)) return p;
  }
  void* egl = moduleHandle(1);
  if (egl == nullptr) return nullptr;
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

}  // namespace

const char* tscGlEntryName(int id) {
  return id >= 0 && id < TSC_GL_ENTRY_COUNT ? kEntryNames[id] : nullptr;
}

void tscSetGlesLookup(TScGlesLookup lookup) { g_lookup.store(lookup); }

void* tscGetGlesProcAddress(const char* name) {
  if (name == nullptr) return nullptr;
  TScGlesLookup lookup = g_lookup.load();
  if (lookup != nullptr) return lookup(name);
  // The shell's module slots first (GL ES, then every module it loaded); before the shell has
  // loaded them, the same sonames opened here.
  if (void* p = tscWinceGetProcAddress(name, 3)) return p;
  return builtinLookup(name);
}

void tscSetMissingGlEntry(TScGLEntries& table, int id) {
  if (id >= 0 && id < TSC_GL_ENTRY_COUNT) kMissingSetters[id](table);
}

void tscResolveGlEntries(TScGLEntries& table) {
  void** slots = table.slots();
  for (int id = 0; id < TSC_GL_ENTRY_COUNT; ++id) {
    void* p = nullptr;
    if (id < TSC_GL_FIRST_BUFFER_ENTRY || id > TSC_GL_glBufferDataARB) p = tscGetGlesProcAddress(kEntryNames[id]);
    if (p != nullptr) {
      slots[id] = p;
    } else {
      tscSetMissingGlEntry(table, id);
    }
  }
}
