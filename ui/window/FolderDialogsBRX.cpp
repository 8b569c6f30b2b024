#include "ui/window/FolderDialogsBRX.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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

// The panel's message, above everything else in it, as a word-wrapped line of
// plain text.
void showPrompt(QFileDialog& dialog, const QString& prompt)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (prompt.isEmpty() || !grid) return;
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> placed;
    for (int i = grid->count() - 1; i >= 0; --i) {
        Placed p{nullptr, 0, 0, 0, 0};
        grid->getItemPosition(i, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid->takeAt(i);
        placed.push_back(p);
    }
    for (const Placed& p : placed) grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
    auto* label = new QLabel(prompt, &dialog);
    label->setObjectName(QStringLiteral("promptLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    grid->addWidget(label, 0, 0, 1, std::max(1, grid->columnCount()));
}

// The open panel. Qt's own modes choose either files or one folder; this one
// takes what the options allow: files, folders or both, one or several at a
// time. Double-clicking a folder still opens it; Choose takes the selection.
class OpenPanel : public QFileDialog {
public:
    OpenPanel(bool files, bool folders) : m_files(files), m_folders(folders) {}

    // The button's caption. Qt turns it into "Open" while a folder is selected,
    // which would say the folder is entered, not chosen: where folders may be
    // chosen the caption comes back after each of Qt's updates.
    void SetChooseCaption(const QString& caption)
    {
        setLabelText(QFileDialog::Accept, caption);
        if (!m_folders) return;
        auto restore = [this, caption] {
            auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QPushButton* accept = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
            if (accept && accept->text() != caption) accept->setText(caption);
        };
        // Qt updates the button on these, before the connections made here.
        if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            connect(name, &QLineEdit::textChanged, this, restore);
        if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView")); list && list->selectionModel())
            connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, restore);
        connect(this, &QFileDialog::currentChanged, this, restore);
    }

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (chosen.isEmpty()) {
            QFileDialog::accept();
            return;
        }
        for (const QString& path : chosen) {
            const QFileInfo info(path);
            // Qt's own answer: say what is missing, or open a folder that may
            // not be chosen.
            if (!info.exists() || (info.isDir() && !m_folders)) {
                QFileDialog::accept();
                return;
            }
            if (!info.isDir() && !m_files) return;
        }
        done(QDialog::Accepted);
    }

private:
    bool m_files;
    bool m_folders;
};

}  // namespace

DialogRunner SetDialogRunner(DialogRunner r)
{
    DialogRunner previous = std::move(runner());
    runner() = std::move(r);
    return previous;
}

std::vector<FolderItem> GetOpenMasterDialogBRX(const FolderDialogOptionsBRX& options)
{
    // With neither allowed nothing could be chosen; such a panel chooses files.
    const bool folders = options.AllowFolderSelection;
    const bool files = options.AllowFileSelection || !folders;
    OpenPanel dialog(files, folders);
    applyCommon(dialog, options);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!files && !options.AllowMultipleSelection) {
        // One folder: Qt's folder mode, where Choose with nothing selected takes
        // the folder shown.
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog.setFileMode(options.AllowMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (!files) dialog.setFilter(dialog.filter() & ~QDir::Files);
    }
    // Qt resolves the links of its panel only on Windows: a chosen link is resolved
    // below, when the panel hands it back.
    dialog.setOption(QFileDialog::DontResolveSymlinks, !options.ResolveAliases);
    dialog.setWindowTitle(options.Title);
    showPrompt(dialog, options.Prompt);
    dialog.SetChooseCaption(QStringLiteral("Choose"));
    if (!options.StartDirectory.isNull() && options.StartDirectory.exists())
        dialog.setDirectory(options.StartDirectory.path());
    std::vector<FolderItem> chosen;
    for (const QString& path : run(dialog)) {
        if (path.isEmpty()) continue;
        const FolderItem item(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        // A link that leads nowhere (missing target, a loop) is answered as it is.
        chosen.push_back(options.ResolveAliases ? ResolveAliasBRX(item) : item);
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
    if (!options.Title.isEmpty()) dialog.setWindowTitle(options.Title);
    showPrompt(dialog, options.Prompt);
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
