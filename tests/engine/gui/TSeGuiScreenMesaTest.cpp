// A GUI screen holding every widget kind on the real GL device (Mesa llvmpipe, surfaceless
// pbuffer), driven by a short pointer and key script and compared by read-back. The two frames are
// kept as test artifacts in the build folder (test-artifacts/gui-widgets-1.tga and -2.tga).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLDevice.h"
#include "engine/graphics/layer2d/TScDevice2DImageManager.h"
#include "engine/graphics/layer2d/TScGraphicsResourceBuilder.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "engine/gui/TSeGuiScreen.h"
#include "engine/gui/widgets/TSeGuiCharacterGrid.h"
#include "engine/gui/widgets/TSeGuiCheckBox.h"
#include "engine/gui/widgets/TSeGuiImageButton.h"
#include "engine/gui/widgets/TSeGuiImageSlider.h"
#include "engine/gui/widgets/TSeGuiLabel.h"
#include "engine/gui/widgets/TSeGuiPicture.h"
#include "engine/gui/widgets/TSeGuiPrinterTextField.h"
#include "tests/engine/graphics/ImageFileSupport.h"
#include "tests/engine/graphics/TScMesaTestSupport.h"

using namespace tsc_test;

namespace {

// The size serves twice: as the size of the pbuffer and as the row stride when a probe looks up
// its pixel, so both uses have to change together.
constexpr int32_t W = 160;
constexpr int32_t H = 120;

// Colours chosen far apart in 5-6-5.
constexpr uint32_t kBackdrop = 0x000080;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kOrange = 0xFF8000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kDarkGreen = 0x008000;
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr uint32_t kCyan = 0x00FFFF;
constexpr uint32_t kBlue = 0x0000FF;

// One expected pixel of a frame. The text in what names the widget part in the failure message,
// and x and y count from the top-left corner.
struct Probe {
    const char* what;
    int32_t x, y;
    uint32_t colour;
};

}  // namespace

