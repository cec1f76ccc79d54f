// The sound-set manager over a mixer driven by hand: settings keys and their defaults, slots,
// music across sets, fades by the engine clock, mute switches and numbers from outside checked.
#include <memory>
#include <string>

#include "engine/audio/sets/TSeSoundSetManager.h"
#include "engine/audio/xm/TScXmPlayer.h"
#include "tests/engine/audio/AudioTestSupport.h"
#include "tests/engine/audio/xm/XmTestSupport.h"
#include "tools/lib/audio/WavWriter.h"

using namespace tsc_test;

namespace {

// Writes settings, waves and a module to a scratch directory, builds a manager from them and
// checks what it does by asking the mixer about the handles it hands out. Sound numbers refer to
// the manager's current set, and a slot remembers the handle of the sound last played in it, or 0.
// Time passes only through wait, and a running fade moves only when update is called after it, so
// both are needed before a volume is read. A later make overwrites the settings file, while a
// manager made earlier keeps what it has read.
class TSeSoundSetManagerTest : public AudioFixture {
protected:
    void SetUp() override {
        start(8);
        // 400 bytes of 8-bit mono are 400 frames, which is where the loop end of 400 comes from.
        // The rate of 11025 below is the one reported when a sound is played at 0.0.
        const std::vector<uint8_t> tone(400, 0x90);
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) files.put(name, WavWriter::pcm8(1, 11025, tone));
        files.put("song.xm", XmWriter::write(xmModule(1, 4)));
    }
    // The caller owns the manager. A null result means that create refused the settings, hence the
    // ASSERT_TRUE after each use.
    std::unique_ptr<TSeSoundSetManager> make(const std::string& settings) {
        files.put("sounds.ini", settings);
        return std::unique_ptr<TSeSoundSetManager>(TSeSoundSetManager::create("sounds.ini"));
    }
    // Milliseconds pass on the platform's clock.
    void wait(uint32_t ms) { fake.tickCount += ms; }

    // A fixture member, so the files outlast the managers that a test body creates.
    ScratchFileSystem files;
};

// Sounds 0 and 1 of set 0 share slot 2, while the looping sound 2 has slot 1 to itself. Only sound
// 1 has a priority, so the others show the default. Both sets name the same song, and set 1 asks
// for slot 9 where only 0 to 3 exist.
const char* const kSettings =
    "soundEffectChannelCount = 4\n"
    "defaultSoundVolume = 1.0\n"
    "defaultMusicVolume = 0.5\n"
    "musicSamplingRate = 22050\n"
    "musicFlags = 0xE00\n"
    "set.count = 2\n"
    "set.0.music = song.xm\n"
    "set.0.sound.count = 3\n"
    "set.0.sound.0 = a.wav\n"
    "set.0.sound.0.channel = 2\n"
    "set.0.sound.1 = b.wav\n"
    "set.0.sound.1.channel = 2\n"
    "set.0.sound.1.priority = 7\n"
    "set.0.sound.2 = c.wav\n"
    "set.0.sound.2.channel = 1\n"
    "set.0.sound.2.looping = 1\n"
    "set.0.sound.2.loopstart = 100\n"
    "set.1.music = song.xm\n"
    "set.1.sound.count = 1\n"
    "set.1.sound.0 = a.wav\n"
    "set.1.sound.0.channel = 9\n";

}  // namespace

