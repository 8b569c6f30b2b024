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

}  // namespace
