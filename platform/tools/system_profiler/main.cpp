// Stand-in for the macOS system profiler, reporting the data types the program
// asks for:
//
//   system_profiler [-xml] [-detailLevel mini|basic|full] [DataType ...]
//   system_profiler -listDataTypes
//
// Data types: SPApplicationsDataType, SPPrefPaneDataType, SPHardwareDataType.
// With -xml the output is an XML property list whose root array holds one
// dictionary per data type asked for: "_dataType", "_detailLevel", "_items" (the
// entries), "_timeStamp". Without -xml each report is plain text in the tool's
// indented "Label: value" layout. With no data type the hardware overview is
// reported. An unknown data type or option is an error (status 1, nothing on
// standard output), and so is a folder where applications or panes may lie that
// cannot be read: standard error then says
//   system_profiler: a folder could not be read: <its path, as the file tool prints names>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/core/fs/KnownBundles.h"
#include "platform/core/fs/PrintableName.h"
#include "platform/core/values/ReachedFolder.h"
#include "platform/tools/system_profiler/BundleCatalog.h"
#include "platform/tools/system_profiler/HardwareOverview.h"
#include "platform/tools/system_profiler/PlistNode.h"

namespace {

using standin::PlistNode;

struct DataType {
    const char* name;
    const char* title;  // heading of the plain-text report
};

const DataType kDataTypes[] = {
    {"SPApplicationsDataType", "Applications"},
    {"SPHardwareDataType", "Hardware"},
    {"SPPrefPaneDataType", "Preference Panes"},
};

// Labels of the plain-text report, in the order printed; unlisted keys are not printed.
const std::vector<std::pair<std::string, std::string>> kLabels = {
    {"version", "Version"},
    {"obtained_from", "Obtained from"},
    {"lastModified", "Last Modified"},
    {"has64BitIntelCode", "64-Bit (Intel)"},
    {"runtime_environment", "Kind"},
    {"path", "Location"},
    {"spprefpane_identifier", "Identifier"},
    {"spprefpane_version", "Version"},
    {"spprefpane_has64BitIntelCode", "64-Bit (Intel)"},
    {"spprefpane_bundlePath", "Location"},
    {"machine_name", "Model Name"},
    {"cpu_type", "Processor Name"},
    {"current_processor_speed", "Processor Speed"},
    {"packages", "Number of Processors"},
    {"number_processors", "Total Number of Cores"},
    {"physical_memory", "Memory"},
};

// The system root and the home the catalog walks: the folders the kernel reaches for
// the variables, as the program takes them (SystemPaths), so that the paths it
// reports are the program's own.
struct Places {
    std::string root;
    std::string home;
};

// The folder the kernel reaches for path; false, after a line on standard error, when
// it cannot be reached or is no folder: a walk of a misspelt root would find nothing
// installed.
bool Reach(const char* variable, const std::string& path, std::string* reached)
{
    ReachedFolder::Reached folder = ReachedFolder::Of(path);
    if (!folder.path.empty()) {
        if (const int error = ReachedFolder::FolderError(folder.path); error != 0) {
            folder.error = error;
            folder.failedAt = folder.path;
            folder.path.clear();
        }
    }
    if (folder.path.empty()) {
        // A path through /proc may lead to a place on /proc itself, with no error.
        std::fprintf(stderr, "system_profiler: %s names no folder that can be reached: %s: %s\n", variable,
                     folder.failedAt.empty() ? "the working folder" : folder.failedAt.c_str(),
                     folder.error != 0 ? std::strerror(folder.error) : "it lies on /proc itself");
        return false;
    }
    *reached = folder.path;
    return true;
}

// The root the variable names ("" for "/"), and HOME (a relative one from the working
// folder, as the program takes it), else the account's home; false when one cannot
// be reached.
bool FindPlaces(Places* places)
{
    const char* root = std::getenv("PURGELANE_SYSTEM_ROOT");
    if (root && *root && !Reach("PURGELANE_SYSTEM_ROOT", root, &places->root)) return false;
    if (places->root == "/") places->root.clear();
    if (const char* home = std::getenv("HOME"); home && *home) return Reach("HOME", home, &places->home);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return Reach("HOME", pw->pw_dir, &places->home);
    return true;
}

// The entries of each data type asked for, the bundles' lists made in one walk.
class Reports {
public:
    Reports(const std::vector<const DataType*>& wanted, const Places& places)
    {
        for (const DataType* type : wanted) {
            if (std::string(type->name) == "SPApplicationsDataType") ++m_applicationsLeft;
            if (std::string(type->name) == "SPPrefPaneDataType") ++m_prefPanesLeft;
        }
        m_lists = standin::BundleCatalog(places.root, places.home)
                      .lists(m_applicationsLeft > 0, m_prefPanesLeft > 0, &m_unread);
    }

    // A folder whose bundles are missing from the lists, since it could not be read;
    // "" when none is.
    const std::string& Unread() const { return m_unread; }

