#pragma once
#include <QString>

#include <vector>

#include "platform/core/fs/FolderItem.h"
#include "scan/InstalledApplicationBRX.h"

class ThreadBRX;

// The scans' shared module: the user's home folder as the application recorded it at
// start-up, and the discovery of installed applications from the system profile or
// from a walk of the application folders.
//
// Everything here runs on the calling thread, which in the application is a worker:
// the walk and the profile give way at every entry, so a KillBRX of that worker ends
// them.
namespace SharedEngine {

// The user's home folder. Set once by the application's Open handler, before any
// scan starts; read by the leftover scan.
FolderItem& HomeDirectory();

// The installed bundles, each a valid InstalledApplicationBRX, in the order met.
//  - folder: the walk's root, or the prefix the profile's records must have; nil for
//    the application folders.
//  - forceWalk: walk the folders instead of asking the system profile. The Boolean
//    preference "DebugScanForAppsManually" forces the walk too.
//  - otherBundles: the walk also takes bundles that are not applications.
//  - prefPanes: the profile also reports the preference panes.
//  - size: NotNeeded leaves every record's BundleSize at 0 instead of walking each
//    bundle (for a caller that reads only identifiers and names); NamesOnly also
//    takes the identifier and name the profile states instead of reading each
//    bundle again (InstalledApplicationBRX::Size), and keeps every bundle the profile
//    lists, wherever it lies: what is installed, not what the lists show. With
//    NamesOnly and no folder, a bundle the profile names without a path (its path is
//    no text), or by a path that leads nowhere now, gives a record without a File:
//    it is installed, but nothing can be done to it by its path. On the walk's road,
//    NamesOnly with no folder walks what the profile tool walks (KnownBundles), on
//    the calling thread, with (otherBundles) every other bundle of the application
//    folders: what is installed is the same whichever road asks.
// Empty when nothing is found or the profile fails.
//  - complete (optional): set to false when the list could not be had in full: the
//    profile tool failed or gave no list, or the walk met a folder it could not read
//    (for what is installed: an application or pane folder, or one in them).
//    A caller that takes what is missing from the list for "not installed" must not
//    go on then.
//  - unreadFolder (optional): where the list is not whole because a folder could not
//    be read (on either road), that folder, any byte that is no text escaped; else "".
std::vector<InstalledApplicationBRXPtr> FindBundles(
    const FolderItem& folder, bool forceWalk, bool otherBundles, bool prefPanes,
    InstalledApplicationBRX::Size size = InstalledApplicationBRX::Size::Measured, bool* complete = nullptr,
    QString* unreadFolder = nullptr);

// Whether FindBundles asks the system profile (rather than walking) when called
// with forceWalk: the preference "DebugScanForAppsManually" decides too.
bool AsksTheSystemProfile(bool forceWalk);

// The profile's XML (a property list whose root is an array of reports, each with an
// "_items" array of entry dictionaries) as records; with a folder, only the records
// whose path begins with the folder's path (letter case ignored, no separator test),
// which a record without a File never does.
// complete (optional): false when the text is no property-list array.
std::vector<InstalledApplicationBRXPtr> ParseSystemProfile(
    const QString& xml, const FolderItem& folder,
    InstalledApplicationBRX::Size size = InstalledApplicationBRX::Size::Measured, bool* complete = nullptr);

// The breadth-first walk: from the folder, or from "/Applications",
// "/Network/Applications", "/Developer/Applications" (below the system root) and
// "~/Applications". Hidden entries are never entered, bundles never entered, links
// never followed. complete (optional): false when a folder that exists could not be
// read (a missing root is no failure).
std::vector<InstalledApplicationBRXPtr> WalkForBundles(
    const FolderItem& folder, bool otherBundles,
    InstalledApplicationBRX::Size size = InstalledApplicationBRX::Size::Measured, bool* complete = nullptr);

// The kit's application test: a bundle folder named ".app" or whose package type is
// "APPL"; a file that is a Classic (PEF) executable, or a Mach-O or universal
// executable with an execute bit.
bool IsApplicationItem(const FolderItem& item);

// The Spotlight application search of the scanning workers, run on the worker: asks
// the owner (reason -2) for the query "kMDItemContentTypeTree =
// com.apple.application", then loads each existing result as a record. Stops early,
// with the records built so far, when AskedToStop is set.
// size: as for FindBundles.
std::vector<InstalledApplicationBRXPtr> SpotlightApplications(
    ThreadBRX& worker, InstalledApplicationBRX::Size size = InstalledApplicationBRX::Size::Measured);

// i ÷ last × 100 as a whole number (truncated); 100 when last is 0, where the
// quotient has no value.
int32_t PercentOf(int64_t value, int64_t total);

}  // namespace SharedEngine
