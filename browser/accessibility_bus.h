#pragma once
// The accessibility bus that the web engine hands to its pages. The engine's sandbox binds the
// bus's socket into the page's process and aborts the program when it cannot: a bus named by
// AT_SPI_BUS_ADDRESS or by the session bus whose socket has gone (a terminal that outlived its
// session, a launcher whose runtime folder was removed) or belongs to another user (sudo).

namespace tembrix::browser {

// Part of settling the engine's environment, before the program's first thread: when the named
// bus cannot be reached, says so in one line on standard error and leaves the pages without
// accessibility, so that they still show.
void LeaveOutAnUnreachableAccessibilityBus();

}  // namespace tembrix::browser
