#pragma once
// Puts the makers of the information screens into the application's screen factory: options,
// the high-score choice and table, the credits and the instructions.

class ScreenFactory;

void installInfoScreens(ScreenFactory* factory);
