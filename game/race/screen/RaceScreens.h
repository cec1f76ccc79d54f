#pragma once
// The race's screens in the state table's screen factory: the loading screen and the race screen.

class ScreenFactory;

void installRaceScreens(ScreenFactory* factory);
