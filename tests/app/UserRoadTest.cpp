// The road a user takes, end to end: the program as scripts/run builds and starts
// it (the bundle's own program, on the demo that scripts/run lays out, as an
// ordinary user), an application picked by dropping it or by sending it from the
// Apps pane, its items partly unchecked, erased; then the disk is compared with what
// the list had checked. The program is driven through its test script
// (PURGELANE_DRIVE_SCRIPT), which it follows only when it does not run as root: as
// root (CI) the test runs it, and the demo's layout, as the unprivileged user 65534.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <clocale>

#include "tests/app/RealStart.h"
#include "tests/fixtures/CommaLocale.h"

namespace {

constexpr uid_t kNobody = realstart::kOtherUser;

using realstart::RunAsUser;

// Every name below folder, links not followed.
QSet<QString> Tree(const QString& folder)
{
    QSet<QString> paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) paths.insert(it.next());
    return paths;
}

bool Within(const QString& path, const QString& item)
{
    return path == item || path.startsWith(item + '/');
}

// The lines of a report, split at the tabs.
QList<QStringList> Report(const QString& file)
{
    QList<QStringList> lines;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return lines;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
        lines << line.split('\t');
    return lines;
}

QString Value(const QList<QStringList>& report, const QString& key)
{
    for (const QStringList& fields : report)
        if (fields.value(0) == key) return fields.value(1);
    return QStringLiteral("<none>");
}

// The paths of the report's lines of this key whose check field is `checked`
// (-1: any).
QStringList Paths(const QList<QStringList>& report, const QString& key, int checked = -1)
{
    QStringList paths;
    for (const QStringList& fields : report) {
        if (fields.value(0) != key) continue;
        if (key == QLatin1String("uninstall-app")) {
            paths << fields.value(1);
        } else if (checked < 0 || fields.value(1).toInt() == checked) {
            paths << fields.value(2);
        }
    }
    return paths;
}

class UserRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(scratch.path()).constData(), kNobody, kNobody), 0);
        }
        QString out;
        ASSERT_EQ(
            RunAsUser(QStringLiteral(PURGELANE_BINARY_DIR "/tests/app/demo_layout"), {demo()}, Environment(), &out), 0)
            << out.toStdString();
        ASSERT_TRUE(QDir(home()).exists());
        QDir().mkpath(demo() + "/tmp");
        QDir().mkpath(scratch.path() + "/run");
        ::chmod(QFile::encodeName(scratch.path() + "/run").constData(), 0700);
        if (::geteuid() == 0) {
            for (const QString& d : {demo() + "/tmp", scratch.path() + "/run"}) {
                ASSERT_EQ(::chown(QFile::encodeName(d).constData(), kNobody, kNobody), 0);
            }
        }
    }

    QString demo() const { return scratch.path() + "/demo"; }
    QString home() const { return demo() + "/home"; }
    QString system() const { return demo() + "/system"; }
    QString report(const char* name) const { return scratch.path() + "/" + name + ".txt"; }

    // What scripts/run gives the program, without a maker's server to talk to.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env;
        const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
        for (const QString& name : ours.keys())
            if (!name.startsWith("PURGELANE_") && !name.startsWith("XDG_") && !name.startsWith("QT_"))
                env.insert(name, ours.value(name));
        env.insert("HOME", home());
        env.insert("PURGELANE_SYSTEM_ROOT", system());
        env.insert("TMPDIR", demo() + "/tmp");
        env.insert("XDG_CONFIG_HOME", home() + "/.config");
        env.insert("XDG_CACHE_HOME", home() + "/.cache");
        env.insert("XDG_DATA_HOME", home() + "/.local/share");
        env.insert("XDG_RUNTIME_DIR", scratch.path() + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // A closed port on loopback: the checks at start-up fail at once, quietly.
        env.insert("PURGELANE_MAKER_SERVER", "http://127.0.0.1:9");
        return env;
    }

    // Runs the program on the demo through the script's steps, until it quits.
    void Drive(const QStringList& steps)
    {
        const QString script = scratch.path() + "/script.txt";
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        f.write((steps.join('\n') + "\nquit\n").toUtf8());
        f.close();
        ::chmod(QFile::encodeName(script).constData(), 0644);
        QProcessEnvironment env = Environment();
        env.insert("PURGELANE_DRIVE_SCRIPT", script);
        QString out;
        EXPECT_EQ(RunAsUser(realstart::ProgramPath(), {}, env, &out), 0) << out.toStdString();
        EXPECT_FALSE(out.contains("ScriptDriver:")) << out.toStdString();
    }

    QTemporaryDir scratch{QStringLiteral("/tmp/purgelane-road-XXXXXX")};
};

