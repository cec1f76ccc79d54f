#pragma once
// Doubles for GUI tests: a printer that measures every byte as a fixed-size cell and records what
// it prints, a listener that writes every event it hears as text, and images of a given size
// from the recording image manager.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/gui/TSeGuiComponent.h"
#include "engine/gui/TSeGuiListener.h"
#include "tests/engine/graphics/Fake2DLayer.h"

namespace tsc_test {

// Each byte is kCharWidth wide, a text is kLineHeight high (0 x 0 when empty).
class MeasuringPrinter : public TScPrinter {
public:
    static constexpr int32_t kCharWidth = 6;
    static constexpr int32_t kLineHeight = 10;

    struct Print {
        int32_t x, y;
        std::string text;
        int32_t mode, opacity;
        bool clipped;
    };

    int32_t print(TScSurface*, int32_t x, int32_t y, const char* text, TScBlendMode mode, int32_t opacity,
                  const TScRectangle* clip) override {
        prints.push_back({x, y, text, int32_t(mode), opacity, clip != nullptr});
        return kLineHeight;
    }
    void measure(const char* text, int32_t& width, int32_t& height) override {
        const int32_t n = int32_t(std::strlen(text));
        width = n * kCharWidth;
        height = n > 0 ? kLineHeight : 0;
    }
    void setSpaceWidth(int32_t) override {}
    void setLetterSpacing(int32_t pixels) override { letterSpacing = pixels; }
    int32_t getLetterSpacing() override { return letterSpacing; }
    void setLineSpacing(int32_t) override {}
    int32_t getLineSpacing() override { return kLineHeight; }

    std::vector<Print> prints;
};

// Writes "event(component[,args])" for every event, naming components by the names given.
class EventLog : public TSeGuiListener {
public:
    void name(const TSeGuiComponent* c, const std::string& n) { names[c] = n; }
    void listenTo(TSeGuiComponent* c, const std::string& n) {
        name(c, n);
        c->addListener(this);
    }

    void onAction(TSeGuiComponent* c) override { add("action", c, {}); }
    void onPointerDown(TSeGuiComponent* c, int32_t x, int32_t y) override { add("down", c, {x, y}); }
    void onPointerUp(TSeGuiComponent* c, int32_t x, int32_t y) override { add("up", c, {x, y}); }
    void onPointerMove(TSeGuiComponent* c, int32_t x, int32_t y) override { add("move", c, {x, y}); }
    void onKeyDown(TSeGuiComponent* c, int32_t key) override { add("keyDown", c, {key}); }
    void onKeyUp(TSeGuiComponent* c, int32_t key) override { add("keyUp", c, {key}); }
    void onControlKeyDown(TSeGuiComponent* c, int32_t code) override { add("controlDown", c, {code}); }
    void onControlKeyUp(TSeGuiComponent* c, int32_t code) override { add("controlUp", c, {code}); }
    void onChar(TSeGuiComponent* c, int32_t ch) override { add("char", c, {ch}); }

    // The events so far, and forgets them.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }

    std::vector<std::string> events;
    std::map<const TSeGuiComponent*, std::string> names;
    // Called with each event before it is recorded.
    std::function<void(const std::string&, TSeGuiComponent*)> onEvent;

private:
    void add(const char* kind, TSeGuiComponent* c, std::vector<int32_t> args) {
        std::string text = std::string(kind) + "(" + (names.count(c) ? names[c] : std::string("?"));
        for (int32_t a : args) text += "," + std::to_string(a);
        text += ")";
        if (onEvent)
            onEvent(text, c);
        events.push_back(text);
    }
};

// The recording image manager plus images of chosen sizes, deleted with the fixture.
class FakeImages {
public:
    FakeImage* make(int32_t width, int32_t height) {
        TSc2DImage* image = manager.createImage(TScSurface::create(width, height, 0), 0);
        owned.emplace_back(image);
        return static_cast<FakeImage*>(image);
    }
    std::vector<FakeImageDraw>& draws() { return manager.log.draws; }

    FakeImageManager manager;
    std::vector<std::unique_ptr<TSc2DImage>> owned;
};

}  // namespace tsc_test
