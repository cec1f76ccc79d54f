#pragma once
#include <deque>
#include <string>
#include <vector>

#include "engine/core/shell/TScPlatform.h"
#include "engine/platform/TScInputScript.h"
#include "engine/platform/TScPosixSockets.h"

// What the headless and SDL backends share: a message queue fed by the input script, the
// frame count that ends the run with a close message, and frame capture to TGA files.
class TScScriptedPlatform : public TScPlatform {
public:
    void setScript(std::vector<TScScriptEvent> events);
    void setFrameLimit(int32_t frames) { m_frameLimit = frames; }
    void setCaptureFolder(const std::string& folder) { m_captureFolder = folder; }
    int32_t frames() const { return m_frames; }

    bool peekMessage(TScMessage* message) override;
    void onFrameEnd() override;
    bool wantsFrameCapture() override { return !m_captureFolder.empty(); }
    void captureFrame(const uint32_t* pixels, int32_t width, int32_t height) override;
    TScSocketApi* sockets() override { return tscPosixSockets(); }

protected:
    void post(const TScMessage& message) { m_queue.push_back(message); }
    // Backends pull their native events in here.
    virtual void pumpNativeEvents() {}
    void queueDueScriptEvents();

    std::deque<TScMessage> m_queue;

private:
    std::vector<TScScriptEvent> m_script;
    size_t m_scriptPos = 0;
    int32_t m_frames = 0;
    int32_t m_frameLimit = -1;
    bool m_closeSent = false;
    std::string m_captureFolder;
};

// Writes an uncompressed 32-bit top-down TGA; false on any error.
bool tscWriteTga(const char* path, const uint32_t* pixels, int32_t width, int32_t height);
