#include "ui/controls/PopupMenuBRX.h"

#include "ui/controls/CanvasBRX.h"

#include <QKeyEvent>
#include <QPixmap>
#include <QWheelEvent>

#include <stdexcept>

#include "ui/controls/VariantMetaType.h"

namespace {

// The row's own text; Qt's display text shows "&&" as the "&" it stands for.
constexpr int kStoredTextRole = Qt::UserRole + 1;
constexpr int kTagRole = Qt::UserRole + 2;

// The number a tag stands for in a numeric comparison. Text that is no number has
// none and so equals no number (rather than counting as 0 and matching row 0).
std::optional<double> numberOf(const Variant& v)
{
    if (v.IsNil() || v.GetType() == Variant::Type::Boolean) return v.DoubleValue();
    return v.NumericValue();
}

}  // namespace

PopupMenuBRX::PopupMenuBRX(QWidget* parent) : QComboBox(parent) {}

void PopupMenuBRX::AddRowWithTagBRX(const QString& text, const Variant& tag, const PictureBRXPtr& icon,
                                    bool escapeAmpersands)
{
    QString stored = text;
    if (escapeAmpersands) stored.replace(QLatin1String("&"), QLatin1String("&&"));
    QString shown = stored;
    shown.replace(QLatin1String("&&"), QLatin1String("&"));
    addItem(shown);
    const int row = count() - 1;
    setItemData(row, stored, kStoredTextRole);
    SetRowTag(row, tag);
    if (!icon || !icon->Pic) return;
    const QSize size(icon->Pic->Width(), icon->Pic->Height());
    QPixmap pixmap;
    if (CanvasBRX::BackingScaleFactorOf(this) == 2 && icon->Pic2x) {
        // The 2x picture at the 1x picture's size: 2x detail in the 1x footprint.
        pixmap = QPixmap::fromImage(
            icon->Pic2x->Composed().scaled(size * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(2);
    } else {
        pixmap = QPixmap::fromImage(icon->Pic->Composed());
    }
    setItemIcon(row, QIcon(pixmap));
    if (size.width() > iconSize().width() || size.height() > iconSize().height())
        setIconSize(size.expandedTo(iconSize()));
}

void PopupMenuBRX::wheelEvent(QWheelEvent* event)
{
    // Left to the scroll area (or window) that holds the pop-up.
    event->ignore();
}

void PopupMenuBRX::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Space:
        case Qt::Key_F4:
            showPopup();
            event->accept();
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            event->accept();
            return;
        default:
            break;
    }
    // Typed text would search the rows and choose the one it finds, whatever
    // modifier is held (Meta+O comes as the text "o"). A key that is a shortcut
    // has fired before it gets here; a chord that is none goes on to the window.
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            event->ignore();
        else
            event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool PopupMenuBRX::Matches(int row, const Variant& v, bool byTag) const
{
    if (!byTag) return List(row).compare(v.StringValue(), Qt::CaseInsensitive) == 0;
    const Variant tag = RowTag(row);
    if (tag.IsNumeric() || v.IsNumeric()) {
        const auto a = numberOf(tag);
        const auto b = numberOf(v);
        return a && b && *a == *b;
    }
    return tag == v;
}

void PopupMenuBRX::SetPopupSelectionBRX(const Variant& value, bool byTag, const Variant& fallback, bool matchFallback)
{
    for (int row = 0; row < count(); ++row)
        if (Matches(row, value, byTag)) {
            setCurrentIndex(row);
            return;
        }
    if (matchFallback) {
        for (int row = 0; row < count(); ++row)
            if (Matches(row, fallback, byTag)) {
                setCurrentIndex(row);
                return;
            }
        setCurrentIndex(-1);
        return;
    }
    const int index = fallback.Int32Value();
    setCurrentIndex(index == -2 ? -1 : index);
}

void PopupMenuBRX::SetPopMenuIconBRX(int index, const QImage& image)
{
    if (index < 0 || index >= count())
        throw std::out_of_range("PopupMenuBRX: no row " + std::to_string(index) + " to give an image");
    QPixmap pixmap = QPixmap::fromImage(image.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(2);  // 16 × 16 points, sharp at either scale
    setItemIcon(index, QIcon(pixmap));
}

QString PopupMenuBRX::List(int row) const
{
    const QVariant stored = itemData(row, kStoredTextRole);
    return stored.isValid() ? stored.toString() : itemText(row);
}

Variant PopupMenuBRX::RowTag(int row) const
{
    const QVariant tag = itemData(row, kTagRole);
    return tag.canConvert<Variant>() ? tag.value<Variant>() : Variant();
}

void PopupMenuBRX::SetRowTag(int row, const Variant& tag)
{
    setItemData(row, QVariant::fromValue(tag), kTagRole);
}
