// The system-profiler stand-in reports the fixture system's applications and
// preference panes as the XML property list the discovery reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/values/PlistGuard.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/BinaryPlist.h"
#include "tests/fixtures/ByteNamed.h"
#include "tests/fixtures/InFolder.h"
#include "tests/fixtures/InfoPlistShapes.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/fixtures/ScopedEnv.h"
#include "tests/fixtures/StandInTools.h"
#include "tests/fixtures/SystemRoot.h"
#include "tests/fixtures/TempHome.h"
#include "tests/fixtures/UnprivilegedProbe.h"

namespace {

using fixtures::AppBundle;
using fixtures::Leftovers;
using fixtures::StandInTools;
using fixtures::SystemRoot;
using Cpu = fixtures::ExecutableImage::Cpu;

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using Plist = std::unique_ptr<void, PlistFree>;

QString StringOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
    char* s = nullptr;
    plist_get_string_val(node, &s);
    const QString out = QString::fromUtf8(s);
    free(s);
    return out;
}

// One report entry as key -> text ("<date>" for dates, "<other>" for other kinds).
using Entry = QMap<QString, QString>;

Entry ToEntry(plist_t dict)
{
    Entry e;
    PlistGuard::ForEachNodePair(dict, [&e](const char* key, plist_t value) {
        const plist_type t = plist_get_node_type(value);
        e.insert(QString::fromUtf8(key), t == PLIST_STRING ? StringOf(value)
                                         : t == PLIST_DATE ? QString("<date>")
                                                           : QString("<other>"));
        return true;
    });
    return e;
}

struct Report {
    QString dataType;
    QList<Entry> items;
};

