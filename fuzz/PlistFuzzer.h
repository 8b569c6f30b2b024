#pragma once
#include "platform/core/values/CFObject.h"

// Reads everything a caller of ours could read from a parsed property list, writes
// it back in both forms and reads those again: none of it may crash, leak or hang.
void ExerciseParsedPlist(const CFObject& root);
