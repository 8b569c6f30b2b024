// The unsupported-applications scan: applications in a chosen folder that cannot run
// on this machine.
#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

#include "platform/core/values/SystemLog.h"
#include "scan/ThreadFindUnsupported.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/ByteNamed.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/scan/UsersLocale.h"
#include "tests/scan/discovery/DiscoveryFixtures.h"

namespace {

using discovery::RunUnderOwner;
using discovery::ScanWorld;
using discovery::Script;
using discovery::ToolOverride;
using fixtures::AppBundle;
using fixtures::Leftovers;
using Cpu = fixtures::ExecutableImage::Cpu;

// The eight bundles under Chosen differ in processor, executable format or minimum system, so each
// can be listed or passed over for its own reason. The members keep the path returned by create(),
// and the tests compare those with the paths the scan reports.
struct UnsupportedWorld : ScanWorld {
    QString folder, ppcOnly, ppc7400, armOnly, fat, newer, sameMinor, classic, script, universal;

    UnsupportedWorld()
    {
        folder = applications() + "/Chosen";
        ppcOnly = AppBundle(folder, "Old.app").machO(Cpu::PPC).create();
        armOnly = AppBundle(folder, "Arm.app").machO(Cpu::ARM64).create();
        fat = AppBundle(folder, "Fat.app").fat({Cpu::X86_64, Cpu::ARM64}).create();
        // Its I386 half keeps this bundle off the Intel lists and its PPC half off the "ppc" one.
        // The 10.4 minimum is low enough that the system version never decides.
        universal = AppBundle(folder, "Universal.app").fat({Cpu::PPC, Cpu::I386}).minimumSystemVersion("10.4").create();
        // This bundle sits one level deeper, so a scan must descend into Sub to find it. An Intel
        // machine has the right processor for it, which leaves the 10.99 minimum as the sole
        // reason for listing it there.
        newer = AppBundle(folder + "/Sub", "Newer.app").machO(Cpu::X86_64).minimumSystemVersion("10.99").create();
        sameMinor = AppBundle(folder, "Same.app").machO(Cpu::X86_64).minimumSystemVersion("10.8").create();
        classic = AppBundle(folder, "Classic.app").pef().create();
        script = AppBundle(folder, "Script.app").shellScript().create();
        // Outside the chosen folder: never looked at.
        AppBundle(applications(), "Elsewhere.app").machO(Cpu::PPC).create();
    }
};

struct Listed {
    bool checked;
    QString recordPath;
};

// Items are keyed by path, so two items for the same path collapse into one entry. A test that
// must notice duplicates has to read xFoundItems itself.
QMap<QString, Listed> ListedOf(const ThreadFindUnsupported& worker)
{
    QMap<QString, Listed> listed;
    for (const TRFoundItemPtr& item : worker.xFoundItems) {
        const auto record = item->Tag.ObjectAs<InstalledApplicationBRX>();
        // An item whose Tag yields no record gets an empty path, so a comparison of recordPath
        // fails as an ordinary expectation instead of dereferencing null.
        listed.insert(item->SourceFile->UnixPath(), {item->UserEnabled, record ? record->File.path() : QString()});
    }
    return listed;
}

// The parameter goes into DeepScan: false takes the Spotlight road, true walks the folder. Both
// roads must give the same results.
class UnsupportedScan : public ::testing::TestWithParam<bool> {};

TEST_P(UnsupportedScan, OnAnIntelMachine)
{
    UnsupportedWorld w;
    // The quotes keep the spaces around the name in the output, so the expected list is reached
    // only if the padding does not disturb how the machine type is recognised.
    Script uname("echo ' x86_64 '");
    // Declared after the script and therefore destroyed before it, the override never outlives the
    // object whose path it uses.
    ToolOverride tool("/usr/bin/uname", uname.path());
    auto worker = std::make_shared<discovery::Unthrottled<ThreadFindUnsupported>>();
    worker->StartFolder = FolderItem(w.folder);
    worker->DeepScan = GetParam();
    const auto run = RunUnderOwner(worker, w.folder);
    ASSERT_TRUE(run.finished);
    // Spotlight ticks must appear exactly when DeepScan is off. Without this check both parameter
    // values could take the same road unnoticed.
    EXPECT_EQ(run.spotlightTicks > 0, !GetParam());

    const auto listed = ListedOf(*worker);
    // Two are listed for their processor, one for its minimum system and one for its PEF format.
    // The fat and universal bundles stay out because each has a half that Intel can run.
    EXPECT_EQ(discovery::Sorted(QSet<QString>(listed.keyBegin(), listed.keyEnd())),
              discovery::Sorted((QSet<QString>{w.ppcOnly, w.armOnly, w.newer, w.classic})));
    for (auto it = listed.begin(); it != listed.end(); ++it) {
        // The classic application is listed but left unticked, while the other three start ticked.
        EXPECT_EQ(it->checked, it.key() != w.classic) << it.key().toStdString();
        EXPECT_EQ(it->recordPath, it.key());
    }
    for (const TRFoundItemPtr& item : worker->xFoundItems)
        EXPECT_EQ(qint64(item->SourceFile->Size), Leftovers::sizeOf(item->SourceFile->UnixPath()));

    // Status lines: gathering, then one refresh per application with its name.
    const auto& r = run.refreshes;
    // This has to be an ASSERT: front() and back() below are undefined on an empty list.
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.front().major, "Finding Applications...");
    EXPECT_EQ(r.front().minor, "Please wait...");
    int perApplication = 0;
    for (const auto& refresh : r)
        if (refresh.major == "Determining Unsupported Status..." && refresh.minor != "Please wait...") {
            ++perApplication;
            EXPECT_EQ(refresh.progressMaximum, 100);
            EXPECT_GE(refresh.progressValue, 1);
            EXPECT_LE(refresh.progressValue, 100);
        }
    // All eight bundles in the folder are counted, including the four that end up not listed. A
    // ninth would mean that Elsewhere.app had been looked at.
    EXPECT_EQ(perApplication, 8);
    EXPECT_EQ(r.back().progressValue, 100);
}