// Runs the profiler and parses its XML back; fails the test when it is no array.
QList<Report> Profile(const QStringList& args)
{
    const auto r = StandInTools::run("system_profiler", args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    plist_t raw = nullptr;
    plist_from_memory(r.out.constData(), static_cast<uint32_t>(r.out.size()), &raw);
    Plist root(raw);
    QList<Report> reports;
    if (!root || plist_get_node_type(root.get()) != PLIST_ARRAY) {
        ADD_FAILURE() << "not a property-list array: " << r.out.left(200).toStdString();
        return reports;
    }
    for (uint32_t i = 0; i < plist_array_get_size(root.get()); ++i) {
        plist_t report = plist_array_get_item(root.get(), i);
        Report rep;
        rep.dataType = StringOf(plist_dict_get_item(report, "_dataType"));
        plist_t items = plist_dict_get_item(report, "_items");
        EXPECT_TRUE(items && plist_get_node_type(items) == PLIST_ARRAY);
        for (uint32_t k = 0; items && k < plist_array_get_size(items); ++k)
            rep.items << ToEntry(plist_array_get_item(items, k));
        reports << rep;
    }
    return reports;
}

QMap<QString, Entry> ByKey(const QList<Entry>& items, const QString& key)
{
    QMap<QString, Entry> map;
    for (const Entry& e : items) map.insert(e.value(key), e);
    return map;
}

class SystemProfilerToolTest : public ::testing::Test {
protected:
    SystemRoot root;
    fixtures::TempHome tempHome;  // each test its own ~/Applications
    const QString home = tempHome.path();
};

TEST_F(SystemProfilerToolTest, ListsTheApplicationsOfTheApplicationFolders)
{
    const QString editor = AppBundle(root.applications(), "Editor.app")
                               .identifier("com.example.editor")
                               .name("Text Editor")
                               .shortVersion("2.1")
                               .fat({Cpu::I386, Cpu::X86_64})
                               .create();
    const QString tool =
        AppBundle(root.utilities(), "Tool.app").name("Utility Tool").machO(Cpu::PPC).binaryInfoPlist().create();
    const QString classic = AppBundle(root.applications(), "Old Timer.app").pef().removeInfo("CFBundleName").create();
    const QString script = AppBundle(root.applications() + "/Games", "Script.app").shellScript().create();
    const QString thin32 = AppBundle(root.applications(), "Thin.app").machO(Cpu::I386).create();
    const QString arm = AppBundle(root.applications(), "Arm.app").machO(Cpu::ARM64).create();
    const QString store = AppBundle(root.applications(), "Store.app").appStoreReceipt().create();
    const QString noInfo = AppBundle(root.applications(), "Bare.app").noInfoPlist().create();
    const QString dev = AppBundle(root.developerApplications(), "Builder.app").create();
    const QString mine =
        AppBundle(home + "/Applications", "Mine.app").removeInfo("CFBundleShortVersionString").create();

    const QMap<QString, Entry> apps = ByKey(Profile({"-xml", "SPApplicationsDataType"}).value(0).items, "path");
    EXPECT_EQ(apps.size(), 10) << apps.keys().join("\n").toStdString();

    struct Expect {
        QString path;
        Entry fields;           // "<date>" for lastModified
        bool complete = false;  // the entry has no other keys
    };
    const QList<Expect> expected = {
        {editor,
         {{"_name", "Text Editor"},
          {"CFBundleIdentifier", "com.example.editor"},
          {"CFBundleName", "Text Editor"},
          {"has64BitIntelCode", "yes"},
          {"lastModified", "<date>"},
          {"obtained_from", "unknown"},
          {"path", editor},
          {"runtime_environment", "arch_x86"},
          {"version", "2.1"}},
         true},
        {tool,
         {{"_name", "Utility Tool"},
          {"CFBundleIdentifier", "com.example.tool"},
          {"CFBundleName", "Utility Tool"},
          {"has64BitIntelCode", "no"},
          {"lastModified", "<date>"},
          {"obtained_from", "unknown"},
          {"path", tool},
          {"runtime_environment", "arch_ppc"},
          {"version", "1.0"}},
         true},
        {classic,
         {{"_name", "Old Timer"},
          // The Info.plist has no name: the report says so, and names the folder.
          {"CFBundleIdentifier", "com.example.oldtimer"},
          {"CFBundleName", ""},
          {"has64BitIntelCode", "no"},
          {"lastModified", "<date>"},
          {"obtained_from", "unknown"},
          {"path", classic},
          {"runtime_environment", "classic"},
          {"version", "1.0"}},
         true},
        {script,
         {{"_name", "Script"},
          {"CFBundleIdentifier", "com.example.script"},
          {"CFBundleName", "Script"},
          {"lastModified", "<date>"},
          {"obtained_from", "unknown"},
          {"path", script},
          {"version", "1.0"}},
         true},
        {thin32, {{"has64BitIntelCode", "no"}, {"runtime_environment", "arch_x86"}}},
        {arm, {{"has64BitIntelCode", "no"}, {"runtime_environment", "arch_arm"}}},
        {store, {{"obtained_from", "mac_app_store"}, {"has64BitIntelCode", "yes"}}},
        // Without an Info.plist the bundle has neither key, and the report says so.
        {noInfo, {{"_name", "Bare"}, {"has64BitIntelCode", "yes"}, {"CFBundleIdentifier", ""}, {"CFBundleName", ""}}},
        {dev, {{"_name", "Builder"}}},
        {mine, {{"_name", "Mine"}, {"path", mine}}},
    };
    for (const Expect& x : expected) {
        SCOPED_TRACE(x.path.toStdString());
        ASSERT_TRUE(apps.contains(x.path));
        const Entry& got = apps[x.path];
        for (auto it = x.fields.begin(); it != x.fields.end(); ++it)
            EXPECT_EQ(got.value(it.key(), "<missing>"), it.value()) << it.key().toStdString();
        if (x.complete) {
            EXPECT_EQ(got.keys(), x.fields.keys());
        }
    }
    EXPECT_FALSE(apps[mine].contains("version"));
}

// The profile knows every application the system knows: inside other bundles, in the
// system's Library and System and the user's Library, of hidden names or in hidden
// folders, and one an application folder holds by a link (named where the link
// leads). Links elsewhere and files named like a bundle are not followed or taken;
// each bundle is listed once.
TEST_F(SystemProfilerToolTest, ListsEveryApplicationTheSystemKnowsOnce)
{
    const QString suite = AppBundle(root.applications(), "Suite.app").create();
    const QString helper = AppBundle(suite + "/Contents/Helpers", "Helper.app").create();
    const QString helperOfHelper = AppBundle(helper + "/Contents/Library/LoginItems", "Inner.app").create();
    const QString inFramework = AppBundle(root.applications() + "/Kit.framework/Versions", "Inside.app").create();
    // Found where its bundle's Contents holds only the usual folders, and where it
    // holds others too.
    const QString usual = AppBundle(root.applications(), "Usual.app").create();
    ASSERT_TRUE(QDir().mkpath(usual + "/Contents/_CodeSignature"));
    const QString inResources = AppBundle(usual + "/Contents/Resources", "Updater.app").create();
    const QString inFrameworks =
        AppBundle(usual + "/Contents/Frameworks/Kit.framework/Resources", "Autoupdate.app").create();
    const QString unusual = AppBundle(root.applications(), "Unusual.app").create();
    ASSERT_TRUE(QDir().mkpath(unusual + "/Contents/Resources"));
    const QString inOddFolder = AppBundle(unusual + "/Contents/Odd", "Odd.app").create();
    // A folder that is a bundle by its contents, whatever its name.
    AppBundle(root.applications(), "Package").create();
    const QString deep = AppBundle(root.applications() + "/Package/Contents", "Deep.app").create();
    const QString updater = AppBundle(root.library() + "/Application Support/Vendor", "Updater.app").create();
    const QString system = AppBundle(root.path() + "/System/Applications", "Clock.app").create();
    const QString core = AppBundle(root.path() + "/System/Library/CoreServices", "Finder.app").create();
    const QString mineInLibrary = AppBundle(home + "/Library/Application Support/Tools", "Tool.app").create();
    const QString secret = AppBundle(root.applications() + "/.Hidden", "Secret.app").create();
    const QString invisible = AppBundle(root.applications(), ".Invisible.app").create();
    const QString tucked = AppBundle(home + "/Library/.hidden", "Tucked.app").create();
    const QString hiddenHelper = AppBundle(suite + "/Contents/.Helpers", "Worker.app").create();
    const QString elsewhere = AppBundle(root.path() + "/Elsewhere", "Linked.app").create();
    AppBundle(root.path() + "/Elsewhere/Folder", "NotReached.app").create();
    Leftovers::symlink(root.applications() + "/Linked.app", elsewhere);
    Leftovers::symlink(root.applications() + "/Again.app", elsewhere);  // the same bundle, once
    Leftovers::symlink(root.applications() + "/LinkedFolder", root.path() + "/Elsewhere/Folder");
    // Links that lead where nothing else does, but not from an application folder.
    const QString far = AppBundle(root.path() + "/Far Away", "Far.app").create();
    Leftovers::symlink(root.library() + "/Far.app", far);
    Leftovers::symlink(suite + "/Contents/Helpers/Far.app", far);
    // A link to a bundle in the same folder names it once.
    const QString beside = AppBundle(root.applications(), "Beside.app").create();
    Leftovers::symlink(root.applications() + "/Alias.app", beside);
    // So is a folder whose Info.plist is a link, as the program tells a bundle; the
    // Info.plist it leads to (an application's) makes it one too.
    const QString linked = AppBundle(root.applications(), "Linked Package").noInfoPlist().create();
    Leftovers::symlink(linked + "/Contents/Info.plist", suite + "/Contents/Info.plist");
    const QString deeper = AppBundle(linked + "/Contents", "Deeper.app").create();
    // A file that is named like an application is no bundle.
    Leftovers::file(root.applications() + "/Flat.app", 10);

    QStringList listed;
    for (const Entry& e : Profile({"-xml", "SPApplicationsDataType"}).value(0).items) listed << e.value("path");
    listed.sort();
    QStringList expected{suite,     helper,      helperOfHelper, inFramework, deep,        updater,
                         system,    core,        mineInLibrary,  elsewhere,   beside,      deeper,
                         usual,     inResources, inFrameworks,   unusual,     inOddFolder, secret,
                         invisible, tucked,      hiddenHelper,   linked};
    expected.sort();
    EXPECT_EQ(listed.join('\n').toStdString(), expected.join('\n').toStdString());
}

// Panes are those of the pane folders, and one a pane folder holds by a link; a pane
// inside another bundle, or outside the pane folders, is none. Applications inside a
// pane are applications.
TEST_F(SystemProfilerToolTest, ListsThePanesOfThePaneFoldersAndThoseALinkLeadsTo)
{
    const QString shared = AppBundle(root.libraryPreferencePanes(), "Shared.prefPane").create();
    const QString french =
        AppBundle(root.libraryPreferencePanes() + "/Vendor", QString::fromUtf8("R\xC3\xA9glages.prefPane")).create();
    const QString system = AppBundle(root.systemPreferencePanes(), "Clock.prefPane").create();
    const QString elsewhere = AppBundle(root.path() + "/Elsewhere", "Dial.prefPane").create();
    Leftovers::symlink(home + "/Library/PreferencePanes/Dial.prefPane", elsewhere);
    AppBundle(shared + "/Contents/Resources", "Nested.prefPane").create();
    AppBundle(root.library() + "/Application Support", "Stray.prefPane").create();
    const QString helper = AppBundle(shared + "/Contents/Resources", "Helper.app").create();

    const QList<Report> reports = Profile({"-xml", "SPApplicationsDataType", "SPPrefPaneDataType"});
    ASSERT_EQ(reports.size(), 2);
    QStringList panes;
    for (const Entry& e : reports[1].items) panes << e.value("spprefpane_bundlePath");
    panes.sort();
    QStringList expected{shared, french, system, elsewhere};
    expected.sort();
    EXPECT_EQ(panes.join('\n').toStdString(), expected.join('\n').toStdString());
    const QMap<QString, Entry> byPath = ByKey(reports[1].items, "spprefpane_bundlePath");
    EXPECT_EQ(byPath[system].value("spprefpane_kind"), "spprefpane_kindApple");
    EXPECT_EQ(byPath[elsewhere].value("spprefpane_kind"), "spprefpane_kindThirdParty");
    ASSERT_EQ(reports[0].items.size(), 1);
    EXPECT_EQ(reports[0].items[0].value("path"), helper);
    // The panes alone: the same panes, and no folder but the pane folders walked.
    QStringList alone;
    for (const Entry& e : Profile({"-xml", "SPPrefPaneDataType"}).value(0).items)
        alone << e.value("spprefpane_bundlePath");
    alone.sort();
    EXPECT_EQ(alone, panes);
}

// Each folder the walk starts from is the folder the kernel reaches for its path: one
// moved to another disk and linked back holds what it held. Its bundles are named by
// the path the program knows them by, the link kept.
TEST_F(SystemProfilerToolTest, AStartingFolderThatIsALinkIsWalkedWhereItLeads)
{
    QTemporaryDir disk;
    ASSERT_TRUE(disk.isValid());
    const struct {
        const char* what;
        QString folder;  // the starting folder that becomes a link
        QString inside;  // where the bundle lies below it
        QString name;
    } cases[] = {
        {"the root's Applications", root.applications(), "", "Moved.app"},
        {"the home's Applications", home + "/Applications", "", "Mine.app"},
        {"the home's Library", home + "/Library", "/Application Support/Vendor", "Agent.app"},
        {"the home's pane folder", home + "/Library/PreferencePanes", "", "Dial.prefPane"},
        {"the root's pane folder", root.libraryPreferencePanes(), "", "Shared.prefPane"},
        {"the system's pane folder", root.systemPreferencePanes(), "", "Clock.prefPane"},
        {"the system's applications", root.path() + "/System/Applications", "", "Chime.app"},
    };
    QStringList expected;
    for (const auto& c : cases) {
        const QString moved = disk.path() + "/" + QString::number(expected.size());
        expected << AppBundle(c.folder + c.inside, c.name).create();
        ASSERT_TRUE(QDir().rename(c.folder, moved)) << c.what;
        Leftovers::symlink(c.folder, moved);
    }
    const QList<Report> reports = Profile({"-xml", "SPApplicationsDataType", "SPPrefPaneDataType"});
    ASSERT_EQ(reports.size(), 2);
    QStringList listed;
    for (const Entry& e : reports[0].items) listed << e.value("path");
    for (const Entry& e : reports[1].items) listed << e.value("spprefpane_bundlePath");
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed.join('\n').toStdString(), expected.join('\n').toStdString());
}

