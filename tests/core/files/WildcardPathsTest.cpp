#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include <unistd.h>

#include "core/files/FolderItemExtension.h"
#include "core/process/ThreadBRX.h"
#include "tests/fixtures/TempHome.h"

using namespace FolderItemExtension;

namespace {

// Paths of the results, written relative to the home folder.
QStringList expand(const fixtures::TempHome& home, const QString& pattern)
{
    QStringList out;
    for (const FolderItem& item : PopulateDynamicPathsOSX(pattern)) {
        QString p = item.path();
        if (p.startsWith(home.path())) p = "~" + p.mid(home.path().size());
        out << p;
    }
    return out;
}

class WildcardPaths : public ::testing::Test {
protected:
    fixtures::TempHome home;  // Library/{Preferences,Application Support,Caches,Logs}, Documents, Desktop, .tmp

    void SetUp() override
    {
        home.writeFile("Library/Preferences/x.plist", "");
        home.writeFile("Library/Preferences/a.plist.bak", "");
        home.writeFile("Library/Preferences/x.plist.lockfile", "");
        home.writeFile("Library/Preferences/other.txt", "");
        home.writeFile("Library/Logs/Preferences", "a file named like the folder");
        home.writeFile("Library/Caches/Preferences/inner.plist", "");
        home.writeFile("Library/plainfile", "");
        home.writeFile("Library/Application Support/a:b", "colon in the POSIX name");
    }
    void link(const char* target, const char* name)
    {
        ASSERT_EQ(::symlink(target, (home.path() + "/" + name).toLocal8Bit().constData()), 0);
    }
};

}  // namespace

TEST_F(WildcardPaths, PatternsTable)
{
    struct Case {
        const char* pattern;
        QStringList expected;
    } cases[] = {
        {"~/*", {"~/.tmp", "~/Desktop", "~/Documents", "~/Library"}},
        {"~", {"~"}},
        {"~/Library", {"~/Library"}},
        {"~/Library/missing", {}},
        {"*", {}},
        {"*/Library", {}},
        // Searched in the name, not matched against all of it, letter case ignored.
        {"~/Library/Preferences/*.PLIST",
         {"~/Library/Preferences/a.plist.bak", "~/Library/Preferences/x.plist",
          "~/Library/Preferences/x.plist.lockfile"}},
        // An inner wildcard: every entry named Preferences, folder or file, in breadth-first order.
        {"~/Library/*/Preferences", {"~/Library/Caches/Preferences", "~/Library/Logs/Preferences"}},
        // Two wildcards: the second is expanded when the queued paths come round.
        {"~/Library/*/*/*.plist", {"~/Library/Caches/Preferences/inner.plist"}},
        // A fixed component naming a file ends that path.
        {"~/Library/plainfile/*", {}},
        {"~/Library/Pref*/x.plist/*", {}},
        // ":" in a fixed component is how a "/" of the displayed name reads in a path.
        {"~/Library/Application Support/a:b", {"~/Library/Application Support/a:b"}},
        {"~/Library/App*/a:b", {"~/Library/Application Support/a:b"}},
        {"~/Library//Preferences/x.pl*", {"~/Library/Preferences/x.plist", "~/Library/Preferences/x.plist.lockfile"}},
    };
    for (const Case& c : cases) EXPECT_EQ(expand(home, c.pattern), c.expected) << c.pattern;
}

TEST_F(WildcardPaths, BreadthFirstAcrossQueuedPaths)
{
    home.writeFile("A/one/deep/x.log", "");
    home.writeFile("A/two/x.log", "");
    home.writeFile("A/one/x.log", "");
    EXPECT_EQ(expand(home, "~/A/*/*.log"), (QStringList{"~/A/one/x.log", "~/A/two/x.log"}));
    EXPECT_EQ(expand(home, "~/A/*/*/*.log"), (QStringList{"~/A/one/deep/x.log"}));
}

TEST_F(WildcardPaths, LinksAreResultsButNeverFollowed)
{
    home.writeFile("outside/secret/Preferences", "");
    link("outside/secret", "Library/linked");
    link("outside", "Library/Preferences/linkdir.plist");
    // The link itself matches and is given as itself...
    QStringList prefs = expand(home, "~/Library/Preferences/link*");
    EXPECT_EQ(prefs, QStringList{"~/Library/Preferences/linkdir.plist"});
    EXPECT_TRUE(PopulateDynamicPathsOSX("~/Library/Preferences/link*").at(0).isAlias());
    // ...but nothing is found through it.
    EXPECT_EQ(expand(home, "~/Library/*/Preferences"),
              (QStringList{"~/Library/Caches/Preferences", "~/Library/Logs/Preferences"}));
    EXPECT_EQ(expand(home, "~/Library/Preferences/linkdir.plist/*"), QStringList{});
    EXPECT_EQ(expand(home, "~/Library/linked/*"), QStringList{});
}

