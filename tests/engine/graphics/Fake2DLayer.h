#pragma once
// A 2D image manager that makes recording images: each keeps its surface and flags and appends
// every setter and draw call to a shared log, so fonts, printers and the resource database can be
// checked without a graphics device; every draw is also recorded with the image that drew and the
// position, blend mode and opacity it drew with, and every rectangle fill with its colour.
// Installed as the current manager for its life.

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/pixels/TScSurface.h"

namespace tsc_test {

class FakeImage;

struct FakeImageDraw {
    FakeImage* image;
    int32_t x, y;  // whole pixels
    int32_t mode;
    int32_t opacity;
};

struct FakeFill {
    int32_t x, y, width, height;
    uint32_t colour;
};

struct FakeImageLog {
    std::vector<std::string> calls;
    std::vector<FakeImageDraw> draws;
    std::vector<FakeFill> fills;
};

class FakeImage : public TSc2DImage {
public:
    FakeImage(TScSurface* s, TSc2DImageFlags f, FakeImageLog* l) : surface(s), flags(f), log(l) {}
    ~FakeImage() override { delete surface; }

    int32_t getWidth() override { return surface->getWidth(); }
    int32_t getHeight() override { return surface->getHeight(); }
    TSc2DImageFlags getFlags() override { return flags; }
    bool draw() override {
        add("draw");
        log->draws.push_back({this, x >> 16, y >> 16, mode, opacity});
        return true;
    }
    TScRectangle getSourceRect() override { return TScRectangle(); }
    bool setDestinationRect(const TScRectangle& r) override {
        destination = r;
        add("dest " + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
            std::to_string(r.height));
        return true;
    }
    TScRectangle getDestinationRect() override { return destination; }
    void setPivot(const TScVector2& p) override {
        pivot = p;
        add("pivot " + std::to_string(p.x.raw()) + "," + std::to_string(p.y.raw()));
    }
    TScVector2 getPivot() override { return pivot; }
    TScMatrix3 getTransform() override { return TScMatrix3(); }
    bool setPosition(TScFixed px, TScFixed py) override {
        x = px.raw();
        y = py.raw();
        add("position " + std::to_string(x >> 16) + "," + std::to_string(y >> 16));
        return true;
    }
    void setBlendMode(TScBlendMode m) override {
        mode = m;
        add("mode " + std::to_string(int(m)));
    }
    bool setOpacity(int32_t o) override {
        opacity = o;
        add("opacity " + std::to_string(o));
        return true;
    }

    void add(const std::string& call) { log->calls.push_back(call); }

    TScSurface* surface;
    TSc2DImageFlags flags;
    FakeImageLog* log;
    TScRectangle destination;
    TScVector2 pivot{TScFixed::fromInt(-1), TScFixed::fromInt(-1)};
    int32_t x = 0, y = 0;  // raw 16.16
    int32_t mode = BLEND_COPY;
    int32_t opacity = 255;
};

class FakeImageManager : public TSc2DImageManager {
public:
    FakeImageManager() { tscSetImageManager(this); }
    ~FakeImageManager() override { tscSetImageManager(nullptr); }

    TSc2DImage* createImage(TScSurface* surface, TSc2DImageFlags flags) override {
        if (failCreate)
            return nullptr;
        auto* image = new FakeImage(surface, flags, &log);
        created.push_back(image);
        return image;
    }
    void fillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) override {
        log.fills.push_back({x, y, width, height, colour});
    }
    void drawLineAntialiased(TScFixed, TScFixed, TScFixed, TScFixed, uint32_t) override {}
    void drawLine(TScFixed, TScFixed, TScFixed, TScFixed, uint32_t) override {}

    FakeImageLog log;
    std::vector<FakeImage*> created;  // not owned: whoever asked for the image deletes it
    bool failCreate = false;
};

}  // namespace tsc_test
