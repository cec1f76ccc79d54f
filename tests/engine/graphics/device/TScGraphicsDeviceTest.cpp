/*
 * Checks what a device answers for calls its subclass does not override, and in which order memory
 * surfaces call a device while they are locked, unlocked and blitted. The device used here appends
 * one string for each invalidate, flush, lock and unlock, so a test compares a whole call sequence
 * at once. That log keeps growing through a test and must be cleared before a new sequence is
 * compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScRenderStateTable.h"
#include "engine/graphics/pixels/TScMemorySurface.h"

namespace {

// Records the calls surfaces make on the device.
class RecordingDevice : public TScGraphicsDevice {
public:
    std::vector<std::string> calls;
    bool hasDirectFrameBuffer() override { return true; }
    void invalidateRect(const TScRectangle*) override { calls.push_back("invalidate"); }
    void flush() override { calls.push_back("flush"); }
    void lockSurface(TScSurface*, uint32_t mode) override { calls.push_back("lock " + std::to_string(mode)); }
    void unlockSurface(TScSurface*) override { calls.push_back("unlock"); }
};

}  // namespace

TEST(TScGraphicsDevice, BaseClassDefaults) {
    RecordingDevice d;
    TScGraphicsDevice& g = d;
    EXPECT_EQ(g.getTexture(), nullptr);
    EXPECT_EQ(g.getVertexBuffer(), nullptr);
    EXPECT_EQ(g.getIndexBuffer(), nullptr);
    EXPECT_EQ(g.getAuxBuffer(), nullptr);
    EXPECT_EQ(g.getBackBuffer(), nullptr);
    EXPECT_EQ(g.getScreenWidth(), 0);
    EXPECT_EQ(g.getScreenHeight(), 0);
    EXPECT_EQ(g.reserved2(), 0);
    EXPECT_EQ(g.createTexture(nullptr, 0), nullptr);
    EXPECT_EQ(g.createCompressedTexture(nullptr), nullptr);
    EXPECT_FALSE(g.isInScene());
    // The value is set beforehand so that an unchanged 42 proves the default query writes nothing
    // to its output.
    int32_t v = 42;
    g.getRenderState(RS_LIGHTING, v);
    EXPECT_EQ(v, 42);
}

TEST(TScGraphicsDevice, DeviceBackedSurfacesLockThroughTheDevice) {
    RecordingDevice d;
    std::unique_ptr<TScMemorySurface> back(TScMemorySurface::create(4, 4, PF_RGB555_16));
    std::unique_ptr<TScMemorySurface> src(TScMemorySurface::create(2, 2, PF_RGB555_16));
    back->setGraphicsDevice(&d);
    src->setGraphicsDevice(&d);
    void* p;
    back->lock(&p, 0, TSC_LOCK_READ_ONLY);
    back->unlock();
    EXPECT_TRUE(d.calls.empty()) << "not device-backed yet";
    back->setFlags(TSC_SURFACE_DEVICE_BACKED);
    // The surface is 16-bit but is locked as ARGB, and the device still sees just one lock. The
    // logged 1 is the mode passed in.
    back->lock(&p, PF_ARGB8888, TSC_LOCK_READ_ONLY);
    back->unlock();
    back->unlock();  // not locked: no device call
    EXPECT_EQ(d.calls, (std::vector<std::string>{"lock 1", "unlock"}));
    // A failing lock makes no device call.
    d.calls.clear();
    back->lock(&p, PF_PALETTE8, 0);
    EXPECT_TRUE(d.calls.empty());

    // Blits lock the destination with discard, flush before reading a flagged source.
    src->setFlags(TSC_SURFACE_FLUSH_BEFORE_READ);
    src->clear(0xFFFFFFFF);
    // The source is not device-backed, so neither its clear nor its own lock is logged. Its flag
    // adds only the flush, which comes after the destination lock.
    back->blitAt(src.get(), 1, 1);
    EXPECT_EQ(d.calls, (std::vector<std::string>{"lock 2", "flush", "unlock"}));
    // Pixel 5 is row 1, column 1 of the 4-wide surface (1 * 4 + 1), the first one the blit covers.
    // White is 0xFFDF because bit 5 stays clear in this format.
    EXPECT_EQ(reinterpret_cast<uint16_t*>(back->getPixels())[5], 0xFFDF);
}
