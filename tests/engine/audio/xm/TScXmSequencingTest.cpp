// Tick and row sequencing: tick lengths, order jumps, breaks, pattern delay, speed and restart.
#include <utility>

#include "tests/engine/audio/xm/XmTestSupport.h"

using namespace tsc_test;

namespace {

// Plays small generated modules tick by tick and compares the order, row, volume and sample
// position the player reports with values worked out by hand. Each test puts effect cells into a
// module and passes it to the fixture's load, which sets `loaded`; that flag is asserted before
// the player is used. Several modules run at speed 1, where one tick is one row, so a list of
// positions reads as the rows played.
class TScXmSequencingTest : public XmFixture {
protected:
    // Orders 0..count-1 each playing its own pattern of `rows` rows.
    static XmWriter::Module orders(int32_t count, int32_t rows, int32_t channels, uint16_t speed) {
        XmWriter::Module m = xmModule(channels, rows, speed);
        // xmModule brings one order and one pattern of its own. Both are dropped so that order i
        // plays pattern i from 0 on; its looping instrument stays.
        m.orders.clear();
        m.patterns.clear();
        for (int32_t i = 0; i < count; ++i) {
            m.orders.push_back(uint8_t(i));
            m.patterns.emplace_back(rows, channels);
        }
        return m;
    }
    // (order, row) after each of `ticks` ticks.
    std::vector<std::pair<int32_t, int32_t>> positions(TScXmPlayer* player, int32_t ticks) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = 0; i < ticks; ++i) {
            tick(player);
            out.emplace_back(player->getOrderPosition(), player->getRow());
        }
        return out;
    }
};

using Positions = std::vector<std::pair<int32_t, int32_t>>;

}  // namespace

TEST_F(TScXmSequencingTest, TickAndRowLengthsAt22050Hz) {
    std::unique_ptr<TScXmPlayer> player = load(xmModule(1, 4));
    ASSERT_TRUE(loaded);
    // 22050 x 2.5 / 125 BPM = 441 frames a tick, and six ticks make a row of 2646.
    EXPECT_EQ(player->getSamplesPerTick(), 441);
    EXPECT_EQ(player->getOrderPosition(), -1);  // the first tick moves to order 0
    render(player.get(), 1);
    EXPECT_EQ(player->getOrderPosition(), 0);
    EXPECT_EQ(player->getRow(), 0);
    EXPECT_EQ(player->getTick(), 0);
    render(player.get(), 441);
    EXPECT_EQ(player->getTick(), 1);
    // 442 frames are out already, so this stops on frame 2646, the last of row 0. The single frame
    // after it must start row 1, which pins the boundary from both sides.
    render(player.get(), 2646 - 442);
    EXPECT_EQ(player->getRow(), 0);
    EXPECT_EQ(player->getTick(), 5);
    render(player.get(), 1);
    EXPECT_EQ(player->getRow(), 1);
    EXPECT_EQ(player->getTick(), 0);
    render(player.get(), 22050 - 2647);
    EXPECT_EQ(player->getPositionMs(), 1000);
}

