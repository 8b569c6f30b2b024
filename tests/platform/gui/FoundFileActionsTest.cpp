// Showing a found file in the file manager and opening it with the desktop's
// application reach the desktop only in a trusted start: with administrator rights
// the file manager or the application would run as root, and the user is asked to
// open the file himself.
#include "platform/gui/FoundFileActions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/SystemLog.h"
#include "tests/fixtures/ByteNamed.h"

namespace {

TEST(FoundFileActions, RevealAndLaunchReachTheDesktopOnlyInATrustedStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + "/Notes.txt";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    enum class Action { Reveal, Launch };
    const struct {
        const char* name;
        Action action;
        bool trusted;
        bool fileManagerAnswers;
        QStringList shown;
        QList<QUrl> opened;
        bool launched;
        int beeps;
        QStringList told;
    } cases[] = {
        {"reveal, trusted, a file manager answers", Action::Reveal, true, true, {path}, {}, false, 0, {}},
        {"reveal, trusted, no file manager",
         Action::Reveal,
         true,
         false,
         {path},
         {QUrl::fromLocalFile(dir.path())},
         false,
         0,
         {}},
        {"reveal, untrusted", Action::Reveal, false, true, {}, {}, false, 1, {}},
        {"launch, trusted", Action::Launch, true, true, {}, {QUrl::fromLocalFile(path)}, true, 0, {}},
        {"launch, untrusted",
         Action::Launch,
         false,
         true,
         {},
         {},
         false,
         0,
         {"Please open this item yourself:\n" + path}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList shown;
        QList<QUrl> opened;
        int beeps = 0;
        FoundFileActions::SetShowItemsHook([&](const QString& p) {
            shown << p;
            return c.fileManagerAnswers;
        });
        FoundFileActions::SetOpenUrlHook([&](const QUrl& url) {
            opened << url;
            return true;
        });
        PlatformHooks::SetBeep([&] { ++beeps; });
        QStringList told;
        PlatformHooks::SetPlainMessageBox([&](const QString& text) { told << text; });
        const SystemLog::Capture log;
        bool launched = false;
        EnvironmentTrust::TrustForTesting(c.trusted);
        if (c.action == Action::Reveal)
            FoundFileActions::RevealBRX(FolderItem(path));
        else
            launched = FoundFileActions::Launch(FolderItem(path));
        EnvironmentTrust::TrustForTesting(true);
        FoundFileActions::SetShowItemsHook(nullptr);
        FoundFileActions::SetOpenUrlHook(nullptr);
        PlatformHooks::SetBeep(nullptr);
        PlatformHooks::SetPlainMessageBox(nullptr);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(launched, c.launched);
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_EQ(told, c.told);
        // What was not done is logged with the file it was for.
        EXPECT_EQ(log.contains(path), !c.trusted) << log.lines().join('\n').toStdString();
    }
}

// A file whose name holds a byte that is not UTF-8, beside one whose name reads the
// same with U+FFFD in its place: the desktop takes paths as text, where the first's
// is the second's, so neither is shown nor opened in its place.
TEST(FoundFileActions, AnItemWhosePathIsNotTextIsNeitherShownNorOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plain(dir.path() + "/Plain.txt");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const fixtures::ByteNamed bytes(plain.fileName(), "Caf\xE9.txt");
    QFile neighbour(dir.path() + "/" + bytes.shownName());
    ASSERT_TRUE(neighbour.open(QIODevice::WriteOnly));
    neighbour.close();

    QStringList shown;
    QList<QUrl> opened;
    int beeps = 0;
    FoundFileActions::SetShowItemsHook([&](const QString& p) {
        shown << p;
        return true;
    });
    FoundFileActions::SetOpenUrlHook([&](const QUrl& url) {
        opened << url;
        return true;
    });
    PlatformHooks::SetBeep([&] { ++beeps; });
    const SystemLog::Capture log;
    EnvironmentTrust::TrustForTesting(true);
    const FolderItem item = FolderItem::FromNativePath(bytes.nativePath());
    FoundFileActions::RevealBRX(item);
    const bool launched = FoundFileActions::Launch(item);
    FoundFileActions::SetShowItemsHook(nullptr);
    FoundFileActions::SetOpenUrlHook(nullptr);
    PlatformHooks::SetBeep(nullptr);
    EXPECT_EQ(shown, QStringList());
    EXPECT_EQ(opened, QList<QUrl>());
    EXPECT_FALSE(launched);
    EXPECT_EQ(beeps, 2);
    ASSERT_EQ(log.lines().size(), 2) << log.lines().join('\n').toStdString();
    // The log names the item by its bytes, not by its neighbour's name.
    for (const QString& line : log.lines())
        EXPECT_TRUE(line.endsWith(": " + dir.path() + "/Caf\\351.txt")) << line.toStdString();
}

}  // namespace
