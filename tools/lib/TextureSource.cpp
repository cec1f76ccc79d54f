/*
 * Draws a texture from a recipe of numbered steps and writes it as a TGA image.
 * compileTextureSource loads the description, drawTexture makes the picture and runs the steps
 * from 0 upwards, and drawStep reads the keys of one step and calls the matching Picture
 * operation. Steps paint onto the same picture, so their order decides what lies on top. Errors
 * travel back through one shared string, and the output is written only after the drawing and the
 * check for unread keys have succeeded.
 */
#include "tools/lib/TextureSource.h"

#include "tools/lib/FontRasterizer.h"
#include "tools/lib/SettingsSource.h"
#include "tools/lib/SourceDescription.h"
#include "tools/lib/TgaWriter.h"

namespace tsc_tools {

namespace {

// Bounds the picture to 4096 x 4096 pixels, which is 64 MiB at four bytes each, and also the cell
// size of the noise.
constexpr int32_t kMaxSide = 4096;
// Upper limit for radii, frame thickness and line width. Positions are not held to it.
constexpr int32_t kMaxCoordinate = 1 << 16;

// Reads the keys of one step; `key` makes "N.name" of a step's own key.
class Step {
public:
    // Keeps a reference to the description and the caller's error pointer, so both must outlive
    // the step. Index 2 gives the prefix "2.", and key("rect") then gives "2.rect".
    Step(const SourceDescription& d, int32_t index, std::string* error)
        : d(d), prefix(std::to_string(index) + "."), error(error) {}

    std::string key(const char* name) const { return prefix + name; }
    bool colour(const char* name, uint32_t* out) const { return d.getColour(key(name), out, error); }
    bool number(const char* name, int32_t min, int32_t max, int32_t* out) const {
        return d.getInt(key(name), min, max, out, error);
    }
    bool optionalNumber(const char* name, int32_t min, int32_t max, int32_t* out) const {
        return d.getOptionalInt(key(name), min, max, out, error);
    }
    bool point(const char* name, int32_t* xy) const { return d.getInts(key(name), 2, xy, error); }
    // The step's rectangle, the whole picture when not given.
    bool rect(const Picture& p, PictureRect* out) const {
        *out = PictureRect{0, 0, p.getWidth(), p.getHeight()};
        int32_t v[4];
        // Without this test a missing key would be an error in getInts; here it means the whole
        // picture set above.
        if (!d.has(key("rect")))
            return true;
        if (!d.getInts(key("rect"), 4, v, error))
            return false;
        *out = PictureRect{v[0], v[1], v[2], v[3]};
        // Only the size is checked: a negative x or y is allowed, as Picture clips what falls
        // outside. A size of 0 passes.
        if (v[2] < 0 || v[3] < 0) {
            *error = d.fail(key("rect"), "width and height cannot be negative");
            return false;
        }
        return true;
    }

