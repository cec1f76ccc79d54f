#pragma once
// The audio operations that the save data's sound switches start and stop; the application
// implements them over the engine's audio output.

class GameAudioControl {
public:
    virtual ~GameAudioControl() = default;
    // Every playing sound stops.
    virtual void stopAll() = 0;
    // The output device is released until audio resumes.
    virtual void suspendOutput() = 0;
    virtual void resumeAudio() = 0;
};
