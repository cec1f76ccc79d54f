// The sound manager over the engine's mixer (its output open on the fake platform's sink): effects
// with their resources, volumes and switches, vibration, and stops asked for off the main thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioMixer.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/audio/xm/TScXmPlayer.h"
#include "game/app/GameData.h"
#include "game/app/data/PersistentData.h"
#include "game/app/sound/SoundManager.h"
#include "tests/game/app/data/GameDataTestSupport.h"
#include "tests/game/app/sound/TestModule.h"
#include "tools/lib/audio/WavWriter.h"

using game_test::Files;

namespace {

// Builds a sound file in memory, 400 samples of one constant level at the given rate, and returns
// it as a string, the form in which the game's files are listed. The loop points 10 and 300 used
// below lie inside those 400 samples.
std::string wav(uint32_t rate) {
    const std::vector<uint8_t> bytes = WavWriter::pcm16(1, rate, std::vector<int16_t>(400, 1000));
    return std::string(bytes.begin(), bytes.end());
}

// One half in 16.16 fixed point, where 0x10000 is one. Two halves multiplied give 0x4000 and three
// give 0x2000, the values that the volume checks expect.
constexpr int32_t kHalf = 0x8000;

// Builds a whole game around the sound manager, because the manager belongs to the data hub and
// takes its effects from the settings. A test calls start() first; before that, sound is null.
class SoundManagerTest : public game_test::GameDataTest {
protected:
    // The game with three effects (a field of -1 is not given): the menu move at its file's
    // 11025 Hz and half volume; the menu
    // select with its resource's frequency, pan, priority, looping and loop points; the stunt point
    // naming a file that is not there.
    void start(const std::string& extraSettings = "") {
        // No file is added for missing.wav, so the stunt point has a resource but nothing to load.
        Files files = game_test::standardGameFiles();
        files.push_back({"move.wav", wav(11025)});
        files.push_back({"select.wav", wav(22050)});
        writeGame(game_test::standardSettings() +
                      "sound:sound.menu.move = move.wav,-1,0.5\n"
                      "sound:sound.menu.select = select.wav,16000,-1,0.25,7,1,10,300\n"
                      "sound:sound.stuntpoint = missing.wav\n" +
                      extraSettings,
                  files);
        writeLibrary("BRD_pack_1.cfl", game_test::defaultPack());
        // As at start-up: the device exists before the effects are loaded.
        TScAudio::createDevice();
        TScAudio::setOutputFormat(nullptr, 6, 0);
        // An ASSERT inside a helper leaves only start() and not the test that called it, so after
        // a failure here the test goes on with a null sound.
        ASSERT_NE(createGameData(), nullptr);
        sound = gameData->getSoundManager();
        ASSERT_NE(sound, nullptr);
    }
    // Borrowed from the data hub and not deleted here. It is no longer valid once gameData has
    // been deleted.
    SoundManager* sound = nullptr;
};

}  // namespace

// The menu move leaves out most of its fields and the menu select gives nearly all of them, so
// both the values taken from the file and those taken from the resource are checked.
TEST_F(SoundManagerTest, EffectsLoadWithTheirResourceValues) {
    start();
    TScAudioSample* move = sound->getEffectSample(SFX_MENU_MOVE);
    TScAudioSample* select = sound->getEffectSample(SFX_MENU_SELECT);
    ASSERT_NE(move, nullptr);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(sound->getEffectSample(SFX_STUNT_POINT), nullptr) << "its file is missing";
    EXPECT_EQ(sound->getEffectSample(SFX_ENGINE_IDLE), nullptr) << "no resource";
    // An index outside the effects, at either end, gives null instead of reading past the table.
    EXPECT_EQ(sound->getEffectSample(15), nullptr);
    EXPECT_EQ(sound->getEffectSample(-1), nullptr);
    // The field is -1, so the rate stays the 11025 Hz of the file.
    EXPECT_FLOAT_EQ(TScAudio::getBufferFrequency(move), 11025.0f);
    EXPECT_EQ(TScAudio::getBufferVolume(move).raw(), kHalf);
    // The resource's 16000 replaces the 22050 Hz of the file.
    EXPECT_FLOAT_EQ(TScAudio::getBufferFrequency(select), 16000.0f);
    // A pan of 0.25 is 0x4000 in fixed point.
    EXPECT_EQ(TScAudio::getBufferPan(select).raw(), 0x4000);
    EXPECT_EQ(TScAudio::getBufferPriority(select), 7);
    EXPECT_TRUE(TScAudio::isBufferLooping(select));
    // Both start at -1, so a call that wrote nothing would fail the checks below.
    int32_t loopStart = -1, loopEnd = -1;
    TScAudio::getBufferLoopPoints(select, &loopStart, &loopEnd);
    EXPECT_EQ(loopStart, 10);
    EXPECT_EQ(loopEnd, 300);
    EXPECT_STREQ(SoundManager::getEffectKey(SFX_ENGINE_NITRO), "sound.engine.nitro");
    EXPECT_EQ(SoundManager::getEffectKey(15), nullptr);
}

