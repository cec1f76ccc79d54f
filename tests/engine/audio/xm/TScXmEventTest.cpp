// Event listeners: which cells they hear and with what, and what a listener may do from inside
// render (stop the music through TScAudio, reposition or reload the player, remove itself).
#include <functional>
#include <tuple>

#include "engine/audio/TScAudio.h"
#include "tests/engine/audio/AudioTestSupport.h"
#include "tests/engine/audio/xm/XmTestSupport.h"

using namespace tsc_test;

namespace {

// Plays modules at speed 1, where one tick is one row, with a listener that keeps the three
// numbers of each event and can then run a callback on the player. The note and the volume sit in
// the low 16 bits of their words and the effect code in the upper 16 bits of the second. In the
// filters -1 leaves a field open. Events arrive while the player is rendering, so a callback
// changes the player in the middle of its own work, and the later tests check that it comes out in
// a usable state.
class Recorder : public TScXmEventListener {
public:
    void onEvent(uint32_t noteAndInstrument, uint32_t volumeAndEffect, uint32_t parameter,
                 TScXmPlayer* player) override {
        // Stored before the callback runs, so an event whose callback unloads the song or removes
        // the listener is still counted.
        calls.emplace_back(noteAndInstrument, volumeAndEffect, parameter);
        // Calling an empty std::function would throw; most recorders here have no callback.
        if (action)
            action(player);
    }
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> calls;
    std::function<void(TScXmPlayer*)> action;
};

using Calls = std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>;

class TScXmEventTest : public XmFixture {};

}  // namespace

TEST_F(TScXmEventTest, Effect26OncePerChannelRowStepAlsoOnDelayedRows) {
    XmWriter::Module m = xmModule(2, 4, 1);
    m.patterns[0].at(0, 0) = {49, 1, 0x20, 26, 0x12};
    // EE1 on the other channel holds the whole row for one more turn, so channel 0's effect is
    // heard a second time.
    m.patterns[0].at(0, 1) = {0, 0, 0, 0xE, 0xE1};  // the row plays twice
    m.patterns[0].at(1, 0) = {0, 0, 0, 26, 0x34};
    std::unique_ptr<TScXmPlayer> player = load(m);
    ASSERT_TRUE(loaded);
    Recorder recorder;
    // A null listener is refused when it is added, not when an event arrives.
    EXPECT_FALSE(player->addEventListener(TScXmEvent::make(-1, -1, -1, 26), nullptr));
    ASSERT_TRUE(player->addEventListener(TScXmEvent::make(-1, -1, -1, 26), &recorder));
    // Four ticks play row 0 twice and then rows 1 and 2, which makes three events.
    for (int32_t i = 0; i < 4; ++i) tick(player.get());
    // Cell note 49 is reported as 48 and volume column 0x20 as 16. The third event carries both as
    // well, although its cell has neither: the channel's current values are sent.
    const uint32_t note = 48, volume = 16, code = uint32_t(26) << 16;
    EXPECT_EQ(recorder.calls,
              (Calls{{note, volume | code, 0x12}, {note, volume | code, 0x12}, {note, volume | code, 0x34}}));
}

TEST_F(TScXmEventTest, FiltersAndSplitEffectCodes) {
    XmWriter::Module m = xmModule(1, 4, 1);
    m.patterns[0].at(0, 0) = {49, 1, 0, 0xE, 0xA5};
    m.patterns[0].at(1, 0) = {0, 0, 0, 33, 0x13};
    m.patterns[0].at(2, 0) = {0, 0, 0, 0xF, 0x01};
    std::unique_ptr<TScXmPlayer> player = load(m);
    ASSERT_TRUE(loaded);
    Recorder fineVolume, extraFine, byNote, byVolumeOnly;
    // Effects 14 and 33 are split by the parameter's upper digit: EA5 becomes code 14 x 16 + 10 =
    // 234 with parameter 5, and effect 33 with 0x13 becomes 529 with parameter 3.
    ASSERT_TRUE(player->addEventListener(TScXmEvent::make(-1, -1, -1, 14 * 16 + 0xA), &fineVolume));
    // The same kind of filter as raw words: all ones leave a field open, and the upper half of the
    // second word asks for code 529. The event comes with parameter 3, so the 7 and the 9 do not
    // keep it out.
    ASSERT_TRUE(
        player->addEventListener(0xFFFFFFFFu, 0xFFFFu | uint32_t(33 * 16 + 1) << 16, 7, 9, &extraFine));
    ASSERT_TRUE(player->addEventListener(TScXmEvent::make(48, -1, -1, -1), &byNote));
    ASSERT_TRUE(player->addEventListener(TScXmEvent::make(-1, -1, 64, -1), &byVolumeOnly));
    for (int32_t i = 0; i < 3; ++i) tick(player.get());
    EXPECT_EQ(fineVolume.calls, (Calls{{48, 64 | (234u << 16), 5}}));
    EXPECT_EQ(extraFine.calls, (Calls{{48, 64 | (529u << 16), 3}}));
    // All three rows count, though only the first has a note, because the channel still holds note
    // 48.
    EXPECT_EQ(byNote.calls.size(), 3u);
    EXPECT_TRUE(byVolumeOnly.calls.empty());  // the volume field is never compared

    player->removeEventListener(&byNote);
    player->removeEventListener(&byNote);  // no second registration: nothing happens
    tick(player.get());
    EXPECT_EQ(byNote.calls.size(), 3u);
    player->clearEventListeners();
    // Goes back to the row with EA5, which would be heard again if a listener were left.
    player->setOrderPosition(0);
    tick(player.get());
    EXPECT_EQ(fineVolume.calls.size(), 1u);
}

