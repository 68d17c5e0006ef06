#pragma once
// Shared by the serial tests: the code a call threw.
#include "commerror.h"
#include "portmaps.h"

// Runs fn and returns the CommError code it threw; -1 when it threw nothing.
template <typename Fn> int thrownCode(Fn&& fn) {
    try {
        fn();
    } catch (const CommError& e) {
        return int(e.code());
    }
    return -1;
}
