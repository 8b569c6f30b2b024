// A dropped bundle whose name holds a byte that is not UTF-8, beside an installed
// one whose name reads the same with U+FFFD in its place: the Uninstall and Apps
// panes refuse the drop and say why; the neighbour is never listed in its place,
// never erased, and nothing moves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>

#include <memory>
#include <ostream>

#include "panes/ccApps.h"
#include "panes/ccUninstall.h"
#include "panes/ccUniversalOperation.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/ByteNamed.h"
#include "tests/panes/PanesTestSupport.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/msgbox/ccMsgBox.h"

namespace {

using fixtures::AppBundle;

// How the drag source names the item: its byte percent-encoded ("%E9", as file
// managers send it), the byte as it is, or as it is in the name of the folder the
// bundle lies in ("Sub" 0xE9 "/In.app").
enum class Form { Encoded, Raw, RawFolder };

struct DropCase {
    const char* name;  // the byte-named bundle's or folder's name
    Form form;
};

void PrintTo(const DropCase& c, std::ostream* os)
{
    *os << QByteArray(c.name).toPercentEncoding("/").constData() << " form " << int(c.form);
}

// The byte-named bundle (with a preference file of its own) and its neighbour, whose
// path reads the same with U+FFFD in place of the byte, with the neighbour's
// preference file, caches and support folder.
struct NeighbourWorld : PanesWorld {
    std::unique_ptr<fixtures::ByteNamed> dropped;
    QString droppedName, droppedPrefs, neighbour, prefs, caches, support;
    QByteArray uriList;
    QUrl url;

    explicit NeighbourWorld(const DropCase& c)
    {
        QString neighbourFolder = applications();
        QString neighbourName;
        if (c.form == Form::RawFolder) {
            AppBundle(applications() + "/Sub", "In.app").identifier("com.example.dropped").create();
            dropped = std::make_unique<fixtures::ByteNamed>(applications() + "/Sub", c.name);
            neighbourFolder += "/" + dropped->shownName();
            neighbourName = droppedName = "In.app";
            uriList = dropped->rawUri("In.app") + "\r\n";
        } else {
            dropped = std::make_unique<fixtures::ByteNamed>(
                AppBundle(applications(), "Dropped.app").identifier("com.example.dropped").create(), c.name);
            neighbourName = droppedName = dropped->shownName();
            uriList = dropped->rawUri() + "\r\n";
            url = dropped->url();
        }
        droppedPrefs = File(inHome("Library/Preferences/com.example.dropped.plist"), "its own");
        neighbour = AppBundle(neighbourFolder, neighbourName).identifier("com.example.neighbour").create();
        prefs = File(inHome("Library/Preferences/com.example.neighbour.plist"), "prefs");
        caches = inHome("Library/Caches/com.example.neighbour");
        File(caches + "/cache.db", QByteArray(3000, 'c'));
        support = inHome("Library/Application Support/" + neighbourName.chopped(4));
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
        EXPECT_TRUE(messages.first().startsWith(u'"' + droppedName + QStringLiteral("\" cannot be uninstalled.")))
            << messages.first().toStdString();
    }
};

class ByteNamedDrop : public ::testing::TestWithParam<DropCase> {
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

    // Drops the item on the target as the case's drag source names it.
    void DropIt(QWidget* target)
    {
        if (GetParam().form == Form::Encoded)
            DropUrls(target, {world.url});
        else
            DropUriList(target, world.uriList);
    }

