#pragma once
// The program's skin: the carried engine library and skin file, written out and applied.

namespace tembrix {

// Writes the carried skin engine library beside the program as "hrttp.dll" (result ignored).
void DeploySkinEngine();

// Writes the carried skin file to the temporary directory as "1.she" and hands it to the
// engine; from then on every window of the program is drawn with the skin. The engine library
// is loaded on the first call; a missing library or entry is a fatal error.
void ApplySkin();

// Releases the engine library, if it was loaded (end of the run).
void ReleaseSkinEngine();

}  // namespace tembrix
