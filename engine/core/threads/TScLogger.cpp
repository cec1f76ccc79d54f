/*
 * Writes tagged log lines to one text file per calling thread. The static calls take a logger or
 * fall back on the current one, find the thread's slot and go through write(), which opens,
 * appends and closes the file for each entry. Limits, masks, indentation and trace depth sit in
 * arrays indexed by slot; a thread reaches only its own entries, so only the handing out of slots
 * is locked. TScLogTrace brackets a scope with an entry and an exit line.
 */
#include "engine/core/threads/TScLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/text/TScPrintf.h"
#include "engine/core/text/TScString.h"
#include "engine/core/threads/TScThread.h"

namespace {

std::atomic<TScLogger*> g_current{nullptr};

const char kRule[] = "-------------------------------------------------\r\n";
const char kStart[] = "------------------- log start -------------------\r\n";
const char kLimit[] = "!!!! File size limit exceeded, log no longer written !!!!\r\n";
// The position is the bit number in the flags and pairs with kLegend, so both must keep the same
// order and six entries.
const char kTags[] = "IDFEW!";
const char* const kLegend[] = {"] General info\r\n", "] General data\r\n", "] Program flow info\r\n",
                               "] Error\r\n",        "] Warning\r\n",      "] Critical error\r\n"};

// Collects output and writes it in few system calls.
class FileWriter {
public:
    explicit FileWriter(int fd) : m_fd(fd) {}
    ~FileWriter() {
        flush();
        ::close(m_fd);
    }
    // Relies on flush() emptying the buffer: 1500 bytes into an empty one copy 1024, flush, then
    // copy 476.
    void put(const char* text, size_t length) {
        while (length > 0) {
            if (m_used == sizeof m_buffer)
                flush();
            size_t n = sizeof m_buffer - m_used;
            if (n > length)
                n = length;
            std::memcpy(m_buffer + m_used, text, n);
            m_used += n;
            text += n;
            length -= n;
        }
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    // A write may take only part of the data, so the loop continues where it stopped. On an error
    // the rest is discarded, since put() would loop forever on a full buffer.
    void flush() {
        size_t done = 0;
        while (done < m_used) {
            ssize_t n = ::write(m_fd, m_buffer + done, m_used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        m_used = 0;
    }

private:
    int m_fd;
    size_t m_used = 0;
    char m_buffer[1024];
};

// Opens without following a link; new files and files we truncate are the user's alone.
int openLog(const char* path, int flags) {
    int fd;
    do {
        // With O_NOFOLLOW the open fails when the last path component is a symbolic link.
        fd = ::open(path, flags | O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Makes the folder and any missing parents, each 0700.
void makeFolders(const char* folder) {
    char* path = tscStrdup(folder);
    if (!path)
        return;
    // Starting after the leading slash avoids an empty name: "/a/b" makes "/a" here and "/a/b"
    // below. Results are ignored because mkdir also fails on folders that exist.
    for (char* p = path + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = 0;
        ::mkdir(path, 0700);
        *p = '/';
    }
    ::mkdir(path, 0700);
    delete[] path;
}

bool absolutePath(const char* path) {
    return path && path[0] == '/';
}

}  // namespace

TScLogger* TScLogger::create(const char* folder) {
    TScLogger* logger = new (std::nothrow) TScLogger();
    if (!logger)
        return nullptr;
    // May be null, for lack of memory or of a usable default; filePath() then gives null and
    // nothing is written.
    logger->m_folder = folder ? tscStrdup(folder) : defaultFolder();
    for (int32_t i = 0; i < kMaxThreads; ++i) {
        logger->m_sizeLimit[i] = -1;
        logger->m_levelMask[i] = -1;
        logger->m_traceDepth[i] = 3;
    }
    return logger;
}

void TScLogger::destroy(TScLogger* logger) {
    // Cleared before the delete so that calls without a logger argument stop finding it. No thread
    // may still be inside the logger by then.
    if (g_current.load() == logger)
        g_current.store(nullptr);
    delete logger;
}

TScLogger::~TScLogger() {
    delete[] m_folder;
}

char* TScLogger::defaultFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (absolutePath(xdg))
        return tscConcat(xdg, "boltrun-derby", '/');
    const char* home = std::getenv("HOME");
    if (absolutePath(home))
        return tscConcat(home, ".local/share/boltrun-derby", '/');
    return nullptr;
}

char* TScLogger::makeFileName(int32_t threadId) {
    return tscFormatAlloc("TScLogger_%d.txt", threadId);
}

char* TScLogger::filePath(int32_t threadId) const {
    if (!m_folder)
        return nullptr;
    char* name = makeFileName(threadId);
    if (!name)
        return nullptr;
    char* path = tscConcat(m_folder, name, '/');
    delete[] name;
    return path;
}

void TScLogger::setCurrent(TScLogger* logger) {
    g_current.store(logger);
}
TScLogger* TScLogger::getCurrent() {
    return g_current.load();
}

int32_t TScLogger::slot() {
    int32_t id = tscWinceGetCurrentThreadId();
    int32_t count = m_threadCount.load(std::memory_order_acquire);
    // Needs no lock, as an id is stored before the count that covers it. A thread adds only its
    // own id, so a miss here needs no second search under the lock.
    for (int32_t i = 0; i < count; ++i)
        if (m_threadIds[i] == id)
            return i;
    // Appending is locked so two new threads never take the same slot; past ten, no slot.
    TScMutexGuard guard(&m_appendLock);
    count = m_threadCount.load(std::memory_order_relaxed);
    if (count >= kMaxThreads)
        return -1;
    m_threadIds[count] = id;
    m_threadCount.store(count + 1, std::memory_order_release);
    return count;
}

void TScLogger::write(const char* text, const uint8_t* bytes, int32_t length, int32_t flags) {
    int32_t s = slot();
    if (s < 0 || m_limitReached[s] || !(flags & m_levelMask[s]))
        return;
    char* path = filePath(m_threadIds[s]);
    if (!path)
        return;

    // The first entry of a thread starts its file afresh with the legend. The mark is set only
    // after a successful open, so a failure is retried with the next entry.
    if (!m_headerWritten[s]) {
        makeFolders(m_folder);
        int fd = openLog(path, O_TRUNC);
        if (fd < 0) {
            delete[] path;
            return;
        }
        ::fchmod(fd, 0600);  // a file left from an earlier run keeps its mode through O_TRUNC
        // Its destructor flushes and closes at the end of this block, before the file is opened
        // again for appending.
        FileWriter out(fd);
        out.put(kRule);
        for (int level = 0; level < 6; ++level) {
            char tag[3] = {'[', kTags[level], 0};
            out.put(tag);
            out.put(kLegend[level]);
        }
        out.put("\r\n");
        out.put(kStart);
        out.put("\r\n");
        m_headerWritten[s] = true;
    }

    int fd = openLog(path, O_APPEND);
    delete[] path;
    if (fd < 0)
        return;
    FileWriter out(fd);
    struct stat info;
    // The size is taken before this entry: with a limit of 1000, a file of 1000 bytes still gets a
    // line and one of 1001 gets the notice. The mark stays set even when the limit is raised
    // later.
    if (m_sizeLimit[s] > 0 && ::fstat(fd, &info) == 0 && info.st_size > m_sizeLimit[s]) {
        m_limitReached[s] = true;
        out.put(kLimit);
        return;
    }
    for (int32_t i = 0; i < m_indent[s]; ++i) out.put(" ", 1);
    char tag[4] = {'[', ']', 0, 0};
    // The lowest set bit picks the tag: flags 10 has bits 1 and 3 and gives [D]. With none of the
    // six set the tag stays [].
    for (int level = 0; level < 6; ++level) {
        if (flags & (1 << level)) {
            tag[1] = kTags[level];
            tag[2] = ']';
            break;
        }
    }
    out.put(tag);
    if (bytes) {
        for (int32_t i = 0; i < length; ++i) {
            char hex[8];
            tscSnprintf(hex, sizeof hex, "0x%x ", bytes[i]);
            out.put(hex);
        }
    } else if (text) {
        out.put(text);
    }
    out.put("\r\n", 2);
}

void TScLogger::log(TScLogger* logger, const char* text, int32_t flags) {
    if (logger)
        logger->write(text ? text : "", nullptr, 0, flags);
}

void TScLogger::logHex(TScLogger* logger, const void* data, int32_t length, int32_t flags) {
    static const uint8_t kNone = 0;
    if (!logger)
        return;
    if (!data || length < 0)
        length = 0;
    // kNone keeps the pointer non-null, so absent data still takes the hex branch, with no bytes
    // to print.
    logger->write(nullptr, data ? static_cast<const uint8_t*>(data) : &kNone, length, flags);
}

void TScLogger::setLevelMask(TScLogger* logger, int32_t mask) {
    int32_t s = logger ? logger->slot() : -1;
    if (s >= 0)
        logger->m_levelMask[s] = mask;
}

int32_t TScLogger::getLevelMask(TScLogger* logger) {
    // slot() registers a thread on first use, so even a getter can take up a slot.
    int32_t s = logger ? logger->slot() : -1;
    return s >= 0 ? logger->m_levelMask[s] : -1;
}

void TScLogger::setSizeLimit(TScLogger* logger, int32_t bytes) {
    int32_t s = logger ? logger->slot() : -1;
    if (s >= 0)
        logger->m_sizeLimit[s] = bytes;
}

int32_t TScLogger::getSizeLimit(TScLogger* logger) {
    int32_t s = logger ? logger->slot() : -1;
    return s >= 0 ? logger->m_sizeLimit[s] : -1;
}

void TScLogger::indent(TScLogger* logger) {
    int32_t s = logger ? logger->slot() : -1;
    if (s >= 0 && (logger->m_levelMask[s] & kIndentEntries))
        logger->m_indent[s] += 2;
}

void TScLogger::unindent(TScLogger* logger) {
    int32_t s = logger ? logger->slot() : -1;
    if (s >= 0 && (logger->m_levelMask[s] & kUnindentExits)) {
        // Clamped because indent and unindent have separate mask bits and may not pair up.
        logger->m_indent[s] -= 2;
        if (logger->m_indent[s] < 0)
            logger->m_indent[s] = 0;
    }
}

void TScLogger::setTraceDepth(TScLogger* logger, int32_t depth) {
    int32_t s = logger ? logger->slot() : -1;
    if (s >= 0)
        logger->m_traceDepth[s] = depth;
}

int32_t TScLogger::getTraceDepth(TScLogger* logger) {
    int32_t s = logger ? logger->slot() : -1;
    return s >= 0 ? logger->m_traceDepth[s] : 3;
}

void TScLogger::log(const char* text, int32_t flags) {
    log(getCurrent(), text, flags);
}
void TScLogger::logHex(const void* data, int32_t length, int32_t flags) {
    logHex(getCurrent(), data, length, flags);
}
void TScLogger::setLevelMask(int32_t mask) {
    setLevelMask(getCurrent(), mask);
}
int32_t TScLogger::getLevelMask() {
    return getLevelMask(getCurrent());
}
void TScLogger::setSizeLimit(int32_t bytes) {
    setSizeLimit(getCurrent(), bytes);
}
int32_t TScLogger::getSizeLimit() {
    return getSizeLimit(getCurrent());
}
void TScLogger::indent() {
    indent(getCurrent());
}
void TScLogger::unindent() {
    unindent(getCurrent());
}
void TScLogger::setTraceDepth(int32_t depth) {
    setTraceDepth(getCurrent(), depth);
}
int32_t TScLogger::getTraceDepth() {
    return getTraceDepth(getCurrent());
}

TScLogTrace::TScLogTrace(const char* name, int32_t depth) : m_depth(depth) {
    // With the default of 3, depths up to 3 are logged and 4 is skipped.
    if (TScLogger::getTraceDepth() < m_depth)
        return;
    m_name = tscStrdup(name);
    char* line = tscConcat(m_name, "entry", ' ');
    TScLogger::log(line, TScLogger::kFlow);
    delete[] line;
    // Comes after the entry line, so that only what happens inside the scope is indented; the
    // destructor unindents first to line the exit up with the entry.
    TScLogger::indent();
    m_logged = true;
}

TScLogTrace::~TScLogTrace() {
    // Goes by what the constructor did, so a trace depth changed in between leaves entry and exit
    // paired.
    if (!m_logged)
        return;
    TScLogger::unindent();
    char* line = tscConcat(m_name, "exit", ' ');
    TScLogger::log(line, TScLogger::kFlow);
    delete[] line;
    delete[] m_name;
}