// The volume heard is the product of the one asked for, or the sample's own, and the volume set
// for all effects. The manager keeps one channel for each effect, the newest, and the tuning calls
// act on that one.
TEST_F(SoundManagerTest, PlayingScalesByTheEffectsVolumeAndFollowsTheSwitch) {
    start();
    sound->setEffectsVolume(TScFixed::fromRaw(kHalf));
    // Own frequency and the sample's volume: 0.5 x 0.5.
    const uint32_t own = sound->playEffect(SFX_MENU_MOVE, 0.0f, TScFixed::fromInt(-1));
    ASSERT_NE(own, 0u);
    EXPECT_EQ(sound->getEffectChannel(SFX_MENU_MOVE), own);
    EXPECT_FLOAT_EQ(TScAudio::getFrequency(own), 11025.0f);
    EXPECT_EQ(TScAudio::getVolume(own).raw(), 0x4000);
    // A given frequency and volume: 0.5 x 0.5 again, at 8000 Hz; the earlier sound plays on.
    const uint32_t given = sound->playEffect(SFX_MENU_MOVE, 8000.0f, TScFixed::fromRaw(kHalf));
    ASSERT_NE(given, 0u);
    EXPECT_FLOAT_EQ(TScAudio::getFrequency(given), 8000.0f);
    EXPECT_EQ(TScAudio::getVolume(given).raw(), 0x4000);
    EXPECT_TRUE(TScAudio::isPlaying(own));
    // A negative volume with a frequency takes the sample's own.
    const uint32_t sampleVolume = sound->playEffect(SFX_MENU_MOVE, 8000.0f, TScFixed::fromInt(-1));
    EXPECT_EQ(TScAudio::getVolume(sampleVolume).raw(), 0x4000);

    // Tuning the effect's channel.
    sound->setEffectVolume(SFX_MENU_MOVE, TScFixed::fromRaw(kHalf));
    EXPECT_EQ(TScAudio::getVolume(sampleVolume).raw(), 0x2000);
    sound->setEffectChannelVolume(SFX_MENU_MOVE, TScFixed::fromRaw(kHalf));
    EXPECT_EQ(TScAudio::getVolume(sampleVolume).raw(), 0x4000);
    // The number is an offset from the sample's own rate, 11025 + 100 = 11125, and not from the
    // 8000 Hz at which this channel was started.
    sound->setEffectFrequency(SFX_MENU_MOVE, 100.0f);
    EXPECT_FLOAT_EQ(TScAudio::getFrequency(sampleVolume), 11125.0f);
    // This one moves the present frequency instead: 11125 - 25 = 11100.
    sound->shiftEffectFrequency(SFX_MENU_MOVE, -25.0f);
    EXPECT_FLOAT_EQ(TScAudio::getFrequency(sampleVolume), 11100.0f);
    sound->stopEffect(SFX_MENU_MOVE);
    EXPECT_FALSE(TScAudio::isPlaying(sampleVolume));
    // Channel 0 means that the effect has none, the same value playEffect() returns when nothing
    // was played.
    EXPECT_EQ(sound->getEffectChannel(SFX_MENU_MOVE), 0u);
    // Tuning an effect without a channel does nothing.
    sound->setEffectVolume(SFX_MENU_MOVE, TScFixed::fromInt(1));
    // The first sound was let go when a later one took its place as the effect's channel, so
    // neither the stop nor the volume call reaches it.
    EXPECT_TRUE(TScAudio::isPlaying(own));

    sound->setEffectsEnabled(false);
    EXPECT_EQ(sound->playEffect(SFX_MENU_SELECT, 0.0f, TScFixed::fromInt(-1)), 0u);
    EXPECT_EQ(sound->getEffectChannel(SFX_MENU_SELECT), 0u);
}