// A link in an application or pane folder makes only a bundle installed: one that
// leads to the file system's root, to the folder that holds it or to one above that,
// or to a folder that holds no Contents/Info.plist makes nothing installed, and the
// folder it leads to is not walked. A link to a bundle still is.
TEST_F(SystemProfilerToolTest, ALinkThatLeadsToNoBundleMakesNothingInstalled)
{
    const QString apps = home + "/Applications";
    ASSERT_TRUE(QDir().mkpath(apps));
    const QString plain = root.path() + "/opt/Plain";
    AppBundle(plain, "Inner.app").create();
    const QString bundle = AppBundle(root.path() + "/opt/Cellar", "Real.app").create();
    const QString pane = AppBundle(root.path() + "/opt/Cellar", "Real.prefPane").create();
    Leftovers::symlink(apps + "/All.app", "/");
    Leftovers::symlink(apps + "/Up.app", "..");
    Leftovers::symlink(apps + "/Loop.app", ".");
    Leftovers::symlink(apps + "/Self.app", apps);
    Leftovers::symlink(apps + "/Home.app", home);
    Leftovers::symlink(apps + "/Plain.app", plain);
    Leftovers::symlink(apps + "/Real.app", bundle);
    Leftovers::symlink(root.applications() + "/Root.app", root.path());
    Leftovers::symlink(root.libraryPreferencePanes() + "/Up.prefPane", "..");
    Leftovers::symlink(root.libraryPreferencePanes() + "/All.prefPane", "/");
    Leftovers::symlink(root.libraryPreferencePanes() + "/Plain.prefPane", plain);
    Leftovers::symlink(root.libraryPreferencePanes() + "/Real.prefPane", pane);
    // A folder that holds the link and carries an Info.plist of its own is not made
    // an application either.
    ASSERT_TRUE(QDir().mkpath(home + "/Contents"));
    Leftovers::file(home + "/Contents/Info.plist", 10);

    const QList<Report> reports = Profile({"-xml", "SPApplicationsDataType", "SPPrefPaneDataType"});
    ASSERT_EQ(reports.size(), 2);
    QStringList applications;
    for (const Entry& e : reports[0].items) applications << e.value("path");
    QStringList panes;
    for (const Entry& e : reports[1].items) panes << e.value("spprefpane_bundlePath");
    EXPECT_EQ(applications, QStringList{bundle});
    EXPECT_EQ(panes, QStringList{pane});
}

// A starting folder that leads to the file system's root, or to a folder that holds
// the place of its own name, the home or the system root, is not walked: the whole
// machine or the whole home would be taken for where applications lie. What it would
// hold counts as nothing; the other folders are walked as ever. But the root's
// Applications is the folder the Apps pane lists: what that list shows through it (an
// application not in a hidden folder) is installed all the same.
TEST_F(SystemProfilerToolTest, AStartingFolderThatLeadsTooHighIsNotWalked)
{
    const QString rootParent = QFileInfo(root.path()).absolutePath();
    const QString homeParent = QFileInfo(home).absolutePath();
    // What the Apps pane lists through the root's Applications, where it leads.
    enum class Shown { Nothing, TheHomes, TheRoots };
    const struct {
        const char* what;
        QString folder;  // the starting folder made a link
        QString target;
        Shown shown;
    } cases[] = {
        {"the home's Applications to /", home + "/Applications", "/", Shown::Nothing},
        {"the home's Applications to the folder that holds the home", home + "/Applications", homeParent,
         Shown::Nothing},
        {"the home's Library to the home", home + "/Library", home, Shown::Nothing},
        {"the root's Library to the root", root.library(), root.path(), Shown::Nothing},
        {"the root's System to the folder that holds the root", root.path() + "/System", rootParent, Shown::Nothing},
        {"the system's applications to the root's System", root.path() + "/System/Applications",
         root.path() + "/System", Shown::Nothing},
        {"the root's pane folder to the root's Library", root.libraryPreferencePanes(), root.library(), Shown::Nothing},
        {"the root's Applications to the home", root.applications(), home, Shown::TheHomes},
        {"the root's Applications to the root", root.applications(), root.path(), Shown::TheRoots},
        {"the root's Applications to \".\"", root.applications(), ".", Shown::TheRoots},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Bundles that only a walk of the folder a link leads to would find.
        const QString inRoot = AppBundle(root.path() + "/opt/Stray", "Stray.app").create();
        const QString inHome = AppBundle(home + "/Stray", "Mine.app").create();
        const QString inSystem = AppBundle(root.path() + "/System/Odd", "Odd.app").create();
        const QString paneInLibrary = AppBundle(root.library() + "/Vendor", "Stray.prefPane").create();
        // Never in the Apps pane's list: in a hidden folder, behind a link, inside an
        // application.
        const QString hidden = AppBundle(root.path() + "/opt/.Hidden", "Hidden.app").create();
        const QString linked = AppBundle(rootParent + "/Elsewhere", "Linked.app").create();
        Leftovers::symlink(root.path() + "/opt/Linked.app", linked);
        AppBundle(inRoot + "/Contents/Helpers", "Helper.app").create();
        // And one the walk finds where it belongs.
        const QString installed = AppBundle(root.path() + "/Network/Applications", "Kept.app").create();
        const QString moved = root.path() + "/moved";
        if (QFileInfo::exists(c.folder)) {
            ASSERT_TRUE(QDir().rename(c.folder, moved));
        }
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.folder).absolutePath()));
        Leftovers::symlink(c.folder, c.target);
        const QList<Report> reports = Profile({"-xml", "SPApplicationsDataType", "SPPrefPaneDataType"});
        ASSERT_EQ(reports.size(), 2);
        QStringList listed;
        for (const Entry& e : reports[0].items) listed << e.value("path");
        for (const Entry& e : reports[1].items) listed << e.value("spprefpane_bundlePath");
        listed.sort();
        // What stands where a real System or Library is walked is found there.
        QStringList expected{installed};
        if (c.folder != root.path() + "/System") expected << inSystem;
        // What the Apps pane shows through the root's Applications, by the path it
        // shows: the folders walked for what they are (the root's Library and
        // System, the Network's Applications) are not read again through it.
        if (c.shown == Shown::TheHomes) expected << root.applications() + "/Stray/Mine.app";
        if (c.shown == Shown::TheRoots) expected << root.applications() + "/opt/Stray/Stray.app";
        expected.sort();
        EXPECT_EQ(listed.join('\n').toStdString(), expected.join('\n').toStdString());
        (void)paneInLibrary, (void)hidden;
        ASSERT_TRUE(QFile::remove(c.folder));
        if (QFileInfo::exists(moved)) {
            ASSERT_TRUE(QDir().rename(moved, c.folder));
        }
        ASSERT_TRUE(QFile::remove(root.path() + "/opt/Linked.app"));
        for (const QString& bundle : {inRoot, inHome, inSystem, paneInLibrary, installed, hidden, linked})
            ASSERT_TRUE(QDir(bundle).removeRecursively());
    }
}

