#pragma once
// The "cancel" and "continue" buttons of the championship screens: their captions are a prefix
// from the settings followed by a localised text, and each button takes the size its printer
// measures for the caption.

class MenuScreen;

// Sets the caption of the button `widget` and shows and enables it; nothing without the button.
void showPrefixedCaption(const MenuScreen& screen, const char* widget, const char* prefix,
                         const char* textKey);
