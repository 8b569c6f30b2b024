#include "ui/controls/TextContextMenuBRX.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>

#include "ui/controls/SpeechServiceBRX.h"
#include "ui/window/ExtensionMenu.h"

namespace TextContextMenuBRX {

namespace {

PopupRunner& popupRunner()
{
    static PopupRunner runner;
    return runner;
}

std::function<double()>& tickSource()
{
    static std::function<double()> source;
    return source;
}

void append(QMenu* menu, const QString& caption, bool enabled)
{
    // The tag carries the command; captions could one day be translated.
    ExtensionMenu::AppendBRX(menu, caption, caption, enabled, nullptr, false, QString(), true, -1);
}

}  // namespace

void PopulateBase(QMenu* menu, const MenuState& state)
{
    if (!menu) return;
    const bool editable = !state.readOnly;
    const bool clipboardHasText = QApplication::clipboard() && !QApplication::clipboard()->text().isEmpty();
    append(menu, QStringLiteral("Undo"), state.canUndo && editable);
    ExtensionMenu::AddSeparatorBRX(menu);
    if (!state.password) append(menu, QStringLiteral("Cut"), state.hasSelection && editable);
    if (!state.password) append(menu, QStringLiteral("Copy"), state.hasSelection);
    append(menu, QStringLiteral("Paste"), clipboardHasText && editable);
    append(menu, QStringLiteral("Delete"), state.hasSelection && editable);
    ExtensionMenu::AddSeparatorBRX(menu);
    append(menu, QStringLiteral("Select All"), state.partlySelected && !state.textEmpty);
    if (state.password) return;
    ExtensionMenu::AddSeparatorBRX(menu);
    const bool voice = SpeechServiceBRX::IsAvailable();
    auto* speech = new QMenu(QStringLiteral("Speech"), menu);
    append(speech, QStringLiteral("Start Speaking"), voice && !state.textEmpty);
    append(speech, QStringLiteral("Stop Speaking"), voice);
    menu->addMenu(speech);
}

QString CommandOf(const QAction* item)
{
    if (!item) return QString();
    const QString tag = item->data().toString();
    if (!tag.isEmpty()) return tag;
    QString caption = item->text();
    caption.replace(QLatin1String("&&"), QLatin1String("&"));
    return caption;
}

PopupRunner SetPopupRunner(PopupRunner runner)
{
    PopupRunner previous = std::move(popupRunner());
    popupRunner() = std::move(runner);
    return previous;
}

QAction* PopUp(QMenu& menu, const QPoint& globalPos)
{
    if (popupRunner()) return popupRunner()(menu, globalPos);
    return menu.exec(globalPos);
}

QString FrameworkKeyText(const QKeyEvent* event)
{
    if (!event) return QString();
    auto code = [](int c) { return QString(QChar(c)); };
    switch (event->key()) {
        case Qt::Key_Backspace:
            return code(8);
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return code(9);
        case Qt::Key_Return:
            return code(13);
        case Qt::Key_Enter:
            return code(3);
        case Qt::Key_Escape:
            return code(27);
        case Qt::Key_Left:
            return code(28);
        case Qt::Key_Right:
            return code(29);
        case Qt::Key_Up:
            return code(30);
        case Qt::Key_Down:
            return code(31);
        case Qt::Key_Home:
            return code(1);
        case Qt::Key_End:
            return code(4);
        case Qt::Key_PageUp:
            return code(11);
        case Qt::Key_PageDown:
            return code(12);
        case Qt::Key_Delete:
            return code(127);
        default:
            return event->text();
    }
}

bool IsCommandKey(const QKeyEvent* event)
{
    return event && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

double TickCount()
{
    if (tickSource()) return tickSource()();
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<double>(clock.elapsed()) * 60.0 / 1000.0;
}

void SetTickSource(std::function<double()> source)
{
    tickSource() = std::move(source);
}

bool IsNumericKey(const QString& key)
{
    return key.size() == 1 && key.at(0) >= QLatin1Char('0') && key.at(0) <= QLatin1Char('9');
}

}  // namespace TextContextMenuBRX
