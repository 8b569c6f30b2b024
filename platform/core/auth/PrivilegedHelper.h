#pragma once
#include <QString>

// Where a program run with administrator rights may come from. The helper opsrunner
// is started with those rights only from its installed place (the bundle that
// `cmake --install` put under <prefix>/lib/purgelane/), never from beside the
// bundle or from a build tree; and any program run with them must sit where only
// root can change it.
namespace PrivilegedHelper {

// The installed helper: <install prefix>/lib/purgelane/Purgelane.app/Contents/
// Resources/Tools/opsrunner/opsrunner, fixed when the project was configured.
QString InstalledHelperPath();

// Tests point this at a root-owned copy of their own; an empty path restores the
// installed place. Not reachable from the environment.
void SetInstalledHelperPathForTesting(const QString& path);

// True when path is an absolute path to a regular file (not a link) owned by root
// that neither its group nor others may write, and every folder above it up to "/"
// is a real folder (not a link) owned by root that neither its group nor others may
// write. Otherwise false, with the reason in *why when given.
bool IsTrustedForAdministrator(const QString& path, QString* why = nullptr);

}  // namespace PrivilegedHelper
