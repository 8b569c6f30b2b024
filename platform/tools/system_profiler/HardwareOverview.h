#pragma once
// The machine's hardware overview for the "SPHardwareDataType" report, read from
// /proc and /sys: model, processor, speed, processor and core counts, memory.
#include "platform/tools/system_profiler/PlistNode.h"

namespace standin {

class HardwareOverview {
public:
    // Array with one dictionary: "_name" "Hardware Overview", "machine_name",
    // "cpu_type", "current_processor_speed", "packages", "number_processors",
    // "physical_memory" (all strings; a fact that cannot be read is left out).
    static PlistNode Items();
};

}  // namespace standin
