// A start with administrator rights that kept the invoking user's environment (sudo
// -E keeps HOME, TMPDIR and every QT_* and XDG_* variable) and took his command line:
// the bundle's own program, started as root with a second user's environment,
// arguments and folders, takes no code and no place from them. Each case starts the program once with --startup-probe
// (it quits after its first paint), in a mount namespace where root's home of the password database is a folder of the
// case's, so that the machine's own root home never receives what the start writes. The second user is 65534; his
// folders are his own. The display such a start shows its window on is a fake X server of the test's, which hears the
// cookie the start offers it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>

#include "tests/app/FakeXServer.h"
#include "tests/app/RealStart.h"
#include "tests/fixtures/OpenCounter.h"

namespace {

using realstart::kOtherUser;

// A bound far above what a start takes, which the test reaches only when the
// start hangs.
constexpr int kDisplayStartBoundMs = 60000;

// A font of the system's that a configuration of the user's can list again.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

QString PluginFileName()
{
    return QFileInfo(QStringLiteral(PURGELANE_MARKER_PLUGIN)).fileName();
}

// Every name below folder, links not followed.
QStringList Tree(const QString& folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) paths << it.next();
    return paths;
}

// The folders of one start: root's home (of the password database, in the start's
// namespace), a folder of root's that the user's files name, and the user's folders.
class Layout {
public:
    explicit Layout(const QString& base) : m_base(base)
    {
        Folder("", 0755, 0);
        Folder("root-home", 0700, 0);
        Folder("root-folder", 0755, 0);
        for (const char* folder : {"user", "user/home", "user/home/.config", "user/tmp"})
            Folder(folder, 0755, kOtherUser);
    }

    QString At(const QString& relative) const { return m_base + "/" + relative; }
    QString RootHome() const { return At("root-home"); }
    QString RootFolder() const { return At("root-folder"); }
    QString UserHome() const { return At("user/home"); }

    // A folder of owner's with mode, its parents made as needed.
    QString Folder(const QString& relative, mode_t mode, uid_t owner) const
    {
        const QString path = relative.isEmpty() ? m_base : At(relative);
        EXPECT_TRUE(QDir().mkpath(path)) << path.toStdString();
        Own(path, owner);
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
        return path;
    }
    QString File(const QString& relative, const QByteArray& bytes, uid_t owner) const
    {
        QFile f(At(relative));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << f.fileName().toStdString();
        f.write(bytes);
        f.close();
        Own(f.fileName(), owner);
        return f.fileName();
    }
    QString Copy(const QString& from, const QString& relative, uid_t owner) const
    {
        const QString to = At(relative);
        EXPECT_TRUE(QFile::copy(from, to)) << from.toStdString() << " -> " << to.toStdString();
        Own(to, owner);
        return to;
    }
    QString Link(const QString& relative, const QString& target, uid_t owner) const
    {
        const QByteArray link = QFile::encodeName(At(relative));
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), link.constData()), 0) << link.constData();
        EXPECT_EQ(::lchown(link.constData(), owner, realstart::GroupOf(owner)), 0);
        return At(relative);
    }

    // A fontconfig configuration of the user's that lists a folder of his fonts and
    // has their cache written in root's folder.
    QString FontConfiguration(const QString& relative) const
    {
        Folder("user/fonts", 0755, kOtherUser);
        Copy(QString::fromLatin1(kFont), "user/fonts/Users.ttf", kOtherUser);
        const QByteArray text =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
            "<fontconfig>\n  <dir>" +
            QFile::encodeName(At("user/fonts")) + "</dir>\n  <cachedir>" + QFile::encodeName(RootFolder()) +
            "</cachedir>\n</fontconfig>\n";
        return File(relative, text, kOtherUser);
    }

    // A file of owner's that only he can read.
    QString PrivateFile(const QString& relative, const QByteArray& bytes, uid_t owner) const
    {
        const QString path = File(relative, bytes, owner);
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
        return path;
    }

private:
    static void Own(const QString& path, uid_t owner)
    {
        EXPECT_EQ(::lchown(QFile::encodeName(path).constData(), owner, realstart::GroupOf(owner)), 0)
            << path.toStdString();
    }

    QString m_base;
};