// The manager takes these values from the save data when the hub is created, so the test saves,
// deletes the hub and makes a new one. Each volume has a number of its own, so that two mixed up
// would be noticed.
TEST_F(SoundManagerTest, TakesTheSaveDatasVolumesAndSwitches) {
    start();
    PersistentData* save = gameData->getSaveData();
    save->setEffectsVolume(0x3000);
    save->setMusicVolume(0x5000);
    save->setVibrationStrength(0x7000);
    save->setVibrationEnabled(false);
    save->setSoundEnabled(false);
    ASSERT_TRUE(save->save());
    delete gameData;
    // Cleared so that no pointer to the deleted hub is left if creating the new one fails. The
    // fixture's sound still points at the old manager, so the new one is fetched into a local.
    gameData = nullptr;
    ASSERT_NE(createGameData(), nullptr);
    SoundManager* again = gameData->getSoundManager();
    EXPECT_EQ(again->getEffectsVolume().raw(), 0x3000);
    EXPECT_EQ(again->getMusicVolume().raw(), 0x5000);
    EXPECT_EQ(again->getVibrationStrength().raw(), 0x7000);
    EXPECT_FALSE(again->isVibrationEnabled());
    // The save's sound switch is the one that governs the effects.
    EXPECT_FALSE(again->areEffectsEnabled());
}

TEST_F(SoundManagerTest, VibrationScalesTheLevelByTheStrength) {
    start();
    // Half of 255 is 127.5, and the fraction is cut off.
    EXPECT_EQ(SoundManager::scaleVibration(TScFixed::fromRaw(kHalf), 255), 127);
    EXPECT_EQ(SoundManager::scaleVibration(TScFixed::fromInt(1), 255), 255);
    EXPECT_EQ(SoundManager::scaleVibration(TScFixed::fromRaw(0), 255), 0);
    // A smartphone with a motor: the motor plays what the engine makes of level 127.
    fake->provideAllHandheldServices();
    fake->platformType = "Smartphone";
    fake->versionMajor = 4;
    // The detection reads the platform fields, so they are set first.
    tscWinceDetectDevice();
    tscWinceState().modules[TSC_MODULE_AYGSHELL] = fake->loadLibrary("aygshell.dll");
    // The list is emptied so that the indices below start at 0: the engine's own calls at level
    // 127 and level 255 become entries 0 and 1, for comparison.
    fake->vibrations.clear();
    TScCore::vibrate(3, 127);
    TScCore::vibrate(3, 255);
    ASSERT_EQ(fake->vibrations.size(), 2u);
    sound->setVibrationEnabled(true);
    sound->setVibrationStrength(TScFixed::fromRaw(kHalf));
    // Level 255 at half strength becomes 127, so this third entry must equal entry 0, which the
    // engine made from 127 directly.
    sound->vibrate(3, 255);
    ASSERT_EQ(fake->vibrations.size(), 3u);
    // Two vibrations are the same when they have equally many notes, with equal amplitude and
    // duration in each place. Comparing the sizes first keeps b[i] inside its list.
    auto same = [](const std::vector<TScVibrateNote>& a, const std::vector<TScVibrateNote>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].amplitude != b[i].amplitude || a[i].duration != b[i].duration)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(same(fake->vibrations[2], fake->vibrations[0]));
    EXPECT_FALSE(same(fake->vibrations[2], fake->vibrations[1])) << "not the full level";
    sound->setVibrationEnabled(false);
    sound->vibrate(3, 255);
    // With the switch off the engine is not called, so the count stays at 3.
    EXPECT_EQ(fake->vibrations.size(), 3u);
}

