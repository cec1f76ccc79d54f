/*
 * Helpers for tests that draw through a real GL driver: they open a device and make it current,
 * read its frame back, save that frame as a TGA for viewing and compare colours within 16-bit
 * precision. A device must be opened before its frame is read.
 */
#include "tests/engine/graphics/TScMesaTestSupport.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/graphics/device/TScDeviceLink.h"
#include "tests/engine/graphics/ImageFileSupport.h"

void tscPinLoadedGlDrivers() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            const char* name = info->dlpi_name;
            // The main program is listed with an empty name and needs no pinning.
            if (name != nullptr && name[0] != '\0') {
                // Already loaded: this only raises its reference and marks it never to be unloaded.
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            // Zero continues the walk; any other value would end it.
            return 0;
        },
        nullptr);
}

::testing::AssertionResult tscOpenMesaDevice(TScGLDevice& device, int32_t width, int32_t height) {
    TScGLTarget target;
    target.width = width;
    target.height = height;
    device.setTarget(target);
    if (!device.open(0))
        return ::testing::AssertionFailure() << device.egl().failure();
    // Pinning comes after open, because the driver libraries have to be loaded by then to be
    // found.
    tscPinLoadedGlDrivers();
    tscSetGraphicsDevice(&device);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult tscNear565(uint32_t got, uint32_t want) {
    for (int shift : {16, 8, 0}) {
        int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
        // Five-bit channels move in steps of 8: 0xFF cut to 5 bits is 0xF8, 7 away, and passes.
        // Alpha is not compared.
        if (std::abs(a - b) > 8) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "got %06X want %06X", got & 0xFFFFFF, want & 0xFFFFFF);
            return ::testing::AssertionFailure() << buf;
        }
    }
    return ::testing::AssertionSuccess();
}

bool tscWriteTestArtifact(const char* name, const uint32_t* frame, int32_t width, int32_t height) {
    tsc_test::TgaFileLayout out;
    out.depth = 32;
    out.topDown = true;
    out.width = width;
    out.height = height;
    // Forces alpha to 255 so the saved picture is opaque whatever alpha was drawn.
    for (int64_t i = 0; i < int64_t(width) * height; ++i) out.stored.push_back(frame[i] | 0xFF000000);
    const std::filesystem::path dir = std::filesystem::path(TESSERA_BINARY_DIR) / "test-artifacts";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const tsc_test::Bytes bytes = tsc_test::makeTga(out);
    FILE* f = std::fopen((dir / (std::string(name) + ".tga")).c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered data may reach the disk only at fclose, so its result counts as well.
    return std::fclose(f) == 0 && written;
}

std::vector<uint32_t> tscReadBackFrame(TScGLDevice& device, const char* name) {
    const int32_t w = device.getScreenWidth();
    const int32_t h = device.getScreenHeight();
    // A negative size counts as zero and gives an empty frame.
    std::vector<uint32_t> frame(size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0));
    // EXPECT records a failure without returning, so the caller still gets a frame of the expected
    // size.
    EXPECT_TRUE(device.readBack(frame.data())) << name;
    EXPECT_TRUE(tscWriteTestArtifact(name, frame.data(), w, h)) << name;
    return frame;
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
