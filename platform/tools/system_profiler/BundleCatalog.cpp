#include "platform/tools/system_profiler/BundleCatalog.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/core/fs/KnownBundles.h"
#include "platform/core/values/InfoPlistFile.h"
#include "platform/tools/file/BinaryHeader.h"

namespace standin {

namespace {

bool IsRegularNoFollow(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A bundle's Info.plist as the program reads it, and whether there was one to read.
struct InfoPlist {
    PlistNode dictionary;  // nil unless status is Read
    InfoPlistFile::Status status = InfoPlistFile::Status::Missing;
};

InfoPlist ReadInfoPlist(const std::string& bundle)
{
    InfoPlist info;
    info.dictionary.reset(InfoPlistFile::ReadDictionary((bundle + "/Contents/Info.plist").c_str(), &info.status));
    return info;
}

// A text value of the Info.plist; "" when absent or not fit for the XML report.
std::string InfoString(const PlistNode& info, const char* key)
{
    std::string value = info ? PlistString(plist_dict_get_item(info.get(), key)) : std::string();
    return IsXmlText(value) ? value : std::string();
}

std::string BaseNameWithoutExtension(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// The entry's "_name": the bundle's name from its Info.plist, else its folder's name
// as people read it.
std::string DisplayName(const std::string& bundle, const PlistNode& info)
{
    const std::string name = InfoString(info, "CFBundleName");
    return name.empty() ? ShownText(BaseNameWithoutExtension(bundle)) : name;
}

// Where the bundle lies, under `key`, only when the report can state it exactly: a
// path that is not text fit for it would read as another item's path (a byte that
// is not UTF-8 read as U+FFFD names a neighbour spelt with that character). Such a
// bundle is installed all the same: its entry states what it can, its identifier and
// name, and its path's bytes as data under "path_bytes", which no reader takes for a
// path but a message may show escaped; a reader that needs a path passes it over.
void StatePath(plist_t dict, const char* key, const std::string& bundle)
{
    if (IsXmlText(bundle))
        plist_dict_set_item(dict, key, plist_new_string(bundle.c_str()));
    else
        plist_dict_set_item(dict, "path_bytes", plist_new_data(bundle.data(), bundle.size()));
}

struct ExecutableFacts {
    bool known = false;  // the executable was read as Mach-O, universal or PEF
    bool has64BitIntel = false;
    std::string runtime;  // "arch_x86", "arch_ppc", "arch_arm", "classic" or ""
};

// bundle: a bundle's folder, or an application that is a file, its own executable.
ExecutableFacts ReadExecutable(const std::string& bundle, const PlistNode& info)
{
    ExecutableFacts facts;
    std::string exe = InfoString(info, "CFBundleExecutable");
    if (exe.empty() || exe.find('/') != std::string::npos) exe = BaseNameWithoutExtension(bundle);
    const std::string path = IsRegularNoFollow(bundle) ? bundle : bundle + "/Contents/MacOS/" + exe;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return facts;
    struct stat st {};
    BinaryHeader header;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) header = BinaryHeader::Read(fd, static_cast<uint64_t>(st.st_size));
    close(fd);
    switch (header.format()) {
        case BinaryHeader::Format::PEF:
            facts.known = true;
            facts.runtime = "classic";
            break;
        case BinaryHeader::Format::MachO:
        case BinaryHeader::Format::Universal:
            facts.known = true;
            facts.has64BitIntel = header.hasArchPrefix("x86_64");
            // The environment the application runs in on an Intel machine first.
            if (header.hasArchPrefix("i") || header.hasArchPrefix("x86"))
                facts.runtime = "arch_x86";
            else if (header.hasArchPrefix("ppc"))
                facts.runtime = "arch_ppc";
            else if (header.hasArchPrefix("arm"))
                facts.runtime = "arch_arm";
            break;
        default:
            break;
    }
    return facts;
}

void SetString(plist_t dict, const char* key, const std::string& value)
{
    plist_dict_set_item(dict, key, plist_new_string(value.c_str()));
}

// The bundle's identifier and name exactly as its Info.plist holds them, so that a
// reader of the report need not read the Info.plist again: "" for a key it lacks,
// and both "" for a bundle without an Info.plist, which has neither. A key is left
// out where the report cannot state what the program would read: an Info.plist
// stands there but no dictionary could be read from it (nobody can learn the
// bundle's identifier then), or the value is no text fit for the report.
void StateIdentity(plist_t dict, const InfoPlist& info)
{
    if (info.status == InfoPlistFile::Status::Unreadable) return;
    const auto valueOf = [&](const char* key) {
        return info.dictionary ? plist_dict_get_item(info.dictionary.get(), key) : nullptr;
    };
    const auto state = [&](const char* key, plist_t value) {
        const std::string text = PlistString(value);
        if (IsXmlText(text)) SetString(dict, key, text);
    };
    // The program takes an identifier that is no text for none ...
    state("CFBundleIdentifier", valueOf("CFBundleIdentifier"));
    // ... but a name that is a number for that number's text, which it reads itself.
    const plist_t name = valueOf("CFBundleName");
    if (!name || plist_get_node_type(name) == PLIST_STRING) state("CFBundleName", name);
}

// status: how its Info.plist was read.
PlistNode ApplicationEntry(const std::string& bundle, int64_t modified, InfoPlistFile::Status& status)
{
    const InfoPlist read = ReadInfoPlist(bundle);
    status = read.status;
    const PlistNode& info = read.dictionary;
    const ExecutableFacts exe = ReadExecutable(bundle, info);
    PlistNode entry(plist_new_dict());
    plist_t d = entry.get();
    SetString(d, "_name", DisplayName(bundle, info));
    if (exe.known) SetString(d, "has64BitIntelCode", exe.has64BitIntel ? "yes" : "no");
    plist_dict_set_item(d, "lastModified", plist_new_date(PlistDateSecondsFromUnix(modified), 0));
    SetString(d, "obtained_from",
              IsRegularNoFollow(bundle + "/Contents/_MASReceipt/receipt") ? "mac_app_store" : "unknown");
    StatePath(d, "path", bundle);
    if (!exe.runtime.empty()) SetString(d, "runtime_environment", exe.runtime);
    const std::string version = InfoString(info, "CFBundleShortVersionString");
    if (!version.empty()) SetString(d, "version", version);
    StateIdentity(d, read);
    return entry;
}

PlistNode PrefPaneEntry(const std::string& bundle, bool fromSystem, InfoPlistFile::Status& status)
{
    const InfoPlist read = ReadInfoPlist(bundle);
    status = read.status;
    const PlistNode& info = read.dictionary;
    const ExecutableFacts exe = ReadExecutable(bundle, info);
    PlistNode entry(plist_new_dict());
    plist_t d = entry.get();
    SetString(d, "_name", DisplayName(bundle, info));
    StatePath(d, "spprefpane_bundlePath", bundle);
    if (exe.known) SetString(d, "spprefpane_has64BitIntelCode", exe.has64BitIntel ? "yes" : "no");
    const std::string identifier = InfoString(info, "CFBundleIdentifier");
    if (!identifier.empty()) SetString(d, "spprefpane_identifier", identifier);
    SetString(d, "spprefpane_kind", fromSystem ? "spprefpane_kindApple" : "spprefpane_kindThirdParty");
    const std::string version = InfoString(info, "CFBundleShortVersionString");
    if (!version.empty()) SetString(d, "spprefpane_version", version);
    StateIdentity(d, read);
    return entry;
}

}  // namespace

BundleCatalog::BundleCatalog(std::string systemRoot, std::string home)
    : m_root(std::move(systemRoot)), m_home(std::move(home))
{
}

BundleCatalog::Lists BundleCatalog::lists(bool applications, bool prefPanes, std::string* unread) const
{
    unread->clear();
    Lists lists;
    lists.applications.reset(plist_new_array());
    lists.prefPanes.reset(plist_new_array());
    if (!applications && !prefPanes) return lists;
    // One walk for both lists: every folder is read once, whichever list asks. The
    // folders are read on a few threads at once: the program waits for the lists.
    // As many as the CPUs the tool may run on, not the machine's: more threads than
    // those only take turns, each at the cost of its start and its waits.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cpus = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                          : int(std::thread::hardware_concurrency());
    const int threads = std::clamp(cpus, 1, 4);
    // The first bundle whose Info.plist was read while it was moved aside.
    std::string moved;
    KnownBundles::Walk(
        {m_root, m_home}, {applications, prefPanes},
        [&](const KnownBundles::Bundle& bundle) {
            InfoPlistFile::Status status = InfoPlistFile::Status::Missing;
            if (bundle.kind == KnownBundles::Kind::Application)
                plist_array_append_item(lists.applications.get(),
                                        ApplicationEntry(bundle.path, bundle.modified, status).release());
            else
                plist_array_append_item(lists.prefPanes.get(),
                                        PrefPaneEntry(bundle.path, bundle.systemPane, status).release());
            // Read by its path after the walk: an Info.plist found missing or unreadable
            // may only have been moved aside with its bundle, and the entry would state
            // no identifier, or none that can be learnt, for an application that has one.
            if (status != InfoPlistFile::Status::Read && moved.empty() && !KnownBundles::ReadAsItsOwn(bundle, status))
                moved = bundle.path;
        },
        {}, threads, unread);
    if (unread->empty()) *unread = moved;
    return lists;
}

}  // namespace standin
