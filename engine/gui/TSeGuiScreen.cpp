/*
 * Passes the driver's pointer, key and paint calls to one root component, after checking whether
 * the root may receive them. Keys and characters need a root that takes keys without focus or has
 * it; pointer events are tested against its bounds and pressed state. init must run before input
 * or painting, since it sizes the root and lets it take keys.
 */
#include "engine/gui/TSeGuiScreen.h"

#include <new>

#include "engine/graphics/device/TScGraphicsDevice.h"

TSeGuiScreen::TSeGuiScreen() : m_root(&m_ownRoot) {}

// Only the address may be used here, because the derived class's root is not constructed yet.
TSeGuiScreen::TSeGuiScreen(TSeGuiComponent& root) : m_root(&root) {}

TSeGuiScreen::~TSeGuiScreen() {}

TSeGuiScreen* TSeGuiScreen::create(TScGraphicsDevice* device) {
    if (!device)
        return nullptr;
    TSeGuiScreen* screen = new (std::nothrow) TSeGuiScreen();
    if (!screen)
        return nullptr;
    if (!screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

bool TSeGuiScreen::init(TScGraphicsDevice* device) {
    if (!device)
        return false;
    m_device = device;
    if (!m_root->init(nullptr, 0, 0, device->getScreenWidth(), device->getScreenHeight(), 0, true, nullptr,
                      0))
        return false;
    // The root is given no focus group, so this flag is what lets keys through rootTakesKeys while
    // the root is unfocused.
    m_root->setKeysWithoutFocus(true);
    return true;
}

bool TSeGuiScreen::rootTakesKeys() const {
    return m_root->getKeysWithoutFocus() || m_root->hasFocus();
}

int32_t TSeGuiScreen::onChar(int32_t code) {
    return rootTakesKeys() && m_root->onChar(code) ? 1 : 0;
}

void TSeGuiScreen::paint() {
    m_root->paint();
}

bool TSeGuiScreen::onPointerDown(int32_t x, int32_t y) {
    return m_root->contains(x, y) && m_root->onPointerDown(x, y);
}

// The pressed test lets a drag that began inside continue beyond the edges; onPointerUp repeats it
// so the release still arrives.
bool TSeGuiScreen::onPointerMove(int32_t x, int32_t y) {
    return m_root->isVisible() && (m_root->contains(x, y) || m_root->isPressed()) &&
           m_root->onPointerMove(x, y);
}

bool TSeGuiScreen::onPointerUp(int32_t x, int32_t y) {
    return m_root->isVisible() && (m_root->contains(x, y) || m_root->isPressed()) &&
           m_root->onPointerUp(x, y);
}

bool TSeGuiScreen::onControlKeyDown(int32_t code) {
    return rootTakesKeys() && m_root->onControlKeyDown(code);
}

bool TSeGuiScreen::onControlKeyUp(int32_t code) {
    return rootTakesKeys() && m_root->onControlKeyUp(code);
}

bool TSeGuiScreen::dispatchKeyDown(int32_t key) {
    if (!rootTakesKeys())
        return false;
    // An engine code travels both paths, this one first, and the result from here is then dropped
    // in favour of the control-key one.
    const bool consumed = m_root->onKeyDown(key);
    return tseIsEngineKey(key) ? m_root->onControlKeyDown(key) : consumed;
}

bool TSeGuiScreen::dispatchKeyUp(int32_t key) {
    if (!rootTakesKeys())
        return false;
    const bool consumed = m_root->onKeyUp(key);
    return tseIsEngineKey(key) ? m_root->onControlKeyUp(key) : consumed;
}