    const SourceDescription& d;
    const std::string prefix;
    std::string* error;
};

bool drawText(const Step& s, const ContentOptions& options, Picture& p) {
    uint32_t colour = 0;
    int32_t size = 0, at[2] = {0, 0};
    size_t align = 0;
    std::string face, utf8, text;
    if (!s.colour("colour", &colour) || !s.d.getFileName(s.key("face"), &face, s.error) ||
        !s.number("size", 1, 512, &size) || !s.d.getText(s.key("text"), &utf8, s.error) ||
        !s.point("position", at))
        return false;
    // getChoice fails on a missing key, so has() is what makes the key optional; align then stays
    // 0, which is left.
    if (s.d.has(s.key("align")) &&
        !s.d.getChoice(s.key("align"), {"left", "centre", "right"}, &align, s.error))
        return false;
    if (!utf8ToLatin1(utf8, &text)) {
        *s.error = s.d.fail(s.key("text"), "expected UTF-8 text of Latin-1 characters");
        return false;
    }
    FontRasterizer raster;
    int32_t width = 0;
    // The text must be measured before drawing because the alignment shifts the start. With x =
    // 100 and a width of 50, centre starts at 75 and right at 50. An odd width is halved
    // downwards.
    if (!raster.open(options.facePath(face), size, s.error) || !raster.measure(text, &width, s.error) ||
        !raster.drawText(p,
                         at[0] - (align == 1   ? width / 2
                                  : align == 2 ? width
                                               : 0),
                         at[1], text, colour, s.error)) {
        *s.error = s.d.fail(s.key("text"), *s.error);
        return false;
    }
    return true;
}

// Each branch reads its keys before it draws. Keys that a kind does not use stay unread, so
// "thickness" on a rect step is later reported as unknown by checkAllRead. A new kind needs a
// branch here and its name in the error text at the end.
bool drawStep(const Step& s, const std::string& kind, const ContentOptions& options, uint32_t seed,
              Picture& p) {
    uint32_t colour = 0, to = 0;
    PictureRect r;
    int32_t radius = 0, thickness = 1, width = 1, amount = 0, scale = 1;
    int32_t a[2] = {0, 0}, b[2] = {0, 0};
    const int32_t big = kMaxCoordinate;
    if (kind == "clear") {
        if (!s.colour("colour", &colour))
            return false;
        p.clear(colour);
    } else if (kind == "gradient") {
        size_t direction = 0;
        if (!s.colour("from", &colour) || !s.colour("to", &to) || !s.rect(p, &r) ||
            !s.optionalNumber("radius", 0, big, &radius))
            return false;
        if (s.d.has(s.key("direction")) &&
            !s.d.getChoice(s.key("direction"), {"vertical", "horizontal"}, &direction, s.error))
            return false;
        // Position 0 in the word list is "vertical", which is also the default when no direction
        // is given.
        p.gradient(r, radius, colour, to, direction == 0);
    } else if (kind == "rect" || kind == "frame") {
        if (!s.colour("colour", &colour) || !s.rect(p, &r) || !s.optionalNumber("radius", 0, big, &radius))
            return false;
        if (kind == "rect") {
            p.fillRect(r, radius, colour);
        } else {
            if (!s.optionalNumber("thickness", 1, big, &thickness))
                return false;
            p.frameRect(r, radius, thickness, colour);
        }
    } else if (kind == "disc") {
        if (!s.colour("colour", &colour) || !s.point("centre", a) || !s.number("radius", 0, big, &radius))
            return false;
        // Whole coordinates lie on pixel corners, since pixel centres are at + 0.5: a centre of 8,
        // 8 is the exact middle of a 16 x 16 picture.
        p.disc(static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(radius), colour);
    } else if (kind == "line") {
        if (!s.colour("colour", &colour) || !s.point("start", a) || !s.point("end", b) ||
            !s.optionalNumber("width", 1, big, &width))
            return false;
        p.line(static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(b[0]),
               static_cast<float>(b[1]), static_cast<float>(width), colour);
    } else if (kind == "noise") {
        if (!s.number("amount", 0, 255, &amount) || !s.optionalNumber("scale", 1, kMaxSide, &scale))
            return false;
        p.addNoise(seed, amount, scale);
    } else if (kind == "text") {
        return drawText(s, options, p);
    } else {
        *s.error = s.d.fail(s.key("draw"), "unknown step \"" + kind +
                                               "\" (clear, gradient, rect, frame, disc, line, noise, text)");
        return false;
    }
    return true;
}

}  // namespace

bool drawTexture(const SourceDescription& d, const ContentOptions& options, Picture* out,
                 std::string* error) {
    // seed keeps 1 when the key is missing, so noise steps still give the same result on every
    // build.
    int32_t width = 0, height = 0, seed = 1;
    if (!d.getInt("width", 1, kMaxSide, &width, error) || !d.getInt("height", 1, kMaxSide, &height, error) ||
        !d.getOptionalInt("seed", 0, INT32_MAX, &seed, error))
        return false;
    *out = Picture(width, height, 0);
    // Numbers must run from 0 without gaps. If 1.draw is missing, the loop ends there and a 2.draw
    // stays unread, which checkAllRead turns into an error. The noise seed is computed unsigned,
    // so large seeds wrap instead of overflowing: seed 1 gives 1000003 for step 0 and 1000006 for
    // step 3.
    for (int32_t index = 0;; ++index) {
        const Step step(d, index, error);
        std::string kind;
        if (!d.has(step.key("draw")))
            break;
        // Each step draws its own noise, so adding a step leaves the others' noise as it was.
        if (!d.getText(step.key("draw"), &kind, error) ||
            !drawStep(step, kind, options,
                      static_cast<uint32_t>(seed) * 1000003u + static_cast<uint32_t>(index), *out))
            return false;
    }
    return true;
}

bool compileTextureSource(const ContentOptions& options, const std::string& source, const std::string& output,
                          std::string* error) {
    SourceDescription d;
    Picture picture;
    int32_t depth = 32;
    if (!d.load(source, error) || !drawTexture(d, options, &picture, error) ||
        !d.getOptionalInt("depth", 0, 255, &depth, error))
        return false;
    // The range given to getOptionalInt makes the later cast to uint8_t lossless; this test then
    // narrows it to the two accepted depths.
    if (depth != 24 && depth != 32) {
        *error = d.fail("depth", "expected 24 or 32");
        return false;
    }
    // Has to follow the reading of "depth" as well as the drawing, or valid keys would be reported
    // as unknown.
    if (!d.checkAllRead(error))
        return false;
    return writeEncodedImage(source, output, encodeTga(picture, static_cast<uint8_t>(depth), true), error);
}

}  // namespace tsc_tools
