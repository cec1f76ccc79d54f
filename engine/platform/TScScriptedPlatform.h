#pragma once
#include <deque>
#include <string>
#include <vector>

#include "engine/core/shell/TScPlatform.h"
#include "engine/platform/TScInputScript.h"
#include "engine/platform/TScNullAudioSink.h"
#include "engine/platform/TScPosixSockets.h"

// What the headless and SDL backends share: a message queue fed by the input script, the
// frame count that ends the run with a close message, and frame capture to TGA files (a frame
// that cannot be written ends the run through the fatal path).
class TScScriptedPlatform : public TScPlatform {
public:
    void setScript(std::vector<TScScriptEvent> events);
    void setFrameLimit(int32_t frames) { m_frameLimit = frames; }
    void setCaptureFolder(const std::string& folder) { m_captureFolder = folder; }
    // Sound output: "sdl", "null" or "wav:FILE".
    void setAudioOutput(const std::string& audio) { m_audio = audio; }
    // Paces the null and WAV sinks made from now on another way than the backend would (tests
    // run them offline).
    void setAudioPacing(TScNullAudioSink::Pacing pacing) { m_audioPacing = pacing; }
    // The live null or WAV sink (null when the output is another or closed).
    TScNullAudioSink* nullAudioSink() const { return m_nullSink; }
    // Frames the application has run; the frame limit and the script count these.
    int32_t frames() const { return m_frames; }

    bool peekMessage(TScMessage* message) override;
    void onAppRunning() override;
    void onFrameEnd() override;
    bool wantsFrameCapture() override { return !m_captureFolder.empty(); }
    void captureFrame(const uint32_t* pixels, int32_t width, int32_t height) override;
    TScAudioSink* createAudioSink() override;
    TScSocketApi* sockets() override { return tscPosixSockets(); }

protected:
    void post(const TScMessage& message) { m_queue.push_back(message); }
    // Backends pull their native events in here.
    virtual void pumpNativeEvents() {}
    void queueDueScriptEvents();
    // How the null and WAV sinks are paced; a stepped backend drives them from onFrameEnd.
    virtual TScNullAudioSink::Pacing audioPacing() const { return TScNullAudioSink::PACING_CLOCK; }

    std::deque<TScMessage> m_queue;

private:
    std::vector<TScScriptEvent> m_script;
    size_t m_scriptPos = 0;
    int32_t m_frames = 0;
    int32_t m_frameLimit = -1;
    bool m_closeSent = false;
    std::string m_captureFolder;
    std::string m_audio = "null";
    TScNullAudioSink* m_nullSink = nullptr;
    int32_t m_audioPacing = -1;  // -1: the backend's own
    bool m_wavStarted = false;   // later WAV sinks of this run append to the file
};

// Writes an uncompressed 32-bit top-down TGA. 0 when written, else the errno value of the
// failure (EINVAL for a size a TGA cannot hold); a failed file is removed.
int tscWriteTga(const char* path, const uint32_t* pixels, int32_t width, int32_t height);
