#pragma once
#include <cstdint>

// The framework's colour: red, green, blue and an alpha byte where 0 is opaque
// and 255 fully transparent (Qt's alpha is 255 - Alpha). A plain value; QtGui
// code converts it where it paints.
struct FWColor {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    uint8_t Alpha = 0;

    // &hAARRGGBB as one number, the framework's integer form of a colour.
    uint32_t ToInteger() const
    {
        return (uint32_t(Alpha) << 24) | (uint32_t(Red) << 16) | (uint32_t(Green) << 8) | Blue;
    }
    static FWColor FromInteger(uint32_t aarrggbb)
    {
        return FWColor{uint8_t(aarrggbb >> 16), uint8_t(aarrggbb >> 8), uint8_t(aarrggbb), uint8_t(aarrggbb >> 24)};
    }
    bool operator==(const FWColor&) const = default;
};
