#pragma once
#include <functional>

// The system clipboard as the cleaning operations need it: how many kinds of data it
// holds, and emptying it. The GUI side installs the real clipboard; without one there
// is no clipboard object, and the clipboard operation finds and clears nothing.
namespace SystemClipboard {

struct Access {
    std::function<int()> FlavourCount;
    std::function<void()> Clear;
};

void Install(const Access& access);
// The installed access; both members empty when none is installed.
Access Installed();

}  // namespace SystemClipboard