    NeighbourWorld world{GetParam()};
    TestHost host;
    QStringList listed;
};

TEST_P(ByteNamedDrop, OnTheUninstallPaneNothingIsListedOrErased)
{
    DropIt(host.uninstall->cvsDropHere());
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

    DropIt(list->viewport());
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

// The neighbour, dropped itself as "file://localhost/…" beside the byte-named item, is
// what is listed and erased, with its files; the byte-named item and its preference
// file stay.
TEST_P(ByteNamedDrop, TheNeighbourDroppedItselfIsErasedExactly)
{
    DropUriList(host.uninstall->cvsDropHere(), "file://localhost" + QFile::encodeName(world.neighbour) + "\r\n");
    EraseWhatTheUninstallPaneHolds();
    EXPECT_TRUE(listed.contains(world.neighbour)) << listed.join(" | ").toStdString();
    EXPECT_TRUE(listed.contains(world.prefs)) << listed.join(" | ").toStdString();
    EXPECT_FALSE(Exists(world.neighbour));
    EXPECT_FALSE(Exists(world.prefs));
    EXPECT_TRUE(world.dropped->exists());
    EXPECT_TRUE(Exists(world.droppedPrefs));
    EXPECT_TRUE(world.messages.isEmpty()) << world.messages.join(" | ").toStdString();
}

const DropCase kDropCases[] = {{"Caf\xE9.app", Form::Encoded},
                               {"Z\xFF.app", Form::Encoded},
                               {"Caf\xE9.app", Form::Raw},
                               {"Z\xFF.app", Form::Raw},
                               {"Sub\xE9", Form::RawFolder}};

const char* const kDropCaseNames[] = {"E9", "FF", "RawE9", "RawFF", "RawE9InFolder"};

INSTANTIATE_TEST_SUITE_P(Names, ByteNamedDrop, ::testing::ValuesIn(kDropCases),
                         [](const auto& info) { return std::string(kDropCaseNames[info.index]); });

// Many items whose names are not text, dropped at once: the message names a bounded
// few of them and says how many more, and its box, OK button and all, stays on the
// screen, where it listed every name and grew far past the screen's foot.
TEST(ManyByteNamedItems, TheMessageNamesAFewAndSaysHowManyMore)
{
    PanesWorld world;
    TestHost host;
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, kWindowTimeoutMs));
    const QByteArray folder = QFile::encodeName(world.home.path()) + "/Dropped";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QString longName = QString(40, u'w') + QStringLiteral(" long name ") + QString(40, u'v');
    const struct {
        const char* name;
        int count;
        QByteArray stem;  // each item is stem, its number, 0xE9
        int named;        // the names the message shows
    } cases[] = {
        {"two", 2, "Item", 2},
        {"a dozen", 12, "Item", 12},
        {"one past a dozen", 13, "Item", 12},
        {"1,999", 1999, "Item", 12},
        {"long names", 40, longName.toUtf8(), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray uriList;
        QList<QByteArray> made;
        for (int i = 0; i < c.count; ++i) {
            const QByteArray path = folder + "/" + c.stem + QByteArray::number(i) + "\xE9";
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
            made << path;
            uriList += "file://" + path + "\r\n";
        }
        QString message;
        int boxHeight = 0, buttonBottom = 0, screenHeight = 0;
        {
            fixtures::ScopedModalRunner capture([&](WindowBRX& w) {
                if (auto* box = w.findChild<ccMsgBox*>()) {
                    message = box->property(ccMsgBox::kMessageProperty).toString();
                    buttonBottom = box->btnDismiss()->mapTo(&w, QPoint(0, box->btnDismiss()->height())).y();
                }
                boxHeight = w.height();
                screenHeight = w.screen()->availableGeometry().height();
                w.close();
            });
            DropUriList(host.uninstall->cvsDropHere(), uriList);
            ASSERT_TRUE(WaitFor([&message] { return !message.isEmpty(); }, 30000));
        }
        for (const QByteArray& path : made) ::unlink(path.constData());

        const QString header = message.section(QStringLiteral("\n\n"), 0, 0);
        EXPECT_EQ(header.count(u'"'), 2 * c.named) << header.toStdString();
        const int more = c.count - c.named;
        EXPECT_EQ(header.endsWith(QStringLiteral(",\nand %1 more.").arg(more)), more > 0) << header.toStdString();
        EXPECT_TRUE(header.startsWith(QStringLiteral("These items cannot be uninstalled: \"") +
                                      QString::fromUtf8(c.stem) + QStringLiteral("0\uFFFD\"")))
            << header.toStdString();
        EXPECT_LE(boxHeight, screenHeight);
        EXPECT_LE(buttonBottom, boxHeight);
        EXPECT_EQ(host.uninstall->panMain()->currentIndex(), ccUninstall::kPageDrop);
    }
    ::rmdir(folder.constData());
}

}  // namespace
