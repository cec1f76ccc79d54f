// The wave output over the fake platform's sink: retries, the fallback rate, the trace of a close,
// the quit flag, wake-ups that must not be lost, and opening and closing under load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/audio/TScWaveOut.h"
#include "engine/core/shell/TScFatal.h"
#include "engine/core/threads/TScLogger.h"
#include "engine/core/threads/TScThread.h"
#include "tests/engine/audio/AudioTestSupport.h"
#include "tests/engine/core/FileTestSupport.h"

using tsc_test::AudioFixture;

namespace {
// A test first sets what the fake platform will do, then calls the fixture's start, which opens
// the device and gets three blocks written, and from then on plays the hardware by finishing
// blocks one at a time. Results are read from the fake's call list, its count of written blocks
// and the format the mixer reports. The block count is a running total, so a test that waits for
// refills waits for 3 plus the blocks it finished. The death test builds its own context and
// platform in a child process instead of using the fixture.
const uint32_t k16Stereo = TSCAUDIO_16BIT | TSCAUDIO_STEREO | TSCAUDIO_SIGNED;

// Device calls and sleeps stay in one list in the order they happened, so a test can see that the
// pauses lie between the tries.
std::vector<std::string> audioCalls(TScFakePlatform& fake) {
    return fake.filtered({"Audio", "Sleep"});
}
}  // namespace

using TScWaveOut = AudioFixture;

TEST_F(TScWaveOut, FallsBackTo22050HzFromTheThirdTryAndReportsIt) {
    fake.audioOpenFailures = 2;
    // Read before start, because the opening and its pauses happen inside it.
    const uint32_t before = fake.tickCount;
    start(6, 0, 2048, k16Stereo, 44100.0f);
    // The fake's sleep moves its clock: two failed tries at 250 ms each make 500.
    EXPECT_EQ(fake.tickCount - before, 500u);
    EXPECT_EQ(audioCalls(fake), (std::vector<std::string>{"AudioOpen(44100,2,16)=fail", "Sleep(250)",
                                                          "AudioOpen(44100,2,16)=fail", "Sleep(250)",
                                                          "AudioOpen(22050,2,16)"}));
    // The ring mixes at the rate the device took, so nothing plays off pitch.
    EXPECT_EQ(TScAudio::getOutputFormat().rate, 22050.0f);
    EXPECT_TRUE(tscWaveOutIsOpen());
    // The three blocks go out on opening, before the sink has finished one.
    EXPECT_EQ(fake.audioBlocksWritten(), 3);
}

TEST_F(TScWaveOut, OpensOnTheFifthTry) {
    fake.audioOpenFailures = 4;
    start();
    // One pause follows each failed try and none follows the success: four failures, four sleeps.
    EXPECT_EQ(fake.filtered({"Sleep"}).size(), 4u);
    EXPECT_TRUE(tscWaveOutIsOpen());
    EXPECT_EQ(TScAudio::getOutputFormat().rate, 22050.0f);
}

TEST_F(TScWaveOut, FiveFailuresLeaveNothingOpen) {
    fake.audioOpenFailures = 10;  // five tries at start-up, five again below
    start();
    // Called directly to see the returned format. start has already used up five of the ten
    // failures, so this call meets the other five.
    const TScAudioFormat got = mixer->openOutput(22050.0f, k16Stereo, 2048, 2, 2);
    // The failure format has 1 in every numeric field and 0 only in the flags, so a rate or length
    // taken from it is never zero.
    EXPECT_EQ(got.rate, 1.0f);
    EXPECT_EQ(got.flags, 0u);
    EXPECT_EQ(got.length, 1);
    EXPECT_EQ(got.bytesPerSample, 1);
    EXPECT_EQ(got.channels, 1);
    EXPECT_FALSE(tscWaveOutIsOpen());
    EXPECT_FALSE(tscWaveOutThreadRunning());
    EXPECT_EQ(fake.audioBlocksWritten(), 0);
    // The mixer still counts as started, with a one-frame ring at 1 Hz.
    EXPECT_EQ(TScAudio::getOutputFormat().rate, 1.0f);
    EXPECT_EQ(TScAudio::getOutputFormat().length, 1);
}

TEST_F(TScWaveOut, ClosingTracesItsStepsInOrderOnceOnly) {
    tsc_test::ScratchFileSystem files;
    TScLogger* logger = TScLogger::create(files.root.c_str());
    TScLogger::setCurrent(logger);
    start();
    TScAudio::suspendOutput();
    // The second call finds the device already closed and must add neither a sink call nor a trace
    // line.
    TScAudio::suspendOutput();
    // The logger is withdrawn before it is destroyed, so that no later trace goes through a dead
    // pointer.
    TScLogger::setCurrent(nullptr);
    TScLogger::destroy(logger);
    EXPECT_EQ(audioCalls(fake),
              (std::vector<std::string>{"AudioOpen(22050,2,16)", "AudioReset", "AudioClose"}));

    // The log is named after the thread that wrote it, so the name has to be made on the thread
    // that called suspendOutput. The caller owns the array.
    char* name = TScLogger::makeFileName(tscWinceGetCurrentThreadId());
    std::ifstream log(files.path(name));
    delete[] name;
    std::vector<std::string> traces;
    for (std::string line; std::getline(log, line);)
        if (line.find("-tscWinceDeinit:") != std::string::npos)
            traces.push_back(line.substr(line.find("-tscWinceDeinit:")));
    // getline strips only the line feed; a carriage return left at the end would spoil the
    // comparison.
    for (std::string& t : traces)
        if (!t.empty() && t.back() == '\r')
            t.pop_back();
    // Reset comes first, then close, then one unprep for each of the three blocks.
    EXPECT_EQ(traces, (std::vector<std::string>{"-tscWinceDeinit:waveoutreset",
                                                "-tscWinceDeinit:waveoutclose", "-tscWinceDeinit:unprep",
                                                "-tscWinceDeinit:unprep", "-tscWinceDeinit:unprep"}));
}

