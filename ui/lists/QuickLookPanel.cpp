#include "ui/lists/QuickLookPanel.h"

#include "core/files/FolderItemExtension.h"
#include "scan/TRFound_FileInfo.h"
#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/ProjectPictures.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

namespace {

QPointer<QuickLookPanel>& sharedPanel()
{
    static QPointer<QuickLookPanel> panel;
    return panel;
}

// The picture in an opened file whose first bytes are `head`: they tell whether it
// is one, and only then is the rest read, from the same descriptor, up to the limit.
std::optional<QImage> imagePreview(QFile& opened, const QByteArray& head, const QByteArray& suffix)
{
    QBuffer probe;
    probe.setData(head);
    probe.open(QIODevice::ReadOnly);
    if (!QImageReader(&probe, suffix).canRead() || opened.size() > QuickLookPanel::kImagePreviewBytes)
        return std::nullopt;
    QByteArray bytes = head + opened.read(QuickLookPanel::kImagePreviewBytes + 1 - head.size());
    if (bytes.size() > QuickLookPanel::kImagePreviewBytes) return std::nullopt;  // it grew meanwhile
    QBuffer whole(&bytes);
    whole.open(QIODevice::ReadOnly);
    QImageReader reader(&whole, suffix);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

// The start of a file as text, or nothing when it does not read as text.
std::optional<QString> textPreview(const QByteArray& bytes)
{
    if (bytes.contains('\0')) return std::nullopt;
    // A sequence cut at the 64 KB mark stays pending in the decoder; it is no error.
    QStringDecoder stateful(QStringDecoder::Utf8);
    QString text = stateful.decode(bytes);
    if (stateful.hasError()) return std::nullopt;
    int control = 0;
    for (QChar c : text)
        if (c.unicode() < 32 && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char('\t')) ++control;
    if (control > text.size() / 20) return std::nullopt;
    return text;
}

QString sizeText(const FolderItem& file)
{
    if (!file.isFolder()) return FolderItemExtension::FormatFileSize(static_cast<double>(file.length()), 0, false);
    // A folder is measured only briefly: the panel must not stall on a large tree.
    QElapsedTimer clock;
    clock.start();
    bool stopped = false;
    const double size = FolderItemExtension::SizeBRX(file, false, [&] {
        stopped = clock.elapsed() > 200;
        return stopped;
    });
    return stopped ? QStringLiteral("--") : FolderItemExtension::FormatFileSize(size, 0, false);
}

}  // namespace

QuickLookPanel& QuickLookPanel::Shared()
{
    if (!sharedPanel()) sharedPanel() = new QuickLookPanel();
    return *sharedPanel();
}

bool QuickLookPanel::Exists()
{
    return !sharedPanel().isNull();
}

QuickLookPanel::QuickLookPanel(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Quick Look"));
    resize(kDesignSize);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    m_previous = new QToolButton(this);
    m_previous->setArrowType(Qt::LeftArrow);
    m_next = new QToolButton(this);
    m_next->setArrowType(Qt::RightArrow);
    m_position = new QLabel(this);
    m_position->setTextFormat(Qt::PlainText);
    bar->addWidget(m_previous);
    bar->addWidget(m_next);
    bar->addWidget(m_position, 1);
    layout->addLayout(bar);

    m_stack = new QStackedWidget(this);
    m_image = new QLabel(m_stack);
    m_image->setAlignment(Qt::AlignCenter);
    m_text = new QPlainTextEdit(m_stack);
    m_text->setReadOnly(true);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* info = new QWidget(m_stack);
    auto* infoLayout = new QHBoxLayout(info);
    m_icon = new QLabel(info);
    m_icon->setAlignment(Qt::AlignCenter);
    m_info = new QLabel(info);
    m_info->setTextFormat(Qt::PlainText);
    m_info->setWordWrap(true);
    infoLayout->addStretch(1);
    infoLayout->addWidget(m_icon);
    infoLayout->addWidget(m_info, 2);
    infoLayout->addStretch(1);
    m_stack->addWidget(m_image);
    m_stack->addWidget(m_text);
    m_stack->addWidget(info);
    layout->addWidget(m_stack, 1);

    connect(m_previous, &QToolButton::clicked, this, [this] { SetCurrentIndex(m_index - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { SetCurrentIndex(m_index + 1); });
    // Space and Escape close the panel whichever of its views has the keyboard: the
    // text view would page down on Space, a button would press itself.
    for (QWidget* view : findChildren<QWidget*>()) view->installEventFilter(this);
    // Close Window's key closes the panel while it has the keyboard, as it closes
    // the application's other windows.
    auto* closeWindow = new QAction(this);
    closeWindow->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_W)));
    connect(closeWindow, &QAction::triggered, this, [this] { closeFromKeyboard(); });
    addAction(closeWindow);
}

void QuickLookPanel::SetDataSource(QuickLookBRXPtr source)
{
    m_source = std::move(source);
}

void QuickLookPanel::ShowPanel()
{
    QWidget* active = QApplication::activeWindow();
    if (active && active != this) m_opener = active;
    m_index = 0;
    showItem();
    // A panel the user has placed stays where it is.
    if (!isVisible() && m_opener) placeBeside(m_opener);
    show();
    raise();
    activateWindow();
}