namespace {

struct MountedRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the profile tool with args in a mount namespace of its own, where each
// (source, target) of binds is mounted a second time at target, with what is mounted
// below it, before the tool starts: as root, or as an ordinary user in a user
// namespace of its own where the user is itself. Nothing is mounted outside it, and
// every mount ends with it. nullopt where no such namespace could be made (why says
// so). A run that has not ended in 120 seconds is ended and fails.
std::optional<MountedRun> ProfileWithMounts(const QList<QPair<QString, QString>>& binds, const QStringList& args,
                                            std::string& why)
{
    const QByteArray tool = QFile::encodeName(StandInTools::path("system_profiler"));
    std::vector<QByteArray> words{tool};
    for (const QString& arg : args) words.push_back(arg.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> sources, targets;
    for (const auto& [source, target] : binds) {
        sources.push_back(QFile::encodeName(source));
        targets.push_back(QFile::encodeName(target));
    }
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const QByteArray uidMap = QByteArray::number(uid) + " " + QByteArray::number(uid) + " 1";
    const QByteArray gidMap = QByteArray::number(gid) + " " + QByteArray::number(gid) + " 1";
    QTemporaryFile out, err;
    if (!out.open() || !err.open()) return std::nullopt;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        // Only system calls from here on: the test program has other threads.
        const auto fail = [&](char step) {
            const char code[2] = {step, char(errno)};
            (void)!::write(report[1], code, 2);
            ::_exit(127);
        };
        const auto writeFile = [](const char* path, const QByteArray& text) {
            const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
            const bool written = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
            if (fd >= 0) ::close(fd);
            return written;
        };
        if (uid == 0) {
            if (::unshare(CLONE_NEWNS) != 0) fail('n');
        } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeFile("/proc/self/uid_map", uidMap) ||
                   !writeFile("/proc/self/setgroups", "deny") || !writeFile("/proc/self/gid_map", gidMap)) {
            fail('u');
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail('p');
        for (size_t i = 0; i < sources.size(); ++i)
            if (::mount(sources[i].constData(), targets[i].constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
                fail('m');
        if (::dup2(int(out.handle()), STDOUT_FILENO) < 0 || ::dup2(int(err.handle()), STDERR_FILENO) < 0) fail('d');
        ::execve(argv[0], argv.data(), environ);
        fail('e');
    }
    ::close(report[1]);
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    pollfd ended{pidFd, POLLIN, 0};
    const bool timely = pidFd >= 0 && ::poll(&ended, 1, 120000) == 1;
    if (!timely) ::kill(pid, SIGKILL);
    if (pidFd >= 0) ::close(pidFd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    char code[2] = {0, 0};
    const bool failed = ::read(report[0], code, 2) == 2;
    ::close(report[0]);
    if (failed) {
        why = std::string("no mount namespace could be made (step ") + code[0] + "): " + std::strerror(code[1]);
        if (code[0] == 'n' || code[0] == 'u') return std::nullopt;
        ADD_FAILURE() << why;
        return MountedRun{};
    }
    EXPECT_TRUE(timely) << "the tool had not ended after 120 seconds";
    MountedRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The tool wrote through descriptors that share the files' offsets.
    out.seek(0);
    err.seek(0);
    run.out = out.readAll();
    run.err = err.readAll();
    return run;
}

}  // namespace

// A folder mounted a second time elsewhere (a bind mount) is the same folder: a
// starting folder that is, or leads to, a second mount of the file system's root, of
// the home, of a folder that holds it, or of the system root leads too high, whatever
// its path says, and is not walked. The root's Applications so is still read for what
// the Apps pane shows through it. As whoever runs the tests and, where that is root,
// as an ordinary user too.
TEST_F(SystemProfilerToolTest, AStartingFolderThatIsASecondMountOfOneTooHighIsNotWalked)
{
    if (::geteuid() == 0 && !fixtures::InUnprivilegedProbe())
        fixtures::RunTestAsNobody("SystemProfilerToolTest.AStartingFolderThatIsASecondMountOfOneTooHighIsNotWalked");
    const QString homeParent = QFileInfo(home).absolutePath();
    const QString mounts = root.path() + "/mnt";
    const struct {
        const char* what;
        QString source;  // mounted again at mountPoint
        QString mountPoint;
        QString folder;  // the starting folder, made a link to mountPoint where it is not the mount point
        bool shownThroughIt;
        QString target = {};  // where the link leads, where that is not mountPoint
        QString secondSource = {};
        QString secondMountPoint = {};
    } cases[] = {
        {"the home's Applications to a second mount of /", "/", mounts + "/all", home + "/Applications", false},
        {"the home's Applications to a second mount of the home", home, mounts + "/home", home + "/Applications",
         false},
        {"the home's Applications to a second mount of the folder that holds the home", homeParent, mounts + "/up",
         home + "/Applications", false},
        {"the home's Applications a second mount of the home", home, home + "/Applications", home + "/Applications",
         false},
        {"the root's Library to a second mount of the root", root.path(), mounts + "/root", root.library(), false},
        {"the root's Applications to a second mount of the root", root.path(), mounts + "/root", root.applications(),
         true},
        // Nothing is installed on the kernel's own file systems: the Apps pane's
        // folders there (other users' processes among them) are not read.
        {"the root's Applications to the root, which holds mounts of /proc and /sys", "/proc", mounts + "/proc",
         root.applications(), true, root.path(), "/sys", mounts + "/sys"},
        // Nor is a link in an application folder to a second mount of a folder that
        // holds the link made an application, though that folder carries an
        // Info.plist: every folder of the root would be taken for its insides.
        {"a link in the root's Applications to a second mount of the root", root.path(), mounts + "/root",
         root.applications() + "/Bound.app", false},
    };
    Leftovers::file(root.path() + "/Contents/Info.plist", 10);
    const QString inHome = AppBundle(home + "/Stray", "Mine.app").create();
    const QString inRoot = AppBundle(root.path() + "/opt/Stray", "Stray.app").create();
    const QString installed = AppBundle(root.path() + "/Network/Applications", "Kept.app").create();
    (void)inHome, (void)inRoot;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(c.mountPoint));
        QList<QPair<QString, QString>> binds{{c.source, c.mountPoint}};
        if (!c.secondSource.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(c.secondMountPoint));
            binds.append({c.secondSource, c.secondMountPoint});
        }
        const QString moved = root.path() + "/moved";
        const bool link = c.folder != c.mountPoint;
        if (link) {
            if (QFileInfo::exists(c.folder)) {
                ASSERT_TRUE(QDir().rename(c.folder, moved));
            }
            Leftovers::symlink(c.folder, c.target.isEmpty() ? c.mountPoint : c.target);
        }
        std::string why;
        const std::optional<MountedRun> run = ProfileWithMounts(binds, {"-xml", "SPApplicationsDataType"}, why);
        if (link) {
            ASSERT_TRUE(QFile::remove(c.folder));
            if (QFileInfo::exists(moved)) {
                ASSERT_TRUE(QDir().rename(moved, c.folder));
            }
        }
        if (!run) {
            ASSERT_NE(::geteuid(), 0u) << why;
            GTEST_SKIP() << why;
        }
        EXPECT_EQ(run->exitCode, 0) << run->err.toStdString();
        plist_t raw = nullptr;
        plist_from_memory(run->out.constData(), uint32_t(run->out.size()), &raw);
        const Plist report(raw);
        ASSERT_TRUE(report && plist_get_node_type(report.get()) == PLIST_ARRAY) << run->out.left(200).toStdString();
        const plist_t items = plist_dict_get_item(plist_array_get_item(report.get(), 0), "_items");
        QStringList listed;
        for (uint32_t i = 0; items && i < plist_array_get_size(items); ++i)
            listed << ToEntry(plist_array_get_item(items, i)).value("path");
        listed.sort();
        QStringList expected{installed};
        if (c.shownThroughIt) expected << root.applications() + "/opt/Stray/Stray.app";
        expected.sort();
        EXPECT_EQ(listed.join('\n').toStdString(), expected.join('\n').toStdString());
    }
}

// An application folder's bundle whose folder is not named ".app" is an application
// where its Info.plist says so, or where it stands but nobody can read it; a file
// there is one where it is a Classic executable or a Mach-O or universal one that may
// be run. As the program's own walk tells them; outside the application folders and
// inside bundles only ".app" folders are.
TEST_F(SystemProfilerToolTest, ApplicationsOfEveryKindOfTheApplicationFolders)
{
    using fixtures::ExecutableImage;
    const QString apps = root.applications();
    const auto file = [](const QString& path, const QByteArray& bytes, QFile::Permissions mode) {
        Leftovers::file(path, bytes);
        EXPECT_TRUE(QFile::setPermissions(path, mode));
        return path;
    };
    const QFile::Permissions runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions plain = QFile::ReadOwner | QFile::WriteOwner;
    const QString elsewhere = root.path() + "/opt/Cellar";
    const QStringList applications{
        AppBundle(apps, "Legacy").info("CFBundlePackageType", "APPL").create(),
        AppBundle(apps + "/Old", "Typed.bundle").info("CFBundlePackageType", "appl").create(),
        AppBundle(home + "/Applications", "Mine").info("CFBundlePackageType", "APPL").create(),
        AppBundle(apps, "Garbled").rawInfoPlist("not a property list").create(),
        AppBundle(elsewhere, "Gadget").info("CFBundlePackageType", "APPL").create(),
        file(apps + "/Classic", ExecutableImage::pef(), plain),
        file(apps + "/Tools/Native", ExecutableImage::machO(Cpu::X86_64), runnable),
        file(apps + "/Universal", ExecutableImage::fat({Cpu::X86_64, Cpu::ARM64}), runnable),
        file(apps + "/.Hidden", ExecutableImage::machO(Cpu::ARM64), runnable),
    };
    Leftovers::symlink(apps + "/Gadget", elsewhere + "/Gadget");
    // None of these is an application.
    AppBundle(apps, "Plugin.bundle").create();
    AppBundle(apps, "Unnamed").info("CFBundlePackageType", "BNDL").create();
    AppBundle(apps, "Untyped").removeInfo("CFBundlePackageType").create();
    AppBundle(apps, "Wide").info("CFBundlePackageType", "APPLE").create();
    AppBundle(apps, "Numbered").info("CFBundlePackageType", 4).create();
    AppBundle(elsewhere, "Widget").info("CFBundlePackageType", "BNDL").create();
    Leftovers::symlink(apps + "/Widget", elsewhere + "/Widget");
    file(apps + "/NotRunnable", ExecutableImage::machO(Cpu::X86_64), plain);
    file(apps + "/script", ExecutableImage::shellScript(), runnable);
    file(apps + "/Class", QByteArray::fromHex("cafebabe00000034") + QByteArray(100, '\0'), runnable);
    file(apps + "/notes.txt", "not an application", plain);
    Leftovers::symlink(apps + "/LinkToNative", apps + "/Tools/Native");
    file(root.library() + "/Native", ExecutableImage::machO(Cpu::X86_64), runnable);
    const QString host = AppBundle(apps, "Host.app").create();
    AppBundle(host + "/Contents/Helpers", "Typed").info("CFBundlePackageType", "APPL").create();
    file(host + "/Contents/Helpers/Tool", ExecutableImage::machO(Cpu::X86_64), runnable);

    QStringList expected = applications;
    expected << host;
    expected.sort();
    QStringList listed;
    QMap<QString, Entry> byPath;
    for (const Entry& e : Profile({"-xml", "SPApplicationsDataType"}).value(0).items) {
        listed << e.value("path");
        byPath.insert(e.value("path"), e);
    }
    listed.sort();
    EXPECT_EQ(listed.join('\n').toStdString(), expected.join('\n').toStdString());
    // A file is its own executable.
    EXPECT_EQ(byPath[apps + "/Tools/Native"].value("has64BitIntelCode"), "yes");
    EXPECT_EQ(byPath[apps + "/Tools/Native"].value("runtime_environment"), "arch_x86");
    EXPECT_EQ(byPath[apps + "/Classic"].value("runtime_environment"), "classic");
    EXPECT_EQ(byPath[apps + "/Tools/Native"].value("_name"), "Native");
}

