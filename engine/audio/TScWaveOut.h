#pragma once
// The link between the mixer and the platform's sound output: one output at a time per process,
// three blocks queued on a sink (TScAudioSink, made by the platform), and one thread that refills
// each block as the sink reports it finished: renderBlock, write, then advance, all under the
// device lock. Finished blocks are counted by a semaphore, so two blocks finishing before the
// thread waits are both refilled.
//
// Each open has its own state. Closing tells the thread to leave and closes the sink; the state
// (blocks included) is retired and freed by tscWaveOutReap once the thread has gone. Reaping joins
// threads that may be waiting for the device lock, so callers reap only when they do not hold it.

#include <cstdint>

#include "engine/audio/TScAudioFormat.h"

class TScAudioDevice;
class TScMutex;

// Opens the output for blocks of `length` frames: up to five tries 250 ms apart through the
// platform's sleep, from the third at 22050 Hz. Returns the format opened, with the rate actually
// used, or (1.0, 0, 1, 1, 1) when every try failed (then no thread runs and nothing stays open).
// The thread renders `device` under `deviceLock`; the caller holds that lock.
TScAudioFormat tscWaveOutOpen(TScAudioDevice* device, TScMutex* deviceLock, float rate, uint32_t flags,
                              int32_t length, int32_t bytesPerSample, int32_t channels);
// The output thread's body; `output` is the state of one open.
int32_t tscAudioThread(void* output);
// Closes the open output (nothing when none is open), tracing each step to the logger.
void tscWinceDeinit();
// Joins the threads of closed outputs and frees their state. Does nothing on an audio output
// thread; elsewhere the caller must not hold a device lock.
void tscWaveOutReap();

bool tscWaveOutIsOpen();
// True while the open output's thread has not returned.
bool tscWaveOutThreadRunning();
// True on an audio output thread.
bool tscIsAudioThread();
