#pragma once
// The property block that the layout factory fills for one widget before making it: built-in
// defaults, then the widget type's defaults from the game settings ("default.<type>.<key>"), then
// the widget's own keys ("<name>.<key>") from the layout file or the game settings. Images,
// printers and texts point into the databases they came from (not owned); the widget factories
// copy what they keep.

#include <cstdint>

class TSc2DImage;
class TScPrinter;
class TSeGuiComponent;
class TSeGuiFocusGroup;

struct WidgetProperties {
    // "halign" and "valign" words; they accumulate over the levels.
    enum : uint32_t {
        ALIGN_CENTER_X = 0x1,
        ALIGN_RIGHT = 0x2,
        ALIGN_CENTER_Y = 0x4,
        ALIGN_BOTTOM = 0x8,
    };

    TSeGuiComponent* parent;
    TSc2DImage* image;
    TSc2DImage* imagePressed;
    TSc2DImage* imageFocused;
    TSc2DImage* imageMask;
    const char* text;
    TScPrinter* printer;
    int32_t x, y;
    // "text.offset" (-1 = centred or the default margin), "text.offset.pressed", "graphics.offset".
    int32_t textOffsetX, textOffsetY;
    int32_t pressedShiftX, pressedShiftY;
    int32_t graphicsOffsetX, graphicsOffsetY;
    // -1 = from the image or text.
    int32_t width, height;
    int32_t layer;
    // Null: the widget takes no focus ("focus" = "none").
    TSeGuiFocusGroup* focusGroup;
    int32_t tabIndex;
    TSc2DImage* imageOn;
    TSc2DImage* imageOnPressed;
    TSc2DImage* imageOnFocused;
    TSc2DImage* imageOff;
    TSc2DImage* imageOffPressed;
    TSc2DImage* imageOffFocused;
    TSc2DImage* imageThumb;
    TSc2DImage* imageThumbSelected;
    // 16.16.
    int32_t valueMin, valueMax, value;
    // 1 horizontal, 0 vertical.
    int32_t orientation;
    int32_t thumbX, thumbY;
    int32_t thumbMinX, thumbMinY;
    int32_t thumbMaxX, thumbMaxY;
    int32_t thumbWidth, thumbHeight;
    TSc2DImage* imageCursor;
    int32_t maxLength;
    // Milliseconds; 0 = a steady cursor.
    int32_t blinkRate;
    TSeGuiComponent* dispatch;
    const char* keys;
    TSc2DImage* imageBackspace;
    TSc2DImage* imageEnter;
    // -1 = derived.
    int32_t rows, columns;
    int32_t spacingX, spacingY;
    uint32_t align;

    // The built-in defaults, with the screen's root as parent and its focus group.
    void setDefaults(TSeGuiComponent* root, TSeGuiFocusGroup* group);
    // Moves the position by the alignment flags when there are a text and a printer to measure.
    void applyAlignment();
};
