#pragma once
// Test support: the environment's changes watched in the test's processes. The C library's
// setenv, unsetenv, putenv and clearenv are taken over here, for the test binary and every
// library it loads, and each call made while the process has more than one thread is kept: such a
// change races with any other thread's reading of the environment, which the C library does not
// guard (adding a variable moves the list that a reader walks).

#include <string>

namespace tembrix::testing {

// The changes made so far beside another thread, as "setenv NAME" and the like, one per line.
std::string ChangesBesideOtherThreads();

}  // namespace tembrix::testing
