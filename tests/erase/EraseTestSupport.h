#pragma once
// Shared pieces of the erase tests: message boxes caught instead of shown, an
// environment variable set for one test, a root-owned "installed" helper, and
// small file helpers.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include "tests/fixtures/ScopedEnv.h"
#include "ui/window/WindowBRX.h"

// While alive, every modal message box is recorded (the message as the caller
// passed it, carriage returns and all) and closed at once.
class BoxCatcher {
public:
    BoxCatcher();
    ~BoxCatcher();
    QStringList messages;

private:
    WindowBRX::ModalRunner m_previous;
};

using fixtures::ScopedEnv;

// A copy of the built helper (and the srm stand-in beside it) laid out as an
// installed bundle in a folder that only root may change, made the installed
// helper for the life of the object. Only as root.
class TrustedInstall {
public:
    TrustedInstall();
    ~TrustedInstall();
    bool ok() const { return !m_helper.isEmpty(); }
    QString helper() const { return m_helper; }
    QString root() const { return m_root; }
    QString error;

private:
    QString m_root;
    QString m_helper;
};

constexpr uid_t kNobody = 65534;

bool RunningAsRoot();
QString BundleDir();    // the build's Purgelane.app
QString BuiltHelper();  // its Tools/opsrunner/opsrunner
QString WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
bool Exists(const QString& path);  // lstat: a link counts as itself
void Chown(const QString& path, uid_t owner, bool link = false);
// A folder below /tmp that the unprivileged user can reach (0755), removed afterwards.
class SharedTempDir {
public:
    SharedTempDir();
    ~SharedTempDir();
    QString path() const { return m_path; }
    QString operator()(const QString& relative) const { return m_path + "/" + relative; }

private:
    QString m_path;
};
