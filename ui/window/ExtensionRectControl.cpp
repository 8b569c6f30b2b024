/*
 * Answers questions about widgets from Qt's own data: class ancestry, text height, place in the
 * window and screen scale. A null argument gets a neutral answer, such as false, 0 or an empty
 * text. The font setter leaves the requested name and size on the control as dynamic properties,
 * and the two getters read those, not the font in effect.
 */
#include "ui/window/ExtensionRectControl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>
#include <QStringList>
#include <QWidget>

#include <climits>
#include <cmath>

namespace ExtensionRectControl {

namespace {

const char* const kFontNameProperty = "brxFontName";
const char* const kTextSizeProperty = "brxTextSize";

// The control that holds this one, or null at the window's content area.
const QWidget* parentControl(const QWidget* w)
{
    // A main window's central widget counts as the content area, not as a control, so it never
    // appears in a path.
    const QWidget* p = w->parentWidget();
    if (!p || p->isWindow()) return nullptr;
    if (auto* main = qobject_cast<const QMainWindow*>(p->parentWidget()); main && main->centralWidget() == p)
        return nullptr;
    return p;
}

}  // namespace

bool ControlClassMatchesBRX(const QObject* control, const QString& className)
{
    if (!control) return false;
    for (const QMetaObject* mo = control->metaObject(); mo; mo = mo->superClass())
        if (QString::fromLatin1(mo->className()).compare(className, Qt::CaseInsensitive) == 0) return true;
    return false;
}

int32_t GetBestHeightBRX(const QLabel* label)
{
    if (!label || label->text().isEmpty()) return 0;
    // A label measures itself the way it lays its text out: wrapped at its width, or
    // whole on its lines (through the text document of a selectable one, margins and
    // all).
    if (label->wordWrap()) {
        // A label not laid out yet may have no width, so at least 1 is asked for. An answer of 0
        // or less falls through to the font metrics below.
        const int h = label->heightForWidth(std::max(1, label->width()));
        if (h > 0) return h;
    } else {
        const int h = label->sizeHint().height();
        if (h > 0) return h;
    }
    const QFontMetrics fm(label->font());
    int flags = Qt::AlignLeft | Qt::AlignTop;
    if (label->wordWrap()) flags |= Qt::TextWordWrap;
    const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, label->width()), INT_MAX / 4), flags, label->text());
    return r.height();
}

QString PathToControlBRX(const QWidget* control)
{
    QStringList names;
    for (const QWidget* w = control; w; w = parentControl(w)) {
        names.prepend(w->objectName());
        // At the outermost control the window's class goes in front: "ok" inside "panel" grows
        // from "ok" to "panel.ok" to "MainWindow.panel.ok".
        if (!parentControl(w)) {
            const QWidget* window = w->window();
            names.prepend(QString::fromLatin1(window ? window->metaObject()->className() : ""));
        }
    }
    return names.join(QLatin1Char('.'));
}

float BackingScaleFactorBRX(const QWidget* window)
{
    if (!window) return 1.0f;
    const QWidget* top = window->window();
    const qreal ratio = top ? top->devicePixelRatioF() : 1.0;
    if (!std::isfinite(ratio)) return 1.0f;
    // Fractional ratios snap to one side: 1.25 gives 1, 1.5 gives 2, and 3 also gives 2.
    return ratio >= 1.5 ? 2.0f : 1.0f;
}

void SetControlFontBRX(QWidget* control, const QString& fontName, double textSize, bool bold)
{
    if (!control) return;
    QFont font = QApplication::font();
    int pixels = 13;
    if (fontName.compare(QLatin1String("SmallSystem"), Qt::CaseInsensitive) == 0) pixels = 11;
    // A positive size overrides either named font's default and loses its fraction: 12.9 becomes
    // 12.
    if (textSize > 0) pixels = static_cast<int>(textSize);
    font.setPixelSize(pixels);
    font.setBold(bold);
    control->setFont(font);
    control->setProperty(kFontNameProperty, fontName);
    // Kept as passed, so a control using the default size reports 0, not 13 or 11.
    control->setProperty(kTextSizeProperty, textSize);
}

QString ControlFontNameBRX(const QWidget* control)
{
    if (!control) return QString();
    const QVariant v = control->property(kFontNameProperty);
    // A control that never went through SetControlFontBRX counts as "System".
    return v.isValid() ? v.toString() : QStringLiteral("System");
}

double ControlTextSizeBRX(const QWidget* control)
{
    return control ? control->property(kTextSizeProperty).toDouble() : 0;
}

}  // namespace ExtensionRectControl