void QuickLookPanel::placeBeside(const QWidget* opener)
{
    QScreen* screen = opener->screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    const QRect beside = opener->frameGeometry();
    // The panel's frame is taken to be as wide as the window's: both are the
    // desktop's decorations of an ordinary window.
    const QMargins frame(opener->geometry().left() - beside.left(), opener->geometry().top() - beside.top(),
                         beside.right() - opener->geometry().right(), beside.bottom() - opener->geometry().bottom());
    QSize outer = m_wantedSize.boundedTo(room.size().shrunkBy(frame)).grownBy(frame);

    // The room on each side of the window, and the side the panel goes to: one it
    // fits on, else one where it fits narrower, else the one with more room, where
    // it covers part of the window.
    const int onRight = room.right() + 1 - (beside.right() + 1 + kGap);
    const int onLeft = beside.left() - kGap - room.left();
    const int narrowest = kMinimumWidth + frame.left() + frame.right();
    bool right = onRight >= onLeft;
    bool besideIt = true;
    if (onRight >= outer.width())
        right = true;
    else if (onLeft >= outer.width())
        right = false;
    else if (std::max(onRight, onLeft) >= narrowest)
        outer.setWidth(std::max(onRight, onLeft));
    else
        besideIt = false;
    int x;
    if (besideIt)
        x = right ? beside.right() + 1 + kGap : beside.left() - kGap - outer.width();
    else
        x = right ? room.right() + 1 - outer.width() : room.left();
    const int y = std::clamp(beside.top(), room.top(), room.bottom() + 1 - outer.height());
    m_placing = true;
    resize(outer.shrunkBy(frame));
    move(std::clamp(x, room.left(), room.right() + 1 - outer.width()), y);
    m_placing = false;
}

void QuickLookPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The size the user gives the panel is the one it comes back with; a size
    // that placing it narrower gave is not.
    if (!m_placing && isVisible()) m_wantedSize = size();
}

void QuickLookPanel::closeFromKeyboard()
{
    hide();
    // The keyboard goes back to the window whose list opened the panel.
    if (m_opener && m_opener->isVisible()) m_opener->activateWindow();
}

bool QuickLookPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Escape)) {
            closeFromKeyboard();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuickLookPanel::ReloadData()
{
    m_index = 0;
    showItem();
}

void QuickLookPanel::SetCurrentIndex(int32_t index)
{
    const int32_t count = m_source ? m_source->numberOfPreviewItems() : 0;
    if (index < 0 || index >= count) return;
    m_index = index;
    showItem();
}

QString QuickLookPanel::ShownText() const
{
    switch (m_kind) {
        case Kind::Text:
            return m_text->toPlainText();
        case Kind::Info:
        case Kind::Missing:
            return m_info->text();
        default:
            return QString();
    }
}

void QuickLookPanel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Space:
            closeFromKeyboard();
            return;
        case Qt::Key_Left:
            SetCurrentIndex(m_index - 1);
            return;
        case Qt::Key_Right:
            SetCurrentIndex(m_index + 1);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void QuickLookPanel::showItem()
{
    const int32_t count = m_source ? m_source->numberOfPreviewItems() : 0;
    m_previous->setEnabled(m_index > 0);
    m_next->setEnabled(m_index + 1 < count);
    m_previous->setVisible(count > 1);
    m_next->setVisible(count > 1);
    if (count == 0) {
        m_kind = Kind::Nothing;
        m_position->setText(QString());
        m_info->setText(QStringLiteral("Nothing to preview"));
        m_icon->clear();
        m_stack->setCurrentIndex(2);
        setWindowTitle(QStringLiteral("Quick Look"));
        return;
    }
    const FolderItem file = m_source->previewItemAtIndex(m_index);
    const QString name = file.name();
    setWindowTitle(name);
    m_position->setText(count > 1 ? QStringLiteral("%1 (%2 of %3)").arg(name).arg(m_index + 1).arg(count) : name);

    const bool present = !file.isNull() && (file.exists() || file.isAlias());
    if (!present) {
        showInfo(file, true);
        return;
    }
    // One opening for all that is read, checked on its descriptor: an item that
    // another user swaps for a pipe after a look at its name cannot stall the
    // window, nor one swapped for a link show another file.
    // (The look at the name only spares opening what plainly is no file at all.)
    struct stat named {};
    const bool regular = ::lstat(file.nativePath().constData(), &named) == 0 && S_ISREG(named.st_mode);
    QFile opened;
    if (regular && FolderItemExtension::OpenRegularFileForReading(file, opened, false)) {
        const QByteArray head = opened.read(kTextPreviewBytes);
        if (const auto image = imagePreview(opened, head, QFileInfo(name).suffix().toLower().toLatin1())) {
            const QSize room = m_stack->size().isEmpty() ? QSize(520, 400) : m_stack->size();
            const QPixmap pixmap =
                QPixmap::fromImage(image->size().width() > room.width() || image->size().height() > room.height()
                                       ? image->scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                       : *image);
            m_image->setPixmap(pixmap);
            m_kind = Kind::Image;
            m_stack->setCurrentIndex(0);
            return;
        }
        if (const auto text = textPreview(head)) {
            m_text->setPlainText(*text);
            m_kind = Kind::Text;
            m_stack->setCurrentIndex(1);
            return;
        }
    }
    showInfo(file, false);
}

void QuickLookPanel::showInfo(const FolderItem& file, bool missing)
{
    PicturePtr icon = missing ? nullptr : ExtensionGraphics::FileIconBRX(file.path(), 128, false, 0);
    if (!icon) icon = ProjectPictures::Get(QStringLiteral("picIconSmallFile32px"));
    if (icon)
        m_icon->setPixmap(QPixmap::fromImage(icon->Composed()));
    else
        m_icon->clear();
    QStringList lines;
    lines << file.name();
    if (missing) {
        lines << QStringLiteral("The item can no longer be found.");
        m_kind = Kind::Missing;
    } else {
        lines << TRFound_FileInfo::KindOf(file) << sizeText(file);
        m_kind = Kind::Info;
    }
    m_info->setText(lines.join(QLatin1Char('\n')));
    m_stack->setCurrentIndex(2);
}
