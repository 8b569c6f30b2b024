#include <cstdio>

#include "buildinfo/BuildInfo.h"

// The application shell is not wired yet; the bundle layout already is, so the
// program that sits in it says who it is and leaves.
int main()
{
    std::printf("%s %s (%s)\n", PURGELANE_BUNDLE_NAME, PURGELANE_VERSION, PURGELANE_BUILD_NUMBER);
    return 0;
}