// What a start with sudo -E keeps of the user's session: our display and language,
// and his home and temporary folder. No XDG_RUNTIME_DIR, as a session without one has
// (with one of his, Qt would refuse it, and not make its own in TMPDIR).
QProcessEnvironment UsersEnvironment(const Layout& layout)
{
    QProcessEnvironment env;
    const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
    // Who started the test, and his display, are no part of it: each case names its
    // own.
    for (const QString& name : ours.keys())
        if (!name.startsWith("PURGELANE_") && !name.startsWith("XDG_") && !name.startsWith("QT_") &&
            !name.startsWith("FONTCONFIG_") && !name.startsWith("SUDO_") && name != "PKEXEC_UID" && name != "DISPLAY" &&
            name != "XAUTHORITY" && name != "WAYLAND_DISPLAY")
            env.insert(name, ours.value(name));
    env.insert("HOME", layout.UserHome());
    env.insert("TMPDIR", layout.At("user/tmp"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

TEST(RootStart, TakesNoCodeAndNoPlaceFromTheInvokingUsersEnvironment)
{
    if (::geteuid() != 0) GTEST_SKIP() << "starts the program as root with another user's environment: needs root";
    QTemporaryDir scratch(QStringLiteral("/tmp/purgelane-rootstart-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());

    const struct {
        const char* name;
        // Lays out the case's folders and points the environment at them; returns
        // the folder the start must leave as it was.
        std::function<QString(const Layout&, QProcessEnvironment&)> prepare;
    } cases[] = {
        {"an image-format plug-in in a folder of the user's that QT_PLUGIN_PATH names",
         [](const Layout& l, QProcessEnvironment& env) {
             const QString plugins = l.Folder("user/plugins/imageformats", 0755, kOtherUser);
             l.Copy(QStringLiteral(PURGELANE_MARKER_PLUGIN), "user/plugins/imageformats/" + PluginFileName(),
                    kOtherUser);
             env.insert("QT_PLUGIN_PATH", l.At("user/plugins"));
             return plugins;
         }},
        {"fontconfig's configuration in the user's home, which HOME names",
         [](const Layout& l, QProcessEnvironment&) {
             l.Folder("user/home/.config/fontconfig", 0755, kOtherUser);
             l.FontConfiguration("user/home/.config/fontconfig/fonts.conf");
             return l.RootFolder();
         }},
        {"fontconfig's configuration in the user's folder that XDG_CONFIG_HOME names",
         [](const Layout& l, QProcessEnvironment& env) {
             l.Folder("user/config/fontconfig", 0755, kOtherUser);
             l.FontConfiguration("user/config/fontconfig/fonts.conf");
             env.insert("XDG_CONFIG_HOME", l.At("user/config"));
             return l.RootFolder();
         }},
        {"fontconfig's configuration file that FONTCONFIG_FILE names",
         [](const Layout& l, QProcessEnvironment& env) {
             env.insert("FONTCONFIG_FILE", l.FontConfiguration("user/fonts.conf"));
             return l.RootFolder();
         }},
        // Nothing of root's goes below it: neither the folder Qt makes there for
        // itself without XDG_RUNTIME_DIR, nor our private folder with the erase's
        // command file, which the user could swap for a link on the way.
        {"the user's temporary folder, which TMPDIR names",
         [](const Layout& l, QProcessEnvironment&) { return l.At("user/tmp"); }},
        // Library is the user's, and its Preferences a link of his to a root folder.
        {"root's own home whose Library belongs to the user",
         [](const Layout& l, QProcessEnvironment&) {
             l.Folder("root-home/Library", 0755, kOtherUser);
             l.Link("root-home/Library/Preferences", l.RootFolder(), kOtherUser);
             return l.RootFolder();
         }},
        {"a home of root's that HOME names, whose Library belongs to the user",
         [](const Layout& l, QProcessEnvironment& env) {
             l.Folder("roots-other-home", 0755, 0);
             l.Folder("roots-other-home/Library", 0755, kOtherUser);
             l.Link("roots-other-home/Library/Preferences", l.RootFolder(), kOtherUser);
             env.insert("HOME", l.At("roots-other-home"));
             return l.RootFolder();
         }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout layout(scratch.path() + "/" + QString::number(index++));
        QProcessEnvironment env = UsersEnvironment(layout);
        const QString untouched = c.prepare(layout, env);
        const QStringList before = Tree(untouched);

        QString out;
        const int code =
            realstart::RunAsRootWithHome(layout.RootHome(), realstart::ProgramPath(), {"--startup-probe"}, env, &out);
        if (code == realstart::kNoPrivateRootHome) GTEST_SKIP() << out.toStdString();
        EXPECT_EQ(code, 0) << out.toStdString();
        EXPECT_TRUE(out.contains("painted")) << out.toStdString();
        EXPECT_EQ(Tree(untouched), before) << out.toStdString();
    }
}

// The bytes of the regular file at path; empty for anything else (a link, a FIFO)
// or a file that cannot be read.
QByteArray Contents(const QString& path)
{
    const QFileInfo info(path);
    QFile f(path);
    return info.isSymLink() || !info.isFile() || !f.open(QIODevice::ReadOnly) ? QByteArray() : f.readAll();
}

// Qt takes options of its own from the command line before the program sees it
// (-stylesheet FILE has root read the file, and a FIFO there holds the start for
// ever), and the screenshot driver writes its picture where --screenshot says: a
// start as root leaves them all out, and says so.
TEST(RootStart, LeavesOutTheOptionsOfQtAndOfItsDriversOnItsCommandLine)
{
    if (::geteuid() != 0) GTEST_SKIP() << "starts the program as root with another user's command line: needs root";
    QTemporaryDir scratch(QStringLiteral("/tmp/purgelane-rootarguments-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());

    // A style sheet that is a FIFO with no writer: read, it holds the start for ever.
    const auto fifo = [](const Layout& l) {
        const QString path = l.At("user/sheet.qss");
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), kOtherUser, realstart::GroupOf(kOtherUser)), 0);
        return path;
    };
    const struct {
        const char* name;
        // Lays out the case's folders; returns the arguments and the folder the start
        // must leave as it was.
        std::function<std::pair<QStringList, QString>(const Layout&)> prepare;
    } cases[] = {
        {"-stylesheet FILE",
         [&](const Layout& l) {
             return std::make_pair(QStringList{"-stylesheet", fifo(l)}, l.At("user"));
         }},
        {"--stylesheet FILE",
         [&](const Layout& l) {
             return std::make_pair(QStringList{"--stylesheet", fifo(l)}, l.At("user"));
         }},
        {"-stylesheet=FILE",
         [&](const Layout& l) { return std::make_pair(QStringList{"-stylesheet=" + fifo(l)}, l.At("user")); }},
        {"--stylesheet=FILE",
         [&](const Layout& l) { return std::make_pair(QStringList{"--stylesheet=" + fifo(l)}, l.At("user")); }},
        {"--screenshot FILE through a link of the invoker's to a file of root's",
         [](const Layout& l) {
             l.PrivateFile("root-folder/secret", "root's own\n", 0);
             const QString link = l.Link("user/shot.png", l.At("root-folder/secret"), kOtherUser);
             return std::make_pair(QStringList{"--screenshot", link, "--shot", "about"}, l.RootFolder());
         }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout layout(scratch.path() + "/" + QString::number(index++));
        const QProcessEnvironment env = UsersEnvironment(layout);
        const auto [arguments, untouched] = c.prepare(layout);
        const QStringList before = Tree(untouched);
        QMap<QString, QByteArray> contents;
        for (const QString& path : before) contents[path] = Contents(path);

        QString out;
        const int code =
            realstart::RunAsRootWithHome(layout.RootHome(), realstart::ProgramPath(),
                                         QStringList{"--startup-probe"} + arguments, env, &out, kDisplayStartBoundMs);
        if (code == realstart::kNoPrivateRootHome) GTEST_SKIP() << out.toStdString();
        EXPECT_EQ(code, 0) << out.toStdString();
        EXPECT_TRUE(out.contains("painted")) << out.toStdString();
        EXPECT_TRUE(out.contains("left out: " + arguments.join(' ') + "\n")) << out.toStdString();
        EXPECT_EQ(Tree(untouched), before) << out.toStdString();
        for (const QString& path : before) EXPECT_EQ(Contents(path), contents[path]) << path.toStdString();
    }
}

// A start as root whose window goes to a display that the test's fake X server
// serves: what the start offered it, and how it ended.
struct DisplayStart {
    int code = 0;
    QString out;
    QList<realstart::FakeXServer::Offer> offers;
};

// The cookies of the invoking user, of a third user and of root, told apart by what
// the fake server hears.
const QByteArray kInvokersCookie("invokers-cookie1");
const QByteArray kThirdUsersCookie("thirduserscook2");
const QByteArray kRootsCookie("roots-own-cookie");
constexpr uid_t kThirdUser = 65533;

// The case's environment: the user's, on the fake server's display with the xcb
// platform, started by sudo as the second user unless the case says otherwise.
QProcessEnvironment DisplayEnvironment(const Layout& layout, const realstart::FakeXServer& server)
{
    QProcessEnvironment env = UsersEnvironment(layout);
    env.insert("DISPLAY", server.DisplayName());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("SUDO_UID", QString::number(kOtherUser));
    env.insert("SUDO_GID", QString::number(realstart::GroupOf(kOtherUser)));
    env.insert("SUDO_USER", "nobody");
    return env;
}

// The start's login uid is the case's (none unless it says otherwise), never the
// test's: who started it is what the cases are about.
DisplayStart StartOnFakeDisplay(const Layout& layout, const QProcessEnvironment& env,
                                const realstart::FakeXServer& server, const QStringList& arguments = {},
                                uid_t loginUid = realstart::kNoLogin)
{
    DisplayStart start;
    start.code = realstart::RunAsRootWithHome(layout.RootHome(), realstart::ProgramPath(), arguments, env, &start.out,
                                              kDisplayStartBoundMs, loginUid);
    start.offers = server.Offers();
    return start;
}

// A start that offers no cookie says why on its own line: the X library's "could
// not connect" alone would leave the user guessing.
const char* const kNoCookieLine = "Purgelane: started as root, it offers the X display no cookie: ";

void ExpectOffered(const DisplayStart& start, const QByteArray& cookie)
{
    EXPECT_NE(start.code, realstart::kHung) << "the start hung\n" << start.out.toStdString();
    ASSERT_FALSE(start.offers.isEmpty()) << "the start never reached the display\n" << start.out.toStdString();
    const realstart::FakeXServer::Offer expected = cookie.isEmpty()
                                                       ? realstart::FakeXServer::Offer{}
                                                       : realstart::FakeXServer::Offer{"MIT-MAGIC-COOKIE-1", cookie};
    for (const auto& offer : start.offers)
        EXPECT_EQ(offer, expected) << "offered \"" << offer.name.constData() << "\" \"" << offer.data.constData()
                                   << "\"\n"
                                   << start.out.toStdString();
    EXPECT_EQ(start.out.count(QLatin1String(kNoCookieLine)), cookie.isEmpty() ? 1 : 0) << start.out.toStdString();
}

// sudo -E keeps XAUTHORITY as the user set it: root could read any file he named,
// and sent its cookie to a display of his choosing. The cookie is only ever the
// invoking user's own, read with his rights, or root's own when nobody else started
// the program.
TEST(RootStart, OffersTheDisplayOnlyTheInvokersOwnCookieOrRootsWhenNobodyElseStartedIt)
{
    if (::geteuid() != 0) GTEST_SKIP() << "starts the program as root with another user's environment: needs root";
    QTemporaryDir scratch(QStringLiteral("/tmp/purgelane-rootcookie-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    // Open to the invoking user on the way to his files, which are read with his rights.
    ASSERT_EQ(::chmod(QFile::encodeName(scratch.path()).constData(), 0755), 0);

    const struct {
        const char* name;
        // Lays out the cookie files for display and points the environment at them.
        std::function<void(const Layout&, QProcessEnvironment&, int display)> prepare;
        QByteArray offered;  // empty: no cookie
    } cases[] = {
        {"the invoker's own file that XAUTHORITY names",
         [](const Layout& l, QProcessEnvironment& env, int display) {
             env.insert("XAUTHORITY",
                        l.PrivateFile("user/xauth", realstart::XAuthorityEntry(display, kInvokersCookie), kOtherUser));
         },
         kInvokersCookie},
        {"the own file of the user pkexec names",
         [](const Layout& l, QProcessEnvironment& env, int display) {
             env.remove("SUDO_UID");
             env.insert("PKEXEC_UID", QString::number(kOtherUser));
             env.insert("XAUTHORITY",
                        l.PrivateFile("user/xauth", realstart::XAuthorityEntry(display, kInvokersCookie), kOtherUser));
         },
         kInvokersCookie},
        {"a third user's file that XAUTHORITY names",
         [](const Layout& l, QProcessEnvironment& env, int display) {
             l.Folder("third", 0755, kThirdUser);
             env.insert(
                 "XAUTHORITY",
                 l.PrivateFile("third/xauth", realstart::XAuthorityEntry(display, kThirdUsersCookie), kThirdUser));
         },
         {}},
        {"a link of the invoker's to a third user's file",
         [](const Layout& l, QProcessEnvironment& env, int display) {
             l.Folder("third", 0755, kThirdUser);
             const QString third =
                 l.PrivateFile("third/xauth", realstart::XAuthorityEntry(display, kThirdUsersCookie), kThirdUser);
             env.insert("XAUTHORITY", l.Link("user/xauth", third, kOtherUser));
         },
         {}},
        // His own file, but in a folder he cannot enter: read with his rights, it is not
        // there for him.
        {"the invoker's own file in a folder of root's that he cannot enter",
         [](const Layout& l, QProcessEnvironment& env, int display) {
             l.Folder("roots-closed", 0700, 0);
             env.insert("XAUTHORITY", l.PrivateFile("roots-closed/xauth",
                                                    realstart::XAuthorityEntry(display, kInvokersCookie), kOtherUser));
         },
         {}},
        {"the invoker's own file past the bound",
         [](const Layout& l, QProcessEnvironment& env, int display) {
             const QByteArray entry = realstart::XAuthorityEntry(display, kInvokersCookie);
             env.insert("XAUTHORITY", l.PrivateFile("user/xauth", entry + QByteArray(1 << 20, '\0'), kOtherUser));
         },
         {}},
        {"root's own file in root's home when another user started it",
         [](const Layout& l, QProcessEnvironment&, int display) {
             l.PrivateFile("root-home/.Xauthority", realstart::XAuthorityEntry(display, kRootsCookie), 0);
         },
         {}},
        {"root's own file in root's home when nobody else started it",
         [](const Layout& l, QProcessEnvironment& env, int display) {
             env.remove("SUDO_UID");
             l.PrivateFile("root-home/.Xauthority", realstart::XAuthorityEntry(display, kRootsCookie), 0);
         },
         kRootsCookie},
        {"root's own file that XAUTHORITY names when nobody else started it",
         [](const Layout& l, QProcessEnvironment& env, int display) {
             env.remove("SUDO_UID");
             env.insert("XAUTHORITY",
                        l.PrivateFile("root-folder/xauth", realstart::XAuthorityEntry(display, kRootsCookie), 0));
         },
         kRootsCookie},
        {"a user's file that XAUTHORITY names when nobody else started it",
         [](const Layout& l, QProcessEnvironment& env, int display) {
             env.remove("SUDO_UID");
             env.insert("XAUTHORITY",
                        l.PrivateFile("user/xauth", realstart::XAuthorityEntry(display, kInvokersCookie), kOtherUser));
         },
         {}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const realstart::FakeXServer server;
        ASSERT_TRUE(server.Listening());
        const Layout layout(scratch.path() + "/" + QString::number(index++));
        QProcessEnvironment env = DisplayEnvironment(layout, server);
        c.prepare(layout, env, server.Display());
        const DisplayStart start = StartOnFakeDisplay(layout, env, server);
        if (start.code == realstart::kNoPrivateRootHome) GTEST_SKIP() << start.out.toStdString();
        ExpectOffered(start, c.offered);
    }
}

// su, doas and run0 leave no variable that names the invoker, and su -m and sudo -E
// pass on whatever SUDO_UID or PKEXEC_UID he set: the invoker is the user of the
// kernel's login uid, which he cannot change. The variables count only where no
// login uid is set, and never to name root.
TEST(RootStart, OffersTheCookieOfTheUserTheLoginUidNames)
{
    if (::geteuid() != 0) GTEST_SKIP() << "starts the program as root with another user's environment: needs root";
    QTemporaryDir scratch(QStringLiteral("/tmp/purgelane-rootlogin-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    // Open to the invoking user on the way to his files, which are read with his rights.
    ASSERT_EQ(::chmod(QFile::encodeName(scratch.path()).constData(), 0755), 0);

    const auto bySu = [](QProcessEnvironment& env) {
        for (const char* name : {"SUDO_UID", "SUDO_GID", "SUDO_USER"}) env.remove(name);
    };
    const auto invokersFile = [](const Layout& l, QProcessEnvironment& env, int display) {
        env.insert("XAUTHORITY",
                   l.PrivateFile("user/xauth", realstart::XAuthorityEntry(display, kInvokersCookie), kOtherUser));
    };
    const auto rootsFile = [](const Layout& l, QProcessEnvironment& env, int display) {
        env.insert("XAUTHORITY",
                   l.PrivateFile("root-folder/xauth", realstart::XAuthorityEntry(display, kRootsCookie), 0));
    };
    const struct {
        const char* name;
        uid_t loginUid;
        std::function<void(const Layout&, QProcessEnvironment&, int display)> prepare;
        QByteArray offered;  // empty: no cookie
    } cases[] = {
        {"su from the user's login, his own file that XAUTHORITY names", kOtherUser,
         [&](const Layout& l, QProcessEnvironment& env, int display) {
             bySu(env);
             invokersFile(l, env, display);
         },
         kInvokersCookie},
        {"su from the user's login, root's own file that XAUTHORITY names",
         kOtherUser,
         [&](const Layout& l, QProcessEnvironment& env, int display) {
             bySu(env);
             rootsFile(l, env, display);
         },
         {}},
        {"su from the user's login, root's own file in root's home",
         kOtherUser,
         [&](const Layout& l, QProcessEnvironment& env, int display) {
             bySu(env);
             l.PrivateFile("root-home/.Xauthority", realstart::XAuthorityEntry(display, kRootsCookie), 0);
         },
         {}},
        {"su -m from the user's login keeping a SUDO_UID of root, root's file",
         kOtherUser,
         [&](const Layout& l, QProcessEnvironment& env, int display) {
             env.insert("SUDO_UID", "0");
             rootsFile(l, env, display);
         },
         {}},
        {"su -m from the user's login keeping a SUDO_UID of root, his own file", kOtherUser,
         [&](const Layout& l, QProcessEnvironment& env, int display) {
             env.insert("SUDO_UID", "0");
             invokersFile(l, env, display);
         },
         kInvokersCookie},
        {"sudo -E from the user's login keeping a third user's SUDO_UID, the third's file",
         kOtherUser,
         [&](const Layout& l, QProcessEnvironment& env, int display) {
             env.insert("SUDO_UID", QString::number(kThirdUser));
             l.Folder("third", 0755, kThirdUser);
             env.insert(
                 "XAUTHORITY",
                 l.PrivateFile("third/xauth", realstart::XAuthorityEntry(display, kThirdUsersCookie), kThirdUser));
         },
         {}},
        {"root's own login, whatever SUDO_UID says", 0, rootsFile, kRootsCookie},
        {"no login, a SUDO_UID of root",
         realstart::kNoLogin,
         [&](const Layout& l, QProcessEnvironment& env, int display) {
             env.insert("SUDO_UID", "0");
             rootsFile(l, env, display);
         },
         {}},
        {"no login, a PKEXEC_UID of root",
         realstart::kNoLogin,
         [&](const Layout& l, QProcessEnvironment& env, int display) {
             bySu(env);
             env.insert("PKEXEC_UID", "0");
             rootsFile(l, env, display);
         },
         {}},
        {"no login, SUDO_UID and PKEXEC_UID naming different users",
         realstart::kNoLogin,
         [&](const Layout& l, QProcessEnvironment& env, int display) {
             env.insert("PKEXEC_UID", QString::number(kThirdUser));
             invokersFile(l, env, display);
         },
         {}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const realstart::FakeXServer server;
        ASSERT_TRUE(server.Listening());
        const Layout layout(scratch.path() + "/" + QString::number(index++));
        QProcessEnvironment env = DisplayEnvironment(layout, server);
        c.prepare(layout, env, server.Display());
        const DisplayStart start = StartOnFakeDisplay(layout, env, server, {}, c.loginUid);
        if (start.code == realstart::kNoPrivateRootHome) GTEST_SKIP() << start.out.toStdString();
        ExpectOffered(start, c.offered);
    }
}

// The X library would wait for ever on a FIFO that XAUTHORITY names, and read
// /dev/zero for ever: the start reaches the display, with no cookie, all the same.
TEST(RootStart, ACookieFileThatNeverEndsHoldsUpNoStart)
{
    if (::geteuid() != 0) GTEST_SKIP() << "starts the program as root with another user's environment: needs root";
    QTemporaryDir scratch(QStringLiteral("/tmp/purgelane-rootcookie-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    // Open to the invoking user on the way to his files, which are read with his rights.
    ASSERT_EQ(::chmod(QFile::encodeName(scratch.path()).constData(), 0755), 0);

    const struct {
        const char* name;
        bool invoked;  // by the second user, else by nobody else
        std::function<QString(const Layout&)> make;
    } cases[] = {
        {"a FIFO of the invoker's", true,
         [](const Layout& l) {
             const QString fifo = l.At("user/xauth");
             EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             EXPECT_EQ(::chown(QFile::encodeName(fifo).constData(), kOtherUser, realstart::GroupOf(kOtherUser)), 0);
             return fifo;
         }},
        {"a FIFO of root's", false,
         [](const Layout& l) {
             const QString fifo = l.At("root-folder/xauth");
             EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             return fifo;
         }},
        // A device of the invoker's, as the null device is: opening a tape rewinds it
        // and a watchdog arms.
        {"a device of the invoker's", true,
         [](const Layout& l) {
             const QString device = l.At("user/xauth");
             EXPECT_EQ(::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, ::makedev(1, 3)), 0);
             EXPECT_EQ(::chown(QFile::encodeName(device).constData(), kOtherUser, realstart::GroupOf(kOtherUser)), 0);
             return device;
         }},
        {"/dev/zero, named by the invoker", true, [](const Layout&) { return QStringLiteral("/dev/zero"); }},
        {"/dev/zero, when nobody else started it", false, [](const Layout&) { return QStringLiteral("/dev/zero"); }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const realstart::FakeXServer server;
        ASSERT_TRUE(server.Listening());
        const Layout layout(scratch.path() + "/" + QString::number(index++));
        QProcessEnvironment env = DisplayEnvironment(layout, server);
        if (!c.invoked) env.remove("SUDO_UID");
        const QString file = c.make(layout);
        env.insert("XAUTHORITY", file);
        // Not even opened: the FIFO's writer is not woken, the device does nothing.
        fixtures::OpenCounter opens(QFileInfo(file).path());
        const DisplayStart start = StartOnFakeDisplay(layout, env, server);
        if (start.code == realstart::kNoPrivateRootHome) GTEST_SKIP() << start.out.toStdString();
        ExpectOffered(start, {});
        if (!file.startsWith("/dev/")) {
            EXPECT_EQ(opens.Opens(QFileInfo(file).fileName()), 0);
        }
    }
}

// Platform plug-ins that would show root's window elsewhere than on the invoking
// user's display (vnc serves it to the network on every address, with no password;
// linuxfb and eglfs take the machine's own screen) are refused, whether the
// environment or the command line asks for them: the window goes to the display,
// through the default platform.
TEST(RootStart, ShowsItsWindowOnlyOnTheInvokersDisplay)
{
    if (::geteuid() != 0) GTEST_SKIP() << "starts the program as root with another user's environment: needs root";
    QTemporaryDir scratch(QStringLiteral("/tmp/purgelane-rootplatform-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    const struct {
        const char* platform;  // of the environment
        QStringList arguments;
    } cases[] = {
        {"xcb", {}},
        {"vnc", {}},
        {"linuxfb", {}},
        {"eglfs", {}},
        {"minimal", {}},
        {"vnc;xcb", {}},
        {"xcb", {"-platform", "vnc"}},
        {"xcb", {"--platform", "vnc"}},
        {"xcb", {"-platform", "linuxfb"}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.platform + (" " + c.arguments.join(' '))).toStdString());
        const realstart::FakeXServer server;
        ASSERT_TRUE(server.Listening());
        const Layout layout(scratch.path() + "/" + QString::number(index++));
        QProcessEnvironment env = DisplayEnvironment(layout, server);
        env.insert("QT_QPA_PLATFORM", c.platform);
        const DisplayStart start =
            StartOnFakeDisplay(layout, env, server, QStringList{"--startup-probe"} + c.arguments);
        if (start.code == realstart::kNoPrivateRootHome) GTEST_SKIP() << start.out.toStdString();
        EXPECT_NE(start.code, realstart::kHung) << start.out.toStdString();
        EXPECT_FALSE(start.offers.isEmpty()) << "the window did not go to the display\n" << start.out.toStdString();
        EXPECT_FALSE(start.out.contains("QVncServer")) << start.out.toStdString();
    }
}

// How large the user has his windows drawn names no code and no place: the root
// start keeps it, as far as Qt can draw it. Past that (a window of hundreds of
// megabytes, or none at all) it draws at the screen's own scale.
TEST(RootStart, KeepsTheScaleTheInvokerDrawsHisWindowsAtWithinWhatQtCanDraw)
{
    if (::geteuid() != 0) GTEST_SKIP() << "starts the program as root with another user's environment: needs root";
    QTemporaryDir scratch(QStringLiteral("/tmp/purgelane-rootscale-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    const struct {
        const char* variable;  // nullptr: none
        const char* value;
        const char* ratio;
    } cases[] = {
        {nullptr, nullptr, "ratio 1\n"},
        {"QT_SCALE_FACTOR", "2", "ratio 2\n"},
        {"QT_SCREEN_SCALE_FACTORS", "2", "ratio 2\n"},
        {"QT_FONT_DPI", "192", "ratio 2\n"},
        {"QT_SCALE_FACTOR", "40", "ratio 1\n"},
        {"QT_SCALE_FACTOR", "inf", "ratio 1\n"},
        {"QT_SCALE_FACTOR", "nan", "ratio 1\n"},
        {"QT_SCALE_FACTOR", "0", "ratio 1\n"},
        {"QT_SCALE_FACTOR", "1e300", "ratio 1\n"},
        {"QT_SCREEN_SCALE_FACTORS", "40", "ratio 1\n"},
        {"QT_FONT_DPI", "2147483647", "ratio 1\n"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable ? std::string(c.variable) + "=" + c.value : "none");
        const Layout layout(scratch.path() + "/" + QString::number(index++));
        QProcessEnvironment env = UsersEnvironment(layout);
        if (c.variable) env.insert(c.variable, c.value);
        QString out;
        const int code = realstart::RunAsRootWithHome(layout.RootHome(), realstart::ProgramPath(), {"--startup-probe"},
                                                      env, &out, kDisplayStartBoundMs);
        if (code == realstart::kNoPrivateRootHome) GTEST_SKIP() << out.toStdString();
        EXPECT_EQ(code, 0) << out.toStdString();
        EXPECT_TRUE(out.contains(c.ratio)) << out.toStdString();
    }
}

// The same plug-in, in an ordinary user's start (ourselves, or 65534 when we are
// root), is loaded and runs: a root start that leaves no mark has really refused it.
TEST(OrdinaryStart, LoadsThePlugInOfTheFolderQtPluginPathNames)
{
    QTemporaryDir scratch(QStringLiteral("/tmp/purgelane-userstart-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    const uid_t user = ::geteuid() == 0 ? kOtherUser : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? realstart::GroupOf(kOtherUser) : ::getegid();
    const QString home = scratch.path() + "/home";
    const QString plugins = scratch.path() + "/plugins/imageformats";
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(plugins));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PURGELANE_MARKER_PLUGIN), plugins + "/" + PluginFileName()));
    ASSERT_EQ(::chmod(QFile::encodeName(scratch.path()).constData(), 0755), 0);
    const QStringList made = Tree(scratch.path()) << scratch.path();
    for (const QString& path : made)
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), user, group), 0) << path.toStdString();

    QProcessEnvironment env;
    const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
    for (const QString& name : ours.keys())
        if (!name.startsWith("PURGELANE_") && !name.startsWith("XDG_") && !name.startsWith("QT_"))
            env.insert(name, ours.value(name));
    env.insert("HOME", home);
    env.insert("TMPDIR", scratch.path());
    env.insert("XDG_RUNTIME_DIR", scratch.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_PLUGIN_PATH", scratch.path() + "/plugins");
    QString out;
    EXPECT_EQ(realstart::RunAsUser(realstart::ProgramPath(), {"--startup-probe"}, env, &out), 0) << out.toStdString();
    QFile marker(plugins + "/marker");
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly)) << "the plug-in was not loaded\n" << out.toStdString();
    EXPECT_EQ(marker.readAll(), "uid " + QByteArray::number(user) + "\n");
}

}  // namespace
