#pragma once
// The pages' memory ceiling, kept from the UI process: once a second it reads the resident size
// of each of the program's web processes (/proc/PID/statm, microseconds each) and ends one that
// has passed the ceiling, so a leaking page is stopped within about a second. The engine's own
// check walks a process's whole memory map (milliseconds), too dear to run that often on a
// quiet page; the engine keeps it for freeing its caches near the ceiling.
// Part of the browser module.

namespace tembrix::browser {

// Starts the watch against a ceiling of limitMiB.
void WatchWebProcessMemory(unsigned limitMiB);

// The ceiling in MiB, 0 for none.
unsigned MemoryLimitMiB();

// A view's page may have moved to another process (with any step of a load, or after losing
// one): the processes are listed anew, and a new one read within a second.
void ListWebProcessesAnew();

// Whether a view that has just lost its web process lost it to the ceiling. The process is
// ended as the engine's own ceiling ends one, from outside the view: the engine tells every
// view that it served, and each recovers as from the engine's ceiling (loading a page in place
// of one whose process the program ended through the view left 刷新 unable to load it again).
bool WebProcessEndedForMemory();

}  // namespace tembrix::browser
