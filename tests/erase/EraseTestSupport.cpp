/*
 * Gives the erase tests real files with real owners, a root-owned copy of the helper, and a
 * substitute for the loop that shows modal windows. The classes change something when built and
 * undo it when destroyed: the modal runner, the installed helper path or a folder on disk.
 * TrustedInstall leans on the free functions: it needs RunningAsRoot, copies out of BundleDir and
 * keeps a candidate folder only once PrivilegedHelper accepts the copy in it. The runner and the
 * helper path are set through static calls, so these objects belong in the scope of a single test.
 */
#include "tests/erase/EraseTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/core/auth/PrivilegedHelper.h"
#include "ui/msgbox/ccMsgBox.h"

BoxCatcher::BoxCatcher()
{
    // The runner captures this, so the object has to outlive every modal window opened meanwhile.
    // A window without a ccMsgBox inside is closed too, but leaves no message.
    m_previous = WindowBRX::SetModalRunner([this](WindowBRX& w) {
        if (auto* box = w.findChild<ccMsgBox*>()) messages << box->property(ccMsgBox::kMessageProperty).toString();
        w.close();
    });
}

BoxCatcher::~BoxCatcher()
{
    WindowBRX::SetModalRunner(m_previous);
}

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

QString BundleDir()
{
    return QStringLiteral(PURGELANE_APP_DIR);
}

QString BuiltHelper()
{
    return BundleDir() + "/Contents/Resources/Tools/opsrunner/opsrunner";
}

QString WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
    return path;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one when tests compare
    // contents.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool Exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void Chown(const QString& path, uid_t owner, bool link)
{
    const QByteArray native = QFile::encodeName(path);
    // lchown changes the link itself, chown the file it leads to. The owner's number is used for
    // the group as well.
    if (link)
        (void)!::lchown(native.constData(), owner, owner);
    else
        (void)!::chown(native.constData(), owner, owner);
}

namespace {

bool CopyExecutable(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).path());
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(to);
    if (!QFile::copy(from, to)) return false;
    return ::chmod(QFile::encodeName(to).constData(), 0755) == 0;
}

}  // namespace

TrustedInstall::TrustedInstall()
{
    if (!RunningAsRoot()) {
        error = "only root can lay out a root-owned installation";
        return;
    }
    // The build folder when only root may change it all the way up, else /run.
    for (const QString& base : {QStringLiteral(PURGELANE_BINARY_DIR), QStringLiteral("/run")}) {
        // mkdtemp writes the chosen name over the X's, hence a buffer of our own that is read back
        // below.
        QByteArray pattern = QFile::encodeName(base + "/erase-install-XXXXXX");
        if (!::mkdtemp(pattern.data())) continue;
        const QString dir = QFile::decodeName(pattern);
        ::chmod(pattern.constData(), 0755);
        const QString bundle = dir + "/lib/purgelane/Purgelane.app";
        const QString helper = bundle + "/Contents/Resources/Tools/opsrunner/opsrunner";
        const bool copied =
            CopyExecutable(BuiltHelper(), helper) &&
            CopyExecutable(BundleDir() + "/Contents/Resources/Tools/srm", bundle + "/Contents/Resources/Tools/srm");
        // Every folder we made: 0755, whatever the umask.
        for (QString d = QFileInfo(helper).path(); d.startsWith(dir); d = QFileInfo(d).path())
            ::chmod(QFile::encodeName(d).constData(), 0755);
        QString why;
        // The helper's own check decides, and only after the modes are set. The members are filled
        // on success alone, so ok() stays false when no base folder passes.
        if (copied && PrivilegedHelper::IsTrustedForAdministrator(helper, &why)) {
            m_root = dir;
            m_helper = helper;
            PrivilegedHelper::SetInstalledHelperPathForTesting(helper);
            return;
        }
        error += why + " ";
        QDir(dir).removeRecursively();
    }
}

TrustedInstall::~TrustedInstall()
{
    // Also drops a path that a test has set in place of ours, before the tree is deleted.
    PrivilegedHelper::SetInstalledHelperPathForTesting({});
    // An empty path must not reach QDir, which would take it for the working directory and delete
    // that.
    if (!m_root.isEmpty()) QDir(m_root).removeRecursively();
}

SharedTempDir::SharedTempDir()
{
    QByteArray pattern = "/tmp/pl-erase-XXXXXX";
    if (::mkdtemp(pattern.data())) {
        m_path = QString::fromUtf8(pattern);
        ::chmod(pattern.constData(), 0755);
    }
}

SharedTempDir::~SharedTempDir()
{
    if (m_path.isEmpty()) return;
    // Children the unprivileged user locked must not stop the clean-up.
    QDir(m_path).removeRecursively();
}
