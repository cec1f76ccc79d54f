#pragma once
// How buffers, textures and helpers reach the engine's one graphics device: the engine context's
// device while a context exists, else the device registered here (tests and tools run without
// a context).

class TScGraphicsDevice;

TScGraphicsDevice* tscGetGraphicsDevice();
// Registers the device used while no engine context exists (null clears it).
void tscSetGraphicsDevice(TScGraphicsDevice* device);
