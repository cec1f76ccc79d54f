#pragma once
// Puts the makers of the menu screens built here into the application's screen factory: the
// splash and low-battery screens, the main menu, the quick race set-up with its car, track and
// difficulty choices, and the profile screens.

class ScreenFactory;

void installMenuScreens(ScreenFactory* factory);
