#pragma once
#include <sys/types.h>

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// Starting the bundle's own program, as scripts/run builds and starts it, for the
// tests that check what a real start does.
namespace realstart {

// The account a test takes for a user other than root.
constexpr uid_t kOtherUser = 65534;

// The group of user's account in the password database, which is not always the
// number of the user; (gid_t)-1, which leaves a file's group as it is, when he has
// no account.
gid_t GroupOf(uid_t user);

// The program of the build's bundle.
QString ProgramPath();

// How long a start may run before it counts as hung: far beyond what a start takes
// on a loaded machine, so that only a start that never ends reaches it.
constexpr int kHangBoundMs = 240000;

// The exit code the runs below give when the program was still running at their
// bound, and was killed.
constexpr int kHung = -2;

// Runs program as the user scripts/run expects, ourselves, or kOtherUser when we are
// root, until it ends; its exit code, -1 when it did not end normally (and leaves no
// core file), or kHung. Its output, both streams, goes to output.
int RunAsUser(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, QString* output,
              int boundMs = kHangBoundMs);

// As RunAsUser, with the arguments and the program's whole environment ("NAME=value")
// as bytes, which a name that is not UTF-8 needs to reach the program as it is (a
// QProcess carries text). When we are root it runs as user, whose group is its own
// number where the password database gives it none. It runs in workingFolder.
int RunAsUserWithBytes(const QByteArray& program, const QList<QByteArray>& arguments,
                       const QList<QByteArray>& environment, QByteArray* output, uid_t user = kOtherUser,
                       int boundMs = kHangBoundMs, const QByteArray& workingFolder = "/");

// The exit code RunAsRootWithHome and RunWithoutProc give when this machine offers
// no mount namespace of our own.
constexpr int kNoPrivateRootHome = 125;

// As RunAsUserWithBytes, in a mount namespace of its own in which /proc is an empty
// folder: the kernel tells the program nothing of itself there, its own path
// included. As kOtherUser when we are root; an ordinary user runs it as root of a
// user namespace of his own (his own rights to the world). kNoPrivateRootHome when
// there is no such namespace to be had here.
int RunWithoutProc(const QByteArray& program, const QList<QByteArray>& arguments, const QList<QByteArray>& environment,
                   QByteArray* output, int boundMs = kHangBoundMs);

// The login uid of a start that no login stands behind.
constexpr uid_t kNoLogin = static_cast<uid_t>(-1);

// Runs program as root (we are root) with exactly env, in a mount namespace of its
// own in which root's home of the password database is rootHome: what the start
// writes in root's home lands there, not in this machine's. With loginUid, the
// kernel's login uid of the start is that (kNoLogin: none), else ours. As RunAsUser
// otherwise; kNoPrivateRootHome as well when the login uid cannot be set.
int RunAsRootWithHome(const QString& rootHome, const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& env, QString* output, int boundMs = kHangBoundMs,
                      std::optional<uid_t> loginUid = std::nullopt);

}  // namespace realstart
