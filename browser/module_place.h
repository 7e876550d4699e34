#pragma once
// Where the browser module lies, found by the program before it loads the module: the first
// folder along the program's library search path that holds it, as the dynamic loader would take
// it by its bare name (installed, beside the skin engine; built, in the build tree).

#include <string>

namespace tembrix::browser {

// The module's path; its bare name when no folder holds it, so that loading it reports it missing.
const std::string& ModulePath();

}  // namespace tembrix::browser