TEST_F(TSeSoundSetManagerTest, KeysAndDefaults) {
    std::unique_ptr<TSeSoundSetManager> m = make(kSettings);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->getSlotCount(), 4);
    // Volumes are 16.16 fixed point: 1.0 is 65536 and 0.5 is 32768.
    EXPECT_EQ(m->getSoundVolume().raw(), 65536);
    EXPECT_EQ(m->getMusicVolume().raw(), 32768);
    EXPECT_EQ(m->getMusicRate(), 22050.0f);
    EXPECT_EQ(m->getMusicFlags(), 0xE00u);
    ASSERT_EQ(m->getSetCount(), 2);
    const TSeSoundSet* set = m->getSet(0);
    EXPECT_STREQ(set->musicFileName, "song.xm");
    ASSERT_EQ(set->soundCount, 3);
    // No priority key was given for sound 0, so it gets 255. In the same way a missing looping key
    // reads as false.
    EXPECT_EQ(set->sounds[0].priority, 255);
    EXPECT_EQ(set->sounds[1].priority, 7);
    EXPECT_TRUE(set->sounds[2].looping);
    EXPECT_FALSE(set->sounds[0].looping);
    EXPECT_EQ(m->getSet(1)->sounds[0].channel, -1);  // slot 9 of 4: logged, never played
    ASSERT_NE(m->getMusicPlayer(), nullptr);
    EXPECT_TRUE(m->getMusicPlayer()->isReady());
    // The looping sound's loop runs from 100 to the sample's end.
    int32_t loopStart = -1, loopEnd = -1;
    TScAudio::getBufferLoopPoints(m->getSample(2), &loopStart, &loopEnd);
    EXPECT_TRUE(TScAudio::isBufferLooping(m->getSample(2)));
    EXPECT_EQ(loopStart, 100);
    EXPECT_EQ(loopEnd, 400);

    // Without the keys: no slots, volumes 0, music at 8000 Hz; a missing file makes no manager.
    std::unique_ptr<TSeSoundSetManager> bare =
        make("set.count = 1\nset.0.sound.count = 1\nset.0.sound.0 = a.wav\n");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->getSlotCount(), 0);
    EXPECT_EQ(bare->getSoundVolume().raw(), 0);
    EXPECT_EQ(bare->getMusicVolume().raw(), 0);
    EXPECT_EQ(bare->getMusicRate(), 8000.0f);
    // A set without a music key leaves the manager without a player, so callers have to expect
    // null here.
    EXPECT_EQ(bare->getMusicPlayer(), nullptr);
    EXPECT_EQ(TSeSoundSetManager::create("absent.ini"), nullptr);
}

TEST_F(TSeSoundSetManagerTest, WithoutADefaultSoundVolumeSoundsPlayAtZero) {
    std::unique_ptr<TSeSoundSetManager> m =
        make("soundEffectChannelCount = 1\nset.count = 1\nset.0.sound.count = 1\nset.0.sound.0 = a.wav\n");
    ASSERT_TRUE(m);
    // Full volume is asked for, but it is multiplied by the default sound volume, which is 0
    // without its key. The sound still plays and has a handle.
    m->playSound(0, 0.0f, TScFixed::fromRaw(TSC_FIXED_ONE), false);
    // The sound has no channel key either and lands in slot 0.
    const uint32_t handle = m->getSlotHandle(0);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(TScAudio::getVolume(handle).raw(), 0);
    EXPECT_EQ(TScAudio::getFrequency(handle), 11025.0f);  // 0.0: the sample's own
    EXPECT_EQ(TScAudio::getPriority(handle), 255);
}

TEST_F(TSeSoundSetManagerTest, SoundsSharingASlot) {
    std::unique_ptr<TSeSoundSetManager> m = make(kSettings);
    ASSERT_TRUE(m);
    const TScFixed full = TScFixed::fromRaw(TSC_FIXED_ONE);
    for (bool stopPrevious : {false, true}) {
        SCOPED_TRACE(stopPrevious);
        m->playSound(0, 0.0f, full, false);
        // Read before the second sound starts, because the slot then holds only the newer handle.
        const uint32_t first = m->getSlotHandle(2);
        m->playSound(1, 22050.0f, TScFixed::fromRaw(TSC_FIXED_HALF), stopPrevious);
        const uint32_t second = m->getSlotHandle(2);
        ASSERT_NE(first, 0u);
        ASSERT_NE(second, 0u);
        EXPECT_NE(first, second);
        // Without stopPrevious the first sound plays on, although the slot no longer leads to it.
        EXPECT_EQ(TScAudio::isPlaying(first), !stopPrevious);
        EXPECT_TRUE(TScAudio::isPlaying(second));
        // The default sound volume is 1.0, so the 0.5 asked for arrives unchanged.
        EXPECT_EQ(TScAudio::getVolume(second).raw(), TSC_FIXED_HALF);
        EXPECT_EQ(TScAudio::getPriority(second), 7);
        EXPECT_EQ(TScAudio::getFrequency(second), 22050.0f);
        // Silences both sounds, so that the second round does not start with one left over from
        // the first.
        TScAudio::stopAll();
    }
}

