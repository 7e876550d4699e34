#pragma once
// Where the module's own files are: its processes and the libraries it hands the pages' processes
// lie beside it, installed or built.

#include <string>

namespace tembrix::browser {

// The path of `name` in the module's folder; empty when the module cannot tell where it is.
std::string BesideThisModule(const char* name);

}  // namespace tembrix::browser
