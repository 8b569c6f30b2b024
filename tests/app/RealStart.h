#pragma once
#include <sys/types.h>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Starting the bundle's own program, as scripts/run builds and starts it, for the
// tests that check what a real start does.
namespace realstart {

// The account a test takes for a user other than root.
constexpr uid_t kOtherUser = 65534;

// The program of the build's bundle.
QString ProgramPath();

// Runs program as the user scripts/run expects, ourselves, or kOtherUser when we are
// root, until it ends; its exit code, or -1 when it did not end normally. Its
// output, both streams, goes to output.
int RunAsUser(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, QString* output);

// The exit code RunAsRootWithHome gives when this machine offers no mount namespace
// of our own.
constexpr int kNoPrivateRootHome = 125;

// Runs program as root (we are root) with exactly env, in a mount namespace of its
// own in which root's home of the password database is rootHome: what the start
// writes in root's home lands there, not in this machine's. As RunAsUser otherwise.
int RunAsRootWithHome(const QString& rootHome, const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& env, QString* output);

}  // namespace realstart
