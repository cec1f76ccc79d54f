#pragma once
// The credits text rolling upwards in an endless loop: a text file (setting
// "menu.credits.text.file") printed with the printer "menu.credits.printer" between a top and a
// bottom margin, starting at "menu.credits.scrollstart" and rising "menu.credits.scrollspeed"
// pixels per second; once it has risen the screen's height plus its own it comes in again from
// the bottom edge. The printer's spacing is set for running text: lines one font line apart,
// spaces half a line wide. The settings and the printer belong to the resources given; the
// scroller owns its text.

#include <cstdint>

class ResourceStack;
class TScPrinter;

class CreditsScroller {
public:
    explicit CreditsScroller(ResourceStack* resources) : m_resources(resources) {}
    virtual ~CreditsScroller();

    // Printer, text and settings for a screen of that size, then restart. Without the text file
    // there is no text and nothing is printed; without the printer nothing is printed either.
    virtual void init(int32_t screenWidth, int32_t screenHeight);
    // Frees the text; not ready until the next init.
    virtual void release();
    // The text at its place for the engine clock; the caller brackets 2D drawing.
    virtual void paint();
    // Back to the start position from now on.
    virtual void restart();
    virtual bool isReady() const { return m_ready; }

    // The text's top edge at `now` (engine clock milliseconds).
    int32_t textY(uint32_t now) const;
    const char* getText() const { return m_text; }
    int32_t getTextWidth() const { return m_textWidth; }
    int32_t getTextHeight() const { return m_textHeight; }
    TScPrinter* getPrinter() const { return m_printer; }

private:
    CreditsScroller(const CreditsScroller&) = delete;
    CreditsScroller& operator=(const CreditsScroller&) = delete;

    ResourceStack* m_resources;
    uint32_t m_startTime = 0;
    TScPrinter* m_printer = nullptr;
    char* m_text = nullptr;
    int32_t m_y = 0;
    int32_t m_textWidth = 0;
    int32_t m_textHeight = 0;
    bool m_ready = false;
    int32_t m_speed = 0;
    int32_t m_scrollStart = 0;
    int32_t m_topMargin = 0;
    int32_t m_bottomMargin = 0;
    int32_t m_leftMargin = 0;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
};