TEST_F(TSeSoundSetManagerTest, Fades) {
    std::unique_ptr<TSeSoundSetManager> m = make(kSettings);
    ASSERT_TRUE(m);
    const TScFixed full = TScFixed::fromRaw(TSC_FIXED_ONE);
    // 500 ms to 1.0: rate 2.0 a second; after 250 ms (131072 x 250 x 65) >> 16 = 32500.
    m->playSoundFadeIn(0, 500, 0.0f, full, false);
    const uint32_t in = m->getSlotHandle(2);
    ASSERT_NE(in, 0u);
    // A fade-in starts silent, even before the first update.
    EXPECT_EQ(TScAudio::getVolume(in).raw(), 0);
    wait(250);
    m->update();
    EXPECT_EQ(TScAudio::getVolume(in).raw(), 32500);
    // 550 ms in all, not 500: the factor 65 stands for 65.536, so at 500 ms the volume would be 2
    // x 500 x 65 = 65000, just short of the target. At 550 ms it would be 71500 and is held at
    // 65536.
    wait(300);
    m->update();
    EXPECT_EQ(TScAudio::getVolume(in).raw(), 65536);
    // A finished fade-in drops its record and leaves the sound playing.
    EXPECT_EQ(m->getFadeCount(), 0);
    EXPECT_TRUE(TScAudio::isPlaying(in));

    // A fade-out that reaches 0 stops the sound and removes its record.
    ASSERT_TRUE(m->fadeOutSound(0, 100, full));
    wait(50);
    m->update();
    // From 1.0 to 0 in 100 ms is 10.0 a second, raw 655360. After 50 ms 32500 has gone and 33036
    // is left. The product here is 2129920000, which still fits in 32 bits.
    EXPECT_EQ(TScAudio::getVolume(in).raw(), 65536 - ((655360 * 50 * 65) >> 16));
    wait(60);
    m->update();
    // After 110 ms the fall would be 71500, more than the 65536 there was, so the volume has
    // reached 0.
    EXPECT_FALSE(TScAudio::isPlaying(in));
    EXPECT_EQ(m->getSlotHandle(2), 0u);
    EXPECT_EQ(m->getFadeCount(), 0);

    // A 40 s fade: 32-bit milliseconds and a 64-bit product keep counting past 32767 ms.
    m->playSoundFadeIn(2, 40000, 0.0f, full, true);
    const uint32_t slow = m->getSlotHandle(1);
    for (int32_t i = 0; i < 30; ++i) wait(1000), m->update();
    // The rate is 65536 / 40 cut to 1638, which gives 48738 after 30 s. Adding up thirty truncated
    // one-second steps of 1624 would give 48720, so the volume has to come from the whole time
    // since the start.
    EXPECT_EQ(TScAudio::getVolume(slow).raw(), int32_t((int64_t(1638) * 30000 * 65) >> 16));
    for (int32_t i = 0; i < 5; ++i) wait(1000), m->update();
    EXPECT_EQ(TScAudio::getVolume(slow).raw(), int32_t((int64_t(1638) * 35000 * 65) >> 16));
    // One second more than the fade's 40, because the truncated rate gives only 64984 at 40 s. At
    // 41 s the result passes 65536 and is held there.
    for (int32_t i = 0; i < 6; ++i) wait(1000), m->update();
    EXPECT_EQ(TScAudio::getVolume(slow).raw(), 65536);

    // Durations below 1 ms apply the target at once.
    m->playSoundFadeIn(0, 0, 0.0f, TScFixed::fromRaw(TSC_FIXED_HALF), true);
    // No update has run since the call, so the volume was set by the call itself and no fade
    // record was made.
    EXPECT_EQ(TScAudio::getVolume(m->getSlotHandle(2)).raw(), TSC_FIXED_HALF);
    EXPECT_EQ(m->getFadeCount(), 0);
    // Kept because a fade-out that ends clears the slot's handle.
    const uint32_t last = m->getSlotHandle(2);
    EXPECT_TRUE(m->fadeOutSound(0, 0, full));
    EXPECT_FALSE(TScAudio::isPlaying(last));
}

