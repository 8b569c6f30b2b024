#pragma once
#include <QString>

// Where the macOS layout lies on this machine: the one place that reads the system
// root, the home folder and the temporary folder from the environment.
namespace SystemPaths {

// $PURGELANE_SYSTEM_ROOT as the folder the kernel reaches for it (ReachedFolder: a
// relative one from the working folder, a ".." resolved by the kernel, never by the
// text), without a trailing slash; "" when it is unset, "/" or not to be followed (as
// root). The system's own folders (/Applications, /Library, ...) lie below it. A root
// whose path is not text, whose ".." cannot be reached, or that leads to a path that
// is not text is refused (SystemRootRefused): read otherwise it would be another
// folder, and "" would be the machine's own. A program does not start on a refused
// root, nor on one that is no folder (WhyNoPlaceToWork); here a refused one gives "".
// A root reached through /proc (/proc/self/cwd, /dev/fd/N), which names another folder
// in every process, is the folder this process reaches there, by its real path, or
// refused where that is none outside /proc.
// Whether the folder is there is not looked at here: once the program works in it,
// a root gone since is still that folder, never "".
QString SystemRoot();
bool SystemRootRefused();

// $HOME (a relative one from the working folder, as the system root), else, where it
// is unset or empty, the home folder of the account we run as, either as the folder
// the kernel reaches for it (as SystemRoot); "" when there is neither. A path that is
// not text counts as none: read as text it would be another folder. A $HOME that is
// text but whose ".." cannot be reached, or that leads to a path that is not, gives
// "" and stops the program's start, as a home that is no folder does
// (WhyNoPlaceToWork): another folder taken in its place would get the user's files,
// and a missing one would be made anew. One through /proc is taken, or refused, as
// the system root is. A program running as root follows
// $HOME only to a folder of root's own (it and every folder on the way to it, a ".."
// among them, owned by root, no link, not writable by group or others; a sticky
// folder on the way may be writable by all), and otherwise works in root's home of
// the password database: sudo -E keeps the invoking user's HOME, and our own files
// (preferences, logs) written with root's rights must never land where that user
// points. A test program that trusts its environment
// (EnvironmentTrust::TrustForTesting) follows $HOME as it stands.
QString HomePath();

// Why the program cannot work where it lies and where the environment points it, for
// the user to read; "" when it can. A program whose own path cannot be learnt or is
// not text, a system root that is refused and a home that cannot be found are never
// replaced by another folder: below "" the user's preferences, logs and reports would
// be the machine's own (/Library/...). A root or home that is not a folder the kernel
// reaches now (missing, a file, a link that leads nowhere) stops the start too: a
// misspelt root has every installed application's files offered as leftovers, and a
// missing home would be made. So does one the account may not enter: the scan would
// find nothing in it and call that done. The program says this and does not start.
QString WhyNoPlaceToWork();

// For the program we ship, in main once WhyNoPlaceToWork has found nothing and before
// any thread: HOME and (when the environment is followed) PURGELANE_SYSTEM_ROOT name
// the folders HomePath and SystemRoot give now. Qt, every later reading and every
// tool the program starts then take the same folders for the whole run, and a
// relative root stays the one of the working folder at the start.
void SetPlacesInEnvironment();

// The folder temporary files go in: $TMPDIR when it is an absolute path (and text),
// else "/tmp".
// A program running as root follows TMPDIR by the rule HomePath follows HOME, to a
// folder of root's own only, and otherwise works in "/tmp": the invoking user could
// swap a folder of his on the way for a link while root writes below it.
QString TemporaryPath();

// Whether our own files may be written in folder, the missing folders on the way
// made as they are needed. Always, but for a program running as root (not a test
// program that trusts its environment): there every folder on the way to it that
// exists must be root's own as HomePath asks of a home (no link, owned by root, not
// writable by group or others, or sticky on the way), and the folder that holds
// the first missing one must be writable by root alone, so that nobody else can
// make that one first. A Library or Preferences of another user's, or a link in
// their place, would have root write where that user points.
bool MayWriteIn(const QString& folder);

}  // namespace SystemPaths