// A folder where applications or panes may lie that the tool cannot read leaves its
// lists without what it holds: the tool fails, names the folder on standard error (its
// bytes as the file tool prints names) and prints no list. A Library folder that
// cannot be read is no failure.
TEST_F(SystemProfilerToolTest, AFolderOfApplicationsThatCannotBeReadFailsTheTool)
{
    if (!fixtures::InUnprivilegedProbe()) {
        fixtures::RunTestAsNobody("SystemProfilerToolTest.AFolderOfApplicationsThatCannotBeReadFailsTheTool");
        return;
    }
    const QByteArray odd = "Adm\xffin";
    const struct {
        const char* what;
        QByteArray locked;
        QByteArray named;  // what the line names
        QStringList args;
    } cases[] = {
        {"a folder of the root's Applications",
         QFile::encodeName(root.applications()) + "/" + odd,
         QFile::encodeName(root.applications()) + "/Adm\\377in",
         {"-xml", "SPApplicationsDataType"}},
        {"the root's Applications",
         QFile::encodeName(root.applications()),
         QFile::encodeName(root.applications()),
         {"SPApplicationsDataType"}},
        {"the folder that holds the root's Network/Applications",
         QFile::encodeName(root.path()) + "/Network",
         QFile::encodeName(root.path()) + "/Network/Applications",
         {"-xml", "SPApplicationsDataType"}},
        {"the home's pane folder",
         QFile::encodeName(home) + "/Library/PreferencePanes",
         QFile::encodeName(home) + "/Library/PreferencePanes",
         {"-xml", "SPPrefPaneDataType"}},
        {"the root's Library, which holds a pane folder",
         QFile::encodeName(root.library()),
         QFile::encodeName(root.libraryPreferencePanes()),
         {"-xml", "SPApplicationsDataType"}},
        {"a link in the home's Applications to a place nobody may look into",
         QFile::encodeName(root.path()) + "/Private",
         QFile::encodeName(home) + "/Applications/Knob.app",
         {"-xml", "SPApplicationsDataType"}},
    };
    ASSERT_TRUE(QDir().mkpath(root.path() + "/Network/Applications"));
    ASSERT_TRUE(QDir().mkpath(home + "/Library/PreferencePanes"));
    ASSERT_TRUE(QDir().mkpath(root.libraryPreferencePanes()));
    AppBundle(root.path() + "/Private", "Knob.app").create();
    ASSERT_TRUE(QDir().mkpath(home + "/Applications"));
    Leftovers::symlink(home + "/Applications/Knob.app", root.path() + "/Private/Knob.app");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::mkdir(c.locked.constData(), 0755) == 0 || errno == EEXIST, true);
        ASSERT_EQ(::chmod(c.locked.constData(), 0), 0);
        const auto r = StandInTools::run("system_profiler", c.args);
        ::chmod(c.locked.constData(), 0755);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(r.err.toStdString(),
                  ("system_profiler: a folder could not be read: " + c.named + "\n").toStdString());
    }
    ::rmdir((QFile::encodeName(root.applications()) + "/" + odd).constData());
    // A folder of a Library, and a folder inside a bundle, that cannot be read keep
    // nothing the lists need from them.
    const QString host = AppBundle(root.applications(), "Host.app").create();
    for (const QString& locked :
         {root.library() + "/Application Support", home + "/Library/Caches", host + "/Contents"}) {
        ASSERT_TRUE(QDir().mkpath(locked));
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    }
    const QList<Report> reports = Profile({"-xml", "SPApplicationsDataType", "SPPrefPaneDataType"});
    for (const QString& locked :
         {root.library() + "/Application Support", home + "/Library/Caches", host + "/Contents"})
        ::chmod(QFile::encodeName(locked).constData(), 0755);
    ASSERT_EQ(reports.size(), 2);
    QStringList listed;
    for (const Entry& e : reports[0].items) listed << e.value("path");
    listed.sort();
    EXPECT_EQ(listed.join('\n').toStdString(), (host + "\n" + root.path() + "/Private/Knob.app").toStdString());
    // A file of an application folder, or a bundle's Info.plist there, that nobody
    // may read may be an application's: what it is is unknown, and it is listed as
    // one rather than taken for none. A file beside it that can be read and is none
    // is not.
    const QString sealedFile = Leftovers::file(root.applications() + "/Sealed", QByteArray("unknown"));
    const QString sealedBundle =
        AppBundle(root.applications(), "Sealed Kit").info("CFBundlePackageType", "BNDL").create();
    Leftovers::file(root.applications() + "/Open", QByteArray("known to be none"));
    for (const QString& locked : {sealedFile, sealedBundle + "/Contents/Info.plist"})
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    QStringList sealed;
    for (const Entry& e : Profile({"-xml", "SPApplicationsDataType"}).value(0).items) sealed << e.value("path");
    sealed.sort();
    QStringList expected{host, root.path() + "/Private/Knob.app", sealedFile, sealedBundle};
    expected.sort();
    EXPECT_EQ(sealed.join('\n').toStdString(), expected.join('\n').toStdString());
}

// File names are outside text: whatever they hold, the report stays well-formed
// XML, and a path that XML cannot carry unchanged is left out rather than altered.
TEST_F(SystemProfilerToolTest, OddNamesNeverSpoilTheDocument)
{
    const QString markup = AppBundle(root.applications(), "A & B <x>.app").name("Tom & \"Jerry\"").create();
    const QString control = AppBundle(root.applications(), "Ctl.app").name(QString("Bad\x01Name")).create();
    // Names that are not UTF-8 or hold control characters; Qt cannot spell them, so
    // they are made and taken away again with the raw bytes.
    const QList<QByteArray> rawNames = {QByteArray("Lat\xE9.app"), QByteArray("Ctl\x02.app")};
    const QByteArray apps8 = QFile::encodeName(root.applications());
    for (const QByteArray& raw : rawNames) {
        const QString tmp = AppBundle(root.applications(), "tmp.app").create();
        ASSERT_EQ(rename(QFile::encodeName(tmp).constData(), (apps8 + "/" + raw).constData()), 0);
    }
    auto cleanUp = qScopeGuard([&] {
        for (int i = 0; i < rawNames.size(); ++i)
            rename((apps8 + "/" + rawNames[i]).constData(), (apps8 + "/.cleanup" + QByteArray::number(i)).constData());
    });

    const auto r = StandInTools::run("system_profiler", {"-xml", "SPApplicationsDataType"});
    ASSERT_EQ(r.exitCode, 0);
    QXmlStreamReader xml(r.out);
    while (!xml.atEnd()) xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    const QList<Entry> items = Profile({"-xml", "SPApplicationsDataType"}).value(0).items;
    const QMap<QString, Entry> apps = ByKey(items, "path");
    // The two bundles whose paths XML cannot carry are listed without one.
    EXPECT_EQ(apps.keys(), QStringList({"", markup, control}));
    EXPECT_EQ(items.size(), 4);
    EXPECT_EQ(apps[markup].value("_name"), "Tom & \"Jerry\"");
    EXPECT_EQ(apps[control].value("_name"), "Ctl");  // the unusable name falls back to the file name
}

