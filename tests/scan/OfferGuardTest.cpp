// What no scan and no drop may ever offer for erasing, and where a found item must
// lie: the guard every scan passes its items through.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "scan/ProtectedFolders.h"
#include "scan/TRFoundItem.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/scan/ScanFixtures.h"

using fixtures::AppBundle;
using fixtures::Leftovers;
using scantest::ScanHome;
using scantest::ScanSystemRoot;

namespace {

// What the original system keeps in a user's Library or in the system's Library, as
// people who know it would name it (independent of the program's own table).
const QStringList kSystemLibraryFolders{"Accounts",
                                        "Application Scripts",
                                        "Application Support",
                                        "Assistants",
                                        "Audio",
                                        "Autosave Information",
                                        "Caches",
                                        "Calendars",
                                        "ColorPickers",
                                        "ColorSync",
                                        "Components",
                                        "Compositions",
                                        "Containers",
                                        "Cookies",
                                        "Daemon Containers",
                                        "Developer",
                                        "Dictionaries",
                                        "Favorites",
                                        "FontCollections",
                                        "Fonts",
                                        "Frameworks",
                                        "Group Containers",
                                        "HTTPStorages",
                                        "IdentityServices",
                                        "Input Methods",
                                        "Internet Plug-Ins",
                                        "Keyboard Layouts",
                                        "Keychains",
                                        "LaunchAgents",
                                        "LaunchDaemons",
                                        "Logs",
                                        "Mail",
                                        "Messages",
                                        "Metadata",
                                        "Mobile Documents",
                                        "PreferencePanes",
                                        "Preferences",
                                        "Printers",
                                        "PubSub",
                                        "Safari",
                                        "Saved Application State",
                                        "Screen Savers",
                                        "Scripts",
                                        "Services",
                                        "Sounds",
                                        "Speech",
                                        "Spelling",
                                        "Suggestions",
                                        "Voices",
                                        "WebKit",
                                        "Workflows",
                                        "Extensions",
                                        "QuickLook",
                                        "Spotlight",
                                        "StartupItems",
                                        "PrivilegedHelperTools",
                                        "Receipts",
                                        "Security",
                                        "Widgets",
                                        "CloudStorage"};

// Flips the case of every second character, beginning with the first, and leaves the others alone:
// "Mail" becomes "maIl" and "WebKit" becomes "weBKIt". Each folder name in the list begins with a
// letter, so the result always differs from the name it was made from.
QString mixedCase(const QString& text)
{
    QString out = text;
    // Characters without case, such as the space in "Group Containers" or the hyphen in "Internet
    // Plug-Ins", come back from toUpper() unchanged, so only letters can differ.
    for (qsizetype i = 0; i < out.size(); i += 2) out[i] = out[i].isUpper() ? out[i].toLower() : out[i].toUpper();
    return out;
}

// Pairs each folder name with five Library folders: the test home's, two under the test system
// root and the two real ones. For "Mail" in "/Library" this means "/Library/Mail" and
// "/Library/maIl/" are refused, while "/Library/Mail/com.vendor.app" is not.
TEST(OfferGuard, EveryFolderTheSystemKeepsInALibraryIsNeverOffered)
{
    ScanHome home;
    ScanSystemRoot root;
    // The loop only builds path strings and creates no folder, so a folder must be refused whether
    // or not it is there.
    for (const QString& name : kSystemLibraryFolders) {
        for (const QString& library : {home.at("Library"), root.path() + "/Library", root.path() + "/System/Library",
                                       QStringLiteral("/Library"), QStringLiteral("/System/Library")}) {
            const QString folder = library + "/" + name;
            EXPECT_TRUE(ProtectedFolders::IsNeverOffered(folder)) << folder.toStdString();
            // Letter case and a trailing "/" change nothing.
            EXPECT_TRUE(ProtectedFolders::IsNeverOffered(library + "/" + mixedCase(name) + "/"))
                << folder.toStdString();
            // What lies inside is an application's own.
            EXPECT_FALSE(ProtectedFolders::IsNeverOffered(folder + "/com.vendor.app")) << folder.toStdString();
        }
    }
    // An existing one is refused as an item too.
    home.folder("Library/Keychains");
    // IsOfferable answers in the opposite sense to IsNeverOffered, so a protected folder gives
    // false here.
    EXPECT_FALSE(TRFoundItem::IsOfferable(FolderItem(home.at("Library/Keychains"))));
    // The whole name has to match: "Keychains Helper" begins with a protected name but remains an
    // ordinary item.
    EXPECT_TRUE(TRFoundItem::IsOfferable(FolderItem(home.folder("Library/Keychains Helper"))));
}

// Passes its own home to the guard, one that lies two levels below a temporary folder, so that
// there are folders above the home to refuse. The table then goes from the real top folders
// through the test root's to the home's, and ends with paths just beside or below them that must
// stay free.
TEST(OfferGuard, TheRootTheSystemsTopFoldersAndFoldersHoldingTheHome)
{
    QTemporaryDir outer(QStringLiteral("/tmp/scan-holder-XXXXXX"));
    const QString homePath = outer.path() + "/users/alice";
    // mkpath also creates "users" and "alice" on the way, so the link made below leads to a home
    // that exists.
    QDir().mkpath(homePath + "/Library/Preferences");
    ScanSystemRoot root;
    // The calls below pass a path and the home but not this root, so the guard has to know of it
    // from elsewhere; the ScanSystemRoot object must live until the table is done.
    const QString r = root.path();
    // A link to the folder holding the home names the home under another path.
    const QString link = outer.path() + "/elsewhere";
    // The link stands for "users", so link + "/alice" is the home itself. Without it the link rows
    // would prove nothing, hence the ASSERT.
    ASSERT_EQ(::symlink((outer.path() + "/users").toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);

    // In the last row the path goes through the link into the home's
    // "Library/Caches/com.vendor.tool", which this test never creates. The guard must still give
    // an answer, and it is false because the path names something inside a standard folder, not
    // the folder itself. "users/bob" is free too: it lies beside the home and does not hold it.
    struct Case {
        QString path;
        bool neverOffered;
    } cases[] = {
        {"/", true},
        {"//", true},
        {"relative/path", true},
        {"/Applications", true},
        {"/Library", true},
        {"/System", true},
        {"/Users", true},
        {"/Users/Shared", true},
        {"/usr", true},
        {"/usr/local", true},
        {"/etc", true},
        {"/var", true},
        {"/bin", true},
        {"/private", true},
        {"/tmp", true},
        {"/home", true},
        {"/APPLICATIONS", true},
        {r, true},
        {r + "/Applications", true},
        {r + "/Library", true},
        {r + "/System", true},
        {r + "/System/Library", true},
        {r + "/Users", true},
        {r + "/Users/Shared", true},
        {r + "/usr", true},
        // Holding the home, at any distance, and the home itself.
        {outer.path(), true},
        {outer.path() + "/users", true},
        {homePath, true},
        {homePath + "/Library", true},
        {homePath + "/Library/Preferences", true},
        {link + "/alice", true},
        {link + "/alice/Library", true},
        // Things an application may well own.
        {r + "/Applications/Tool.app", false},
        {r + "/Users/Shared/Tool Data", false},
        {"/opt/tool", false},
        {"/usr/local/tool", false},
        {homePath + "/Library/Preferences/com.vendor.tool.plist", false},
        {homePath + "/Documents/Notes", false},
        {outer.path() + "/users/bob", false},
        {link + "/alice/Library/Caches/com.vendor.tool", false},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the printed path
    // tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(ProtectedFolders::IsNeverOffered(c.path, homePath), c.neverOffered) << c.path.toStdString();
}

// IsOfferableFound gets the item, the home and the system locations of the scan. An item must
// really lie in the home or in one of those locations, so the test sets up items whose written
// path and real place differ.
TEST(OfferGuard, FoundItemsLieInsideTheHomeOrTheScansOwnLocations)
{
    ScanHome home;
    ScanSystemRoot root;
    QTemporaryDir elsewhere(QStringLiteral("/tmp/scan-elsewhere-XXXXXX"));
    // Lies neither in the home nor in any location passed below, so it is refused under its own
    // path.
    const QString outsideFile = Leftovers::file(elsewhere.path() + "/com.vendor.gone.log", 5);
    // A location that is a link to a folder elsewhere.
    QDir(home.at("Library/Logs")).removeRecursively();
    // The real Logs folder had to go first, since a link cannot be made over an existing name.
    // From here on "Library/Logs/com.vendor.gone.log" reads like a path in the home but is the
    // file in the other folder.
    Leftovers::symlink(home.at("Library/Logs"), elsewhere.path());
    // An item that is itself a link out: erasing it removes the link only.
    const QString linkItem = Leftovers::symlink(home.at("Library/Caches/com.vendor.gone"), elsewhere.path());
    // Outside the home, so what lies here counts only when the scan names this folder as a
    // location.
    const QString shared = root.path() + "/Users/Shared";
    QDir().mkpath(shared);
    const QString sharedFile = Leftovers::file(shared + "/com.vendor.gone.data", 1);
    const QString inHome = Leftovers::file(home.at("Library/Preferences/com.vendor.gone.plist"), 1);

    // The two link cases pull apart: the log reached through the linked Logs folder is refused, as
    // its real folder is elsewhere, while the link in Caches is offered although its target is
    // outside. Links in the folders above an item count, but the item's own target does not. The
    // shared file is refused with an empty list and offered once "Users/Shared" is in it.
    struct Case {
        QString path;
        QStringList systemLocations;
        bool offered;
    } cases[] = {
        {inHome, {}, true},
        {linkItem, {}, true},
        {home.at("Library/Logs/com.vendor.gone.log"), {}, false},
        {home.at("Library/Logs/com.vendor.gone.log"), {shared}, false},
        {outsideFile, {}, false},
        {sharedFile, {}, false},
        {sharedFile, {shared}, true},
        // The location itself and folders holding it stay refused wherever they lie.
        {shared, {shared}, false},
        {home.at("Library/Logs"), {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TRFoundItem::IsOfferableFound(FolderItem(c.path), home.path(), c.systemLocations), c.offered)
            << c.path.toStdString() << " within " << c.systemLocations.join(",").toStdString();
}

}  // namespace
