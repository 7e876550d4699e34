#pragma once
// The environment that the web engine's processes inherit from the program: how a page is painted
// where OpenGL is only software, and how their allocator gives memory back (ARCHITECTURE.md).

namespace tembrix::browser {

// Settles the environment that the web engine's processes inherit from the program; called before
// any thread starts, as setting the environment beside another thread's reading of it is a race.
void PrepareEngineEnvironment();

}  // namespace tembrix::browser
