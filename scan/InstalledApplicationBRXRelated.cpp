// The two operations of the application record that look beyond its own bundle:
// the architectures of its executable and the related items in the user's folders.
#include <QStringDecoder>

#include "core/files/FolderItemExtension.h"
#include "core/process/NSTaskBRX.h"
#include "core/process/ThreadBRX.h"
#include "scan/InstalledApplicationBRX.h"

#include "platform/core/fs/PrintableName.h"
#include "platform/core/values/Utf8Name.h"

namespace {

// The line of a universal file that only says how many architectures it holds.
const QString kUniversalHeading = QStringLiteral("universal binary with");
const QString kForArchitecture = QStringLiteral("(for architecture ");
const QString kExecutable = QStringLiteral(" executable ");

// The items directly inside a folder, in name order, links not followed.
void appendChildren(const FolderItem& folder, std::vector<FolderItem>& out)
{
    for (const FolderItem& child : folder.children()) {
        out.push_back(child);
        ThreadBRX::YieldCurrent();
    }
}

bool isReadableFolder(const FolderItem& item)
{
    return item.isFolder() && item.isReadable();
}

}  // namespace

QString InstalledApplicationBRX::PrintedToolPath(const QString& path)
{
    // The tool receives the path as UTF-8 and prints it as PrintableName does.
    const QByteArray utf8 = path.toUtf8();
    return QString::fromStdString(standin::PrintableName(std::string_view(utf8.constData(), size_t(utf8.size()))));
}

QStringList InstalledApplicationBRX::ParseFileToolOutput(const QString& output, const QString& executablePath)
{
    QStringList architectures;
    const QString printedPath = PrintedToolPath(executablePath);
    const QStringList lines = output.trimmed().split(QChar(NSTaskBRX::kLineEnd));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // Each line begins with the path; only what follows it describes the file, so
        // a folder named "with" or "My executable tools" cannot be taken for a heading
        // or an architecture.
        QString line = lines[index];
        if (!printedPath.isEmpty() && line.startsWith(printedPath)) line = line.mid(printedPath.size());
        ThreadBRX::YieldCurrent();
        if (index == 0 && line.contains(kUniversalHeading, Qt::CaseInsensitive)) continue;
        QString entry;
        if (const qsizetype at = line.indexOf(kForArchitecture, 0, Qt::CaseInsensitive); at >= 0) {
            const qsizetype from = at + kForArchitecture.size();
            const qsizetype end = line.indexOf(')', from);
            entry = (end < 0 ? line.mid(from) : line.mid(from, end - from)).trimmed();
        } else if (const qsizetype at = line.indexOf(kExecutable, 0, Qt::CaseInsensitive); at >= 0) {
            const qsizetype from = at + kExecutable.size();
            const qsizetype end = line.indexOf(kExecutable, from, Qt::CaseInsensitive);
            entry = (end < 0 ? line.mid(from) : line.mid(from, end - from)).trimmed();
        }
        if (!entry.isEmpty()) architectures << entry;
    }
    return architectures;
}

QStringList InstalledApplicationBRX::GetArchitectures(bool useRuntimeFallback)
{
    QStringList architectures;
    if (ExecutableFile.isNull()) return architectures;
    // The tool is handed the path as text: one that is not text would read as the
    // path with U+FFFD in place of its bytes, another application's executable. It
    // is not run then, as for a path the tool cannot read.
    if (IsUtf8Name(ExecutableFile.nativePath())) {
        const QString path = FolderItemExtension::UnixPathBRX(ExecutableFile, false);
        QString output;
        const int32_t status =
            NSTaskBRX::Run(QStringLiteral("/usr/bin/file"), {QStringLiteral("-h"), path}, output, true);
        if (status == 0) architectures = ParseFileToolOutput(output, path);
    }

    if (RuntimeEnvironment.compare(QLatin1String("classic"), Qt::CaseInsensitive) == 0) IsClassicMacOSApp = true;
    if (useRuntimeFallback && architectures.isEmpty() && !RuntimeEnvironment.isEmpty()) {
        if (IsClassicMacOSApp)
            architectures << QStringLiteral("ppc");
        else if (RuntimeEnvironment.compare(QLatin1String("arch_x86"), Qt::CaseInsensitive) == 0)
            architectures << (Has64Bit ? QStringLiteral("x86_64") : QStringLiteral("i386"));
        else if (RuntimeEnvironment.compare(QLatin1String("arch_ppc"), Qt::CaseInsensitive) == 0)
            architectures << (Has64Bit ? QStringLiteral("ppc64") : QStringLiteral("ppc"));
    }
    return architectures;
}

std::vector<FolderItem> InstalledApplicationBRX::RelatedLocations()
{
    std::vector<FolderItem> locations;
    const FolderItem home = FolderItemExtension::HomeFolder();
    if (home.isNull()) return locations;

    // Library and Documents are taken as the home folder holds them, never through a
    // link: nothing outside the home folder is ever offered.
    for (const FolderItem& item : FolderItemExtension::PopulateDynamicPathsOSX(QStringLiteral("~/*"))) {
        locations.push_back(item);
        ThreadBRX::YieldCurrent();
    }
    const FolderItem library = home.child(QStringLiteral("Library"));
    locations.push_back(library);
    locations.push_back(home.child(QStringLiteral("Documents")));
    if (isReadableFolder(library)) {
        for (const FolderItem& outer : library.children()) {
            if (isReadableFolder(outer)) {
                locations.push_back(outer);
                for (const FolderItem& inner : outer.children()) {
                    if (isReadableFolder(inner)) locations.push_back(inner);
                    ThreadBRX::YieldCurrent();
                }
            }
            ThreadBRX::YieldCurrent();
        }
    }
    return locations;
}

std::vector<FolderItem> InstalledApplicationBRX::RelatedCandidates()
{
    std::vector<FolderItem> candidates;
    for (const FolderItem& location : RelatedLocations()) {
        if (location.isNull() || !location.exists()) continue;
        if (location.isFolder())
            appendChildren(location, candidates);
        else
            candidates.push_back(location);
        ThreadBRX::YieldCurrent();
    }
    return candidates;
}

void InstalledApplicationBRX::FindRelated()
{
    RelatedFiles.clear();
    if (File.isNull()) return;
    // The matching reads the locations' listings name by name, which gives the items
    // that matching every candidate of RelatedCandidates would, without making a file
    // item of each of the home's many thousand entries.
    TRFoundItem application(File, false, false, false);
    application.ResolveRelatedInLocations(false, RelatedLocations());
    RelatedFiles = std::move(application.RelatedFiles);
}

void InstalledApplicationBRX::FindRelated(const TRFoundItem::RelatedListing& listing)
{
    RelatedFiles.clear();
    if (File.isNull()) return;
    TRFoundItem application(File, false, false, false);
    application.ResolveRelatedInListing(false, listing);
    RelatedFiles = std::move(application.RelatedFiles);
}
