#pragma once
// The base of every game screen (menus, splash, loading, lobby and race screens): a GUI screen whose
// widgets are made from a layout file when it is entered and found by their layout names, with a
// focus group for them, menu navigation by the engine's control keys (one focus move per key
// press, applied at the next update), the click sounds, the on-screen keyboard's cursor keys, the
// soft-key widgets "softleft" and "softright", a back operation, and the next and back game states
// that the application gives each screen.
//
// The screen listens to every widget it made (not to its root), so key events reach it through
// the focused widget and pointer events through every widget on the pointer's path. Derived
// screens override the listener operations for their own widgets and call these for the rest.
// The screen owns its widgets (through their records), its focus group and its layout; the
// graphics device and the game graph are the application's.

#include <cstdint>

#include "engine/gui/TSeGuiListener.h"
#include "engine/gui/TSeGuiScreen.h"
#include "game/app/screens/WidgetProperties.h"

class GameData;
class GameResourceDatabase;
class SoundManager;
class TScGraphicsDevice;
class TSeGraph;
class TSeGuiFocusGroup;
class VirtualKeyboard;
class WidgetList;
class WidgetRecord;

class MenuScreen : public TSeGuiScreen, public TSeGuiListener {
public:
    using TSeGuiListener::onChar;
    using TSeGuiListener::onKeyDown;
    using TSeGuiListener::onKeyUp;
    using TSeGuiListener::onPointerMove;
    using TSeGuiScreen::onChar;
    using TSeGuiScreen::onKeyDown;
    using TSeGuiScreen::onKeyUp;
    using TSeGuiScreen::onPointerMove;

    ~MenuScreen() override;

    // --- Screen side -------------------------------------------------------------------------------
    // The focus group, then the widgets of the loaded layout.
    void enter() override;
    // The widgets, then the focus group.
    void leave() override;
    // Applies a pending focus move.
    void update() override;
    // The visible widgets in layer order, bracketed for 2D drawing.
    void paint() override;
    bool onPointerDown(int32_t x, int32_t y) override { return TSeGuiScreen::onPointerDown(x, y); }
    bool onPointerUp(int32_t x, int32_t y) override { return TSeGuiScreen::onPointerUp(x, y); }
    bool onControlKeyDown(int32_t code) override { return TSeGuiScreen::onControlKeyDown(code); }
    bool onControlKeyUp(int32_t code) override { return TSeGuiScreen::onControlKeyUp(code); }
    // Back or cancel, by a widget or a key; every menu screen says what it means.
    virtual void back(TSeGuiComponent* widget, int32_t key);

    // --- Listener side (events of the screen's widgets) ---------------------------------------
    // "softleft" acts on the focused widget, "softright" goes back.
    void onAction(TSeGuiComponent* widget) override;
    // The press sound, once per press.
    void onPointerDown(TSeGuiComponent* widget, int32_t x, int32_t y) override;
    // The release sound when released over the widget that heard the press.
    void onPointerUp(TSeGuiComponent* widget, int32_t x, int32_t y) override;
    // Focus moves, the keyboard's cursor, back (TSC_KEY_A) and confirm (TSC_KEY_START).
    void onControlKeyDown(TSeGuiComponent* widget, int32_t code) override;
    void onControlKeyUp(TSeGuiComponent* widget, int32_t code) override;

    // --- States and widgets --------------------------------------------------------------------
    // 0xffff = none.
    void setNextState(int32_t state) { m_nextState = state; }
    void setBackState(int32_t state) { m_backState = state; }
    int32_t getNextState() const { return m_nextState; }
    int32_t getBackState() const { return m_backState; }
    TSeGraph* getGraph() const { return m_graph; }
    // The graph's state manager; null without graph.
    GameData* getGameData() const;

    // Loads the layout file; false for a null name or a file that does not load (the screen then
    // has no widgets).
    bool loadLayout(const char* fileName);
    void freeLayout();
    const char* getLayoutName() const { return m_layoutName; }
    GameResourceDatabase* getLayout() const { return m_layout; }
    // One widget per layout record (see the .cpp for the file format); false without a layout or
    // when the list cannot be made.
    bool createWidgets();
    void destroyWidgets();
    // A widget's properties as the type defaults and its own keys give them, placed by their
    // alignment for the layout's text; unaligned, for a text set later.
    WidgetProperties readWidgetProperties(const char* type, const char* name);
    WidgetProperties readUnalignedWidgetProperties(const char* type, const char* name);
    WidgetProperties readTypeDefaults(const char* type);

    // The newest widget record of that exact name, or null.
    WidgetRecord* findWidget(const char* name) const;
    WidgetRecord* getFirstWidget() const;
    bool isWidgetNamed(const TSeGuiComponent* widget, const char* name) const;
    void setWidgetsEnabled(bool enabled);
    TSeGuiFocusGroup* getFocusGroup() const { return m_focusGroup; }
    VirtualKeyboard* getKeyboard() const { return m_keyboard; }
    bool isNavigationLocked() const { return m_navigationLocked; }

protected:
    // Next and back none; a derived create then calls init (device) and deletes the screen when
    // that fails.
    MenuScreen(TScGraphicsDevice* device, TSeGraph* graph);
    // The screen becomes the widget's listener; the record heads the widget list.
    void addWidget(WidgetRecord* record);
    // Plays an effect at its own frequency and volume, when there is a sound manager.
    void playSound(int32_t effect) const;

private:
    MenuScreen(const MenuScreen&) = delete;
    MenuScreen& operator=(const MenuScreen&) = delete;
    // Makes the widget of one layout record; null for an unknown type or a failed factory.
    TSeGuiComponent* createWidget(const char* type, const WidgetProperties& p);
    // Reads one level of keys ("default.<type>" or "<name>") into the block.
    void readLevel(WidgetProperties& p, const char* prefix, bool typeLevel);
    // True when the keyboard's target holds the focus.
    bool keyboardInUse() const;
    // Sets the pending move and the navigation lock for the key.
    void lockAndMove(int32_t code, bool next);

    char* m_layoutName = nullptr;
    GameResourceDatabase* m_layout = nullptr;
    WidgetList* m_widgets = nullptr;
    TSeGraph* m_graph;
    int32_t m_nextState = 0xffff;
    int32_t m_backState = 0xffff;
    TSeGuiFocusGroup* m_focusGroup = nullptr;
    TSeGuiComponent* m_pressedWidget = nullptr;
    VirtualKeyboard* m_keyboard = nullptr;
    bool m_pendingPrevious = false;
    bool m_pendingNext = false;
    bool m_navigationLocked = false;
    int32_t m_lockedKey = 0;
};