TEST_F(TSeSoundSetManagerTest, MusicAcrossSetsAndMuteSwitches) {
    std::unique_ptr<TSeSoundSetManager> m = make(kSettings);
    ASSERT_TRUE(m);
    m->playMusic(0);
    const uint32_t music = m->getMusicHandle();
    ASSERT_NE(music, 0u);
    // The music starts at defaultMusicVolume, 0.5.
    EXPECT_EQ(TScAudio::getVolume(music).raw(), 32768);
    TScXmPlayer* player = m->getMusicPlayer();
    // The next set names the same music: it keeps playing.
    ASSERT_TRUE(m->selectSet(1));
    // The same pointer shows that the player was kept, not loaded again.
    EXPECT_EQ(m->getMusicPlayer(), player);
    EXPECT_TRUE(TScAudio::isPlaying(music));
    // With two sets the last valid number is 1. A refused selection leaves the current set as it
    // was.
    EXPECT_FALSE(m->selectSet(2));
    EXPECT_EQ(m->getCurrentSet(), 1);

    m->setMusicMuted(true);
    EXPECT_TRUE(m->isMusicMuted());
    EXPECT_EQ(TScAudio::getVolume(music).raw(), 0);
    m->setMusicMuted(false);
    // Muting only silences the playing music; the volume of 0.5 is remembered and comes back.
    EXPECT_EQ(TScAudio::getVolume(music).raw(), 32768);
    m->setMusicVolume(TScFixed::fromRaw(TSC_FIXED_ONE));
    EXPECT_EQ(TScAudio::getVolume(music).raw(), 65536);
    m->stopMusic();
    EXPECT_FALSE(TScAudio::isPlaying(music));

    // Sound 2 exists only in set 0; set 1 has a single sound.
    ASSERT_TRUE(m->selectSet(0));
    m->setSoundsMuted(true);
    m->playSound(2, 0.0f, TScFixed::fromRaw(TSC_FIXED_ONE), false);
    EXPECT_EQ(TScAudio::getVolume(m->getSlotHandle(1)).raw(), 0);
    m->setSoundsMuted(false);
    m->setSoundVolumeAll(TScFixed::fromRaw(TSC_FIXED_HALF));
    m->playSound(2, 0.0f, TScFixed::fromRaw(TSC_FIXED_HALF), true);
    // The overall volume and the sound's own are multiplied: 0.5 x 0.5 = 0.25, raw 16384.
    EXPECT_EQ(TScAudio::getVolume(m->getSlotHandle(1)).raw(), TSC_FIXED_ONE / 4);
}

TEST_F(TSeSoundSetManagerTest, NumbersFromOutsideAreChecked) {
    std::unique_ptr<TSeSoundSetManager> m = make(kSettings);
    ASSERT_TRUE(m);
    const TScFixed full = TScFixed::fromRaw(TSC_FIXED_ONE);
    // Set 0 has sounds 0 to 2, so 3 is the first number past its end.
    for (int32_t sound : {-1, 3, 1000000}) {
        SCOPED_TRACE(sound);
        m->playSound(sound, 0.0f, full, true);
        m->playSoundFadeIn(sound, 100, 0.0f, full, true);
        m->setSoundVolume(sound, full);
        m->stopSound(sound);
        EXPECT_FALSE(m->setSoundFrequency(sound, 8000.0f));
        EXPECT_FALSE(m->fadeOutSound(sound, 100, full));
    }
    // Not one of the refused calls may have left a handle in a slot or a fade record behind.
    for (int32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(m->getSlotHandle(slot), 0u);
    EXPECT_EQ(m->getFadeCount(), 0);
    // A sound whose slot does not exist does not play.
    ASSERT_TRUE(m->selectSet(1));
    m->playSound(0, 0.0f, full, false);
    // False although sound 0 exists in set 1: its channel was stored as -1, so no slot can hold
    // it.
    EXPECT_FALSE(m->setSoundFrequency(0, 8000.0f));
    for (int32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(m->getSlotHandle(slot), 0u);
    // Negative counts read as none.
    std::unique_ptr<TSeSoundSetManager> odd = make("soundEffectChannelCount = -3\nset.count = -1\n");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->getSetCount(), 0);
    // With no set at all, the sound, the music and the update must each return without touching
    // one.
    odd->playSound(0, 0.0f, full, false);
    odd->playMusic(0);
    odd->update();
}
