// The program reads its own bundle's Info.plist (its version, its name, whether it is
// an agent) by the rule of every reader of one: a pipe in its place is never waited
// for. The start goes on with what the program knows of itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <system_error>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/app/RealStart.h"

namespace {

// A start that goes on ends in seconds; a start that waits for a pipe's writer never
// does.
constexpr int kStartBoundMs = 60000;

// The build's bundle beside itself: its program (a link of the file, or a copy where
// that cannot be had, so that the program finds this bundle from its own path) and
// everything else it holds, but its Info.plist, through links.
bool LayOutBundle(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::create_directories((to + "/Contents/MacOS").toStdString(), error);
    if (error) return false;
    for (const QString& name : QDir(from + "/Contents").entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (name == "Info.plist" || name == "MacOS") continue;
        std::filesystem::create_symlink((from + "/Contents/" + name).toStdString(),
                                        (to + "/Contents/" + name).toStdString(), error);
        if (error) return false;
    }
    const std::string program = (from + "/Contents/MacOS/Purgelane").toStdString();
    const std::string copy = (to + "/Contents/MacOS/Purgelane").toStdString();
    std::filesystem::create_hard_link(program, copy, error);
    if (error) std::filesystem::copy_file(program, copy, error);
    return !error;
}

TEST(OwnInfoPlist, APipeInItsPlaceNeverHoldsTheStartUp)
{
    const QString built = QFileInfo(realstart::ProgramPath()).absoluteDir().absoluteFilePath("../..");
    const struct {
        const char* what;
        std::function<bool(const QByteArray&)> lay;
    } shapes[] = {
        {"a pipe", [](const QByteArray& path) { return ::mkfifo(path.constData(), 0644) == 0; }},
        {"a link to a pipe",
         [](const QByteArray& path) {
             return ::mkfifo((path + ".fifo").constData(), 0644) == 0 &&
                    ::symlink((path + ".fifo").constData(), path.constData()) == 0;
         }},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        QTemporaryDir scratch(QStringLiteral("/tmp/purgelane-own-info-XXXXXX"));
        ASSERT_TRUE(scratch.isValid());
        for (const char* folder : {"home", "root", "tmp", "run"}) ASSERT_TRUE(QDir(scratch.path()).mkpath(folder));
        ::chmod(QFile::encodeName(scratch.path() + "/run").constData(), 0700);
        if (::geteuid() == 0) {
            const gid_t group = realstart::GroupOf(realstart::kOtherUser);
            for (const char* folder : {"", "/home", "/root", "/tmp", "/run"})
                ASSERT_EQ(::chown(QFile::encodeName(scratch.path() + folder).constData(), realstart::kOtherUser, group),
                          0);
        }
        // With debugging on, the start names the program by its bundle's name too.
        const QString preferences = scratch.path() + "/home/Library/Preferences";
        ASSERT_TRUE(QDir().mkpath(preferences));
        QFile prefs(preferences + "/com.brellix.Purgelane.plist");
        ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
        prefs.write(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>ShowDebugMenu</key><true/></dict></plist>\n");
        ASSERT_TRUE(prefs.flush());
        prefs.close();
        if (::geteuid() == 0) {
            const gid_t group = realstart::GroupOf(realstart::kOtherUser);
            for (const QString& path : {scratch.path() + "/home/Library", preferences, prefs.fileName()})
                ASSERT_EQ(::chown(QFile::encodeName(path).constData(), realstart::kOtherUser, group), 0);
        }
        const QString bundle = scratch.path() + "/Purgelane.app";
        ASSERT_TRUE(LayOutBundle(built, bundle));
        ASSERT_TRUE(shape.lay(QFile::encodeName(bundle + "/Contents/Info.plist")));
        const QByteArray dir = QFile::encodeName(scratch.path());
        const QByteArray shot = dir + "/shot.png";
        QByteArray out;
        const int status = realstart::RunAsUserWithBytes(
            QFile::encodeName(bundle + "/Contents/MacOS/Purgelane"), {"--screenshot", shot},
            {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=" + dir + "/home", "PURGELANE_SYSTEM_ROOT=" + dir + "/root",
             "TMPDIR=" + dir + "/tmp", "XDG_RUNTIME_DIR=" + dir + "/run", "QT_QPA_PLATFORM=offscreen",
             "PURGELANE_MAKER_SERVER=http://127.0.0.1:9"},
            &out, realstart::kOtherUser, kStartBoundMs);
        EXPECT_EQ(status, 0) << out.constData();
        EXPECT_TRUE(QFileInfo(QString::fromUtf8(shot)).size() > 0) << out.constData();
    }
}

}  // namespace
