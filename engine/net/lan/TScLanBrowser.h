#pragma once
#include <cstdint>

class TScHostInfo;
class TScInetAddress;
class TScInetServiceRecord;
class TScWinceLanBrowser;

// Told about a LAN search on the main thread. Both objects are valid only during the call:
// listeners copy what they keep.
class TScLanBrowserListener {
public:
    virtual ~TScLanBrowserListener() = default;
    // A server answered: its record, and its host info (the replying address with the record's
    // port, and the name a reverse lookup found for it, empty when none).
    virtual void onServerFound(const TScHostInfo* host, const TScInetServiceRecord* record) = 0;
    // The search's time-out has passed (code 0).
    virtual void onSearchFinished(int32_t code) = 0;
};

// Finds LAN hosts: sends the search query (broadcast or to one address), collects the replies
// until the time-out, names each replying host by a reverse lookup, one at a time, and reports
// each server once. Networking must be running. A listener may stop the search or delete the
// browser from its calls. A front object over the implementation that init makes.
class TScLanBrowser {
public:
    TScLanBrowser() = default;
    // Stops a search under way; its listeners are not told.
    ~TScLanBrowser();
    TScLanBrowser(const TScLanBrowser&) = delete;
    TScLanBrowser& operator=(const TScLanBrowser&) = delete;

    // Makes the implementation with its host info and resolver; false when memory runs out.
    bool init();
    bool addListener(TScLanBrowserListener* listener);
    void removeListener(TScLanBrowserListener* listener);

    // Starts a search with the query sent to address (its IPv4 address and port). The result of
    // the send, or -1 when a search is under way or the socket cannot be made.
    int32_t queryAddress(const TScInetAddress* address, int32_t timeoutMs);
    // The same with the query broadcast to 255.255.255.255 at the port.
    int32_t broadcastQuery(uint16_t port, int32_t timeoutMs);
    // Ends the search at once without telling the listeners: time-out, lookup, socket and the
    // replies not yet reported all go. 0, or the socket's close result.
    int32_t stop();
    bool isSearching() const;

private:
    TScWinceLanBrowser* m_impl = nullptr;
};
