#pragma once
// Typed access to the widgets a menu screen made from its layout, and the two ways a screen moves
// the game on. A widget is handed out as a label, text field or picture only when its layout
// record made one of that type, so a layout that names the wrong type gives null, never a
// mistyped widget.

#include <cstdint>

class MenuScreen;
class TSeGuiCheckBox;
class TSeGuiComponent;
class TSeGuiImageSlider;
class TSeGuiLabel;
class TSeGuiPicture;
class TSeGuiTextField;

// The newest widget of that name; null when there is none.
TSeGuiComponent* menuWidget(const MenuScreen& screen, const char* name);
// Null unless the widget of that name was made as a "label", "textfield" or "panel".
TSeGuiLabel* menuLabel(const MenuScreen& screen, const char* name);
TSeGuiTextField* menuTextField(const MenuScreen& screen, const char* name);
TSeGuiPicture* menuPicture(const MenuScreen& screen, const char* name);
// Null unless the widget of that name was made as a "slider" or "checkbox".
TSeGuiImageSlider* menuSlider(const MenuScreen& screen, const char* name);
TSeGuiCheckBox* menuCheckBox(const MenuScreen& screen, const char* name);
// The label's text, when the label exists.
void setMenuLabelText(const MenuScreen& screen, const char* name, const char* text);
// The same, and the label placed by its layout alignment ("halign", "valign") as if the text had
// been its layout text, so that a text set later is centred like one the layout gives.
void setMenuLabelTextAligned(MenuScreen& screen, const char* name, const char* text);

// Through the blank screen (GameData::requestState with no delay); nothing for kNoState.
void requestMenuState(const MenuScreen& screen, int32_t state);
// At once, without the blank screen (the state machine's own request with no delay).
void setMenuStateNow(const MenuScreen& screen, int32_t state);

// A screen position read from a layout file, kept to the 16-bit screen range so that no position
// arithmetic on it overflows, whatever the file holds.
int32_t menuCoordinate(int64_t value);

class MaskedButton;
// Null unless the widget of that name was made as a "button".
MaskedButton* menuButton(const MenuScreen& screen, const char* name);
