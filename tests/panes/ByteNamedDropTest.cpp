// A dropped bundle whose name holds a byte that is not UTF-8, beside an installed
// one whose name reads the same with U+FFFD in its place: the Uninstall and Apps
// panes refuse the drop and say why; the neighbour is never listed in its place,
// never erased, and nothing moves.
#include <gtest/gtest.h>

#include <QStackedWidget>
#include <QTest>

#include <memory>

#include "panes/ccApps.h"
#include "panes/ccUninstall.h"
#include "panes/ccUniversalOperation.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/ByteNamed.h"
#include "tests/panes/PanesTestSupport.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/lists/DarkListboxBRX.h"

namespace {

using fixtures::AppBundle;

// The byte-named bundle (with a preference file of its own) and its neighbour, with
// the neighbour's preference file, caches and support folder.
struct NeighbourWorld : PanesWorld {
    std::unique_ptr<fixtures::ByteNamed> dropped;
    QString droppedPrefs, neighbour, prefs, caches, support;

    explicit NeighbourWorld(const QByteArray& name)
    {
        dropped = std::make_unique<fixtures::ByteNamed>(
            AppBundle(applications(), "Dropped.app").identifier("com.example.dropped").create(), name);
        droppedPrefs = File(inHome("Library/Preferences/com.example.dropped.plist"), "its own");
        const QString shown = dropped->shownName();
        neighbour = AppBundle(applications(), shown).identifier("com.example.neighbour").create();
        prefs = File(inHome("Library/Preferences/com.example.neighbour.plist"), "prefs");
        caches = inHome("Library/Caches/com.example.neighbour");
        File(caches + "/cache.db", QByteArray(3000, 'c'));
        support = inHome("Library/Application Support/" + shown.chopped(4));
        File(support + "/notes.txt", "notes");
    }

    // Everything stands where it stood.
    void ExpectNothingMoved() const
    {
        EXPECT_TRUE(dropped->exists());
        for (const QString& path : {droppedPrefs, neighbour, prefs, caches + "/cache.db", support + "/notes.txt"})
            EXPECT_TRUE(Exists(path)) << path.toStdString();
    }

    // The user was told once, by the dropped item's name as people read it.
    void ExpectToldOfTheDroppedName() const
    {
        ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
        EXPECT_TRUE(messages.first().startsWith(QStringLiteral("\u201C") + dropped->shownName() +
                                                QStringLiteral("\u201D cannot be uninstalled.")))
            << messages.first().toStdString();
    }
};

class ByteNamedDrop : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, kWindowTimeoutMs));
    }

    // Whatever reached the Uninstall pane runs its course, and what it lists is
    // erased, as a user who pressed Erase would have it.
    void EraseWhatTheUninstallPaneHolds()
    {
        ccUninstall* uninstall = host.uninstall;
        const auto page = [uninstall] { return uninstall->panMain()->currentIndex(); };
        if (page() == ccUninstall::kPageScanning) {
            ASSERT_TRUE(WaitFor([&page] { return page() != ccUninstall::kPageScanning; }));
        }
        if (page() != ccUninstall::kPageResults) return;
        uninstall->lstRelatedFiles()->SetExpanded(0, true);
        listed += PathsListed(uninstall->lstRelatedFiles());
        Click(uninstall->btnBeginDelete());
        ccUniversalOperation* erase = uninstall->ctnUniversalOperation();
        ASSERT_TRUE(WaitFor([erase] { return erase->panUniversal()->currentIndex() == 1; }));
    }

    // The message is shown once the drop has ended.
    bool WaitForTheMessage()
    {
        return WaitFor([this] { return !world.messages.isEmpty(); }, 30000);
    }

    NeighbourWorld world{GetParam()};
    TestHost host;
    QStringList listed;
};

TEST_P(ByteNamedDrop, OnTheUninstallPaneNothingIsListedOrErased)
{
    DropUrls(host.uninstall->cvsDropHere(), {world.dropped->url()});
    EraseWhatTheUninstallPaneHolds();
    EXPECT_TRUE(listed.isEmpty()) << listed.join(" | ").toStdString();
    EXPECT_TRUE(WaitForTheMessage());
    world.ExpectToldOfTheDroppedName();
    EXPECT_EQ(host.uninstall->panMain()->currentIndex(), ccUninstall::kPageDrop);
    EXPECT_EQ(host.uninstall->lstRelatedFiles()->ListCount(), 0);
    EXPECT_EQ(world.beeps, 0);
    world.ExpectNothingMoved();
}

// The neighbour is listed by the Apps scan in its own right; the drop neither checks
// its row nor adds one, so Send to Uninstaller has nothing to send.
TEST_P(ByteNamedDrop, OnTheAppsPaneNothingIsCheckedSentOrErased)
{
    ccApps* apps = host.apps;
    DarkListboxBRX* list = apps->lstApplications();
    host.ChangeTitle(1, true, false);
    ASSERT_TRUE(WaitFor([apps] { return apps->HasApps; }));
    const int rows = list->ListCount();

    DropUrls(list->viewport(), {world.dropped->url()});
    EXPECT_EQ(list->ListCount(), rows);
    for (int row = 0; row < list->ListCount(); ++row) EXPECT_FALSE(list->CellCheck(row, 0)) << row;
    Click(apps->btnSendToUninstaller());
    EraseWhatTheUninstallPaneHolds();
    EXPECT_TRUE(listed.isEmpty()) << listed.join(" | ").toStdString();
    EXPECT_TRUE(WaitForTheMessage());
    world.ExpectToldOfTheDroppedName();
    EXPECT_EQ(world.beeps, 1);  // Send, with nothing checked
    EXPECT_EQ(host.uninstall->panMain()->currentIndex(), ccUninstall::kPageDrop);
    world.ExpectNothingMoved();
}

INSTANTIATE_TEST_SUITE_P(Names, ByteNamedDrop, ::testing::Values("Caf\xE9.app", "Z\xFF.app"),
                         [](const auto& info) { return std::string(info.index == 0 ? "E9" : "FF"); });

}  // namespace
