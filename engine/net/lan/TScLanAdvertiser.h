#pragma once
#include <cstdint>

class TScInetAddress;
class TScInetServiceRecord;
class TScWinceLanAdvertiser;

// Makes a LAN host findable: each published record gets a UDP socket on the advertising address,
// and every LAN search query arriving there is answered with the first published record. Records
// are not owned; the owner withdraws them before deleting them or the advertiser. Networking must
// be running. A front object over the implementation that init makes.
class TScLanAdvertiser {
public:
    TScLanAdvertiser() = default;
    // Closes the sockets still published.
    ~TScLanAdvertiser();
    TScLanAdvertiser(const TScLanAdvertiser&) = delete;
    TScLanAdvertiser& operator=(const TScLanAdvertiser&) = delete;

    // Makes the implementation and keeps the address (the game's is 0.0.0.0 at the advertising
    // port); false when memory runs out or there is no address.
    bool init(const TScInetAddress* address);
    // A new socket for the record, bound to the advertising address and answering there. 0, or
    // -1 with nothing left open.
    int32_t publish(TScInetServiceRecord* record);
    // Closes the record's most recently published socket; nothing when it has none.
    void withdraw(const TScInetServiceRecord* record);
    // The port the first published socket is bound to (the system's choice when the address gave
    // port 0), or -1 when nothing is published.
    int32_t getLocalPort() const;

private:
    TScWinceLanAdvertiser* m_impl = nullptr;
};
