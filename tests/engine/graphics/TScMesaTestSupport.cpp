#include "TScMesaTestSupport.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

void tscPinLoadedGlDrivers() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            const char* name = info->dlpi_name;
            if (name != nullptr && name[0] != '\0') {
                // Already loaded: this only raises its reference and marks it never to be unloaded.
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

// Allocations the GL driver stack never frees (driver, LLVM, X client libraries it pulls in).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libEGL_mesa.so\n"
           "leak:libxcb\n"
           "leak:libglapi.so\n";
}
