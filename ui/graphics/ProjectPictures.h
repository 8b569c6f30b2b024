#pragma once
#include "ui/graphics/Picture.h"
#include "ui/graphics/PictureBRX.h"

#include <QString>
#include <QStringList>

// The application's named pictures, read on first use from PNG files among the
// bundle's resources and kept for the life of the process: "picAppIcon" from
// "picAppIcon.png", its 2x form "picAppIcon2x" from "picAppIcon@2x.png". A
// picture whose file is missing or unreadable is no picture; that is written to
// the system log once per name.
namespace ProjectPictures {

// The bundle's Resources folder: the folder set with SetResourcesFolder, else the
// environment variable PURGELANE_RESOURCES_DIR (not followed as root, see
// EnvironmentTrust), else Contents/Resources next to the running executable's
// Contents/MacOS. Empty when none of them is known.
QString ResourcesFolder();
// Overrides the Resources folder (tests, tools); an empty text returns to the
// automatic choice. Forgets the pictures read so far.
void SetResourcesFolder(const QString& folder);
// The application bundle's folder, two levels above Resources; empty when unknown.
QString BundleFolder();

// The file a picture name is read from: "picAppIcon" → "picAppIcon.png",
// "picAppIcon2x" → "picAppIcon@2x.png", "imgMiniIconPath2X" → "imgMiniIconPath@2X.png".
QString FileNameFor(const QString& name);

// The named picture, or nullptr when its file is missing or unreadable.
PicturePtr Get(const QString& name);
// A new pair of the named picture and its 2x form; nullptr when neither exists.
PictureBRXPtr GetPair(const QString& name);

// Forgets every picture read so far (and which ones were missing).
void ClearCache();

// Starts reading the named pictures and their 2x forms on a worker thread, for
// pictures a window will show as soon as it opens: the reading overlaps the
// work before the window shows instead of adding to it.
void PrefetchPairs(const QStringList& names);

}  // namespace ProjectPictures
