#pragma once
// The two-device session that exists while networking is on (the session issue builds it): made
// with its kind when networking starts, kept in the game graph's session slot, deleted before
// networking stops (its destructor still needs the network scheduler).

#include <cstdint>

class MultiplayerSession {
public:
    enum Kind : int32_t { KIND_IP = 1 };

    virtual ~MultiplayerSession() = default;
    // False when the session cannot start.
    virtual bool init() = 0;
};
