/*
 * Describes the machine as a plist array holding one dictionary, filled from text the Linux kernel
 * exposes under /sys and /proc. Small helpers read and trim the values and format speed and
 * memory, then the dictionary is filled in one pass at the end. A source that cannot be read
 * yields an empty string or zero, which becomes a key left out, so a reader must expect gaps.
 */
#include "platform/tools/system_profiler/HardwareOverview.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace standin {

namespace {

std::string Trim(std::string s)
{
    const char* ws = " \t\r\n";
    // For text that is all blanks the search gives npos, so this erase already empties the string
    // and the npos case below erases nothing more.
    s.erase(0, s.find_first_not_of(ws));
    const size_t end = s.find_last_not_of(ws);
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

std::string FirstLine(const char* path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return Trim(line);
}

void Set(plist_t dict, const char* key, const std::string& value)
{
    if (!value.empty()) plist_dict_set_item(dict, key, plist_new_string(value.c_str()));
}

std::string SpeedText(double mhz)
{
    if (mhz <= 0) return {};
    char buf[32];
    if (mhz >= 1000)
        std::snprintf(buf, sizeof buf, "%.2f GHz", mhz / 1000.0);
    else
        std::snprintf(buf, sizeof buf, "%.0f MHz", mhz);
    return buf;
}

std::string MemoryText(unsigned long long kib)
{
    if (kib == 0) return {};
    const double gib = static_cast<double>(kib) / (1024.0 * 1024.0);
    char buf[32];
    // Rounds to whole units of 1024 * 1024 KiB: 16303428 KiB is about 15.55 and gives "16 GB",
    // while 524288 KiB gives "512 MB".
    if (gib >= 1.0)
        std::snprintf(buf, sizeof buf, "%.0f GB", gib);
    else
        std::snprintf(buf, sizeof buf, "%llu MB", kib / 1024);
    return buf;
}

}  // namespace

PlistNode HardwareOverview::Items()
{
    std::string model = FirstLine("/sys/devices/virtual/dmi/id/product_name");
    const std::string vendor = FirstLine("/sys/devices/virtual/dmi/id/sys_vendor");
    // The vendor is put in front only when the product name does not already start with it, so it
    // never appears twice.
    if (!vendor.empty() && model.rfind(vendor, 0) != 0) model = model.empty() ? vendor : vendor + " " + model;
    if (model.empty()) {
        // Boards without firmware tables name themselves in the device tree (NUL-terminated).
        model = FirstLine("/proc/device-tree/model");
        // Trim does not strip a NUL; without one, find gives npos and the whole text stays.
        model = model.substr(0, model.find('\0'));
    }

    std::string cpuName;
    double mhz = 0;
    int logical = 0;
    std::set<std::string> packages;
    std::set<std::string> cores;  // "package:core"
    std::string package;
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (key == "processor") {
            ++logical;
        } else if (key == "model name" && cpuName.empty()) {
            cpuName = value;
        } else if (key == "cpu MHz" && mhz == 0) {
            mhz = std::atof(value.c_str());
        } else if (key == "physical id") {
            package = value;
            packages.insert(value);
        } else if (key == "core id") {
            // Core ids repeat between packages, so the pair is counted; this relies on "physical
            // id" coming before "core id" in each processor's block. Threads sharing a core
            // collapse into one entry.
            cores.insert(package + ":" + value);
        }
    }

    unsigned long long memKib = 0;
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);)
        if (line.rfind("MemTotal:", 0) == 0) {
            std::istringstream(line.substr(9)) >> memKib;
            break;
        }

    PlistNode items(plist_new_array());
    plist_t d = plist_new_dict();
    // The array now owns the dictionary, so d must not be freed here.
    plist_array_append_item(items.get(), d);
    Set(d, "_name", "Hardware Overview");
    Set(d, "machine_name", model);
    Set(d, "cpu_type", cpuName);
    Set(d, "current_processor_speed", SpeedText(mhz));
    const size_t packageCount = packages.empty() ? (logical > 0 ? 1 : 0) : packages.size();
    if (packageCount) Set(d, "packages", std::to_string(packageCount));
    // Without core ids, each logical processor counts as a core.
    const size_t coreCount = cores.empty() ? static_cast<size_t>(logical) : cores.size();
    if (coreCount) Set(d, "number_processors", std::to_string(coreCount));
    Set(d, "physical_memory", MemoryText(memKib));
    return items;
}

}  // namespace standin
