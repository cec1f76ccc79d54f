#pragma once
// The race's screens in the state table's screen factory: the loading screen now, the race screen
// once it exists.

class ScreenFactory;

void installRaceScreens(ScreenFactory* factory);
