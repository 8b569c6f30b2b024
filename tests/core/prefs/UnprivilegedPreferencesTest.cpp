// A preference file the user may not read (left owned by root after a run with
// administrator rights, say). Root reads every file, so the store runs as the
// unprivileged user 65534 in a second process; as root this case would prove nothing.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/core/prefs/PrefsChild.h"

namespace {

constexpr uid_t kNobody = 65534;
const QString kDomain = QStringLiteral("com.example.Locked");

bool Own(const QString& path, uid_t owner, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    return ::chown(native.constData(), owner, owner) == 0 && ::chmod(native.constData(), mode) == 0;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

}  // namespace

TEST(UnprivilegedPreferences, AFileWeMayNotReadIsNeverReplaced)
{
    if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root (CI runs as root)";
    // Not below this process's own temporary folder, which the other user cannot enter.
    QTemporaryDir base("/tmp/purgelane-prefs-XXXXXX");
    ASSERT_TRUE(base.isValid());
    ASSERT_TRUE(Own(base.path(), 0, 0755));
    const QString home = base.path() + "/home";
    const QString tmp = base.path() + "/tmp";
    const QString preferences = home + "/Library/Preferences";
    ASSERT_TRUE(QDir().mkpath(preferences));
    ASSERT_TRUE(QDir().mkpath(tmp));
    for (const QString& folder : {home, home + "/Library", preferences, tmp}) ASSERT_TRUE(Own(folder, kNobody, 0700));

    // The user's own folder, so a rename over the file would succeed: only the
    // store's own care keeps what the file holds.
    const QByteArray kept =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>Kept</key><string>yes</string></dict></plist>\n";
    auto write = [&](const QString& path, uid_t owner) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kept);
        f.close();
        ASSERT_TRUE(Own(path, owner, 0600));
    };
    const QString file = preferences + "/" + kDomain + ".plist";
    write(file, 0);
    // A file of the user's own beside it shows that the child really reaches the folder.
    write(preferences + "/com.example.Open.plist", kNobody);

    const prefs_child::Result result = prefs_child::RunAsNobody(
        home, tmp, {"get:com.example.Open:Kept", "get:" + kDomain + ":Kept", "tryset:" + kDomain + ":New=value"});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    ASSERT_TRUE(result.output.contains("uid=65534\n")) << "the child must really run as the other user";
    // The user's own file is read, the locked one reads as empty.
    ASSERT_TRUE(result.output.contains("uid=65534\nKept=yes\nKept=<nil>\n")) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains("synchronized=false\n")) << result.output.toStdString();

    // The file is exactly as it was, still root's, and nothing was left beside it.
    EXPECT_EQ(ReadFile(file), kept);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(QDir(preferences).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{kDomain + ".plist", "com.example.Open.plist"}));
}
