#pragma once
// A button drawn with an image (another while armed, another while focused) and an optional
// caption printed over it. The images and the printer are not owned; the caption is a copy the
// button owns.

#include <cstdint>

#include "engine/gui/widgets/TSeGuiButton.h"

class TSc2DImage;
class TScPrinter;
class TSeGuiFocusGroup;

class TSeGuiImageButton : public TSeGuiButton {
public:
    // Pressed and focused images default to the image. A width or height of -1 comes from the
    // image, else from the caption's size; the caption is centred unless captionX / captionY are
    // 0 or more. Null when memory runs out.
    static TSeGuiImageButton* create(TSeGuiComponent* parent, TSc2DImage* image, TSc2DImage* pressedImage,
                                     TSc2DImage* focusedImage, const char* caption, TScPrinter* printer,
                                     TSeGuiFocusGroup* focusGroup, int32_t x, int32_t y, int32_t captionX,
                                     int32_t captionY, int32_t pressedShiftX, int32_t pressedShiftY,
                                     int32_t imageOffsetX, int32_t imageOffsetY, int32_t width,
                                     int32_t height, int32_t layer, int32_t tabIndex);
    ~TSeGuiImageButton() override;

    // A copy; null clears. False when memory runs out (the caption is then unchanged).
    bool setCaption(const char* text);
    const char* getCaption() const { return m_caption; }
    // Also fills a width or height of -1 from the image.
    void setImage(TSc2DImage* image);
    void setPressedImage(TSc2DImage* image) { m_pressedImage = image; }
    void setFocusedImage(TSc2DImage* image) { m_focusedImage = image; }
    TSc2DImage* getImage() const { return m_image; }
    TSc2DImage* getPressedImage() const { return m_pressedImage; }
    TSc2DImage* getFocusedImage() const { return m_focusedImage; }
    TScPrinter* getPrinter() const { return m_printer; }
    void setPrinter(TScPrinter* printer) { m_printer = printer; }
    int32_t getCaptionX() const { return m_captionX; }
    int32_t getCaptionY() const { return m_captionY; }

    // The pressed image while armed, else the focused image while focused, else the image; the
    // caption over it, shifted while armed; then the children.
    void paint() override;

protected:
    TSeGuiImageButton() = default;
    // What create does after allocating: for derived buttons made the same way. False when
    // memory runs out.
    bool setup(TSeGuiComponent* parent, TSc2DImage* image, TSc2DImage* pressedImage, TSc2DImage* focusedImage,
               const char* caption, TScPrinter* printer, TSeGuiFocusGroup* focusGroup, int32_t x, int32_t y,
               int32_t captionX, int32_t captionY, int32_t pressedShiftX, int32_t pressedShiftY,
               int32_t imageOffsetX, int32_t imageOffsetY, int32_t width, int32_t height, int32_t layer,
               int32_t tabIndex);

private:
    TSc2DImage* m_image = nullptr;
    TSc2DImage* m_pressedImage = nullptr;
    TSc2DImage* m_focusedImage = nullptr;
    char* m_caption = nullptr;
    TScPrinter* m_printer = nullptr;
    int32_t m_captionX = 0;
    int32_t m_captionY = 0;
    int32_t m_pressedShiftX = 0;
    int32_t m_pressedShiftY = 0;
    int32_t m_imageOffsetX = 0;
    int32_t m_imageOffsetY = 0;
};