// A bundle whose path is no text (a byte that is not UTF-8, in its own name or in a
// folder's) is installed all the same: the report lists it with what it can state,
// its identifier and its name, and without a path. Read as text, its path would name
// the neighbour spelt with U+FFFD in place of the byte.
TEST_F(SystemProfilerToolTest, ABundleWhosePathIsNoTextIsListedWithoutAPath)
{
    const QString replacement(QChar::ReplacementCharacter);
    const QString userPanes = home + "/Library/PreferencePanes";
    const QString neighbour =
        AppBundle(root.applications(), "Caf" + replacement + ".app").identifier("com.example.neighbour").create();
    const QString neighbourPane =
        AppBundle(userPanes, "Pan" + replacement + ".prefPane").identifier("com.example.neighbour.pane").create();
    struct Case {
        const char* what;
        QString made;     // the bundle as made, before its name takes the raw bytes
        QString renamed;  // what is renamed: the bundle or a folder that holds it
        QByteArray raw;   // that item's name
        QString name;     // CFBundleName, or none
        QString identifier;
        const char* dataType;
        const char* pathKey;
        QString shown;  // the entry's "_name"
    };
    const QList<Case> cases = {
        {"a Latin-1 name",
         root.applications() + "/Made1.app",
         {},
         "Caf\xE9.app",
         QString::fromUtf8("Caf\xC3\xA9"),
         "com.example.cafe",
         "SPApplicationsDataType",
         "path",
         QString::fromUtf8("Caf\xC3\xA9")},
        {"a byte 0xFF, no name in the Info.plist",
         root.applications() + "/Made2.app",
         {},
         "Caf\xFF.app",
         {},
         "com.example.cafe.ff",
         "SPApplicationsDataType",
         "path",
         "Caf" + replacement},
        {"a folder of such a name", root.applications() + "/Made3/Inner.app", root.applications() + "/Made3",
         "Spi\xE9le", "Inner", "com.example.inner", "SPApplicationsDataType", "path", "Inner"},
        {"a preference pane",
         userPanes + "/Made4.prefPane",
         {},
         "Pan\xE9.prefPane",
         {},
         "com.example.pane",
         "SPPrefPaneDataType",
         "spprefpane_bundlePath",
         "Pan" + replacement},
    };
    std::vector<std::unique_ptr<fixtures::ByteNamed>> raw;
    for (const Case& c : cases) {
        const QString folder = c.made.left(c.made.lastIndexOf('/'));
        AppBundle bundle(folder, c.made.mid(folder.size() + 1));
        bundle.identifier(c.identifier);
        if (c.name.isEmpty())
            bundle.removeInfo("CFBundleName");
        else
            bundle.name(c.name);
        bundle.create();
        raw.push_back(std::make_unique<fixtures::ByteNamed>(c.renamed.isEmpty() ? c.made : c.renamed, c.raw));
    }

    const QList<Report> reports = Profile({"-xml", "SPApplicationsDataType", "SPPrefPaneDataType"});
    ASSERT_EQ(reports.size(), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<Entry>& items = reports[c.dataType == QString("SPApplicationsDataType") ? 0 : 1].items;
        const QMap<QString, Entry> byIdentifier = ByKey(items, "CFBundleIdentifier");
        ASSERT_TRUE(byIdentifier.contains(c.identifier));
        const Entry& entry = byIdentifier[c.identifier];
        EXPECT_FALSE(entry.contains(c.pathKey));
        EXPECT_EQ(entry.value("_name"), c.shown);
        EXPECT_EQ(entry.value("CFBundleName", "<missing>"), c.name);
        // No value of the entry names the bundle's neighbour or any other path.
        for (const QString& value : entry) EXPECT_FALSE(value.startsWith('/')) << value.toStdString();
    }
    // Each neighbour is listed once, with its own path and identifier.
    const QMap<QString, Entry> apps = ByKey(reports[0].items, "path");
    EXPECT_EQ(apps.value(neighbour).value("CFBundleIdentifier"), "com.example.neighbour");
    EXPECT_EQ(reports[0].items.size(), 4);
    const QMap<QString, Entry> panes = ByKey(reports[1].items, "spprefpane_bundlePath");
    EXPECT_EQ(panes.value(neighbourPane).value("CFBundleIdentifier"), "com.example.neighbour.pane");
    EXPECT_EQ(reports[1].items.size(), 2);

    // The plain report names the bundle and gives it no location.
    const auto text = StandInTools::run("system_profiler", {"SPApplicationsDataType"});
    EXPECT_EQ(text.exitCode, 0);
    const QString out = QString::fromUtf8(text.out);
    const qsizetype at = out.indexOf(QString::fromUtf8("    Caf\xC3\xA9:\n"));
    ASSERT_GE(at, 0) << text.out.toStdString();
    const qsizetype next = out.indexOf(QRegularExpression("\n\n {4}\\S"), at + 1);
    EXPECT_FALSE(out.mid(at, next < 0 ? -1 : next - at).contains("Location:")) << text.out.toStdString();
}

// The report knows a bundle by the program's own rule of reading its Info.plist,
// whatever bytes its name holds: a link is followed, and only a regular file of at
// most 16 MiB is read. What the entry states of the identifier and name tells a bundle
// without an Info.plist ("", it has none) from one whose Info.plist stands there but
// gives no dictionary (left out: nobody can learn them), and a pipe in its place
// never holds the report up.
TEST_F(SystemProfilerToolTest, AnInfoPlistIsReadAsTheProgramReadsItHoweverItIsStored)
{
    using Reads = fixtures::InfoPlistShape::Reads;
    const QString replacement(QChar::ReplacementCharacter);
    struct Case {
        fixtures::InfoPlistShape shape;
        bool pane;
        bool byteName;
        QString made;        // the bundle's path as made, before it takes its byte name
        QString identifier;  // as laid out
        QString name;
        QString folderName;  // as the report shows the folder's name
    };
    std::vector<Case> cases;
    std::vector<std::unique_ptr<fixtures::ByteNamed>> renamed;
    int n = 0;
    for (const fixtures::InfoPlistShape& shape : fixtures::InfoPlistShapes())
        for (const bool pane : {false, true})
            for (const bool byteName : {false, true}) {
                const QString number = QString::number(++n);
                const QString extension = pane ? ".prefPane" : ".app";
                const Case c{shape,
                             pane,
                             byteName,
                             AppBundle(pane ? home + "/Library/PreferencePanes" : root.applications(),
                                       "Knob" + number + extension)
                                 .create(),
                             "com.knob.bundle" + number,
                             "Knob Name " + number,
                             (byteName ? "Kn" + replacement + "b" : QString("Knob")) + number};
                shape.Lay(c.made, c.identifier, c.name);
                if (byteName)
                    renamed.push_back(std::make_unique<fixtures::ByteNamed>(c.made,
                                                                            "Kn\xF6"
                                                                            "b" +
                                                                                number.toLatin1() +
                                                                                extension.toLatin1()));
                cases.push_back(c);
            }

    const QList<Report> reports = Profile({"-xml", "SPApplicationsDataType", "SPPrefPaneDataType"});
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].items.size() + reports[1].items.size(), qsizetype(cases.size()));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shape.what) + (c.pane ? ", a preference pane" : ", an application") +
                     (c.byteName ? ", a name that is not UTF-8" : ", a UTF-8 name"));
        const bool read = c.shape.reads == Reads::Dictionary || c.shape.reads == Reads::NoIdentifier;
        const QMap<QString, Entry> byName = ByKey(reports[c.pane ? 1 : 0].items, "_name");
        const QString shown = read ? c.name : c.folderName;
        if (!byName.contains(shown)) {
            ADD_FAILURE() << "no entry shown as " << shown.toStdString();
            continue;
        }
        const Entry& entry = byName[shown];
        const char* pathKey = c.pane ? "spprefpane_bundlePath" : "path";
        EXPECT_EQ(entry.value(pathKey, "<missing>"), c.byteName ? "<missing>" : c.made);
        QString identifier = "<missing>", name = "<missing>";
        switch (c.shape.reads) {
            case Reads::Dictionary:
                identifier = c.identifier;
                name = c.name;
                break;
            case Reads::NoIdentifier:
                identifier = "";
                name = c.name;
                break;
            case Reads::Missing:
                identifier = name = "";
                break;
            case Reads::Unreadable:
                break;
        }
        EXPECT_EQ(entry.value("CFBundleIdentifier", "<missing>"), identifier);
        EXPECT_EQ(entry.value("CFBundleName", "<missing>"), name);
        if (c.pane) {
            EXPECT_EQ(entry.value("spprefpane_identifier", "<missing>"),
                      c.shape.reads == Reads::Dictionary ? c.identifier : "<missing>");
        }
    }
}

// An identifier that is no text is none to the program, which the report states; a
// name that is a number the program reads as that number's text, so the report leaves
// it to the program.
TEST_F(SystemProfilerToolTest, AnIdentifierThatIsNoTextIsStatedAsNone)
{
    const QString app =
        AppBundle(root.applications(), "Numbers.app").info("CFBundleIdentifier", 42).info("CFBundleName", 7).create();
    const QMap<QString, Entry> apps = ByKey(Profile({"-xml", "SPApplicationsDataType"}).value(0).items, "path");
    ASSERT_TRUE(apps.contains(app));
    EXPECT_EQ(apps[app].value("CFBundleIdentifier", "<missing>"), "");
    EXPECT_EQ(apps[app].value("CFBundleName", "<missing>"), "<missing>");
}

