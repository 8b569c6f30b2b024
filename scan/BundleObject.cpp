#include "scan/BundleObject.h"

#include <sys/stat.h>

#include "core/files/FolderItemExtension.h"

std::optional<BundleObject> BundleObject::FromFolder(const FolderItem& folder)
{
    if (folder.isNull() || !folder.isFolder()) return std::nullopt;
    BundleObject bundle;
    bundle.m_folder = folder;
    const FolderItem info = folder.child("Contents").child("Info.plist");
    struct stat st {};
    // Only a regular file of a sensible size: never a device, a pipe or a huge file.
    if (!info.isNull() && ::stat(info.nativePath().constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size <= kMaxInfoPlistBytes)
        bundle.m_info = FolderItemExtension::ReadCFFileBRX(info);
    return bundle;
}

FolderItem BundleObject::contents(const char* name) const
{
    return m_folder.child("Contents").child(QString::fromLatin1(name));
}

QString BundleObject::infoString(const char* key) const
{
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
    if (name.isEmpty()) name = FolderItemExtension::FileNameWithoutExtension(m_folder.name());
    // child() refuses "", ".", ".." and anything with a "/": the executable stays
    // inside Contents/MacOS.
    const FolderItem executable = contents("MacOS").child(name);
    if (executable.isNull() || !executable.exists() || executable.isFolder()) return {};
    return executable;
}
