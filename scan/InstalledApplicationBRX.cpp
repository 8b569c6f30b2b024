#include "scan/InstalledApplicationBRX.h"

#include "core/convert/CoreFoundationExtension.h"
#include "core/convert/GlobalMethodsCBool.h"
#include "core/convert/UniversalExtension.h"
#include "core/files/FolderItemExtension.h"
#include "core/files/SystemFolders.h"
#include "core/process/ThreadBRX.h"
#include "scan/BundleObject.h"
#include "scan/LaunchServices.h"
#include "scan/PlistValues.h"

#include <optional>

namespace {

// Hidden as the Finder hides it: a name that begins with a dot.
bool isVisible(const FolderItem& item)
{
    return !item.name().startsWith(QLatin1Char('.'));
}

// The whole number at the start of a text ("10.4" gives 10), 0 when it has none;
// saturated to the Int32 range.
int32_t leadingWholeNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int32_t wholeNumberOf(const Variant& value)
{
    if (value.IsNil()) return 0;
    if (value.IsNumeric()) return value.Int32Value();
    return leadingWholeNumber(UniversalExtension::DataStringValueBRX(value, false));
}

}  // namespace

InstalledApplicationBRX::InstalledApplicationBRX(const Dictionary* entry, Size size)
{
    if (!entry) return;
    using UniversalExtension::LookupVariantBRX;
    const auto text = [&](const char* key) {
        return UniversalExtension::DataStringValueBRX(LookupVariantBRX(entry, QString::fromLatin1(key)), false);
    };
    if (size != Size::NamesOnly) {
        Has64Bit = GlobalMethods::CBool(LookupVariantBRX(entry, "has64BitIntelCode")) ||
                   GlobalMethods::CBool(LookupVariantBRX(entry, "spprefpane_has64BitIntelCode"));
        RuntimeEnvironment = text("runtime_environment");
        FromAppStore = GlobalMethods::CBool(LookupVariantBRX(entry, "app_store")) ||
                       text("obtained_from").compare(QLatin1String("mac_app_store"), Qt::CaseInsensitive) == 0;
    }
    const auto stated = [&](const char* key) {
        return entry->HasKey(key) ? std::optional<QString>(text(key)) : std::nullopt;
    };
    if (size == Size::NamesOnly) {
        ProfileNames names;
        names.path = stated("path");
        if (!names.path) names.path = stated("spprefpane_bundlePath");
        names.identifier = stated("CFBundleIdentifier");
        names.name = stated("CFBundleName");
        names.shownName = stated("_name");
        const Variant bytes = LookupVariantBRX(entry, QStringLiteral("path_bytes"));
        if (bytes.GetObjectKind() == Variant::ObjectKind::MemoryBlock) names.pathBytes = bytes.MemoryBlockValue();
        TakeProfileNames(names);
        return;
    }
    QString path;
    if (entry->HasKey("path"))
        path = text("path");
    else if (entry->HasKey("spprefpane_bundlePath"))
        path = text("spprefpane_bundlePath");
    else
        return;
    _IsValid = LoadFileDetails(FolderItemExtension::PathToFolderItemBRX(path), true, size);
}