TEST_F(SystemProfilerToolTest, ListsPreferencePanesAsASecondReport)
{
    const QString system = AppBundle(root.systemPreferencePanes(), "Display.prefPane")
                               .identifier("com.example.prefs.display")
                               .shortVersion("3.0")
                               .create();
    const QString library = AppBundle(root.libraryPreferencePanes(), "Widget.prefPane")
                                .identifier("com.example.widget.pane")
                                .fat({Cpu::I386, Cpu::X86_64})
                                .create();
    const QString user = AppBundle(home + "/Library/PreferencePanes", "Mine.prefPane").machO(Cpu::I386).create();
    const QString app = AppBundle(root.applications(), "Editor.app").create();

    const QList<Report> reports = Profile({"-xml", "SPApplicationsDataType", "SPPrefPaneDataType"});
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].dataType, "SPApplicationsDataType");
    EXPECT_EQ(reports[1].dataType, "SPPrefPaneDataType");
    ASSERT_EQ(reports[0].items.size(), 1);
    EXPECT_EQ(reports[0].items[0].value("path"), app);

    const QMap<QString, Entry> panes = ByKey(reports[1].items, "spprefpane_bundlePath");
    ASSERT_EQ(panes.size(), 3);
    EXPECT_EQ(panes[system], Entry({{"_name", "Display"},
                                    {"CFBundleIdentifier", "com.example.prefs.display"},
                                    {"CFBundleName", "Display"},
                                    {"spprefpane_bundlePath", system},
                                    {"spprefpane_has64BitIntelCode", "yes"},
                                    {"spprefpane_identifier", "com.example.prefs.display"},
                                    {"spprefpane_kind", "spprefpane_kindApple"},
                                    {"spprefpane_version", "3.0"}}));
    EXPECT_EQ(panes[library].value("spprefpane_kind"), "spprefpane_kindThirdParty");
    EXPECT_EQ(panes[library].value("spprefpane_identifier"), "com.example.widget.pane");
    EXPECT_EQ(panes[user].value("spprefpane_has64BitIntelCode"), "no");
    // Panes are not applications, and applications are not panes.
    EXPECT_FALSE(ByKey(reports[0].items, "path").contains(library));
}

// A root that holds none of the system's folders lists nothing; one that is missing
// is refused (WalksTheFoldersTheKernelReachesForTheRootAndTheHome).
TEST_F(SystemProfilerToolTest, EmptyFoldersGiveAnEmptyListNotAnError)
{
    QDir(root.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root.path()));
    const QList<Report> reports = Profile({"-xml", "SPApplicationsDataType", "SPPrefPaneDataType"});
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[0].items.isEmpty());
    EXPECT_TRUE(reports[1].items.isEmpty());
}

TEST_F(SystemProfilerToolTest, HardwareOverviewAndErrors)
{
    const auto mini = StandInTools::run("system_profiler", {"-detailLevel", "mini"});
    EXPECT_EQ(mini.exitCode, 0);
    EXPECT_TRUE(mini.out.startsWith("Hardware:\n\n    Hardware Overview:\n\n")) << mini.out.toStdString();
    EXPECT_TRUE(mini.out.contains("\n      Memory: ")) << mini.out.toStdString();
    EXPECT_TRUE(mini.out.contains("\n      Total Number of Cores: ")) << mini.out.toStdString();

    const QList<Report> xml = Profile({"-xml", "SPHardwareDataType"});
    ASSERT_EQ(xml.size(), 1);
    ASSERT_EQ(xml[0].items.size(), 1);
    EXPECT_FALSE(xml[0].items[0].value("physical_memory").isEmpty());

    struct Bad {
        const char* label;
        QStringList args;
    };
    for (const Bad& b : QList<Bad>{{"unknown_type", {"-xml", "SPApplicationsDataType", "SPNoSuchDataType"}},
                                   {"unknown_option", {"-frobnicate"}},
                                   {"bad_level", {"-detailLevel", "huge"}},
                                   {"missing_level", {"-detailLevel"}}}) {
        SCOPED_TRACE(b.label);
        const auto r = StandInTools::run("system_profiler", b.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.isEmpty());
    }
}