// A stop from another thread is only noted down, and the hub's update() on the main thread carries
// it out.
TEST_F(SoundManagerTest, AStopAskedOffTheMainThreadWaitsForTheFrameTick) {
    start();
    const uint32_t handle = sound->playEffect(SFX_MENU_MOVE, 0.0f, TScFixed::fromInt(-1));
    ASSERT_TRUE(TScAudio::isPlaying(handle));
    // join() returns after the request has been made, so a sound that still plays below has been
    // held back and is not merely ahead of the other thread.
    std::thread([this] { sound->stopEffect(SFX_MENU_MOVE); }).join();
    EXPECT_TRUE(TScAudio::isPlaying(handle)) << "not from the audio thread";
    // The channel is kept too, as the waiting stop still needs it.
    EXPECT_EQ(sound->getEffectChannel(SFX_MENU_MOVE), handle);
    gameData->update();
    EXPECT_FALSE(TScAudio::isPlaying(handle));
    EXPECT_EQ(sound->getEffectChannel(SFX_MENU_MOVE), 0u);
}

// The next order is the remembered one plus 1, and a valid range from start to end wraps it. With
// no end, or an end before the start, it is left as it is.
TEST(SoundManager, NextOrderWrapsIntoTheLoopRange) {
    struct Case {
        int16_t remembered, start, end, next;
    };
    // In 1..12, order 12 would go to 13, which is 12 past the start and one full length, so it
    // returns to 1. In 21..32, order 0 gives 1, which is 20 below the start; two lengths of 12
    // bring that to 4, hence 25. A range of one order repeats itself.
    const Case cases[] = {
        {12, 1, 12, 1},
        {5, 1, 12, 6},
        {11, 1, 12, 12},
        {0, 1, 12, 1},
        // Without a range: the next order.
        {5, 1, -1, 6},
        {40, 0, -1, 41},
        // An end before its start is no range.
        {5, 9, 3, 6},
        // Before the range: wrapped into it from below.
        {0, 21, 32, 25},
        {3, 3, 3, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoundManager::nextOrder(c.remembered, c.start, c.end), c.next)
            << c.remembered << " in " << c.start << ".." << c.end;
}

namespace {

// Adds two music modules to the fixture. Its tests call startWithMusic() in place of start(),
// since each of them writes and creates a whole game.
class SoundManagerMusicTest : public SoundManagerTest {
protected:
    // Only music.bars names a volume, 0.5, which a later test reads back. The first module is
    // loaded but not started, so each test chooses its own order to begin with.
    void startWithMusic() {
        Files files = game_test::standardGameFiles();
        files.push_back({"song.xm", game_test::silentModule(16)});
        files.push_back({"bars.xm", game_test::silentModule(16)});
        writeGame(game_test::standardSettings() +
                      "music:music.all = song.xm,22050,1,1\nmusic:music.bars = bars.xm,22050,1,1,0.5\n",
                  files);
        writeLibrary("BRD_pack_1.cfl", game_test::defaultPack());
        TScAudio::createDevice();
        TScAudio::setOutputFormat(nullptr, 6, 0);
        ASSERT_NE(createGameData(), nullptr);
        sound = gameData->getSoundManager();
        sound->loadMusic("music.all", false);
        ASSERT_NE(sound->getMusicPlayer(), nullptr);
    }
    // The order the manager's music is now at, read through the shared test helper.
    int32_t order() const { return game_test::playedOrder(sound); }
};

}  // namespace

TEST_F(SoundManagerMusicTest, NextOrderPlaysOnInsideTheLoopRange) {
    startWithMusic();
    // The arguments are the order to start at, the state to report, and the first and last order
    // of the loop range.
    sound->playMusic(12, 1, 1, 12);
    EXPECT_TRUE(sound->isMusicPlaying());
    EXPECT_EQ(sound->getMusicState(), 1);
    EXPECT_EQ(order(), 12);
    EXPECT_EQ(sound->getLoopStart(), 1);
    EXPECT_EQ(sound->getLoopEnd(), 12);
    // Jumping away remembers where the music was.
    sound->playMusic(3, 1, -1, -1);
    EXPECT_EQ(sound->getRememberedOrder(), 12);
    EXPECT_EQ(sound->getLoopEnd(), 12) << "-1 keeps the range";
    // It goes on from the remembered order 12 and not from order 3, which is playing now.
    sound->playNextOrder();
    EXPECT_EQ(order(), 1) << "12 wraps to the range's start";
    sound->playMusic(5, 1, -1, -1);
    EXPECT_EQ(order(), 5);
    // Starting order 9 remembers the 5 that was playing, so the next order is 5 + 1 = 6, inside
    // 1..12 with no wrap.
    sound->playMusic(9, 1, -1, -1);
    EXPECT_EQ(sound->getRememberedOrder(), 5);
    sound->playNextOrder();
    EXPECT_EQ(order(), 6);
    EXPECT_EQ(sound->getMusicState(), 1) << "the state stays";
}

// Asking for the module that is already loaded must not interrupt it. Another name replaces the
// player, and the order reached is kept for playNextOrder().
TEST_F(SoundManagerMusicTest, LoadingTheSameModuleKeepsItPlayingAndAnotherRemembersTheOrder) {
    startWithMusic();
    sound->playMusic(7, 1, -1, -1);
    TScXmPlayer* player = sound->getMusicPlayer();
    sound->loadMusic("music.all", true);
    // The same pointer shows that the module was kept and not loaded again.
    EXPECT_EQ(sound->getMusicPlayer(), player);
    EXPECT_TRUE(sound->isMusicPlaying());
    EXPECT_EQ(order(), 7);
    sound->loadMusic("music.bars", true);
    EXPECT_STREQ(sound->getMusicName(), "music.bars");
    // The new module is loaded but does not start by itself.
    EXPECT_FALSE(sound->isMusicPlaying()) << "the old module stopped";
    EXPECT_EQ(sound->getRememberedOrder(), 7);
    EXPECT_EQ(TScAudio::getBufferVolume(reinterpret_cast<TScAudioBuffer*>(sound->getMusicPlayer())).raw(),
              0x8000)
        << "the resource's volume";
    // The settings hold no such resource. The old player is dropped all the same, and playing
    // without one leaves the manager silent.
    sound->loadMusic("music.none", false);
    EXPECT_EQ(sound->getMusicPlayer(), nullptr);
    sound->playMusic(0, 1, -1, -1);
    EXPECT_FALSE(sound->isMusicPlaying()) << "nothing to play";
}

// The volume is used both when music starts and on music already playing. The switch is read from
// the save data at each playMusic(), so it works without making the manager anew.
TEST_F(SoundManagerMusicTest, TheMusicSwitchAndTheMusicVolume) {
    startWithMusic();
    sound->setMusicVolume(TScFixed::fromRaw(0x4000));
    sound->playMusic(4, 1, -1, -1);
    // Kept in a local so that the same channel can be checked after the stop.
    const uint32_t channel = sound->getMusicChannel();
    EXPECT_EQ(TScAudio::getVolume(channel).raw(), 0x4000);
    sound->setMusicVolume(TScFixed::fromRaw(0x8000));
    EXPECT_EQ(TScAudio::getVolume(channel).raw(), 0x8000) << "applied to the playing music";
    sound->stopMusic();
    EXPECT_FALSE(TScAudio::isPlaying(channel));
    EXPECT_FALSE(sound->isMusicPlaying());
    EXPECT_EQ(sound->getMusicState(), 0);

    gameData->getSaveData()->setMusicEnabled(false);
    const int16_t remembered = sound->getRememberedOrder();
    // With the switch off the call returns before it stores anything: neither the remembered order
    // nor the range 2..3 is taken, and the loop end keeps the -1 it had.
    sound->playMusic(9, 1, 2, 3);
    EXPECT_FALSE(sound->isMusicPlaying());
    EXPECT_EQ(sound->getRememberedOrder(), remembered);
    EXPECT_EQ(sound->getLoopEnd(), -1) << "nothing stored";
}

// Music follows the same rule as the effects: until the next update() both the playing module and
// its state stay as they were.
TEST_F(SoundManagerMusicTest, AMusicStopFromTheAudioThreadWaitsForTheFrameTick) {
    startWithMusic();
    sound->playMusic(2, 1, -1, -1);
    std::thread([this] { sound->stopMusic(); }).join();
    EXPECT_TRUE(sound->isMusicPlaying());
    EXPECT_EQ(sound->getMusicState(), 1);
    gameData->update();
    EXPECT_FALSE(sound->isMusicPlaying());
    EXPECT_EQ(sound->getMusicState(), 0);
}