TEST_F(TScXmSequencingTest, JumpsAndBreaks) {
    struct Case {
        const char* name;
        XmWriter::Cell first;
        XmWriter::Cell second;
        Positions expected;  // rows played from order 2 row 0 on, the jumping row 1 left out
    };
    const XmWriter::Cell none{};
    // Break parameters count as plain hex: 0x10 is row 16, which a 20-row pattern has, while 0x40
    // is row 64, which it lacks. In the two-channel cases the losing effect leaves no trace,
    // neither its order nor its row.
    const Case cases[] = {
        {"B05 goes to order 5", {0, 0, 0, 0x0B, 0x05}, none, {{2, 0}, {5, 0}, {5, 1}}},
        {"D10 is row 16", {0, 0, 0, 0x0D, 0x10}, none, {{2, 0}, {3, 16}, {3, 17}}},
        {"a break past the next pattern goes to row 0", {0, 0, 0, 0x0D, 0x40}, none, {{2, 0}, {3, 0}}},
        {"B then D: the first channel wins", {0, 0, 0, 0x0B, 0x05}, {0, 0, 0, 0x0D, 0x02}, {{2, 0}, {5, 0}}},
        {"D then B: the first channel wins", {0, 0, 0, 0x0D, 0x02}, {0, 0, 0, 0x0B, 0x05}, {{2, 0}, {3, 2}}},
        {"a jump past the song restarts", {0, 0, 0, 0x0B, 0x09}, none, {{2, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmWriter::Module m = orders(6, 20, 2, 1);
        m.restart = 1;
        m.patterns[2].at(1, 0) = c.first;
        m.patterns[2].at(1, 1) = c.second;
        std::unique_ptr<TScXmPlayer> player = load(m);
        ASSERT_TRUE(loaded);
        // Set before the first tick, so that tick plays order 2 row 0 and the jump in row 1 comes
        // on the second.
        player->setOrderPosition(2);
        // While its row plays, the jump shows only as the target it has set up.
        Positions played = positions(player.get(), int32_t(c.expected.size()) + 1);
        played.erase(played.begin() + 1);
        EXPECT_EQ(played, c.expected);
    }
}

TEST_F(TScXmSequencingTest, RestartPositionAfterTheLastOrder) {
    XmWriter::Module m = orders(3, 2, 1, 1);
    m.restart = 1;
    std::unique_ptr<TScXmPlayer> player = load(m);
    ASSERT_TRUE(loaded);
    // Three orders of two rows use up six ticks; the seventh enters order 1, the restart position,
    // and order 0 is not heard again.
    EXPECT_EQ(positions(player.get(), 9),
              (Positions{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {1, 0}, {1, 1}, {2, 0}}));
}

TEST_F(TScXmSequencingTest, PatternDelayRepeatsItsRowWithNotesOnTheFirstAndLastPass) {
    // Speed 2: a row step every other tick. The cell's volume column takes 2 off on every pass.
    XmWriter::Module m = xmModule(1, 4, 2);
    // EE2 adds two repeats, so row 0 lasts three passes of two ticks.
    m.patterns[0].at(0, 0) = {49, 1, 0x82, 0x0E, 0xE2};
    std::unique_ptr<TScXmPlayer> player = load(m);
    ASSERT_TRUE(loaded);
    const TScXmChannel* ch = player->getXmChannel(0);
    const int64_t oneTick = int64_t(441) * 1553;  // C-4 at 22050 Hz
    struct Pass {
        int32_t row;
        int32_t volume;
        int64_t positionAfterTick;
    };
    // Pass 1 starts the note at 64 and takes off 2. Pass 2 starts no note, so the volume falls to
    // 60 and the position runs on. Pass 3 starts it again: back to 62 and one tick. Row 1 is empty
    // and leaves the volume alone.
    const Pass passes[] = {{0, 62, oneTick}, {0, 60, 3 * oneTick}, {0, 62, oneTick}, {1, 62, 3 * oneTick}};
    for (const Pass& pass : passes) {
        tick(player.get());
        EXPECT_EQ(player->getRow(), pass.row);
        EXPECT_EQ(ch->volume, pass.volume);
        EXPECT_EQ(ch->position, pass.positionAfterTick);
        // Finishes the pass unchecked, which is why a pass without a new note shows three ticks of
        // movement.
        tick(player.get());
    }
}

TEST_F(TScXmSequencingTest, SpeedAndTempo) {
    XmWriter::Module m = xmModule(1, 8, 3);
    m.patterns[0].at(1, 0) = {0, 0, 0, 0x0F, 0x50};   // BPM 80
    m.patterns[0].at(2, 0) = {0, 0, 0, 0x0F, 0x02};   // speed 2
    m.patterns[0].at(3, 0) = {49, 1, 0, 0x0F, 0x00};  // stop
    std::unique_ptr<TScXmPlayer> player = load(m);
    ASSERT_TRUE(loaded);
    // Three ticks play row 0 at speed 3; the fourth starts row 1 and applies its BPM.
    for (int32_t i = 0; i < 4; ++i) tick(player.get());
    EXPECT_EQ(player->getBpm(), 80);
    EXPECT_EQ(player->getSamplesPerTick(), 689);  // 22050 / 32
    // Two ticks finish row 1, still at speed 3, and the third starts row 2.
    for (int32_t i = 0; i < 3; ++i) tick(player.get());
    EXPECT_EQ(player->getSpeed(), 2);
    EXPECT_EQ(player->getRow(), 2);
    for (int32_t i = 0; i < 2; ++i) tick(player.get());
    EXPECT_EQ(player->getRow(), 3);
    EXPECT_FALSE(player->isPlaying());
    // Rows no longer advance, and the looping sample still sounds.
    for (int32_t i = 0; i < 50; ++i) tick(player.get());
    EXPECT_EQ(player->getRow(), 3);
    const std::vector<int16_t> out = render(player.get(), 400);
    // The note shares its row with the stop, so it must have started; silence would make every
    // value 0.
    EXPECT_NE(std::count(out.begin(), out.end(), int16_t(0)), long(out.size()));
    // Positioning starts the rows again at the current speed and BPM.
    player->setOrderPosition(0);
    EXPECT_TRUE(player->isPlaying());
    tick(player.get());
    EXPECT_EQ(player->getRow(), 0);
    EXPECT_EQ(player->getSamplesPerTick(), 689);
}