// A folder holds an application whose name holds a byte that is not UTF-8 beside one
// whose name reads the same with U+FFFD in its place; neither can run here. The first
// is left out, as no path of it could reach the erase helper; the second is listed
// once, as itself and judged by its own facts. Read as text, the first's name is the
// second's: the second was listed twice, both checked. The system log names the one
// left out, once, by its bytes as "ls -b" shows them, on either road.
TEST_P(UnsupportedScan, AnApplicationWhoseNameIsNotTextNeverListsItsNeighbourInItsPlace)
{
    // The logged form is octal: 0xE9 is 3*64 + 5*8 + 1 = 233, hence \351, and 0xFF is 255, hence
    // \377. Neither name is valid UTF-8, since E9 needs continuation bytes after it and FF never
    // occurs.
    const struct {
        QByteArray name;
        const char* logged;
    } cases[] = {{"Caf\xE9.app", "Caf\\351.app"}, {"Z\xFF.app", "Z\\377.app"}};
    for (const auto& [name, logged] : cases) {
        SCOPED_TRACE(name.toPercentEncoding().toStdString());
        // A fresh capture for each case lets the count of one below refer to this case's line
        // alone.
        SystemLog::Capture log;
        ScanWorld w;
        const QString folder = w.applications() + "/Chosen";
        const fixtures::ByteNamed bytes(AppBundle(folder, "Bytes.app").machO(Cpu::PPC).create(), name);
        // The neighbour is unsupported for a different reason than the PPC bundle, which sets no
        // minimum here. Finding "10.99" in the record therefore shows that the facts were read
        // from the neighbour.
        const QString neighbour =
            AppBundle(folder, bytes.shownName()).machO(Cpu::X86_64).minimumSystemVersion("10.99").create();
        Script uname("echo x86_64");
        ToolOverride tool("/usr/bin/uname", uname.path());
        auto worker = std::make_shared<ThreadFindUnsupported>();
        worker->StartFolder = FolderItem(folder);
        worker->DeepScan = GetParam();
        ASSERT_TRUE(RunUnderOwner(worker, folder).finished);

        QStringList listed;
        for (const TRFoundItemPtr& item : worker->xFoundItems) {
            listed << item->SourceFile->UnixPath();
            EXPECT_TRUE(item->UserEnabled);
            const auto record = item->Tag.ObjectAs<InstalledApplicationBRX>();
            ASSERT_TRUE(record);
            EXPECT_EQ(record->File.nativePath(), item->SourceFile->Source.nativePath());
            EXPECT_EQ(record->MinimumSystemVersion, "10.99");
        }
        // A list rather than a map or set, so that a neighbour listed twice fails here.
        EXPECT_EQ(listed, QStringList{neighbour});
        EXPECT_TRUE(bytes.exists());
        const QString line = "Not listed: an application whose path is not UTF-8 text: " + folder + "/" + logged;
        EXPECT_EQ(log.lines().count(line), 1) << log.lines().join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(SpotlightAndWalk, UnsupportedScan, ::testing::Values(false, true));

TEST(UnsupportedScanFailure, UnameFailingGivesNoItemsAndSaysSo)
{
    UnsupportedWorld w;
    // /bin/false prints nothing and exits with a failure code. The run must still finish, with the
    // reason left in the status texts.
    ToolOverride tool("/usr/bin/uname", "/bin/false");
    auto worker = std::make_shared<ThreadFindUnsupported>();
    worker->StartFolder = FolderItem(w.folder);
    worker->DeepScan = true;
    const auto run = RunUnderOwner(worker, w.folder);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(worker->xFoundItems.empty());
    EXPECT_EQ(worker->LastMajorStatus, "Failed!");
    EXPECT_EQ(worker->LastMinorStatus, "Could not determine arch type.");
}

TEST(UnsupportedScanFailure, NoApplicationsEndsWithTheDeterminingStatus)
{
    ScanWorld w;
    Script uname("echo x86_64");
    ToolOverride tool("/usr/bin/uname", uname.path());
    auto worker = std::make_shared<ThreadFindUnsupported>();
    worker->StartFolder = FolderItem(w.root() + "/Empty");
    const auto run = RunUnderOwner(worker, worker->StartFolder.path());
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(worker->xFoundItems.empty());
    EXPECT_EQ(worker->LastMajorStatus, "Determining Unsupported Status...");
    EXPECT_EQ(worker->LastMinorStatus, "Please wait...");
    // With no applications the maximum stays at 0, where the run over eight applications reports
    // 100.
    EXPECT_EQ(worker->ProgressMaximum, 0);
}

// ProcessItem on machines of every family.
class ArchProbe : public ThreadFindUnsupported {
public:
    // Setting the machine type directly lets a test call ProcessItem on its own thread, without
    // running uname or a whole scan.
    explicit ArchProbe(const QString& arch) { ThisArchType = arch; }
};

TEST(UnsupportedProcessItem, MachinesOfEachFamily)
{
    UnsupportedWorld w;
    struct Case {
        const char* arch;
        QSet<QString> listed;
    };
    // "I686" expects the same set as "i386", so letter case must not matter. On "ppc" the fat
    // bundle joins the list and the two with a PPC half leave it. The shell script is passed in
    // every time and expected in no row.
    const Case cases[] = {
        {"x86_64", {w.ppcOnly, w.armOnly, w.newer, w.classic}},
        {"i386", {w.ppcOnly, w.armOnly, w.newer, w.classic}},
        {"I686", {w.ppcOnly, w.armOnly, w.newer, w.classic}},
        {"ppc", {w.armOnly, w.fat, w.newer, w.sameMinor, w.classic}},
        {"Power Macintosh", {w.ppcOnly, w.armOnly, w.fat, w.universal, w.newer, w.sameMinor, w.classic}},
        {"arm64", {w.ppcOnly, w.armOnly, w.fat, w.universal, w.newer, w.sameMinor, w.classic}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arch);
        // A new probe for each machine starts with no found items, so nothing carries over from
        // the previous case.
        ArchProbe probe(c.arch);
        for (const QString& path :
             {w.ppcOnly, w.armOnly, w.fat, w.universal, w.newer, w.sameMinor, w.classic, w.script})
            probe.ProcessItem(std::make_shared<InstalledApplicationBRX>(FolderItem(path), true, true));
        const auto listed = ListedOf(probe);
        EXPECT_EQ(discovery::Sorted(QSet<QString>(listed.keyBegin(), listed.keyEnd())), discovery::Sorted(c.listed));
    }
}

TEST(UnsupportedProcessItem, MinimumSystemFollowsTheEmulatedVersion)
{
    UnsupportedWorld w;
    struct Case {
        const char* running;
        bool newerListed;
        bool sameMinorListed;
    };
    // The minimums are 10.99 and 10.8. On 10.8.5 only the first is too new, and on 10.7.5 both
    // are. On 11.0 neither is, although 99 is greater than 0: the major number decides before the
    // minor.
    for (const Case& c : {Case{"10.8.5", true, false}, Case{"10.7.5", true, true}, Case{"11.0", false, false}}) {
        SCOPED_TRACE(c.running);
        // The variable changes on every round within one process, so the expectations hold only if
        // the running version is read afresh.
        qputenv("PURGELANE_MACOS_VERSION", c.running);
        ArchProbe probe("x86_64");
        probe.ProcessItem(std::make_shared<InstalledApplicationBRX>(FolderItem(w.newer), true, true));
        probe.ProcessItem(std::make_shared<InstalledApplicationBRX>(FolderItem(w.sameMinor), true, true));
        const auto listed = ListedOf(probe);
        EXPECT_EQ(listed.contains(w.newer), c.newerListed);
        EXPECT_EQ(listed.contains(w.sameMinor), c.sameMinorListed);
    }
    // Later tests in this process would otherwise run as if on 11.0. The checks in the loop are
    // EXPECTs, so a failed one still reaches this line.
    qunsetenv("PURGELANE_MACOS_VERSION");
}

// An Info.plist may state its versions as numbers rather than text. The record keeps
// them as the same text in every locale, and the minimum system decides alike: an
// application that needs 10.9 is listed on 10.8.5 for a German or Arabic user too.
TEST(UnsupportedProcessItem, VersionsStatedAsNumbersDecideAlikeInEveryLocale)
{
    ScanWorld w;
    fixtures::ScopedEnv running("PURGELANE_MACOS_VERSION", "10.8.5");
    struct Case {
        const char* what;
        QVariant minimum, shortVersion, version;  // invalid: key left out
        QString minimumText, shortVersionText;
        int32_t versionNumber;
        bool listed;
    };
    // The real 10.15 must count as minor 15, above 8, though as a plain number it is less than
    // 10.8. The whole real 11.0 becomes "11", 512.75 is cut to 512 rather than rounded, and 1234.5
    // gains no grouping mark. Without a minimum the text is empty and the application is not
    // listed.
    const Case cases[] = {
        {"a real minimum above the system", 10.9, "1.0", "1", "10.9", "1.0", 1, true},
        {"a real minimum below the system", 10.6, "1.0", "1", "10.6", "1.0", 1, false},
        {"a real minimum of the system's minor", 10.8, "1.0", "1", "10.8", "1.0", 1, false},
        {"a real minimum with two decimals", 10.15, "1.0", "1", "10.15", "1.0", 1, true},
        {"a whole real minimum", 11.0, "1.0", "1", "11", "1.0", 1, true},
        {"an integer minimum above", 11, "1.0", "1", "11", "1.0", 1, true},
        {"an integer minimum below", 10, "1.0", "1", "10", "1.0", 1, false},
        {"a text minimum", "10.9", "1.0", "1", "10.9", "1.0", 1, true},
        {"real versions", QVariant(), 2.5, 512.75, "", "2.5", 512, false},
        {"a real version in the thousands", QVariant(), 1234.5, 1234567.0, "", "1234.5", 1234567, false},
        {"integer versions", QVariant(), 3, 1234567, "", "3", 1234567, false},
    };
    int made = 0;
    for (const Case& c : cases) {
        // The bundles share one folder, so the counter gives each its own name: N0.app, N1.app and
        // so on.
        AppBundle bundle(w.applications(), QStringLiteral("N%1.app").arg(made++));
        bundle.machO(Cpu::X86_64).info("CFBundleShortVersionString", c.shortVersion).info("CFBundleVersion", c.version);
        if (c.minimum.isValid()) bundle.info("LSMinimumSystemVersion", c.minimum);
        const QString path = bundle.create();
        for (const QLocale& locale : scantest::LocalesThatDifferInNumbers()) {
            SCOPED_TRACE(std::string(c.what) + " in " + locale.name().toStdString());
            // The locale is switched after the bundle is written and before the record is built,
            // so only the reading and the decision happen under it.
            scantest::UsersLocale users(locale);
            const auto application = std::make_shared<InstalledApplicationBRX>(FolderItem(path), true, true);
            EXPECT_EQ(application->MinimumSystemVersion, c.minimumText);
            EXPECT_EQ(application->ShortVersion, c.shortVersionText);
            EXPECT_EQ(application->Version, c.versionNumber);
            ArchProbe probe("x86_64");
            probe.ProcessItem(application);
            EXPECT_EQ(ListedOf(probe).contains(path), c.listed);
        }
    }
}

}  // namespace
