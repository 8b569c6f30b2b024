#include "ui/window/FolderDialogsBRX.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

#include "core/files/FolderItemExtension.h"

namespace CoreFileTypes {

const FileTypeBRX& EveryFile()
{
    static const FileTypeBRX type{QStringLiteral("All Files"), QStringLiteral(".*")};
    return type;
}

const FileTypeBRX& Application()
{
    static const FileTypeBRX type{QStringLiteral("Application"), QString()};
    return type;
}

}  // namespace CoreFileTypes

QStringList FolderDialogOptionsBRX::ExtensionList() const
{
    QStringList list;
    for (const FileTypeBRX& type : FilterExtensions) {
        for (QString piece : type.Extensions.split(QLatin1Char(';'))) {
            piece = piece.trimmed();
            if (piece.startsWith(QLatin1Char('.'))) piece.remove(0, 1);
            list << piece;
        }
    }
    return list;
}

namespace FolderItemExtension {

namespace {

DialogRunner& runner()
{
    static DialogRunner r;
    return r;
}

QStringList run(QFileDialog& dialog)
{
    if (runner()) return runner()(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

// "*.txt" for each extension; "*" stands for every file ("*" and "" alike).
QStringList nameFilters(const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& e : extensions) {
        if (e.isEmpty() || e == QLatin1String("*")) return {};
        patterns << QStringLiteral("*.") + e;
    }
    return patterns;
}

void applyCommon(QFileDialog& dialog, const FolderDialogOptionsBRX& options)
{
    // Our own panel, the same on every desktop, so tests and users see one thing.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs;
    if (options.ShowInvisibleFiles) filters |= QDir::Hidden;
    dialog.setFilter(filters);
    const QStringList patterns = nameFilters(options.ExtensionList());
    if (!patterns.isEmpty()) dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
}

QString titleWithPrompt(const QString& title, const QString& prompt)
{
    if (prompt.isEmpty()) return title;
    if (title.isEmpty()) return prompt;
    return title + QStringLiteral(" \u2014 ") + prompt;
}

}  // namespace

DialogRunner SetDialogRunner(DialogRunner r)
{
    DialogRunner previous = std::move(runner());
    runner() = std::move(r);
    return previous;
}

std::vector<FolderItem> GetOpenMasterDialogBRX(const FolderDialogOptionsBRX& options)
{
    QFileDialog dialog;
    applyCommon(dialog, options);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (options.AllowFolderSelection) {
        // A folder may be chosen; files stay visible when they may be chosen too.
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, !options.AllowFileSelection);
    } else {
        dialog.setFileMode(options.AllowMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    dialog.setOption(QFileDialog::DontResolveSymlinks, !options.ResolveAliases);
    dialog.setWindowTitle(titleWithPrompt(options.Title, options.Prompt));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    if (!options.StartDirectory.isNull() && options.StartDirectory.exists())
        dialog.setDirectory(options.StartDirectory.path());
    std::vector<FolderItem> chosen;
    for (const QString& path : run(dialog)) {
        if (path.isEmpty()) continue;
        chosen.emplace_back(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        if (!options.AllowMultipleSelection) break;
    }
    return chosen;
}

QString SaveDefaultName(const QString& saveFileName)
{
    QString name;
    const qsizetype dot = saveFileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        name = saveFileName.left(255);
    } else {
        const QString extension = saveFileName.mid(dot);
        const QString stem = saveFileName.left(dot);
        name = stem.left(std::max<qsizetype>(0, 255 - extension.size())) + extension;
    }
    return CleanFileName(name);
}

FolderItem GetSaveMasterDialogbRX(const FolderDialogOptionsBRX& options)
{
    QFileDialog dialog;
    applyCommon(dialog, options);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!options.Title.isEmpty() || !options.Prompt.isEmpty())
        dialog.setWindowTitle(titleWithPrompt(options.Title, options.Prompt));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
    if (!options.StartDirectory.isNull() && options.StartDirectory.exists())
        dialog.setDirectory(options.StartDirectory.path());
    // The cleaned name in every case: a name with a "/" would point elsewhere.
    const QString defaultName = SaveDefaultName(options.SaveFileName);
    if (!defaultName.isEmpty()) dialog.selectFile(defaultName);
    const QStringList chosen = run(dialog);
    if (chosen.isEmpty() || chosen.first().isEmpty()) return {};
    return FolderItem(QDir::cleanPath(QFileInfo(chosen.first()).absoluteFilePath()));
}

FolderItem GetSaveFileBRX(const QString& title, const QString& prompt, const QString& defaultName,
                          const FolderItem& startFolder, const std::vector<FileTypeBRX>* fileTypes)
{
    FolderDialogOptionsBRX options;
    options.AllowFileSelection = true;
    options.AllowFolderSelection = false;
    options.AllowMultipleSelection = false;
    options.AllowOpeningPackages = false;
    options.ShowInvisibleFiles = false;
    if (fileTypes) options.FilterExtensions = *fileTypes;
    options.Prompt = prompt;
    options.StartDirectory = startFolder;
    options.SaveFileName = defaultName;
    options.Title = title;
    return GetSaveMasterDialogbRX(options);
}

}  // namespace FolderItemExtension
