/*
 * Takes a folder's Info dictionary and its read status once, in FromFolder, and answers the
 * identifier and executable name from that stored result. Paths are composed from the folder on
 * each call, so the executable is checked on disk at the time it is asked for.
 */
#include "scan/BundleObject.h"

#include "core/files/FolderItemExtension.h"
#include "scan/BundleInfoCache.h"

std::optional<BundleObject> BundleObject::FromFolder(const FolderItem& folder)
{
    if (folder.isNull() || !folder.isFolder()) return std::nullopt;
    BundleObject bundle;
    bundle.m_folder = folder;
    // Read once per scan, whoever asks first.
    bundle.m_info = BundleInfoCache::InfoDictionary(folder, &bundle.m_infoStatus);
    return bundle;
}

FolderItem BundleObject::contents(const char* name) const
{
    return m_folder.child("Contents").child(QString::fromLatin1(name));
}

QString BundleObject::infoString(const char* key) const
{
    // A missing and an unreadable Info.plist both end here as an empty text; only InfoUnreadable()
    // tells them apart.
    if (m_info.IsNil()) return {};
    const CFObject value = m_info.Value(QString::fromLatin1(key));
    return value.GetKind() == CFObject::Kind::String ? value.StringValue() : QString();
}

QString BundleObject::BundleIdentifier() const
{
    return infoString("CFBundleIdentifier");
}

FolderItem BundleObject::ExecutableFile() const
{
    QString name = infoString("CFBundleExecutable");
    // An empty string in the key also falls back: Example.app then looks for
    // Contents/MacOS/Example.
    if (name.isEmpty()) name = FolderItemExtension::FileNameWithoutExtension(m_folder.name());
    // child() refuses "", ".", ".." and anything with a "/": the executable stays
    // inside Contents/MacOS.
    const FolderItem executable = contents("MacOS").child(name);
    if (executable.isNull() || !executable.exists() || executable.isFolder()) return {};
    return executable;
}
