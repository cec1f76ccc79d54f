#pragma once
#include <cstdint>

class TScBtServiceRecord;
class TScWinceBtServiceAdvertiser;

// Registers a Bluetooth host's service record (its service class id and RFCOMM channel) with the
// sockets layer's service registry, so that clients can find the channel, and removes it again.
// A front object over the implementation that init makes.
class TScBtServiceAdvertiser {
public:
    TScBtServiceAdvertiser() = default;
    ~TScBtServiceAdvertiser();
    TScBtServiceAdvertiser(const TScBtServiceAdvertiser&) = delete;
    TScBtServiceAdvertiser& operator=(const TScBtServiceAdvertiser&) = delete;

    // Makes the implementation and its set-service block; false when memory runs out.
    bool init();
    // Registers the record's id and channel; the registry's result (0, or -1 with the sockets
    // layer's last error set).
    int32_t publish(const TScBtServiceRecord* record);
    // Removes the record published last; the registry's result.
    int32_t withdraw();

private:
    TScWinceBtServiceAdvertiser* m_impl = nullptr;
};
