/*
 * Runs the custom removal operations by name and checks what they leave behind: the desktop's
 * recent list, the clipboard, files and the records of errors. One helper resolves a rule to see
 * whether there is anything to remove, the others execute a found item and turn its records into
 * lines of text. Tests that touch files work below a temporary home. The hooks are process-wide,
 * and which set is installed decides whether an operation can reach the clipboard, so tests that
 * depend on them install them first.
 */
#include <gtest/gtest.h>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "rules/RecentItems.h"
#include "rules/RemovalRules.h"
#include "rules/SystemClipboard.h"
#include "rules/TR9RemItem_CustomOperation.h"
#include "rules/gui/RemovalRulesGui.h"
#include "tests/fixtures/TempHome.h"
#include "tests/rules/RulesFixtures.h"
#include "ui/graphics/PictureBRX.h"
#include "ui/graphics/ProjectPictures.h"

using namespace rulestest;

namespace {

// The tests expect 0 or 1, since an operation is found as a whole: two Skype accounts still make
// one item.
size_t resolvedCount(const QString& operation)
{
    auto rule = TR9RemItem_CustomOperation::Create();
    rule->CommandID = operation;
    rule->Resolve();
    return rule->FoundItems->size();
}

bool execute(TRFoundItem& item, QStringList& records, bool& needsAdmin)
{
    std::vector<ErrorMessageBRX> list;
    // Starts as true so that a later check for false proves that Execute cleared it.
    needsAdmin = true;
    const bool result = item.Execute(list, needsAdmin);
    records = Lines(list);
    return result;
}

// For operations that must succeed without administrator rights. The item is built by hand and not
// taken from Resolve, so an operation also runs when there is nothing to find. The checks do not
// stop the test, and the records come back either way.
QStringList execute(const QString& operation)
{
    TRFoundItem item;
    item.Type = 3;
    item.SourceCustomCommandUID = operation;
    QStringList records;
    bool needsAdmin = true;
    EXPECT_TRUE(execute(item, records, needsAdmin)) << qPrintable(operation);
    EXPECT_FALSE(needsAdmin);
    return records;
}

// Holds each kind the operations tell apart: two documents, one application and two servers. The
// entry for notes.txt has no MIME type and still has to count as a document.
const QByteArray kRecentList = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/someone/Report.odt" added="2024-01-01T00:00:00Z">
    <info><metadata owner="http://freedesktop.org"><mime:mime-type type="application/vnd.oasis.opendocument.text"/></metadata></info>
  </bookmark>
  <bookmark href="file:///usr/share/applications/editor.desktop">
    <info><metadata owner="http://freedesktop.org"><mime:mime-type type="application/x-desktop"/></metadata></info>
  </bookmark>
  <bookmark href="smb://fileserver/share/"/>
  <bookmark href="sftp://someone@host.example/home"/>
  <bookmark href="file:///home/someone/notes.txt"/>
</xbel>
)";

// Reads the first href of each line, so the list must keep one bookmark a line. The marker "(no
// list)" tells a missing file from a list with no entries left.
QStringList recentHrefs()
{
    QFile file(Home() + "/.local/share/recently-used.xbel");
    if (!file.open(QIODevice::ReadOnly)) return {"(no list)"};
    QStringList hrefs;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (const int at = line.indexOf("href=\""); at >= 0) {
            // Six is the length of href=" with its quote, so the text starts right after it and
            // runs to the next quote.
            const int start = at + 6;
            hrefs << QString::fromUtf8(line.mid(start, line.indexOf('"', start) - start));
        }
    return hrefs;
}

}  // namespace

