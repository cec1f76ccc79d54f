#pragma once
#include <cstdint>

// The game's application object. Its constructor registers it in the engine context;
// TScCore::exit calls onDeinit and deletes it.
class TScApp {
public:
    // A second application object ends the program through the orderly exit.
    TScApp();
    virtual ~TScApp() = default;
    TScApp(const TScApp&) = delete;
    TScApp& operator=(const TScApp&) = delete;

    virtual void onInit() {}
    virtual void onDeinit() {}
};