// Runs as one long script because the second frame depends on the state the first part leaves: the
// field must hold the focus and the text "BC" before the focus key is sent.
TEST(TSeGuiScreenMesa, EveryWidgetKindDrawnAndDriven) {
    ImageFiles files;
    // Cells for '!' to '\\', "W" among them; each glyph draws 5 columns and advances 6.
    files.put("font.tga", makeBlockFont(60));
    TScGLDevice device;
    ASSERT_TRUE(tscOpenMesaDevice(device, W, H));
    std::unique_ptr<TScDevice2DImageManager> manager(TScDevice2DImageManager::create(&device));
    ASSERT_TRUE(manager);
    // The global pointer only borrows the manager, which the unique_ptr owns. It is therefore
    // cleared again before the manager is deleted at the end of the test.
    tscSetImageManager(manager.get());
    TScFontPrinter* printer = TScGraphicsResourceBuilder::get()->buildPrinter("font.tga", 1, 0);
    ASSERT_TRUE(printer);

    // Solid images with the flags the game's resource database gives its pictures.
    std::vector<std::unique_ptr<TSc2DImage>> images;
    // Makes a one-colour picture and files it in images, which owns it. The widgets get the bare
    // pointer, so images has to outlive them.
    auto solid = [&](int32_t w, int32_t h, uint32_t colour) {
        TScSurface* surface = TScSurface::create(w, h, PF_RGB555_16);
        // The colour constants carry no alpha, so the top byte is set here to make the fill
        // opaque.
        surface->clear(0xFF000000 | colour);
        TSc2DImage* image = manager->createImage(surface, 7178);
        // A zero pivot makes the image start at its top-left corner, which lets the probes below
        // be worked out directly from the widget positions.
        image->setPivot(TScVector2(TScFixed::fromRaw(0), TScFixed::fromRaw(0)));
        images.emplace_back(image);
        return image;
    };

    std::unique_ptr<TSeGuiScreen> screen(TSeGuiScreen::create(&device));
    ASSERT_TRUE(screen);
    TSeGuiComponent* root = screen->getRoot();
    std::unique_ptr<TSeGuiFocusGroup> group(TSeGuiFocusGroup::create());
    std::unique_ptr<TSeGuiPicture> backdrop(
        TSeGuiPicture::create(root, solid(W, H, kBackdrop), 0, 0, -1, -1, -1));
    // Red, yellow and orange are distinct so that a probe can tell which state was painted: red
    // without focus, orange with it. The last argument of the four focusable widgets, 0 to 3, is
    // their place in the focus order.
    std::unique_ptr<TSeGuiImageButton> button(
        TSeGuiImageButton::create(root, solid(30, 14, kRed), solid(30, 14, kYellow), solid(30, 14, kOrange),
                                  "AB", printer, group.get(), 4, 4, -1, -1, 1, 1, 0, 0, -1, -1, 0, 0));
    std::unique_ptr<TSeGuiCheckBox> box(TSeGuiCheckBox::create(root, solid(12, 12, kGreen), nullptr, nullptr,
                                                               solid(12, 12, kGrey), nullptr, nullptr,
                                                               group.get(), 40, 4, -1, -1, 0, 1));
    // The thumb is 8 wide on a track of 60, which leaves it 52 pixels of travel for the range 0 to
    // 65536.
    std::unique_ptr<TSeGuiImageSlider> slider(TSeGuiImageSlider::create(
        root, solid(60, 8, kGrey), nullptr, solid(8, 8, kWhite), nullptr, group.get(), 1, 4, 24, 0, 65536, 0,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 2));
    std::unique_ptr<TSeGuiPrinterTextField> field(TSeGuiPrinterTextField::create(
        root, solid(60, 12, kBlack), solid(60, 12, kDarkGreen), solid(2, 10, kMagenta), printer, group.get(),
        4, 40, 8, nullptr, 0, -1, -1, -1, -1, 0, 3));
    std::unique_ptr<TSeGuiLabel> label(TSeGuiLabel::create(root, "HI", printer, 80, 40, -1, -1, 0));
    // The grid is given the field as its target, so tapping a cell types that cell's character
    // there.
    std::unique_ptr<TSeGuiCharacterGrid> grid(TSeGuiCharacterGrid::create(
        root, field.get(), solid(12, 12, kGrey), solid(12, 12, kCyan), solid(12, 12, kBlue), "ABCD", printer,
        80, 60, nullptr, nullptr, -1, -1, 2, 2, 1, 1, 0));
    ASSERT_TRUE(backdrop && button && box && slider && field && label && grid);

    // Paints between begin2D and end2D and reads back only after end2D, when the 2D layer has
    // finished its drawing. The clear beforehand keeps the previous frame from showing through.
    auto frame = [&](const char* name) {
        device.clear(0x000000, TScFixed::fromInt(1), 7);
        manager->begin2D();
        screen->paint();
        manager->end2D();
        return tscReadBackFrame(device, name);
    };
    // Compares single pixels instead of whole frames. The size check comes first because the
    // probes index straight into the pixel array.
    auto check = [&](const std::vector<uint32_t>& pixels, const std::vector<Probe>& probes) {
        ASSERT_EQ(pixels.size(), size_t(W) * H);
        for (const Probe& p : probes) {
            const uint32_t got = pixels[size_t(p.y) * W + p.x];
            // Colours are compared within 5-6-5 precision, since the images and the frame may
            // round the low bits of a channel.
            EXPECT_TRUE(tscNear565(got, p.colour)) << p.what << " at (" << p.x << ", " << p.y << ")";
        }
    };

    // Tick the check box, drag the slider's thumb past the track end, focus the field by tapping
    // it, type "B" on the grid and "C" through the screen's character slot.
    TSeScreen& input = *screen;
    // The box covers x 40 to 51 and y 4 to 15, so this press and release both land inside it and
    // tick it once.
    input.onPointerDown(45, 8);
    input.onPointerUp(45, 8);
    // The thumb starts at x 4 to 11 and y 24 to 31, so the press takes hold of the thumb itself.
    // The move to x 200 lies beyond even the 160 wide screen and shows that the drag is still
    // followed and stops at the end of the track.
    input.onPointerDown(8, 28);
    input.onPointerMove(200, 28);
    input.onPointerUp(200, 28);
    input.onPointerDown(30, 45);
    input.onPointerUp(30, 45);
    // Cells are 12 wide and 14 apart, so the second one starts at 80 + 14 = 94. The tap at (99,
    // 65) hits it, which is index 1, the letter B.
    input.onPointerDown(80 + 14 + 5, 60 + 5);
    input.onPointerUp(80 + 14 + 5, 60 + 5);
    input.onChar('C');
    EXPECT_EQ(box->getState(), 1);
    // One pixel of travel is worth 65536 / 52 = 1260 in whole numbers, so the far end gives 1260 *
    // 52 = 65520 and not the full 65536.
    EXPECT_EQ(slider->getValue(), 65536 / 52 * 52);
    EXPECT_STREQ(field->getText(), "BC");
    // Tapping the grid must leave the focus on the field, otherwise the 'C' sent afterwards would
    // not have reached it.
    EXPECT_EQ(group->getFocused(), field.get());
    EXPECT_EQ(grid->getCursorIndex(), 1);

    // The field's text sits 2 pixels in from its top-left corner (12 high, "W" 8 high), the cursor
    // right after it.
    int32_t textWidth = 0, textHeight = 0;
    // The cursor's place depends on the width of the text, so it is measured with the same printer
    // the field draws with.
    printer->measure("BC", textWidth, textHeight);
    const std::vector<uint32_t> first = frame("gui-widgets-1");
    // Each probe follows from the layout. The caption is 12 wide in a button of 30, so it starts
    // (30 - 12) / 2 = 9 in. The thumb ends at 4 + 52 = 56, so x 60 lies on it. The letters start
    // at x 6 and 12, so 8 and 14 fall inside B and C.
    check(first, {
                     {"backdrop picture", 150, 110, kBackdrop},
                     {"unfocused button image", 5, 5, kRed},
                     {"button caption, centred", 4 + 9 + 2, 4 + 3 + 3, kWhite},
                     {"ticked check box", 46, 10, kGreen},
                     {"slider track where the thumb was", 8, 28, kGrey},
                     {"slider thumb at the track end", 60, 28, kWhite},
                     {"focused field background", 60, 50, kDarkGreen},
                     {"typed B", 8, 45, kWhite},
                     {"typed C", 14, 45, kWhite},
                     {"field cursor after the text", 6 + textWidth, 45, kMagenta},
                     {"label", 82, 43, kWhite},
                     {"grid cell", 81, 61, kGrey},
                     {"grid cursor moved onto the tapped key", 95, 61, kBlue},
                 });

    // The focus key, passed raw to the key path, wraps the focus from the field to the button.
    EXPECT_TRUE(screen->dispatchKeyDown(9));
    EXPECT_TRUE(screen->dispatchKeyUp(9));
    EXPECT_EQ(group->getFocused(), button.get());
    const std::vector<uint32_t> second = frame("gui-widgets-2");
    // Nothing but the focus has changed since the first frame, so these probes cover what depends
    // on it, plus the text, which must survive the loss of focus.
    check(second, {
                      {"focused button image", 5, 5, kOrange},
                      {"unfocused field background", 60, 50, kBlack},
                      {"no cursor without focus", 6 + textWidth, 45, kBlack},
                      {"typed text stays", 8, 45, kWhite},
                  });

    // The widgets go before the group, the screen, the printer and the images, because they hold
    // plain pointers to them.
    grid.reset();
    label.reset();
    field.reset();
    slider.reset();
    box.reset();
    button.reset();
    backdrop.reset();
    group.reset();
    screen.reset();
    TScGraphicsResourceBuilder::get()->destroyPrinter(printer);
    images.clear();
    // The global manager pointer is cleared before the manager is deleted, and the graphics device
    // pointer last, after the manager has released what it holds on the device.
    tscSetImageManager(nullptr);
    manager.reset();
    tscSetGraphicsDevice(nullptr);
}