TEST(CustomOperations, PresenceOfTheDatabaseOperations)
{
    fixtures::TempHome home;
    const QStringList databaseOperations = {
        "ChromeFormValuesDB", "ChromeSiteIconsDB", "CaminoHistory", "FireFox3History", "FireFox3InputHistory",
        "FireFox3SiteIcons",  "SkypeChatHistory",  "SkypeAccounts", "SkypeVoiceMail",  "OperaFormValuesDB"};
    for (const QString& id : databaseOperations) EXPECT_EQ(resolvedCount(id), 0u) << qPrintable(id);
    const QString support = "Library/Application Support/";
    // One file stands in for several operations: the single places.sqlite answers all three
    // Firefox ones. For Camino a name that merely begins with places.sqlite is enough.
    for (const QString& file : QStringList{"Google/Chrome/Default/Web Data", "Camino/places.sqlite-old",
                                           "Firefox/Profiles/x.default/places.sqlite", "Skype/one/main.db",
                                           "Skype/two/main.db", "com.operasoftware.Opera/Web Data"})
        WriteHomeFile(support + file, "x");
    for (const QString& id : databaseOperations) EXPECT_EQ(resolvedCount(id), 1u) << qPrintable(id);
    // The recent lists count as found although this home has no list file; running them is then a
    // harmless no-op.
    for (const QString& id : QStringList{"FinderApplications", "FinderDocuments", "FinderServers"})
        EXPECT_EQ(resolvedCount(id), 1u);
    for (const QString& id : QStringList{"PurgeLocations", "", "NoSuchThing"}) EXPECT_EQ(resolvedCount(id), 0u);
}

// The recent lists: each kind takes its own entries out of the desktop's list.
TEST(CustomOperations, RecentItems)
{
    RemovalRulesGui::InstallHooks();
    struct Case {
        QString operation;
        QStringList left;
    };
    // Each case names the entries that must remain, in their old order. The lower-case name shows
    // that operations are matched without regard to case.
    const std::vector<Case> cases = {
        {"FinderServers",
         {"file:///home/someone/Report.odt", "file:///usr/share/applications/editor.desktop",
          "file:///home/someone/notes.txt"}},
        {"FinderDocuments",
         {"file:///usr/share/applications/editor.desktop", "smb://fileserver/share/",
          "sftp://someone@host.example/home"}},
        {"finderapplications",
         {"file:///home/someone/Report.odt", "smb://fileserver/share/", "sftp://someone@host.example/home",
          "file:///home/someone/notes.txt"}},
    };
    for (const Case& c : cases) {
        fixtures::TempHome home;
        WriteHomeFile(".local/share/recently-used.xbel", kRecentList);
        QList<int32_t> ownListCleared;
        // Besides the desktop's list, the operation has to clear the program's own list, exactly
        // once per run.
        RecentItems::SetOwnListCleaner([&](int32_t kind) { ownListCleared << kind; });
        EXPECT_TRUE(execute(c.operation).isEmpty());
        EXPECT_EQ(recentHrefs(), c.left) << qPrintable(c.operation);
        EXPECT_EQ(ownListCleared.size(), 1);
        // The cleaner refers to a local of this round, so it must be taken out before that goes
        // away.
        RecentItems::SetOwnListCleaner({});
    }
    fixtures::TempHome home;
    EXPECT_TRUE(execute("FinderDocuments").isEmpty());  // no list: nothing recent
    // A list that cannot be parsed gives a record with the path and reason, while the operation
    // itself still answers true.
    const QString damaged = WriteHomeFile(".local/share/recently-used.xbel", "<xbel><bookmark");
    EXPECT_EQ(execute("FinderDocuments"), QStringList{"1|Could not clear the recent items list.|" + damaged +
                                                      ": the list is not a bookmark file.|-1"});
}