namespace {

// A home whose own path holds "*", beside folders its name would match as a
// pattern ("we*ird" matches "weXird" and itself).
class StarInTheHome : public ::testing::Test {
protected:
    QTemporaryDir outer{QDir::tempPath() + "/wild-XXXXXX"};
    QString home = outer.path() + "/we*ird";
    QByteArray oldHome = qgetenv("HOME");

    void SetUp() override
    {
        for (const QString& base : {home, outer.path() + "/weXird", outer.path() + "/we*irdo"}) {
            QDir().mkpath(base + "/Library/Preferences");
            QFile f(base + "/Library/Preferences/a.plist");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        qputenv("HOME", home.toLocal8Bit());
    }
    void TearDown() override { qputenv("HOME", oldHome); }

    QStringList expand(const QString& pattern) const
    {
        QStringList out;
        for (const FolderItem& item : PopulateDynamicPathsOSX(pattern)) out << item.path();
        return out;
    }
};

}  // namespace

TEST_F(StarInTheHome, TheHomesPathIsTakenAsItStands)
{
    struct Case {
        const char* pattern;
        QStringList expected;
    } cases[] = {
        {"~", {home}},
        {"~/", {home}},
        {"~/Library", {home + "/Library"}},
        {"~/*", {home + "/Library"}},
        {"~/Library/*", {home + "/Library/Preferences"}},
        {"~/*/*/*.plist", {home + "/Library/Preferences/a.plist"}},
        {"~/Library/Pref*/a.plist", {home + "/Library/Preferences/a.plist"}},
        {"~o/Library", {home + "o/Library"}},
    };
    for (const Case& c : cases) EXPECT_EQ(expand(c.pattern), c.expected) << c.pattern;
    // Outside the home a "*" is a wildcard as always.
    EXPECT_EQ(expand(outer.path() + "/we*ird/Library"),
              (QStringList{home + "/Library", home + "o/Library", outer.path() + "/weXird/Library"}));
}

TEST(WildcardPathsBelow, TheBaseIsTakenAsItStands)
{
    QTemporaryDir outer(QDir::tempPath() + "/wild-XXXXXX");
    const QString base = outer.path() + "/r*t";
    for (const QString& b : {base, outer.path() + "/rXt"}) QDir().mkpath(b + "/Library/Fonts");
    EXPECT_EQ(PopulateDynamicPathsBelow(FolderItem(base), "Library/*").size(), 1u);
    EXPECT_EQ(PopulateDynamicPathsBelow(FolderItem(base), "Library/*").at(0).path(), base + "/Library/Fonts");
    EXPECT_EQ(PopulateDynamicPathsBelow(FolderItem(base), "Library").at(0).path(), base + "/Library");
    EXPECT_TRUE(PopulateDynamicPathsBelow(FolderItem(base), "Missing/*").empty());
    EXPECT_TRUE(PopulateDynamicPathsBelow(FolderItem(outer.path() + "/none"), "*").empty());
}

namespace {

// A worker that waits to be killed, then expands a pattern: a kill must unwind it
// inside the expansion, however much disk there is left to walk.
class ExpandingWorker : public ThreadBRX {
public:
    QString pattern;
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};

protected:
    void Event_Run() override
    {
        started = true;
        while (!ThreadBRX::CurrentKillRequested()) QThread::msleep(1);
        PopulateDynamicPathsOSX(pattern);
        returned = true;
    }
};

}  // namespace

TEST_F(WildcardPaths, AKilledWorkerUnwindsInsideTheExpansion)
{
    for (int i = 0; i < 20; ++i) home.writeFile(QString("Library/Caches/c%1/x.plist").arg(i), "");
    auto worker = std::make_shared<ExpandingWorker>();
    worker->pattern = "~/Library/*/*/*.plist";
    worker->Run();
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 20000 && !done(); ++i) QThread::msleep(1);
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return worker->started.load(); }));
    worker->KillBRX();
    ASSERT_TRUE(waitFor([&] { return worker->State() == ThreadBRX::NotRunning && !worker->Fresh; }));
    EXPECT_FALSE(worker->returned);
    EXPECT_FALSE(worker->Finished);
}