TEST_F(TScXmEventTest, ListenersMayChangeThePlayerFromInsideRender) {
    XmWriter::Module first = xmModule(2, 8, 1);
    first.patterns[0].at(0, 0) = {49, 1, 0, 0, 0};
    first.patterns[0].at(3, 0) = {0, 0, 0, 26, 1};
    // The same row has an event on the second channel too. The recorder must not hear it once its
    // callback has run on the first.
    first.patterns[0].at(3, 1) = {50, 1, 0, 26, 2};
    files.put("second.xm", XmWriter::write(xmModule(1, 4, 1)));
    struct Case {
        const char* name;
        std::function<void(TScXmPlayer*, Recorder*)> action;
        int32_t channels;  // of the song playing afterwards
    };
    const Case cases[] = {
        {"reposition", [](TScXmPlayer* p, Recorder*) { p->setOrderPosition(0); }, 2},
        {"load another song", [](TScXmPlayer* p, Recorder*) { EXPECT_TRUE(p->load("second.xm")); }, 1},
        {"fail to load", [](TScXmPlayer* p, Recorder*) { EXPECT_FALSE(p->load("absent.xm")); }, 0},
        {"unload", [](TScXmPlayer* p, Recorder*) { p->unload(); }, 0},
        {"remove itself", [](TScXmPlayer* p, Recorder* r) { p->removeEventListener(r); }, 2},
        {"clear every listener", [](TScXmPlayer* p, Recorder*) { p->clearEventListeners(); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TScXmPlayer> player = load(first);
        ASSERT_TRUE(loaded);
        Recorder recorder, second;
        recorder.action = [&](TScXmPlayer* p) { c.action(p, &recorder); };
        ASSERT_TRUE(player->addEventListener(TScXmEvent::make(-1, -1, -1, 26), &recorder));
        // Registered behind the recorder, so there is another entry in the list when the recorder
        // removes itself or clears it.
        ASSERT_TRUE(player->addEventListener(TScXmEvent::make(-1, -1, -1, 26), &second));
        // Row 3 starts at frame 3 x 441 = 1323, so 1964 frames reach it and go on past it. After a
        // reposition another 1323 frames would be needed to get there again, so one call is right
        // for every case.
        render(player.get(), 441 * 4 + 200);
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(player->getSong().channelCount, c.channels);
        // The player must still render after the change, also when no song is loaded.
        render(player.get(), 441 * 20);
    }
}

TEST_F(TScXmEventTest, AListenerThatStopsTheMusicLeavesACleanStopAndARewoundPlayer) {
    AudioHost host;
    TScAudioMixer* mixer = host.start();
    ASSERT_NE(mixer, nullptr);
    XmWriter::Module m = xmModule(1, 16, 1);
    m.patterns[0].at(0, 0) = {49, 1, 0, 0, 0};
    m.patterns[0].at(5, 0) = {0, 0, 0, 26, 0};
    std::unique_ptr<TScXmPlayer> player = load(m);
    ASSERT_TRUE(loaded);
    // The callback holds this by reference. It is filled in by play below, before the first block
    // is mixed.
    uint32_t handle = 0;
    Recorder stopper;
    stopper.action = [&](TScXmPlayer* p) {
        EXPECT_TRUE(TScAudio::stop(handle));
        // Still rendering: the stop takes effect once this channel's mix is done.
        EXPECT_EQ(p->getOrderPosition(), 0);
    };
    ASSERT_TRUE(player->addEventListener(TScXmEvent::make(-1, -1, -1, 26), &stopper));
    handle = TScAudio::play(player.get());
    ASSERT_NE(handle, 0u);
    // Stops at the first event. The limit of 200 blocks turns an event that never comes into a
    // failed assertion instead of an endless loop.
    for (int32_t i = 0; i < 200 && stopper.calls.empty(); ++i) host.block();
    ASSERT_EQ(stopper.calls.size(), 1u);
    EXPECT_FALSE(TScAudio::isPlaying(handle));
    EXPECT_EQ(player->getOrderPosition(), -1);  // positioned at order 0, not yet rendered
    EXPECT_EQ(player->getPositionMs(), 0);
    // And it plays again from the start.
    ASSERT_NE(TScAudio::play(player.get()), 0u);
    // One block is enough to leave the -1 of a rewound player and enter order 0.
    host.block();
    EXPECT_EQ(player->getOrderPosition(), 0);
}
