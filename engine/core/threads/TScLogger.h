#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/threads/TScMutex.h"

// Diagnostic text, one file per thread ("TScLogger_<thread id>.txt") in the logger's folder, one
// line per entry tagged with a level letter. Files are opened, appended and closed per entry.
// Every operation is static: the short forms act on the installed logger (the engine context's),
// the forms with a TScLogger* on that record; a null logger does nothing.
class TScLogger {
public:
    enum : int32_t {
        kInfo = 0x1,
        kData = 0x2,
        kFlow = 0x4,
        kError = 0x8,
        kWarning = 0x10,
        kCritical = 0x20,
        kIndentEntries = 0x40,  // mask bit: trace entries indent
        kUnindentExits = 0x80,  // mask bit: trace exits unindent
    };
    static constexpr int32_t kMaxThreads = 10;

    // folder: where the files go; null selects the per-user folder (defaultFolder). The folder is
    // made (0700) by the first entry written. Null when memory runs out.
    static TScLogger* create(const char* folder = nullptr);
    static void destroy(TScLogger* logger);

    // "$XDG_DATA_HOME/boltrun-derby", else "$HOME/.local/share/boltrun-derby" (new text); null
    // when neither variable gives an absolute path.
    static char* defaultFolder();
    // "TScLogger_<id>.txt" (new text).
    static char* makeFileName(int32_t threadId);

    static void setCurrent(TScLogger* logger);
    static TScLogger* getCurrent();

    static void log(const char* text, int32_t flags);
    static void logHex(const void* data, int32_t length, int32_t flags);
    static void setLevelMask(int32_t mask);
    static int32_t getLevelMask();
    static void setSizeLimit(int32_t bytes);
    static int32_t getSizeLimit();
    static void indent();
    static void unindent();
    static void setTraceDepth(int32_t depth);
    static int32_t getTraceDepth();

    static void log(TScLogger* logger, const char* text, int32_t flags);
    static void logHex(TScLogger* logger, const void* data, int32_t length, int32_t flags);
    static void setLevelMask(TScLogger* logger, int32_t mask);
    static int32_t getLevelMask(TScLogger* logger);
    static void setSizeLimit(TScLogger* logger, int32_t bytes);
    static int32_t getSizeLimit(TScLogger* logger);
    static void indent(TScLogger* logger);
    static void unindent(TScLogger* logger);
    static void setTraceDepth(TScLogger* logger, int32_t depth);
    static int32_t getTraceDepth(TScLogger* logger);

    TScLogger(const TScLogger&) = delete;
    TScLogger& operator=(const TScLogger&) = delete;

private:
    TScLogger() = default;
    ~TScLogger();

    // The calling thread's slot, appended on first use; -1 past the tenth thread.
    int32_t slot();
    void write(const char* text, const uint8_t* bytes, int32_t length, int32_t flags);
    char* filePath(int32_t threadId) const;

    char* m_folder = nullptr;
    std::atomic<int32_t> m_threadCount{0};
    int32_t m_threadIds[kMaxThreads] = {};
    int32_t m_indent[kMaxThreads] = {};
    int32_t m_sizeLimit[kMaxThreads] = {};
    int32_t m_levelMask[kMaxThreads] = {};
    bool m_headerWritten[kMaxThreads] = {};
    bool m_limitReached[kMaxThreads] = {};
    int32_t m_traceDepth[kMaxThreads] = {};
    TScMutex m_appendLock;
};

// Logs "<name> entry" on construction and "<name> exit" on destruction (level kFlow), indenting
// what lies between, when the thread's trace depth reaches depth.
class TScLogTrace {
public:
    TScLogTrace(const char* name, int32_t depth);
    ~TScLogTrace();
    TScLogTrace(const TScLogTrace&) = delete;
    TScLogTrace& operator=(const TScLogTrace&) = delete;

private:
    char* m_name = nullptr;
    int32_t m_depth;
    bool m_logged = false;
};