TEST_F(TScWaveOut, TwoBlocksFinishedBeforeTheThreadWaitsAreBothRefilled) {
    start();
    ASSERT_EQ(fake.audioBlocksWritten(), 3);
    // The thread cannot refill while the device is held: both blocks finish before it waits again.
    mixer->lockDevice();
    // If two finishes were taken as a single wake-up for a single block, the total would stop at 4
    // and the wait for 5 below would time out.
    EXPECT_TRUE(fake.finishAudioBlock());
    EXPECT_TRUE(fake.finishAudioBlock());
    mixer->unlockDevice();
    EXPECT_TRUE(fake.waitForAudioWrites(5, 5000));
    EXPECT_EQ(fake.audioBlocksQueued(), 3);
}

TEST_F(TScWaveOut, TheMixReachesTheSink) {
    start(6, 0, 256);
    std::unique_ptr<TScAudioSample> s = tsc_test::makeSample(
        22050.0f, TSCAUDIO_16BIT | TSCAUDIO_SIGNED | TSCAUDIO_LOOP, std::vector<int32_t>(8, 8000));
    TScAudio::play(s.get());
    // One block mixes the sound into the ring, the next one carries it out.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(fake.finishAudioBlock());
        // Three blocks were written at the start, so the totals to wait for are 4 and then 5.
        ASSERT_TRUE(fake.waitForAudioWrites(4 + i, 5000));
    }
    const std::vector<uint8_t> last = fake.lastAudioBlock();
    const std::vector<int32_t> v = tsc_test::values16(last.data(), last.size() / 2);
    // The values are interleaved stereo: the first belongs to the left channel and the last to the
    // right. Both carry the sample's 8000 at half its size.
    EXPECT_EQ(v.front(), 4000);
    EXPECT_EQ(v.back(), 4000);
}

TEST_F(TScWaveOut, OpenAndCloseUnderLoadNeverHang) {
    std::atomic<bool> done{false};
    // Started before the device opens, so blocks can finish at any moment of an open or a close.
    // The result of finishAudioBlock is ignored, since often no block is queued.
    std::thread finisher([&] {
        while (!done.load()) {
            fake.finishAudioBlock();
            std::this_thread::yield();
        }
    });
    start(6, 0, 64);
    std::unique_ptr<TScAudioSample> s = tsc_test::makeSample(
        22050.0f, TSCAUDIO_16BIT | TSCAUDIO_SIGNED | TSCAUDIO_LOOP, std::vector<int32_t>(8, 100));
    // Looked at between rounds: a slow machine ends the loop early, and the last expectation then
    // reports it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < 200 && std::chrono::steady_clock::now() < deadline; ++i) {
        TScAudio::play(s.get());
        if (i % 3 == 0) {
            // Every third round changes the format. For i = 0, 3, 6, 9, 12 the lengths are 64, 67,
            // 65, 68, 66, so successive changes ask for different sizes.
            const TScAudioFormat f = TScAudioFormat::make(22050.0f, k16Stereo, 64 + i % 5);
            TScAudio::setOutputFormat(&f, 4, i % 2);
        } else {
            TScAudio::suspendOutput();
            TScAudio::resumeOutput();
        }
    }
    // The device is deleted while the finisher still runs, so the last close is under load too.
    // The pointer is cleared at once so that nothing reaches the deleted device through the
    // context.
    delete context.audioDevice;
    context.audioDevice = nullptr;
    done.store(true);
    // The thread uses done and the fake by reference and must end before they go away.
    finisher.join();
    EXPECT_FALSE(tscWaveOutIsOpen());
    EXPECT_LT(std::chrono::steady_clock::now(), deadline);
}

TEST(TScWaveOutDeathTest, TheQuitFlagEndsTheThreadAtItsNextWake) {
    // This style runs the test binary afresh for the child, which therefore does not inherit a
    // process forked while other threads were running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 2 means the thread never ran, 3 that it was still running after about 5 seconds
    // (500 x 10 ms) or had written a fourth block, and 0 that it left with the count still at 3.
    EXPECT_EXIT(
        {
            TScContext context{};
            TScCore::setContext(&context);
            TScFakePlatform fake;
            tscSetPlatform(&fake);
            TScAudio::createDevice();
            TScAudio::setOutputFormat(nullptr, 6, 0);
            if (!tscWaveOutThreadRunning())
                _exit(2);
            // The flag never clears in a process, hence a child of its own.
            tscRequestQuit();
            fake.finishAudioBlock();
            for (int i = 0; i < 500 && tscWaveOutThreadRunning(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Left without refilling the block it was woken for.
            _exit(!tscWaveOutThreadRunning() && fake.audioBlocksWritten() == 3 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
