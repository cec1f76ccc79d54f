#pragma once
// Test support for runs over Mesa: eglTerminate unloads the swrast driver and the libraries it
// pulled in, after which the leak checker can neither name the driver's own unfreed allocations
// nor walk the thread-local storage those libraries left behind. Pinning every loaded library
// keeps both intact, so the suppressions match the driver's leaks and ours still fail the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/graphics/device/TScGLDevice.h"

void tscPinLoadedGlDrivers();

// Opens the device on a width x height pbuffer, pins the drivers and makes it the current device.
::testing::AssertionResult tscOpenMesaDevice(TScGLDevice& device, int32_t width, int32_t height);

// The frame is 565: channels agree when they are within one 5-bit step.
::testing::AssertionResult tscNear565(uint32_t got, uint32_t want);

// The device's frame (0x..RRGGBB words, rows from the top), also kept as the artifact `name`.
std::vector<uint32_t> tscReadBackFrame(TScGLDevice& device, const char* name);

// Keeps a read-back frame (0x..RRGGBB words, rows from the top) as build/test-artifacts/<name>.tga
// for a person to look at; false when it cannot be written.
bool tscWriteTestArtifact(const char* name, const uint32_t* frame, int32_t width, int32_t height);
