#pragma once
#include <cstdint>

class TScHostInfo;
class TScWinceHostResolver;
struct TScHostName;

// Told on the main thread when a lookup has finished, found or not: listeners read the result
// object to see what it holds.
class TScLookupListener {
public:
    virtual ~TScLookupListener() = default;
    virtual void onLookupDone() = 0;
};

// Turns a host name or an IPv4 address into a TScHostInfo without holding up the frame: the
// lookup runs on a worker thread, and the listeners are told on the first frame after it
// finished (through a posted task, so networking must be running). One lookup at a time.
// A front object over the implementation that init makes.
class TScHostResolver {
public:
    TScHostResolver() = default;
    // Cancels a lookup under way.
    ~TScHostResolver();
    TScHostResolver(const TScHostResolver&) = delete;
    TScHostResolver& operator=(const TScHostResolver&) = delete;

    // Makes the implementation; false when memory runs out.
    bool init();
    bool addListener(TScLookupListener* listener);
    void removeListener(TScLookupListener* listener);

    // Starts a lookup that writes into result when it completes (result must outlive it or be
    // cancelled). A dotted address given as a name is looked up in reverse. 0, or -1 while a
    // lookup is under way or unreported, or when it cannot start.
    int32_t lookupName(const char* name, TScHostInfo* result);
    // Reverse lookup of a network-order address.
    int32_t lookupAddress(uint32_t address, TScHostInfo* result);
    // Returns at once and abandons the lookup under way: its worker ends by itself, nothing is
    // written into the result and no listener is told.
    void cancel();
    // True while the worker of the current lookup still runs.
    bool isBusy() const;

    // The machine's host name into the record; 0, or -1 (record unchanged) on failure.
    static int32_t getLocalHostName(TScHostName* name);

private:
    TScWinceHostResolver* m_impl = nullptr;
};
