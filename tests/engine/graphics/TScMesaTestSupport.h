#pragma once
// Test support for runs over Mesa: eglTerminate unloads the swrast driver and the libraries it
// pulled in, after which the leak checker can neither name the driver's own unfreed allocations
// nor walk the thread-local storage those libraries left behind. Pinning every loaded library
// keeps both intact, so the suppressions match the driver's leaks and ours still fail the test.

void tscPinLoadedGlDrivers();
