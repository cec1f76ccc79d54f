/*
 * Resolves images, size and caption position once at setup, then paints from the stored results
 * and the armed and focus states of the base. create builds through setup and deletes the
 * half-made button when that fails; the destructor frees the caption copy.
 */
#include "engine/gui/widgets/TSeGuiImageButton.h"

#include <new>

#include "engine/core/text/TScString.h"
#include "engine/gui/widgets/TSeGuiDraw.h"

TSeGuiImageButton* TSeGuiImageButton::create(
    TSeGuiComponent* parent, TSc2DImage* image, TSc2DImage* pressedImage, TSc2DImage* focusedImage,
    const char* caption, TScPrinter* printer, TSeGuiFocusGroup* focusGroup, int32_t x, int32_t y,
    int32_t captionX, int32_t captionY, int32_t pressedShiftX, int32_t pressedShiftY, int32_t imageOffsetX,
    int32_t imageOffsetY, int32_t width, int32_t height, int32_t layer, int32_t tabIndex) {
    TSeGuiImageButton* button = new (std::nothrow) TSeGuiImageButton();
    if (button && !button->setup(parent, image, pressedImage, focusedImage, caption, printer, focusGroup, x,
                                 y, captionX, captionY, pressedShiftX, pressedShiftY, imageOffsetX,
                                 imageOffsetY, width, height, layer, tabIndex)) {
        delete button;
        return nullptr;
    }
    return button;
}

bool TSeGuiImageButton::setup(TSeGuiComponent* parent, TSc2DImage* image, TSc2DImage* pressedImage,
                              TSc2DImage* focusedImage, const char* caption, TScPrinter* printer,
                              TSeGuiFocusGroup* focusGroup, int32_t x, int32_t y, int32_t captionX,
                              int32_t captionY, int32_t pressedShiftX, int32_t pressedShiftY,
                              int32_t imageOffsetX, int32_t imageOffsetY, int32_t width, int32_t height,
                              int32_t layer, int32_t tabIndex) {
    m_image = image;
    m_pressedImage = pressedImage ? pressedImage : image;
    m_focusedImage = focusedImage ? focusedImage : image;
    m_printer = printer;
    m_pressedShiftX = pressedShiftX;
    m_pressedShiftY = pressedShiftY;
    m_imageOffsetX = imageOffsetX;
    m_imageOffsetY = imageOffsetY;
    if (!setCaption(caption))
        return false;

    // The image is asked first, so the caption's size counts only for a dimension that is still
    // -1.
    tseSizeFromImage(image, width, height);
    int32_t centredX = 0;
    int32_t centredY = 0;
    if (caption && printer) {
        int32_t tw = 0;
        int32_t th = 0;
        printer->measure(caption, tw, th);
        if (width == -1)
            width = tw;
        if (height == -1)
            height = th;
        // A caption 60 wide in a button of 100 starts at 20; one wider than the button gets a
        // negative offset and overhangs both sides.
        centredX = (width - tw) / 2;
        centredY = (height - th) / 2;
    }
    // Each axis is chosen on its own, and 0 is a real position at the edge. The result is fixed
    // here: setCaption and setPrinter do not centre again.
    m_captionX = captionX >= 0 ? captionX : centredX;
    m_captionY = captionY >= 0 ? captionY : centredY;
    return init(parent, x, y, width, height, layer, true, focusGroup, tabIndex);
}

TSeGuiImageButton::~TSeGuiImageButton() {
    delete[] m_caption;
}

bool TSeGuiImageButton::setCaption(const char* text) {
    char* copy = nullptr;
    if (text) {
        // The copy is made before the old caption is freed, so text may point into the current
        // caption.
        copy = tscStrdup(text);
        if (!copy)
            return false;
    }
    delete[] m_caption;
    m_caption = copy;
    return true;
}

void TSeGuiImageButton::setImage(TSc2DImage* image) {
    // Pressed and focused images are left as they are, including those that setup defaulted to the
    // earlier image.
    m_image = image;
    tseSizeFromImage(image, *this);
}

void TSeGuiImageButton::paint() {
    const int32_t x = getAbsoluteX();
    const int32_t y = getAbsoluteY();
    const bool armed = isArmed();
    TSc2DImage* image = armed ? m_pressedImage : hasFocus() ? m_focusedImage : m_image;
    tseDrawImage(image, x + m_imageOffsetX, y + m_imageOffsetY);
    // The shift moves the caption alone; the image keeps its offset while armed.
    const int32_t shiftX = armed ? m_pressedShiftX : 0;
    const int32_t shiftY = armed ? m_pressedShiftY : 0;
    tsePrintText(m_printer, x + m_captionX + shiftX, y + m_captionY + shiftY, m_caption);
    paintChildren();
}