TEST_F(SystemProfilerToolTest, PlainTextReportOfApplications)
{
    const QString app = AppBundle(root.applications(), "Editor.app").shortVersion("2.1").create();
    const auto r = StandInTools::run("system_profiler", {"SPApplicationsDataType"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith("Applications:\n\n    Editor:\n\n      Version: 2.1\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(("      Location: " + app + "\n").toUtf8())) << r.out.toStdString();
}

}  // namespace

// One bundle whose Info.plist would make the property-list library abort must not
// take the whole report down with it.
TEST_F(SystemProfilerToolTest, AMalformedInfoPlistSpoilsOnlyItsOwnEntry)
{
    const QString good = AppBundle(root.applications(), "Good.app").name("Good").create();
    static const char rawXml[] =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key><string>a\0b</string>"
        "<key>CFBundleIdentifier</key><string>com.example.bad</string></dict></plist>";
    const QString bad =
        AppBundle(root.applications(), "Bad.app").rawInfoPlist(QByteArray(rawXml, sizeof rawXml - 1)).create();

    const QMap<QString, Entry> apps = ByKey(Profile({"-xml", "SPApplicationsDataType"}).value(0).items, "path");
    ASSERT_TRUE(apps.contains(good));
    EXPECT_EQ(apps[good].value("_name"), "Good");
    // Read as a bundle without a usable Info.plist, when it is listed at all.
    if (apps.contains(bad)) {
        EXPECT_EQ(apps[bad].value("_name"), "Bad");
    }
}

namespace {

QByteArray HostileFile(const char* name)
{
    QFile f(QStringLiteral(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

QByteArray InfoXml(const QByteArray& rest, const QByteArray& prolog = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + prolog +
           "<plist version=\"1.0\"><dict><key>CFBundleName</key><string>Hostile</string>" + rest + "</dict></plist>";
}

// A binary Info.plist holding CFBundleName twice, "Old" and then "New".
QByteArray BinaryInfoWithNameTwice()
{
    QByteArray out("bplist00");
    QList<char> offsets;
    offsets << char(out.size());
    out += QByteArray("\xD2\x01\x02\x03\x04", 5);  // a dictionary: two key refs, two value refs
    for (const char* text : {"CFBundleName", "CFBundleName", "Old", "New"}) {
        offsets << char(out.size());
        out += char(0x50 | int(std::strlen(text)));  // an ASCII string of that length
        out += text;
    }
    const char table = char(out.size());
    for (char offset : offsets) out += offset;
    out += QByteArray(6, '\0');
    out += char(1);                                     // offset size
    out += char(1);                                     // reference size
    out += QByteArray(7, '\0') + char(offsets.size());  // objects
    out += QByteArray(8, '\0');                         // the top object: the dictionary
    out += QByteArray(7, '\0') + table;                 // where the offset table starts
    return out;
}

// A binary Info.plist {CFBundleName: name, Items: [name, name, ...]}: one array of n
// references to the name.
QByteArray BinaryInfoWithFlatArray(const QByteArray& name, uint32_t n)
{
    using namespace fixtures::bplist;
    return List({Marker(0xD, 2) + Refs({1, 2, 3, 4}, 1), String8("CFBundleName"), String8("Items"), String8(name),
                 ArrayOfOne(n, 3)},
                1);
}

}  // namespace

// An Info.plist holding one long flat array is read in one pass: the profiler took
// minutes over a 60 KB one, and every scan of the applications waits for it.
TEST_F(SystemProfilerToolTest, LongFlatArraysInAnInfoPlistAreReadInOnePass)
{
    // The hostile file holds the Info.plist behind its length in two bytes.
    const QByteArray prefixed = HostileFile("P6-sysprof-flat-array-30000.bin");
    const int length = (uchar(prefixed.at(0)) << 8) | uchar(prefixed.at(1));
    ASSERT_EQ(prefixed.size(), 2 + length);
    const QString fixture = AppBundle(root.applications(), "Flat.app").rawInfoPlist(prefixed.mid(2)).create();
    const QString larger =
        AppBundle(root.applications(), "Larger.app").rawInfoPlist(BinaryInfoWithFlatArray("Long", 1 << 17)).create();
    const QMap<QString, Entry> apps = ByKey(Profile({"-xml", "SPApplicationsDataType"}).value(0).items, "path");
    EXPECT_EQ(apps.value(fixture).value("_name"), "Flat");  // it names no bundle: the folder's name stands
    EXPECT_EQ(apps.value(larger).value("_name"), "Long");
}

// The profiler reads Info.plists through the same guard as the program: a document
// that libplist would crash, abort or run away on counts as no Info.plist (the name
// falls back to the file name, the other bundles are listed as ever), one holding
// values its converters cannot take but a valid list may hold reads whole, one
// holding a value that no list can (a date of no calendar, an integer past 2^64)
// reads but for that value, and a binary dictionary holding a key twice keeps the
// last copy.
TEST_F(SystemProfilerToolTest, HostileInfoPlistsAreReadThroughTheGuard)
{
    const struct {
        const char* bundle;
        QByteArray info;
    } refused[] = {
        {"Deep", InfoXml("<key>x</key>" + QByteArray("<array>").repeated(300) + QByteArray("</array>").repeated(300))},
        {"Subset", InfoXml({}, "<!DOCTYPE plist [ <!ENTITY x \"y\"> ]>")},
        {"HiddenDepth", HostileFile("P2-doctype-subset-depth-400.xml")},
        {"Expanding", HostileFile("P1-Info.plist-shared-refs-2pow24.bplist")},
    };
    const struct {
        const char* bundle;
        QByteArray info;
    } read[] = {
        {"Int64Min", InfoXml("<key>x</key><integer>-9223372036854775808</integer>")},
        {"HugeReal", InfoXml("<key>x</key><real>1e300</real>")},
        {"NaN", InfoXml("<key>x</key><real>nan</real>")},
        {"YearZero", InfoXml("<key>x</key><date>0000-12-30T00:00:00Z</date>")},
        {"OddDate", InfoXml("<key>x</key><date>+12345-01-01T00:00:00Z</date>")},
        {"PastTwoToThe64", InfoXml("<key>x</key><integer>18446744073709551616</integer>")},
        {"NoNumber", InfoXml("<key>x</key><integer>+-5</integer>")},
    };
    const QString good = AppBundle(root.applications(), "Good.app").name("Good").create();
    QMap<QString, QString> bundles;  // path -> bundle name
    for (const auto& r : refused)
        bundles.insert(AppBundle(root.applications(), QString(r.bundle) + ".app").rawInfoPlist(r.info).create(),
                       r.bundle);
    QStringList whole;
    for (const auto& r : read)
        whole << AppBundle(root.applications(), QString(r.bundle) + ".app").rawInfoPlist(r.info).create();
    const QString twice = AppBundle(root.applications(), "Twice.app").rawInfoPlist(BinaryInfoWithNameTwice()).create();

    const QMap<QString, Entry> apps = ByKey(Profile({"-xml", "SPApplicationsDataType"}).value(0).items, "path");
    EXPECT_EQ(apps.value(good).value("_name"), "Good");
    for (auto it = bundles.cbegin(); it != bundles.cend(); ++it) {
        ASSERT_TRUE(apps.contains(it.key())) << it.value().toStdString();
        EXPECT_EQ(apps[it.key()].value("_name"), it.value()) << "read instead of refused";
    }
    for (const QString& path : whole) EXPECT_EQ(apps.value(path).value("_name"), "Hostile") << path.toStdString();
    EXPECT_EQ(apps.value(twice).value("_name"), "New");
}

// The stand-in walks the folders the kernel reaches for the system root and the home,
// as the program takes them, and names what it finds by their absolute paths: a
// relative root is the working folder's, and lnk/../root with lnk a link to
// sub/deeper is sub/root, not root, whose bundles the program would look up instead.
TEST_F(SystemProfilerToolTest, WalksTheFoldersTheKernelReachesForTheRootAndTheHome)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    char* real = ::realpath(QFile::encodeName(dir.path()).constData(), nullptr);
    const QString t = QFile::decodeName(real);
    std::free(real);
    const QString plain = AppBundle(t + "/root/Applications", "Plain.app").create();
    const QString knob = AppBundle(t + "/sub/root/Applications", "Knob.app").create();
    const QString mine = AppBundle(t + "/x/home/Applications", "Mine.app").create();
    const QString other = AppBundle(t + "/home/Applications", "Other.app").create();
    ASSERT_TRUE(QDir(t).mkpath("sub/deeper"));
    ASSERT_TRUE(QDir(t).mkpath("x/y"));
    Leftovers::symlink(t + "/lnk", t + "/sub/deeper");
    Leftovers::symlink(t + "/hl", t + "/x/y");
    const fixtures::InFolder in(t);

    const struct {
        QByteArray root;
        QByteArray home;
        QStringList listed;
    } cases[] = {
        {"root", QFile::encodeName(home), {plain}},
        {"./root/", QFile::encodeName(home), {plain}},
        {QFile::encodeName(t + "/lnk/../root"), QFile::encodeName(home), {knob}},
        {"lnk/../root", QFile::encodeName(t + "/hl/../home"), {knob, mine}},
        // A relative home is the working folder's, as the program takes it, never the
        // account's home.
        {"root", "x/home", {plain, mine}},
        // Through /proc, the folder the tool itself reaches there, by its real path.
        {"/proc/self/cwd/root", QFile::encodeName(home), {plain}},
        {"/proc/self/cwd/lnk/../root", "/proc/thread-self/cwd/hl/../home", {knob, mine}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root.toStdString() + " " + c.home.toStdString());
        const fixtures::ScopedEnv rootVariable("PURGELANE_SYSTEM_ROOT", c.root);
        const fixtures::ScopedEnv homeVariable("HOME", c.home);
        const QMap<QString, Entry> apps = ByKey(Profile({"-xml", "SPApplicationsDataType"}).value(0).items, "path");
        EXPECT_EQ(QStringList(apps.keys()), c.listed);
    }

    // A root or home that leads nowhere, or to no folder (missing, as a misspelt one
    // is, a file, a link that leads nowhere), is said, and nothing is listed in its
    // place: a walk of a missing root found no application installed.
    Leftovers::file(t + "/file", "a file");
    Leftovers::symlink(t + "/dangling", t + "/nowhere");
    const struct {
        QByteArray given;
        QByteArray said;
    } unreached[] = {
        {QFile::encodeName(t + "/missing/../root"), QFile::encodeName(t) + "/missing/..: No such file or directory"},
        {QFile::encodeName(t + "/missing"), QFile::encodeName(t) + "/missing: No such file or directory"},
        {"missing", QFile::encodeName(t) + "/missing: No such file or directory"},
        {QFile::encodeName(t + "/file"), QFile::encodeName(t) + "/file: Not a directory"},
        {QFile::encodeName(t + "/dangling"), QFile::encodeName(t) + "/dangling: No such file or directory"},
        {"/proc/self/cwd/missing", "/proc/self/cwd/missing: No such file or directory"},
        {"/proc/self", "/proc/self: it lies on /proc itself"},
    };
    for (const char* variable : {"PURGELANE_SYSTEM_ROOT", "HOME"}) {
        for (const auto& c : unreached) {
            SCOPED_TRACE((QByteArray(variable) + "=" + c.given).constData());
            const fixtures::ScopedEnv value(variable, c.given);
            const auto r = StandInTools::run("system_profiler", {"-xml", "SPApplicationsDataType"});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_TRUE(r.err.contains(QByteArray(variable) + " names no folder that can be reached: " + c.said))
                << r.err.toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(t + "/missing"));
    EXPECT_TRUE(QDir(other).exists());
}

// A root or home the tool may not enter (no search right) is said, as one that is
// missing: a walk of it found nothing installed. Root may enter any folder: the tool
// runs as an ordinary user (65534 when we are root).
TEST_F(SystemProfilerToolTest, ARootOrHomeItCannotEnterIsSaid)
{
    QTemporaryDir dir(QStringLiteral("/tmp/purgelane-profiler-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString t = dir.path();
    ASSERT_EQ(::chmod(QFile::encodeName(t).constData(), 0755), 0);
    const bool asRoot = ::geteuid() == 0;
    const uid_t user = asRoot ? 65534 : ::geteuid();
    AppBundle(t + "/home/Applications", "Mine.app").create();
    AppBundle(t + "/root/Applications", "Plain.app").create();
    const struct {
        const char* variable;
        const char* folder;
        mode_t mode;
        bool others;  // of root's, where the tool runs as another account
    } cases[] = {
        {"HOME", "closed-home", 0644, false},
        {"PURGELANE_SYSTEM_ROOT", "closed-root", 0600, false},
        {"PURGELANE_SYSTEM_ROOT", "others-root", 0700, true},
    };
    for (const auto& c : cases) {
        if (c.others && !asRoot) continue;  // no other account's folder to be had as an ordinary user
        const QString path = t + "/" + c.folder;
        SCOPED_TRACE((QString(c.variable) + "=" + path).toStdString());
        AppBundle(path + "/Applications", "Closed.app").create();
        const QByteArray native = QFile::encodeName(path);
        if (asRoot && !c.others) {
            ASSERT_EQ(::chown(native.constData(), user, user), 0);
        }
        ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", t + "/home");
        env.insert("PURGELANE_SYSTEM_ROOT", t + "/root");
        env.insert(c.variable, path);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(t);
        const QStringList arguments{"-xml", "SPApplicationsDataType"};
        if (asRoot)
            p.start("/usr/bin/setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups",
                                                    StandInTools::path("system_profiler")} +
                                            arguments);
        else
            p.start(StandInTools::path("system_profiler"), arguments);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(err.contains(QByteArray(c.variable) + " names no folder that can be reached: " + native +
                                 ": Permission denied"))
            << err.toStdString();
        ASSERT_EQ(::chmod(native.constData(), 0755), 0);
    }
}
