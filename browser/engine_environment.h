#pragma once
// The environment that the web engine's processes inherit from the program: how a page is painted
// where OpenGL is only software, how their allocator gives memory back, the program's GStreamer
// plugin for their media, and the accessibility bus they may use (ARCHITECTURE.md).

namespace tembrix::browser {

// Settles the environment that the web engine's processes inherit from the program; called before
// any thread starts, as setting the environment beside another thread's reading of it is a race
// (glibc moves the list of variables when one is added). Nothing changes it afterwards.
void PrepareEngineEnvironment();

}  // namespace tembrix::browser
