#pragma once
#include <cstdint>

#include "engine/net/scheduler/TScNetList.h"
#include "engine/net/scheduler/TScNetTaskList.h"

class TScHostInfo;
class TScHostLookup;
class TScLookupListener;

// TScHostResolver's implementation. Each lookup is a record of its own, run by a detached worker
// that writes only into that record; a posted task watches for the worker's end on the main
// thread and then copies the record into the caller's result. Cancelling abandons the record to
// the worker, so the main thread never waits on the system resolver.
class TScWinceHostResolver : public TScNetTask {
public:
    TScWinceHostResolver() = default;
    ~TScWinceHostResolver() override;

    bool addListener(TScLookupListener* listener);
    void removeListener(TScLookupListener* listener);
    int32_t lookupName(const char* name, TScHostInfo* result);
    int32_t lookupAddress(uint32_t address, TScHostInfo* result);
    void cancel();
    bool isBusy() const;

    // The completion check, once per frame while a lookup is under way.
    void run() override;

private:
    int32_t start(TScHostLookup* lookup, TScHostInfo* result);
    void notifyListeners();

    TScNetList m_listeners;
    TScHostLookup* m_lookup = nullptr;  // until reported or cancelled
    TScHostInfo* m_result = nullptr;
    // Set while listeners are told, so that a listener may delete the resolver.
    bool* m_destroyed = nullptr;
};