// Dropped, two items unchecked, erased: exactly the checked items are gone, the
// result says so, and the application has left the Uninstall and Apps lists.
TEST_F(UserRoad, ADroppedApplicationLosesExactlyItsCheckedItems)
{
    const QString app = system() + "/Applications/Inkwell.app";
    const QString documents = home() + "/Documents/Inkwell Files";
    const QString logs = home() + "/Library/Logs/Inkwell";
    const QSet<QString> before = Tree(demo());
    Drive({"drop " + app, "uncheck " + documents, "uncheck " + logs, "report " + report("listed"), "click btnErase",
           "report " + report("result"), "click btnBack", "report " + report("back"), "pane 1",
           "report " + report("apps")});

    const QList<QStringList> listed = Report(report("listed"));
    ASSERT_EQ(Paths(listed, "uninstall-app"), QStringList{app});
    const QStringList checked = Paths(listed, "uninstall-item", 1);
    EXPECT_EQ(Paths(listed, "uninstall-item", 0), (QStringList{documents, logs})) << "unchecked";
    ASSERT_TRUE(checked.contains(app));
    ASSERT_GE(checked.size(), 4);

    // On the disk: every checked item went with all it held, and nothing else did.
    const QSet<QString> after = Tree(demo());
    for (const QString& item : checked) EXPECT_FALSE(after.contains(item)) << item.toStdString();
    for (const QString& path : before - after) {
        const bool ofAChecked =
            std::any_of(checked.begin(), checked.end(), [&path](const QString& item) { return Within(path, item); });
        EXPECT_TRUE(ofAChecked) << "erased but not checked: " << path.toStdString();
    }
    for (const QString& kept : {documents, logs, system() + "/Applications/Tally Sheets.app"})
        EXPECT_TRUE(after.contains(kept)) << kept.toStdString();

    const QList<QStringList> result = Report(report("result"));
    EXPECT_EQ(Value(result, "uninstall-erase-page"), "1");
    EXPECT_EQ(Value(result, "uninstall-erase-message"), "Erasure Complete!");
    EXPECT_EQ(Value(result, "uninstall-erase-picture"), "picErasureComplete");
    EXPECT_EQ(Value(result, "uninstall-erase-errors"), "0");
    const QList<QStringList> back = Report(report("back"));
    EXPECT_EQ(Value(back, "uninstall-page"), "0");
    EXPECT_TRUE(Paths(back, "uninstall-app").isEmpty());
    const QStringList apps = Paths(Report(report("apps")), "apps-row");
    EXPECT_FALSE(apps.contains(app));
    EXPECT_TRUE(apps.contains(system() + "/Applications/Tally Sheets.app")) << apps.join('|').toStdString();
}

