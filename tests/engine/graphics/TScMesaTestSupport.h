#pragma once
// Test support for runs over Mesa: its swrast driver is unloaded by eglTerminate, after which the
// leak checker cannot name the driver's own unfreed allocations. Pinning the loaded driver keeps
// them attributable, so the suppressions below match them and our own leaks still fail the test.

void tscPinLoadedGlDrivers();