InstalledApplicationBRX::ProfileNames InstalledApplicationBRX::ProfileNamesOf(plist_t entry)
{
    static const PlistValues::KeySet kPath({"path"});
    static const PlistValues::KeySet kPanePath({"spprefpane_bundlePath"});
    static const PlistValues::KeySet kIdentifier({"CFBundleIdentifier"});
    static const PlistValues::KeySet kName({"CFBundleName"});
    static const PlistValues::KeySet kShownName({"_name"});
    static const PlistValues::KeySet kPathBytes({"path_bytes"});
    const std::vector<plist_t> nodes =
        PlistValues::NodesOf(entry, {&kPath, &kPanePath, &kIdentifier, &kName, &kShownName, &kPathBytes});
    // As DataStringValueBRX reads the native value the converted dictionary holds.
    const auto text = [](plist_t node) {
        return UniversalExtension::DataStringValueBRX(CoreFoundationExtension::ValueAsFWBRX(CFObject::CopyOfNode(node)),
                                                      false);
    };
    ProfileNames names;
    if (nodes[0])
        names.path = text(nodes[0]);
    else if (nodes[1])
        names.path = text(nodes[1]);
    if (nodes[2]) names.identifier = text(nodes[2]);
    if (nodes[3]) names.name = text(nodes[3]);
    if (nodes[4]) names.shownName = text(nodes[4]);
    if (nodes[5] && plist_get_node_type(nodes[5]) == PLIST_DATA) {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(nodes[5], &bytes, &length);
        if (bytes) names.pathBytes = QByteArray(bytes, qsizetype(length));
        free(bytes);
    }
    return names;
}

InstalledApplicationBRX::InstalledApplicationBRX(const ProfileNames& entry)
{
    TakeProfileNames(entry);
}

void InstalledApplicationBRX::TakeProfileNames(const ProfileNames& entry)
{
    if (entry.path) {
        std::optional<StatedNames> stated;
        if (entry.identifier && entry.name) stated = StatedNames{*entry.identifier, *entry.name};
        // Unfiltered: the system's own folders and hidden ones hold installed bundles
        // too, which the lists leave out but whose files are no leftovers.
        _IsValid = LoadFileDetails(FolderItemExtension::PathToFolderItemBRX(*entry.path), false, Size::NamesOnly,
                                   stated ? &*stated : nullptr);
        if (_IsValid && !stated && BundleID.isEmpty() && !BundleIDUnreadable) {
            // Read again here, the Info.plist gave no identifier where the tool stated
            // one, or could state none (it could not read it): the bundle was moved
            // aside while one of the two read it. What the tool read is its own; where
            // it read nothing, the identifier is unknown.
            if (entry.identifier)
                BundleID = *entry.identifier;
            else
                BundleIDUnreadable = true;
        }
        if (_IsValid) return;
        // Gone since the profile was made, or not where the program looks: the
        // profile listed it installed, and what it states still names its files.
        *this = InstalledApplicationBRX(static_cast<const Dictionary*>(nullptr));
    }
    UnstatedPath = entry.pathBytes;
    _IsValid = TakeNamesWithoutPath(entry.identifier, entry.name, entry.shownName);
}

InstalledApplicationBRX::InstalledApplicationBRX(const FolderItem& item, bool filter, bool secondFlag, Size size)
{
    (void)secondFlag;
    _IsValid = LoadFileDetails(item, filter, size);
}

bool InstalledApplicationBRX::TakeNamesWithoutPath(const std::optional<QString>& identifier,
                                                   const std::optional<QString>& name,
                                                   const std::optional<QString>& shownName)
{
    // The record has no file, and none is made of the name it is shown by: that text
    // may be another item's name (a byte that is not UTF-8 is shown as U+FFFD).
    BundleID = identifier.value_or(QString());
    BundleIDUnreadable = !identifier;
    Name = name.value_or(QString());
    if (Name.isEmpty()) Name = shownName.value_or(QString());
    return !BundleID.isEmpty() || !Name.isEmpty();
}