    // The list itself for the last report of a data type, a copy for any before it
    // (a data type may be asked for twice).
    PlistNode Items(const std::string& dataType)
    {
        if (dataType == "SPApplicationsDataType") return Take(m_lists.applications, m_applicationsLeft);
        if (dataType == "SPPrefPaneDataType") return Take(m_lists.prefPanes, m_prefPanesLeft);
        return standin::HardwareOverview::Items();
    }

private:
    static PlistNode Take(PlistNode& list, int& left)
    {
        return --left > 0 ? PlistNode(plist_copy(list.get())) : std::move(list);
    }

    standin::BundleCatalog::Lists m_lists;
    std::string m_unread;
    int m_applicationsLeft = 0;
    int m_prefPanesLeft = 0;
};

std::string TextValue(plist_t node)
{
    if (!node) return {};
    if (plist_get_node_type(node) == PLIST_DATE) {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        const time_t t = static_cast<time_t>(standin::UnixSecondsFromPlistDate(sec));
        tm local{};
        localtime_r(&t, &local);
        char buf[40];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
        return buf;
    }
    std::string s = standin::PlistString(node);
    if (s == "yes") return "Yes";
    if (s == "no") return "No";
    if (s == "unknown") return "Unknown";
    if (s == "mac_app_store") return "Mac App Store";
    if (s == "arch_x86") return "Intel";
    if (s == "arch_ppc") return "PowerPC";
    if (s == "arch_arm") return "ARM";
    if (s == "classic") return "Classic";
    return s;
}

void PrintText(const DataType& type, plist_t items)
{
    std::printf("%s:\n\n", type.title);
    for (uint32_t i = 0; i < plist_array_get_size(items); ++i) {
        plist_t entry = plist_array_get_item(items, i);
        std::printf("    %s:\n\n", standin::PlistString(plist_dict_get_item(entry, "_name")).c_str());
        for (const auto& [key, label] : kLabels)
            if (plist_t value = plist_dict_get_item(entry, key.c_str()))
                std::printf("      %s: %s\n", label.c_str(), TextValue(value).c_str());
        std::printf("\n");
    }
}

int Usage()
{
    std::fputs(
        "usage: system_profiler [-xml] [-detailLevel mini|basic|full] [DataType ...]\n"
        "       system_profiler -listDataTypes\n",
        stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    bool xml = false;
    std::string level = "full";
    std::vector<const DataType*> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-xml") {
            xml = true;
        } else if (arg == "-detailLevel") {
            if (++i >= argc) return Usage();
            level = argv[i];
            if (level != "mini" && level != "basic" && level != "full") {
                std::fprintf(stderr, "system_profiler: unknown detail level: %s\n", level.c_str());
                return 1;
            }
        } else if (arg == "-listDataTypes") {
            std::printf("Available Datatypes:\n");
            for (const DataType& t : kDataTypes) std::printf("%s\n", t.name);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "system_profiler: unknown option: %s\n", arg.c_str());
            return Usage();
        } else {
            const DataType* found = nullptr;
            for (const DataType& t : kDataTypes)
                if (arg == t.name) found = &t;
            if (!found) {
                std::fprintf(stderr, "system_profiler: unknown data type: %s\n", arg.c_str());
                return 1;
            }
            wanted.push_back(found);
        }
    }
    if (wanted.empty()) wanted.push_back(&kDataTypes[1]);
    // The hardware overview walks no folder, and a root or home it does not read does
    // not stop it.
    Places places;
    const bool walks =
        std::any_of(wanted.begin(), wanted.end(), [](const DataType* type) { return type != &kDataTypes[1]; });
    if (walks && !FindPlaces(&places)) return 1;

    Reports reports(wanted, places);
    // A list without what a folder it could not read holds would read as "none of
    // those is installed": the tool fails instead, and names the folder.
    if (!reports.Unread().empty()) {
        std::fprintf(stderr, "%s%s\n", KnownBundles::kUnreadFolderLine,
                     standin::PrintableName(reports.Unread()).c_str());
        return 1;
    }
    if (!xml) {
        for (const DataType* type : wanted) {
            PlistNode items = reports.Items(type->name);
            PrintText(*type, items.get());
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    PlistNode root(plist_new_array());
    const std::map<std::string, uint64_t> levels{{"mini", 0}, {"basic", 1}, {"full", 2}};
    for (const DataType* type : wanted) {
        plist_t report = plist_new_dict();
        plist_dict_set_item(report, "_dataType", plist_new_string(type->name));
        plist_dict_set_item(report, "_detailLevel", plist_new_uint(levels.at(level)));
        plist_dict_set_item(report, "_items", reports.Items(type->name).release());
        plist_dict_set_item(report, "_timeStamp",
                            plist_new_date(standin::PlistDateSecondsFromUnix(std::time(nullptr)), 0));
        plist_array_append_item(root.get(), report);
    }
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &text, &length);
    if (!text) return 1;
    const bool written = std::fwrite(text, 1, length, stdout) == length;
    plist_to_xml_free(text);
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}
