// The walk that finds the installed applications and panes, driven from its yield
// points: what moves while it is walked is never taken for absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/core/fs/KnownBundles.h"
#include "platform/core/values/InfoPlistFile.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/ExecutableImage.h"
#include "tests/fixtures/Leftovers.h"

namespace {

using fixtures::AppBundle;
using fixtures::Leftovers;

struct Walked {
    std::vector<std::string> found;
    std::string unread;
    bool Found(const std::string& path) const
    {
        for (const std::string& p : found)
            if (p == path) return true;
        return false;
    }
};

Walked Walk(const QString& root, const QString& home, const std::function<void()>& step)
{
    Walked walked;
    KnownBundles::Wanted wanted;
    KnownBundles::Walk(
        {QFile::encodeName(root).toStdString(), QFile::encodeName(home).toStdString()}, wanted,
        [&walked](const KnownBundles::Bundle& bundle) { walked.found.push_back(bundle.path); }, step ? step : [] {}, 1,
        &walked.unread);
    return walked;
}

bool Rename(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

// A place where bundles may lie that is renamed while the walk looks at it (an
// updater moving a bundle aside and back) holds what it held: the walk finds the
// bundle where it stands, or says the list is not whole, naming a place it could not
// look at. It never lists without it as if it were gone. The walk is stopped at each
// of its yield points in turn and the place moved aside there, then back at a later
// one; once nothing moves, the walk finds the bundle and reads everything.
TEST(KnownBundles, APlaceThatMovesWhileItIsWalkedIsUnknownNeverAbsent)
{
    QTemporaryDir rootDir;
    QTemporaryDir homeDir;
    ASSERT_TRUE(rootDir.isValid() && homeDir.isValid());
    const QString root = rootDir.path();
    const QString home = homeDir.path();
    const QString apps = root + "/Applications";
    const QString panes = home + "/Library/PreferencePanes";
    ASSERT_TRUE(QDir().mkpath(apps) && QDir().mkpath(panes) && QDir().mkpath(root + "/opt"));
    struct Case {
        const char* what;
        QString moved;   // what is renamed, and back
        QString bundle;  // the bundle, as the walk names it where it stands
    };
    const QString pinwheel = apps + "/Pinwheel";
    Leftovers::file(pinwheel, fixtures::ExecutableImage::machO(fixtures::ExecutableImage::Cpu::X86_64));
    ASSERT_TRUE(QFile::setPermissions(pinwheel, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString linked = AppBundle(root + "/opt", "Linked.app").create();
    Leftovers::symlink(apps + "/Linked.app", linked);
    const Case cases[] = {
        {"a folder that holds an application", apps + "/Flicker", AppBundle(apps + "/Flicker", "Fl.app").create()},
        {"an application", apps + "/Fl.app", AppBundle(apps, "Fl.app").create()},
        {"an application of another name", apps + "/Legacy",
         AppBundle(apps, "Legacy").info("CFBundlePackageType", "APPL").create()},
        {"an application that is a file", pinwheel, pinwheel},
        {"a link to an application", apps + "/Linked.app", linked},
        {"a pane", panes + "/Knob.prefPane", AppBundle(panes, "Knob.prefPane").create()},
        {"a folder that holds a pane", panes + "/Vendor", AppBundle(panes + "/Vendor", "Dial.prefPane").create()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bundle = QFile::encodeName(c.bundle).toStdString();
        // Aside under a name of its kind: a pane renamed to no pane's name is no pane
        // while it is named so.
        const qsizetype dot = c.moved.lastIndexOf('.');
        const QString aside =
            dot > c.moved.lastIndexOf('/') ? c.moved.left(dot) + "-x" + c.moved.mid(dot) : c.moved + "-x";
        // Found where it stood, or where it was moved to.
        const std::string bundleAside =
            QFile::encodeName(c.bundle.startsWith(c.moved) ? aside + c.bundle.mid(c.moved.size()) : c.bundle)
                .toStdString();
        // How many yield points a walk passes.
        int points = 0;
        ASSERT_TRUE(Walk(root, home, [&points] { ++points; }).Found(bundle));
        int unknown = 0;
        for (int at = 1; at <= points; ++at) {
            for (const int back : {at, at + 1, at + 3}) {
                int step = 0;
                bool movedAside = false;
                const Walked walked = Walk(root, home, [&] {
                    ++step;
                    if (step == at && !movedAside) movedAside = Rename(c.moved, aside);
                    if (step == back + 1 && movedAside && Rename(aside, c.moved)) movedAside = false;
                });
                if (movedAside) {
                    ASSERT_TRUE(Rename(aside, c.moved));
                }
                EXPECT_TRUE(walked.Found(bundle) || walked.Found(bundleAside) || !walked.unread.empty())
                    << "moved aside at yield point " << at << ", back after " << back;
                unknown += !walked.unread.empty();
            }
        }
        // Some of those walks met the place gone.
        EXPECT_GT(unknown, 0);
        const Walked settled = Walk(root, home, {});
        EXPECT_TRUE(settled.Found(bundle));
        EXPECT_EQ(settled.unread, "");
    }
}

// What is read of a reported bundle by its path after the walk is its own only where
// the path still names the very folder the walk found, and a reading that found no
// Info.plist (or no identifier in it, or none that could be read) finds the same
// through that folder: a bundle moved aside while it was read holds one all along.
TEST(KnownBundles, AReadingAfterTheWalkIsTheBundlesOwnOnlyWhereItStillStands)
{
    QTemporaryDir rootDir;
    QTemporaryDir homeDir;
    ASSERT_TRUE(rootDir.isValid() && homeDir.isValid());
    const QString apps = rootDir.path() + "/Applications";
    const QString full = AppBundle(apps, "Full.app").identifier("org.full").create();
    const QString bare = AppBundle(apps, "Bare.app").noInfoPlist().create();
    const QString anonymous = AppBundle(apps, "Anonymous.app").removeInfo("CFBundleIdentifier").create();
    const QString garbled = AppBundle(apps, "Garbled.app").rawInfoPlist("no property list").create();
    const QString moved = AppBundle(apps, "Moved.app").create();
    const QString replaced = AppBundle(apps, "Replaced.app").create();
    std::vector<KnownBundles::Bundle> bundles;
    KnownBundles::Walk(
        {QFile::encodeName(rootDir.path()).toStdString(), QFile::encodeName(homeDir.path()).toStdString()},
        KnownBundles::Wanted(), [&bundles](const KnownBundles::Bundle& b) { bundles.push_back(b); });
    const auto reported = [&bundles](const QString& path) {
        for (const KnownBundles::Bundle& b : bundles)
            if (b.path == QFile::encodeName(path).toStdString()) return b;
        ADD_FAILURE() << "not reported: " << path.toStdString();
        return KnownBundles::Bundle();
    };
    const KnownBundles::Bundle movedBundle = reported(moved);
    const KnownBundles::Bundle replacedBundle = reported(replaced);
    ASSERT_TRUE(Rename(moved, moved + ".aside"));
    ASSERT_TRUE(Rename(replaced, replaced + ".old"));
    AppBundle(apps, "Replaced.app").noInfoPlist().create();
    using Status = InfoPlistFile::Status;
    const struct {
        const char* what;
        KnownBundles::Bundle bundle;
        Status status;
        bool identifier;  // a reading that found no identifier
        bool own;
    } cases[] = {
        {"no Info.plist, none found", reported(bare), Status::Missing, false, true},
        {"an Info.plist, none found", reported(full), Status::Missing, false, false},
        {"an unreadable one, found so", reported(garbled), Status::Unreadable, false, true},
        {"a readable one, found unreadable", reported(full), Status::Unreadable, false, false},
        {"no identifier, none found", reported(anonymous), Status::Read, true, true},
        {"no Info.plist, no identifier found", reported(bare), Status::Read, true, true},
        {"an identifier, none found", reported(full), Status::Read, true, false},
        {"an unreadable one, no identifier found", reported(garbled), Status::Read, true, false},
        {"moved aside since", movedBundle, Status::Missing, false, false},
        {"another folder in its place", replacedBundle, Status::Missing, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KnownBundles::ReadAsItsOwn(c.bundle, c.status, c.identifier), c.own);
    }
}
