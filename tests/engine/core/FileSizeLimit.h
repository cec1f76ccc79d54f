#pragma once
// Makes writes fail the way a full disk does, also for a test that runs as root (where
// permissions refuse nothing): while the guard lives, writes beyond the process's file-size limit
// fail with EFBIG.

#include <signal.h>
#include <sys/resource.h>

namespace tsc_test {

// Writes beyond `bytes` into any file fail with EFBIG while the guard lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_applied = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        // Otherwise the kernel ends the process instead of failing the write.
        m_previousHandler = signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        signal(SIGXFSZ, m_previousHandler);
    }
    bool applied() const { return m_applied; }

private:
    rlimit m_previous{};
    sighandler_t m_previousHandler = SIG_DFL;
    bool m_applied = false;
};

}  // namespace tsc_test
