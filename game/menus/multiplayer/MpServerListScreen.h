#pragma once
// The server list (state 61, layout "menu.multiplayer"): searches the LAN for hosts and shows the
// selected host's name, or the search's status, in "hostname"; "host" makes this device the host,
// "join" joins the selected host, "refresh" searches anew, the arrows (and left and right on
// "join") pick among the hosts found. While a search runs, a dot bounces along the activity bar.

#include <cstdint>

#include "game/app/screens/MenuScreen.h"
#include "game/menus/multiplayer/MpScreenSupport.h"

class MpServerListScreen : public MenuScreen {
public:
    static MpServerListScreen* create(TScGraphicsDevice* device, TSeGraph* graph);
    ~MpServerListScreen() override;

    void enter() override;
    void leave() override;
    // The host name, then the session's host start when it is due.
    void update() override;
    void paint() override;
    void back(TSeGuiComponent* widget, int32_t key) override;
    void onAction(TSeGuiComponent* widget) override;
    void onControlKeyUp(TSeGuiComponent* widget, int32_t code) override;
    using MenuScreen::onControlKeyUp;

    // With n hosts found, (n + selected + step) mod n; nothing without hosts.
    void selectHost(int32_t step);
    int32_t getSelectedHost() const { return m_selected; }
    const ActivityDot& getActivityDot() const { return m_bar.getDot(); }

private:
    MpServerListScreen(TScGraphicsDevice* device, TSeGraph* graph) : MenuScreen(device, graph) {}
    void host();
    void join();
    void refresh();

    int32_t m_selected = 0;
    ActivityBar m_bar;
};

// The server name as the list shows it: at most maxLength characters (3 when maxLength is not
// positive), a-z upper-cased.
void formatHostName(const char* name, int32_t maxLength, char* out, int32_t size);
