/*
 * Gives the tests of the information screens text of known size and a record of what was printed.
 * The fixture installs a builder that makes a recording printer for each printer asked for.
 * startInfo merges a test's own layouts over the standard ones and starts the game with them, and
 * printer() then hands back the recorder for its prints to be checked. Call startInfo before
 * printer(), since the printer is looked up in the running game's resource stack. The small text
 * helpers write layout lines in the form the layout files use.
 */
#pragma once
// The information screens over the menus' fixture: their test layouts and settings, and a printer
// that counts lines (10 pixels each, 6 per byte across), so that text heights, line spacing and
// the lines a print begins are known; it records every print with its position and clip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/math/TScRectangle.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "game/app/data/ResourceStack.h"
#include "tests/game/menus/MenusTestSupport.h"

namespace info_test {

// clip holds a default rectangle when clipped is false, so read it only after checking clipped.
struct Print {
    int32_t x, y;
    std::string text;
    bool clipped;
    TScRectangle clip;
};

// Draws nothing: a print is only noted, and its size follows from counting characters and
// newlines. The constructor sets the line spacing to kLine, so the height print returns and the
// height measure gives agree for text that isn't empty. A test that changes the spacing changes
// only what print returns, as measure keeps to kLine.
class LinePrinter : public TScFontPrinter {
public:
    static constexpr int32_t kLine = 10;
    static constexpr int32_t kColumn = 6;

