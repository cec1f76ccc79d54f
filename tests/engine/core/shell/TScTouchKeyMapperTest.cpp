/*
 * Feeds short pointer scripts to a mapper that turns touches in rectangular zones into key events,
 * and compares the keys that a listener receives. The mapper remembers the pressed zone between
 * events, so one script can affect the next unless it ends with a pointer up. Each zone carries
 * its own key, and the mapper passes ordinary events through to the same listeners.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/shell/TScInputMultiplexer.h"

namespace {
struct KeyLog : TScInputListener {
    std::vector<std::string> log;
    int32_t onKeyDown(TScKeyEvent* e) override {
        log.push_back("down " + std::to_string(e->key));
        return 0;
    }
    int32_t onKeyUp(TScKeyEvent* e) override {
        log.push_back("up " + std::to_string(e->key));
        return 0;
    }
    int32_t onPointerDown(TScPointerEvent*) override {
        log.push_back("ptr");
        return 0;
    }
};

struct Step {
    int kind;  // 1 down, 0 move, -1 up
    int32_t x, y;
};

// Replays the steps in order and returns just the key events. The log is emptied first but the
// mapper keeps its zones and pressed key, which is how a press in one call can be followed by its
// release in another.
std::vector<std::string> play(TScTouchKeyMapper& m, KeyLog& l, std::initializer_list<Step> steps) {
    l.log.clear();
    for (const Step& s : steps) {
        TScPointerEvent e{s.x, s.y, s.x, s.y};
        if (s.kind == 1)
            m.onPointerDown(&e);
        else if (s.kind == 0)
            m.onPointerMove(&e);
        else
            m.onPointerUp(&e);
    }
    std::vector<std::string> out;
    // Every pointer down is logged as well; dropping those entries leaves the presses and releases
    // that the zones caused.
    for (const std::string& s : l.log)
        if (s != "ptr")
            out.push_back(s);
    return out;
}
}  // namespace

TEST(TScTouchKeyMapper, PointerScriptsPressAndReleaseZoneKeys) {
    TScTouchKeyMapper m;
    KeyLog l;
    m.addListener(&l, 0);
    TScRectangle left{0, 0, 100, 100};     // x 0-100, y 0-100 inclusive
    TScRectangle right{200, 0, 100, 100};  // x 200-300
    TScRectangle overlap{50, 50, 100, 100};
    ASSERT_TRUE(m.addZone(&left, 1));
    ASSERT_TRUE(m.addZone(&right, 2));

    using V = std::vector<std::string>;
    EXPECT_EQ(play(m, l, {{1, 10, 10}, {-1, 10, 10}}), (V{"down 1", "up 1"}));
    EXPECT_EQ(play(m, l, {{1, 100, 100}, {-1, 100, 100}}), (V{"down 1", "up 1"}))
        << "right and bottom edges hit";
    EXPECT_EQ(play(m, l, {{1, 101, 50}, {-1, 101, 50}}), V{});
    EXPECT_EQ(play(m, l, {{1, 10, 10}, {0, 20, 20}, {0, 250, 20}, {-1, 250, 20}}),
              (V{"down 1", "up 1", "down 2", "up 2"}))
        << "dragging into another zone releases the first key and presses the second";
    EXPECT_EQ(play(m, l, {{1, 10, 10}, {0, 150, 150}, {-1, 150, 150}}), (V{"down 1", "up 1"}))
        << "dragging out of all zones releases the key";
    EXPECT_EQ(play(m, l, {{-1, 10, 10}}), V{}) << "pointer up in a zone never pressed sends nothing";
    EXPECT_EQ(play(m, l, {{1, 150, 150}, {0, 10, 10}, {-1, 10, 10}}), (V{"down 1", "up 1"}))
        << "a move into a zone presses it";

    // The overlap zone spans 50 to 150 on both axes, so the point 60,60 lies in it and in the left
    // zone. It is added this late because the earlier scripts use 100,100 and 150,150, which it
    // would also cover.
    ASSERT_TRUE(m.addZone(&overlap, 3));
    EXPECT_EQ(play(m, l, {{1, 60, 60}, {-1, 60, 60}}), (V{"down 3", "up 3"})) << "the newest zone wins";

    play(m, l, {{1, 10, 10}});
    m.clearZones();
    EXPECT_EQ(play(m, l, {{-1, 10, 10}}), V{}) << "clearing drops the pressed zone";
}

TEST(TScTouchKeyMapper, ForwardsPointerEventsAndKeysUntranslated) {
    TScTouchKeyMapper m;
    KeyLog l;
    m.addListener(&l, 0);
    TScRectangle zone{0, 0, 10, 10};
    m.addZone(&zone, 0xBC00007);
    TScPointerEvent e{5, 5, 5, 5};
    m.onPointerDown(&e);
    TScKeyEvent k{38, 38};
    m.onKeyDown(&k);
    // The pointer event reaches the listener before the zone's key does, and key 38 arrives as 38:
    // this path does not apply the translation that the multiplexer's own onKeyDown makes.
    EXPECT_EQ(l.log, (std::vector<std::string>{"ptr", "down " + std::to_string(0xBC00007), "down 38"}));
}
