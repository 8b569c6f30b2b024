#pragma once
#include "platform/core/values/Variant.h"

// The truth value of a loosely typed value, part of the shared GlobalMethods module
// (its other helpers are in core/system/GlobalMethods.h).
namespace GlobalMethods {

// False when the value's text (the framework's variant-to-text; nothing gives "") is
// empty, equals "false", "no" or "off" without regard to case, or when the value is
// numeric (a number, or text that reads wholly as one) and that number is 0. True
// otherwise. The text is not trimmed: " false" is true. Objects have no text: false.
bool CBool(const Variant& value);

}  // namespace GlobalMethods