// Sent from the Apps pane, erased, and part of the bundle cannot go: the result says
// so, and the Uninstall and Apps lists keep the application that is still there.
TEST_F(UserRoad, ASentApplicationThatCannotGoWhollyStaysListed)
{
    const QString app = system() + "/Applications/Tally Sheets.app";
    const QString locked = app + "/Contents/Resources/Help";
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    const QSet<QString> before = Tree(demo());
    Drive({"pane 1", "check " + app, "click btnSendToUninstaller", "report " + report("listed"), "click btnErase",
           "report " + report("result"), "click btnBack", "report " + report("back"), "pane 1",
           "report " + report("apps")});
    ::chmod(QFile::encodeName(locked).constData(), 0755);

    const QList<QStringList> listed = Report(report("listed"));
    ASSERT_EQ(Paths(listed, "uninstall-app"), QStringList{app});
    const QStringList checked = Paths(listed, "uninstall-item", 1);
    ASSERT_TRUE(checked.contains(app));
    ASSERT_GE(checked.size(), 4);

    const QSet<QString> after = Tree(demo());
    EXPECT_TRUE(after.contains(locked + "/index.html"));
    for (const QString& item : checked)
        if (item != app) {
            EXPECT_FALSE(after.contains(item)) << item.toStdString();
        }
    for (const QString& path : before - after) {
        const bool ofAChecked =
            std::any_of(checked.begin(), checked.end(), [&path](const QString& item) { return Within(path, item); });
        EXPECT_TRUE(ofAChecked) << "erased but not checked: " << path.toStdString();
    }

    const QList<QStringList> result = Report(report("result"));
    EXPECT_EQ(Value(result, "uninstall-erase-message"), "Some Items Could Not Be Erased");
    EXPECT_EQ(Value(result, "uninstall-erase-picture"), "picErasureIncomplete");
    EXPECT_EQ(Value(result, "uninstall-erase-errors"), "1");
    const QList<QStringList> back = Report(report("back"));
    EXPECT_EQ(Value(back, "uninstall-page"), "2");
    EXPECT_EQ(Paths(back, "uninstall-app"), QStringList{app});
    EXPECT_EQ(Paths(back, "uninstall-item"), QStringList{app});
    EXPECT_TRUE(Paths(Report(report("apps")), "apps-row").contains(app));
}

// Started in a locale that writes 0.5 as "0,5", the program rewrites its own
// preference file with every number it held: reals keep their fractions and
// exponents (the C library's conversions follow the user's locale once the
// application object exists), integers read in decimal whatever their leading zeros.
TEST_F(UserRoad, ItsOwnPreferencesKeepTheirNumbersInACommaLocale)
{
    QProcessEnvironment env = Environment();
    {
        const fixtures::CommaLocale comma;
        if (comma.available()) {
            const QString name = QString::fromLatin1(std::setlocale(LC_NUMERIC, nullptr));
            env.insert("LANG", name);
            env.insert("LC_ALL", name);
        }
    }
    const QString folder = home() + "/Library/Preferences";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/com.brellix.Purgelane.plist";
    const QByteArray written =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>RoadRatio</key><real>1.5</real><key>RoadSmall</key><real>-2.5e-07</real>"
        "<key>RoadList</key><array><real>0.1</real><real>1.25e+300</real></array>"
        "<key>RoadCount</key><integer>0123</integer></dict></plist>\n";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(written);
    f.close();
    if (::geteuid() == 0) {
        for (const QString& path : {home() + "/Library", folder, file})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    }

    const QString script = scratch.path() + "/script.txt";
    QFile steps(script);
    ASSERT_TRUE(steps.open(QIODevice::WriteOnly | QIODevice::Text));
    steps.write("pane 1\npane 0\nquit\n");
    steps.close();
    ::chmod(QFile::encodeName(script).constData(), 0644);
    env.insert("PURGELANE_DRIVE_SCRIPT", script);
    QString out;
    EXPECT_EQ(RunAsUser(realstart::ProgramPath(), {}, env, &out), 0) << out.toStdString();

    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray now = f.readAll();
    ASSERT_NE(now, written) << "the program did not write its preferences";
    for (const char* kept :
         {"<real>1.5</real>", "<real>-2.4999999999999999e-07</real>", "<real>0.10000000000000001</real>",
          "<real>1.2500000000000001e+300</real>", "<integer>123</integer>"})
        EXPECT_TRUE(now.contains(kept)) << kept << "\n" << now.constData();
}

}  // namespace
