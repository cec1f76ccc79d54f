/*
 * Runs a host lookup on a worker thread and delivers its outcome on the main thread. Starting one
 * posts the resolver as a task and sets the worker going on its own record. Each task run either
 * posts itself again or, once the worker is done, detaches the record, copies what was found into
 * the caller's result and tells the listeners. While a record is held, new lookups are refused;
 * cancel lets go of it.
 */
#include "engine/net/addresses/TScWinceHostResolver.h"

#include <cstring>
#include <new>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/core/threads/TScDetachedThread.h"
#include "engine/net/addresses/TScHostInfo.h"
#include "engine/net/addresses/TScHostResolver.h"
#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/scheduler/TScNetScheduler.h"

// One lookup. The worker touches nothing but this record and the sockets layer (which outlives
// every lookup), and never logs; the main thread reads the record only once the worker is done.
class TScHostLookup : public TScDetachedThread {
public:
    // Names no host name reaches are not looked up; the lookup finds nothing.
    enum : int32_t { MAX_NAME = 255 };

    static TScHostLookup* byName(TScSocketApi* api, const char* name) {
        TScHostLookup* lookup = new (std::nothrow) TScHostLookup(api);
        if (lookup) {
            // The text is copied now because the caller's string may be gone by the time the
            // worker reads it. A name of 255 characters and its zero just fill m_query.
            const size_t n = std::strlen(name);
            lookup->m_byName = true;
            lookup->m_nameTooLong = n > MAX_NAME;
            if (!lookup->m_nameTooLong)
                std::memcpy(lookup->m_query, name, n + 1);
        }
        return lookup;
    }
    static TScHostLookup* byAddress(TScSocketApi* api, uint32_t address) {
        TScHostLookup* lookup = new (std::nothrow) TScHostLookup(api);
        if (lookup)
            lookup->m_address = address;
        return lookup;
    }

    bool found() const { return m_found; }
    uint32_t address() const { return m_address; }
    const char* name() const { return m_name; }

protected:
    // The outcome is left in m_found; the return value is 0 on every path.
    int32_t run() override {
        if (m_byName) {
            if (m_nameTooLong)
                return 0;
            m_address = tscInetAddr(m_query);
            if (m_address == TSC_INADDR_NONE) {
                m_found = m_api->getAddrInfo(m_query, &m_address, m_name, sizeof m_name) == 0;
                return 0;
            }
        }
        m_found = m_api->getNameInfo(m_address, m_name, sizeof m_name) == 0;
        return 0;
    }

private:
    explicit TScHostLookup(TScSocketApi* api) : m_api(api) {}

    TScSocketApi* m_api;
    bool m_byName = false;
    bool m_nameTooLong = false;
    char m_query[MAX_NAME + 1] = {};
    // In: the address to look up; out: the address found.
    uint32_t m_address = 0;
    bool m_found = false;
    char m_name[64] = {};  // cut at 63 characters
};

TScWinceHostResolver::~TScWinceHostResolver() {
    cancel();
    if (m_destroyed)
        *m_destroyed = true;
}

bool TScWinceHostResolver::addListener(TScLookupListener* listener) {
    return m_listeners.append(listener);
}

void TScWinceHostResolver::removeListener(TScLookupListener* listener) {
    m_listeners.remove(listener);
}

int32_t TScWinceHostResolver::lookupName(const char* name, TScHostInfo* result) {
    TScSocketApi* api = tscSocketApi();
    if (m_lookup || !name || !api)
        return -1;
    return start(TScHostLookup::byName(api, name), result);
}

int32_t TScWinceHostResolver::lookupAddress(uint32_t address, TScHostInfo* result) {
    TScSocketApi* api = tscSocketApi();
    if (m_lookup || !api)
        return -1;
    return start(TScHostLookup::byAddress(api, address), result);
}

int32_t TScWinceHostResolver::start(TScHostLookup* lookup, TScHostInfo* result) {
    TScNetTaskList* tasks = tscNetTaskList();
    if (!lookup)
        return -1;
    // The task is posted first: if the worker then fails to start, unpost takes it back, and no
    // worker runs without a task to report it.
    if (!tasks || !tasks->post(this)) {
        lookup->release();
        return -1;
    }
    if (!lookup->start()) {
        tasks->unpost(this);
        lookup->release();
        return -1;
    }
    m_lookup = lookup;
    m_result = result;
    return 0;
}

void TScWinceHostResolver::cancel() {
    if (!m_lookup)
        return;
    if (TScNetTaskList* tasks = tscNetTaskList())
        tasks->unpost(this);
    // The worker may still be writing into the record, so it is released, not deleted, and must
    // not be read after this.
    m_lookup->release();
    m_lookup = nullptr;
    m_result = nullptr;
}

bool TScWinceHostResolver::isBusy() const {
    return m_lookup && !m_lookup->isDone();
}

void TScWinceHostResolver::run() {
    if (!m_lookup)
        return;
    if (!m_lookup->isDone()) {
        if (TScNetTaskList* tasks = tscNetTaskList())
            tasks->post(this);
        return;
    }
    TScHostLookup* lookup = m_lookup;
    TScHostInfo* result = m_result;
    // Cleared before the listeners are told, so that onLookupDone can start the next lookup; the
    // locals keep hold of the finished record and its result.
    m_lookup = nullptr;
    m_result = nullptr;
    // Nothing found leaves the result as it was.
    if (lookup->found() && result) {
        TScInetAddress address;
        address.setIp(lookup->address());
        TScHostName name{};
        // Both buffers are 64 bytes. The length can stay 0 because setAll measures the text again.
        std::memcpy(name.text, lookup->name(), sizeof name.text);
        result->setAll(&address, &name);
    }
    lookup->release();
    notifyListeners();
}

void TScWinceHostResolver::notifyListeners() {
    bool destroyed = false;
    // The flag is a local, so it outlives the resolver if a listener deletes it. The destructor
    // sets it, and the loop then returns without touching a member.
    m_destroyed = &destroyed;
    for (int32_t i = 0; i < m_listeners.count();) {
        TScLookupListener* listener = static_cast<TScLookupListener*>(m_listeners.get(i));
        listener->onLookupDone();
        if (destroyed)
            return;
        // A listener that removed itself is not skipped past its successor.
        if (m_listeners.get(i) == listener)
            ++i;
    }
    m_destroyed = nullptr;
}
