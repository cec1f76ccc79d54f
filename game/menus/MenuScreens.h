#pragma once
// Puts the makers of the menu screens built here into the application's screen factory: the
// splash and low-battery screens, the main menu, the quick race set-up with its car, track and
// difficulty choices, the profile screens, and the information screens (options, high scores,
// credits, instructions).

class ScreenFactory;

void installMenuScreens(ScreenFactory* factory);
