#pragma once
// The program's handlers by the names that the window definitions bind.

#include "ui/definitions.h"

namespace tembrix {

HandlerTable ProgramHandlers();

}  // namespace tembrix