bool InstalledApplicationBRX::LoadFileDetails(const FolderItem& item, bool filter, Size size, const StatedNames* stated)
{
    if (item.isNull() || !item.exists()) return false;
    File = item;
    if (File.isFolder()) {
        IsBundle = FolderItemExtension::IsBundleBRX(File);
    } else {
        // A bundle's executable (Contents/MacOS/name) stands for its bundle.
        const FolderItem third = File.parent().parent().parent();
        if (!third.isNull() && FolderItemExtension::IsBundleBRX(third)) {
            IsBundle = true;
            File = third;
        }
    }
    if (size == Size::Measured) BundleSize = FolderItemExtension::SizeBRX(File, true, ThreadBRX::CurrentStopCheck());
    ThreadBRX::YieldCurrent();

    if (filter) {
        const QString path = FolderItemExtension::UnixPathBRX(File, false);
        const QString root = SystemFolders::SystemRoot();
        if (path.startsWith(root + "/System", Qt::CaseInsensitive) ||
            path.startsWith(root + "/Library", Qt::CaseInsensitive) || !isVisible(File))
            return false;
    }
    for (FolderItem folder = File.parent(); !folder.isNull(); folder = folder.parent()) {
        ThreadBRX::YieldCurrent();
        if (filter && !isVisible(folder)) return false;
    }

    if (size == Size::NamesOnly) {
        // The profile tool has read the Info.plist already: what it states is what a
        // read would give (a bundle's; a plain file has neither), also where the
        // bundle is being moved aside as it is looked at here.
        if (stated) {
            BundleID = stated->identifier;
            Name = stated->name;
        } else if (IsBundle) {
            LoadBundleFacts();
        }
        if (Name.isEmpty()) Name = File.name();
        return true;
    }
    if (IsBundle) LoadBundleFacts();
    if (ExecutableFile.isNull() && !File.isFolder()) ExecutableFile = File;
    // The executable the bundle facts named (a plain file is its own): what Launch
    // Services would find by reading the Info.plist again.
    const LaunchServices::ItemInfo info = LaunchServices::InfoOfExecutable(ExecutableFile);
    IsClassicMacOSApp = info.IsClassic;
    IsNativeCarbonOrCocoaApp = info.IsNativeApplication;
    if (Name.isEmpty()) Name = File.name();
    return true;
}

void InstalledApplicationBRX::LoadBundleFacts()
{
    const std::optional<BundleObject> bundle = BundleObject::FromFolder(File);
    if (!bundle) return;
    BundleIDUnreadable = bundle->InfoUnreadable();
    if (!bundle->InfoDictionary().IsNil()) {
        // Only the keys read below are converted (an Info.plist's document types and
        // the like would be most of the work).
        static const PlistValues::KeySet kKeysRead(
            {"CFBundleName", "LSMinimumSystemVersion", "CFBundleShortVersionString", "LSRequiresIPhoneOS",
             "CFBundleVersion", "CFBundleDevelopmentRegion", "CFBundleSignature", "CFBundlePackageType"});
        const Dictionary infoValues = PlistValues::OfKeys(bundle->InfoDictionary(), kKeysRead);
        const Dictionary* info = &infoValues;
        using UniversalExtension::LookupVariantBRX;
        // Versions and names are compared and matched, so a real (<real>10.9</real>)
        // becomes "10.9" in every locale, never the user's "10,9".
        const auto text = [&](const char* key) {
            return UniversalExtension::DataStringValueBRX(LookupVariantBRX(info, QString::fromLatin1(key)), false);
        };
        Name = text("CFBundleName");
        MinimumSystemVersion = text("LSMinimumSystemVersion");
        ShortVersion = text("CFBundleShortVersionString");
        RequiresiOS = GlobalMethods::CBool(LookupVariantBRX(info, "LSRequiresIPhoneOS"));
        Version = wholeNumberOf(LookupVariantBRX(info, "CFBundleVersion"));
        DevelopmentRegion = text("CFBundleDevelopmentRegion");
        MacCreator = text("CFBundleSignature");
        MacType = text("CFBundlePackageType");
    }
    ExecutableFile = bundle->ExecutableFile();
    InternalResourceFolder = bundle->ResourcesFolder();
    InternalSupportFolder = bundle->SharedSupportFolder();
    InternalSharedFrameworksFolder = bundle->SharedFrameworksFolder();
    InternalPrivateFrameworksFolder = bundle->PrivateFrameworksFolder();
    InternalPluginsFolder = bundle->BuiltInPlugInsFolder();
    BundleID = bundle->BundleIdentifier();
}
