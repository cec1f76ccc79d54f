#pragma once
// The stand-in application's graphics: the GL device on the window target the platform gives
// (the window's X11 window, or none: a headless pbuffer); each tick draws a simple changing frame
// so that runs with --capture have something to show: a turning triangle through the device, then
// a 2D overlay.

// False when the device cannot be opened (the caller reports the fatal error).
bool bootCreateGraphics();
void bootDrawFrame(int frame);
// Releases what bootCreateGraphics made besides the device (the context owns the device).
void bootReleaseGraphics();
