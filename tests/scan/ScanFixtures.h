#pragma once
// Fixtures of the scanning tests: a visible home folder and a visible system root
// (the process's own temporary folder lies inside a hidden ".tmp", and the
// application filter refuses everything below a hidden folder), the stand-in tools
// made reachable, and a way to run a probe as an unprivileged user.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include "tests/fixtures/SystemRoot.h"
#include "tests/fixtures/TempHome.h"

namespace scantest {

// The scanning tests' home: a fresh TempHome under /tmp with Library (Preferences,
// Application Support, Caches, Logs), Documents and Desktop; HOME points at it for
// the life of the object, TMPDIR stays.
class ScanHome : public fixtures::TempHome {
public:
    ScanHome() : TempHome({QStringLiteral("/tmp"), false, {}}) {}
};

// The scanning tests' system root: a fresh SystemRoot under /tmp with Applications,
// Library and System; PURGELANE_SYSTEM_ROOT points at it for the life of the object.
class ScanSystemRoot : public fixtures::SystemRoot {
public:
    ScanSystemRoot()
        : SystemRoot(
              {QStringLiteral("/tmp"), {"Applications", "Library/PreferencePanes", "System/Library/PreferencePanes"}})
    {
    }
};

// Points the tool table at the build's bundle, so "/usr/bin/file" runs our stand-in.
void UseBuiltBundle();

// Runs this test program again with only the given test, as user 65534 when we are
// root (else as ourselves), with the extra environment; returns its standard output,
// or fails the current test when it did not pass.
QByteArray RunProbe(const QString& testName, const QProcessEnvironment& extra);
// True inside a probe run (its test body does the work; elsewhere it skips).
bool InProbe();

}  // namespace scantest
