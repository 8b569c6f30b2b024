#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The one table of the macOS tools the system names. Code keeps the literal macOS
// path ("/usr/bin/file"); this table says which program runs for it here. Paths that
// are not in the table run as they stand.
namespace ToolPaths {

// The program that runs here for toolPath: our stand-in in the bundle's
// Contents/Resources/Tools folder, the real Debian tool, or toolPath itself.
// A stand-in whose bundle cannot be found resolves to an empty text.
QString LocalToolPath(const QString& toolPath);

// The application bundle (".../Purgelane.app"), found from the running executable
// (the GUI in Contents/MacOS, the helper in Contents/Resources/Tools/opsrunner, or a
// launcher symlink to either). The environment variable PURGELANE_APP_DIR overrides
// it for tests and for programs that run outside the bundle; it is ignored in a
// privileged (set-id) process and when running as root (EnvironmentTrust). Empty
// when there is none, and when the path that would name it is not text.
QString ApplicationBundlePath();

// Points ApplicationBundlePath at a bundle (tests and console tools that do not
// live inside the bundle); an empty path removes the override. It wins over the
// environment variable and over the running executable's place.
void SetApplicationBundleOverride(const QString& bundlePath);

// The nearest folder above executablePath whose name ends in ".app" and that holds a
// Contents folder, or empty when there is none.
QString BundlePathContaining(const QString& executablePath);

// <bundle>/Contents/Resources/Tools, or empty when the bundle is not found.
QString BundledToolsFolder();

// The names, below that folder, of the stand-ins the table runs ("file", ...).
QStringList BundledToolNames();

// The variables ("NAME=value") a tool runs with, whoever starts it: its output is
// read for words ("Permission denied") and numbers, which a tool writes in the user's
// language unless it runs in the C locale, so LC_ALL=C.UTF-8 and no LANGUAGE (which
// would otherwise still choose the messages' language). The C locale of UTF-8, not
// plain C: in that one a tool escapes every name that is not ASCII ("Gr'$'\303\274''e"
// for "Grü"), and its messages show the user such names. HOME and
// PURGELANE_SYSTEM_ROOT name the home and the system root the program works in
// (SystemPaths), never the variables as they came. A program that runs as root
// hands its tools nothing of whoever started it (the PURGELANE_* variables above
// all): a fixed search path, the home we work in and the C locale.
QList<QByteArray> ToolEnvironment();

// Tests only: runs `program` whenever the system names `toolPath` (a tool that
// fails, a fixed hardware name). An empty program removes the override. Only code
// inside the process can set one; nothing outside (environment, files) reaches it.
void SetOverrideForTesting(const QString& toolPath, const QString& program);

}  // namespace ToolPaths
