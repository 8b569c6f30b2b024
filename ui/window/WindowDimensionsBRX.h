#pragma once
#include <cstdint>

// A wanted window frame: each value is applied only when its flag is set.
struct WindowDimensionsBRX {
    int32_t Top = 0;
    bool TopSet = false;
    int32_t Left = 0;
    bool LeftSet = false;
    int32_t Width = 0;
    bool WidthSet = false;
    int32_t Height = 0;
    bool HeightSet = false;
};
