#pragma once
// Widgets shown faded: the part of the screen's "background" picture that lies under a widget is
// drawn over it at half opacity. The background's image must take a source rectangle, a blend
// mode and an opacity, which the images a layout makes for its widgets cannot; so a screen that
// fades loads it with those abilities (prepareFadeBackground) before its widgets ask for it.

class MenuScreen;
class TSeGuiComponent;
class TSeGuiPicture;

// Between loading the layout and making the widgets: the image the layout's "background.image"
// names, from the layout's own resources or else the game's, loaded with the abilities fading
// needs. Nothing without a layout or without that key.
void prepareFadeBackground(const MenuScreen& screen);
// Draws the background's region under the widget over it; the image's source rectangle, blend
// mode and opacity are restored afterwards. Nothing without a background image; the caller
// brackets 2D drawing.
void fadeWidget(const TSeGuiPicture* background, const TSeGuiComponent* widget);
