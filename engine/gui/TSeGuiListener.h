#pragma once
// What a GUI component tells its listeners: actions and the input it receives. Every operation
// does nothing unless overridden. Components do not own their listeners.

#include <cstdint>

class TSeGuiComponent;

class TSeGuiListener {
public:
    virtual ~TSeGuiListener() {}

    // The component's action fired (a button released, a slider moved, a field edited).
    virtual void onAction(TSeGuiComponent* /*component*/) {}
    // Positions are relative to the component's absolute position.
    virtual void onPointerDown(TSeGuiComponent* /*component*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void onPointerUp(TSeGuiComponent* /*component*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void onPointerMove(TSeGuiComponent* /*component*/, int32_t /*x*/, int32_t /*y*/) {}
    // Platform key codes.
    virtual void onKeyDown(TSeGuiComponent* /*component*/, int32_t /*key*/) {}
    virtual void onKeyUp(TSeGuiComponent* /*component*/, int32_t /*key*/) {}
    // Engine key codes.
    virtual void onControlKeyDown(TSeGuiComponent* /*component*/, int32_t /*code*/) {}
    virtual void onControlKeyUp(TSeGuiComponent* /*component*/, int32_t /*code*/) {}
    virtual void onChar(TSeGuiComponent* /*component*/, int32_t /*ch*/) {}
};