// Taking entries out keeps the list's own layout: the file never grows, however
// its lines were laid out, and a list nested deeper than the format ever is is left
// alone with a reason.
TEST(CustomOperations, RecentListsKeepTheirLayoutAndRefuseDeepNesting)
{
    RemovalRulesGui::InstallHooks();
    // This entry is a document, so clearing servers must keep it; every copy of it is counted
    // afterwards.
    const QByteArray entry =
        "<bookmark href=\"file:///home/someone/a.txt\"><info><metadata owner=\"x\">"
        "<mime:mime-type type=\"text/plain\"/></metadata></info></bookmark>";
    const QByteArray server = "<bookmark href=\"smb://fileserver/share/\"/>";
    const QByteArray head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xbel version=\"1.0\" "
        "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">";
    const auto nested = [](int levels) {
        // A bookmark whose info holds elements nested until the list has that many levels.
        QByteArray open, close;
        // The list element is level 1 and the bookmark level 2, so the info elements start at 3:
        // nested(5) holds three of them. The bookmark is a server entry, so a list within the
        // limit has something to remove.
        for (int level = 3; level <= levels; ++level) {
            open += "<info>";
            close.prepend("</info>");
        }
        return "<bookmark href=\"smb://deep/\">" + open + close + "</bookmark>";
    };
    // The file comes from the source tree, so the test needs that folder at run time.
    QFile hostile(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/R1-recently-used-depth-5000.xbel");
    ASSERT_TRUE(hostile.open(QIODevice::ReadOnly));
    const QByteArray hostileList = hostile.readAll();
    struct Case {
        const char* what;
        QByteArray list;
        RecentItems::ListResult result;
        int linesRemoved;  // the server entries stood on lines of their own
    };
    // A line break goes only with an entry that had a line to itself: two servers on one shared
    // line remove none, one on its own line removes one. The two depth cases sit on either side of
    // kMaxListDepth, so moving the limit's comparison by one fails one of them.
    const std::vector<Case> cases = {
        {"one line", head + entry + server + entry + server + "</xbel>", RecentItems::ListResult::Changed, 0},
        {"one entry a line", head + "\n  " + entry + "\n  " + server + "\n  " + entry + "\n</xbel>\n",
         RecentItems::ListResult::Changed, 1},
        {"tabs", head + "\n\t" + server + "\n\t\t" + entry + "\n</xbel>", RecentItems::ListResult::Changed, 1},
        {"nothing of the kind", head + entry + "</xbel>", RecentItems::ListResult::Unchanged, 0},
        {"as deep as may be", head + entry + nested(RecentItems::kMaxListDepth) + "</xbel>",
         RecentItems::ListResult::Changed, 0},
        {"one level deeper", head + entry + nested(RecentItems::kMaxListDepth + 1) + "</xbel>",
         RecentItems::ListResult::Refused, 0},
        {"5,000 deep", hostileList, RecentItems::ListResult::Refused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray rewritten;
        QString problem;
        EXPECT_EQ(RecentItems::RemoveEntries(c.list, RecentItems::kRecentServers, rewritten, problem), c.result);
        if (c.result == RecentItems::ListResult::Changed) {
            // At least one server entry's bytes must be gone; a rewrite that reformats the rest
            // would break this bound.
            EXPECT_LE(rewritten.size(), c.list.size() - server.size());
            EXPECT_FALSE(rewritten.contains("smb://")) << rewritten.constData();
            EXPECT_EQ(rewritten.count("file:///home/someone/a.txt"), c.list.count("file:///home/someone/a.txt"));
            EXPECT_EQ(rewritten.count('\n'), c.list.count('\n') - c.linesRemoved);
        }
        if (c.result == RecentItems::ListResult::Refused) {
            EXPECT_EQ(problem, "the list is nested deeper than a bookmark file ever is.");
        }

        // The same through the operation, on the desktop's list.
        fixtures::TempHome home;
        const QString path = WriteHomeFile(".local/share/recently-used.xbel", c.list);
        const QStringList records = execute("FinderServers");
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        const QByteArray stored = after.readAll();
        if (c.result == RecentItems::ListResult::Refused) {
            EXPECT_EQ(records, QStringList{"1|Could not clear the recent items list.|" + path +
                                           ": the list is nested deeper than a bookmark file ever is.|-1"});
            EXPECT_EQ(stored, c.list);
        } else {
            EXPECT_TRUE(records.isEmpty());
            // The operation must store exactly what the direct call produced, and must leave the
            // bytes alone if there was nothing to take out.
            EXPECT_EQ(stored, c.result == RecentItems::ListResult::Changed ? rewritten : c.list);
        }
    }
}

TEST(CustomOperations, Clipboard)
{
    RemovalRules::InstallHooks();
    // Takes away any clipboard object that an earlier test in the same process left installed.
    SystemClipboard::Install({});
    QGuiApplication::clipboard()->setText("secret");
    EXPECT_EQ(resolvedCount("Clipboard"), 0u);  // no clipboard object: nothing found
    // Without a clipboard object the operation still succeeds with no record, and the text stays.
    EXPECT_TRUE(execute("Clipboard").isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "secret");

    // These hooks bring the clipboard object. After the clean, the empty clipboard no longer
    // counts as something to find.
    RemovalRulesGui::InstallHooks();
    EXPECT_EQ(resolvedCount("Clipboard"), 1u);
    EXPECT_TRUE(execute("Clipboard").isEmpty());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_EQ(resolvedCount("Clipboard"), 0u);
}

TEST(CustomOperations, DispatchResults)
{
    RemovalRulesGui::InstallHooks();
    fixtures::TempHome home;
    // Unknown and empty names answer true with no record, so a caller cannot tell them from work
    // done.
    EXPECT_TRUE(execute("NoSuchThing").isEmpty());
    EXPECT_TRUE(execute("").isEmpty());
    // A database operation that reported failures still answers true.
    EXPECT_EQ(execute("OperaFormValuesDB"), QStringList{"0|No Opera web data found.||-1"});

    // PurgeLocations hands the item to the file and folder rule.
    const QString file = WriteHomeFile("purge/me.txt", "x");
    // The item carries a real file here, because this operation acts on the item's own path and
    // not on a place it knows.
    TRFoundItem item(FolderItem(file), false, false, true);
    item.Type = 3;
    item.SourceCustomCommandUID = "PurgeLocations";
    QStringList records;
    bool needsAdmin = true;
    EXPECT_TRUE(execute(item, records, needsAdmin));
    EXPECT_FALSE(needsAdmin);
    EXPECT_FALSE(QFile::exists(file));
    const QString kept = WriteHomeFile("purge/kept.txt", "x");
    // Differs from the item above in the third argument, which makes the file rule fail and ask
    // for administrator rights. Unlike a database operation, the failure comes through as false,
    // and the file is still there.
    TRFoundItem forced(FolderItem(kept), false, true, true);
    forced.Type = 3;
    forced.SourceCustomCommandUID = "purgelocations";
    EXPECT_FALSE(execute(forced, records, needsAdmin));
    EXPECT_TRUE(needsAdmin);
    EXPECT_TRUE(QFile::exists(kept));
}

TEST(CustomOperations, MiniIconsOfTheRuleTypes)
{
    // The pictures are looked up below this folder, so it has to be set before the first icon is
    // asked for. It is a global setting and is cleared at the end for the tests that follow.
    ProjectPictures::SetResourcesFolder(PURGELANE_APP_DIR "/Contents/Resources");
    for (int32_t type = 0; type < 4; ++type) {
        const auto icon = RemovalRulesGui::Get16pxIcon(type);
        // Stops the test on a missing icon, since the lines below read through the pointer.
        ASSERT_TRUE(icon) << type;
        ASSERT_TRUE(icon->Pic);
        ASSERT_TRUE(icon->Pic2x);
        EXPECT_EQ(icon->Pic->Width(), 16);
        EXPECT_EQ(icon->Pic2x->Width(), 32);
    }
    // Types just outside 0 to 3 give no icon rather than a neighbour's.
    EXPECT_FALSE(RemovalRulesGui::Get16pxIcon(-1));
    EXPECT_FALSE(RemovalRulesGui::Get16pxIcon(4));
    ProjectPictures::SetResourcesFolder(QString());
}