    LinePrinter() { setLineSpacing(kLine); }
    int32_t print(TScSurface*, int32_t x, int32_t y, const char* text, TScBlendMode, int32_t,
                  const TScRectangle* clip) override {
        // The text is copied into a std::string and the clip by value, so a record stays valid
        // after the caller's buffers are gone.
        prints.push_back({x, y, text, clip != nullptr, clip ? *clip : TScRectangle()});
        return getLineSpacing() * lines(text);
    }
    // The width is that of the longest line, the height that of all lines: "ab\nabcd" gives 4 * 6
    // = 24 by 2 * 10 = 20. Empty text measures 0 by 0, although lines() counts it as one line.
    void measure(const char* text, int32_t& width, int32_t& height) override {
        int32_t widest = 0, current = 0;
        for (const char* c = text; *c; ++c) {
            // A newline restarts the count and takes no width itself.
            current = *c == '\n' ? 0 : current + 1;
            widest = std::max(widest, current);
        }
        width = widest * kColumn;
        height = *text ? kLine * lines(text) : 0;
    }
    // Counts newlines and adds one, so a trailing newline adds an empty last line: "english\n" is
    // two lines.
    static int32_t lines(const char* text) {
        return 1 + static_cast<int32_t>(std::count(text, text + std::strlen(text), '\n'));
    }
    // Grows with each print and is never emptied here; a test clears it before the paint it wants
    // to look at.
    std::vector<Print> prints;
};

class LineBuilder : public menu_test::StubBuilder {
public:
    // A new object for each call, whatever font is asked for. LinePrinter's type is what the cast
    // in printer() relies on.
    TScFontPrinter* buildPrinter(const char*, int32_t, uint32_t) override { return new LinePrinter(); }
};

// n lines "line 1" ... "line n".
inline std::string numberedLines(int32_t n) {
    // The last line gets no newline, so that lines() gives exactly n; with one it would give n +
    // 1.
    std::string text;
    for (int32_t i = 1; i <= n; ++i) text += "line " + std::to_string(i) + (i < n ? "\n" : "");
    return text;
}

// The number keys give type and name, and the other keys start with the name: button(8,
// "prevlang", 90) ends in "prevlang.position=0,90". Whatever goes into extra needs its full key
// and its own newline.
inline std::string button(int32_t i, const std::string& name, int32_t y, const std::string& extra = "") {
    const std::string n = std::to_string(i);
    return n + ".type=button\n" + n + ".name=" + name + "\n" + name + ".position=0," + std::to_string(y) +
           "\n" + extra;
}

inline std::string label(int32_t i, const std::string& name, const std::string& text, int32_t x, int32_t y,
                         const std::string& extra = "") {
    const std::string n = std::to_string(i);
    return n + ".type=label\n" + n + ".name=" + name + "\n" + name + ".text=" + text + "\n" + name +
           ".position=" + std::to_string(x) + "," + std::to_string(y) + "\n" + extra;
}

inline std::map<std::string, std::string> infoLayouts() {
    std::map<std::string, std::string> l;
    // Joined to a widget's name to make a whole line, such as "prevlang.focus=none".
    const std::string none = ".focus=none\n";
    l["options.ini"] =
        std::string(
            "image:bg=640x480.tga\nimage:trk=100x10.tga\nimage:thumb=10x10.tga\n"
            "image:tick=12x12.tga\nimage:box=12x12.tga\n"
            "0.type=panel\n0.name=background\nbackground.image=bg\n"
            "1.type=slider\n1.name=fxsli\nfxsli.image=trk\nfxsli.image.thumb=thumb\n"
            "fxsli.position=300,0\nfxsli.focus=none\n"
            "2.type=slider\n2.name=volsli\nvolsli.image=trk\nvolsli.image.thumb=thumb\n"
            "volsli.position=300,30\nvolsli.focus=none\n"
            "3.type=checkbox\n3.name=checkfx\ncheckfx.image.on=tick\ncheckfx.image.off=box\n"
            "checkfx.position=420,0\ncheckfx.focus=none\n"
            "4.type=checkbox\n4.name=checkmusic\ncheckmusic.image.on=tick\ncheckmusic.image.off=box\n"
            "checkmusic.position=420,30\ncheckmusic.focus=none\n") +
        button(5, "fxbut", 0) + button(6, "musicbut", 30) + button(7, "language", 60) +
        button(8, "prevlang", 90, "prevlang" + none) + button(9, "nextlang", 120, "nextlang" + none) +
        label(10, "langname", "?", 100, 60) + button(11, "creds", 150) + button(12, "career", 180) +
        button(13, "ok", 210);
    l["selecths.ini"] = button(0, "laptimes", 0) + button(1, "racetimes", 30) + button(2, "stuntjumps", 60) +
                        button(3, "halloffame", 90) + button(4, "back", 120);
    // No setting in infoSettings names this file; a test that wants it has to point a menu setting
    // at it.
    l["selecths-upload.ini"] = std::string(
                                   "0.type=panel\n0.name=background\n1.type=panel\n1.name=mainpanel\n"
                                   "2.type=panel\n2.name=uploadpanel\n") +
                               button(3, "laptimes", 0, "laptimes.parent=mainpanel\n") +
                               button(4, "upload", 30, "upload.parent=mainpanel\n") +
                               button(5, "uploadok", 60, "uploadok.parent=uploadpanel\n") +
                               button(6, "uploadcancel", 90, "uploadcancel.parent=uploadpanel\n") +
                               button(7, "back", 120);
    l["highscores.ini"] = std::string(
                              "title.text.laptimes=laps.title\ntitle.text.racetimes=races.title\n"
                              "title.text.stuntjumps=jumps.title\ntitle.text.halloffame=fame.title\n"
                              "highscores.row.offset=20\nhighscores.name.x=40\nhighscores.score.x=300\n") +
                          label(0, "title", "T?", 0, 0) + label(1, "listname", "L?", 0, 20) +
                          button(2, "arrowl", 0, "arrowl" + none) + button(3, "arrowr", 30, "arrowr" + none) +
                          "4.type=label\n4.name=highscores\nhighscores.position=40,100\n" +
                          button(5, "back", 300);
    // The text label is 50 pixels high, which at 10 pixels a line shows five lines; the scroll
    // limits in the tests follow from that.
    l["instructions.ini"] = std::string("text.filename=fallback.txt\ntext.filename.eng=english.txt\n") +
                            "0.type=label\n0.name=text\ntext.position=20,40\ntext.size=200,50\n" +
                            button(1, "prev", 300, "prev" + none) + button(2, "next", 330, "next" + none) +
                            button(3, "ok", 360);
    return l;
}

class InfoScreensTest : public menus_test::MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        // Set after the base class's own set-up, so that this builder is the one left in place. It
        // is a member of the fixture, so it exists for as long as the test body runs.
        TScResourceDatabase::setDefaultBuilder(&lines);
    }
    static std::string infoSettings(const std::string& extra = "") {
        return "menu.options=options.ini\nmenu.selecthighscores=selecths.ini\nmenu.highscores=highscores."
               "ini\n"
               "menu.instructions=instructions.ini\n" +
               extra;
    }
    // The game with the information screens' layouts (`layouts` replace or add files).
    void startInfo(const std::string& extraSettings = "",
                   const std::string& packKeys = menus_test::carsAndTracks(),
                   const std::map<std::string, std::string>& layouts = {},
                   const std::vector<std::pair<std::string, game_test::Files>>& packs = {}) {
        std::map<std::string, std::string> all = infoLayouts();
        // Replaces a whole file of the same name; keys aren't merged, so a replacing layout has to
        // list each widget it needs.
        for (const auto& l : layouts) all[l.first] = l.second;
        start(infoSettings(extraSettings), packKeys, all, packs);
    }
    // The printer every test widget prints with.
    LinePrinter* printer() const {
        // The cast is valid because LineBuilder makes only LinePrinters.
        return static_cast<LinePrinter*>(gameData->getResourceStack()->getPrinter("p1"));
    }

    LineBuilder lines;
};

}  // namespace info_test
