#include "ui/controls/TextContextMenuBRX.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>

#include "platform/gui/MenuBarBRX.h"
#include "ui/controls/SpeechServiceBRX.h"
#include "ui/window/ExtensionMenu.h"

namespace TextContextMenuBRX {

namespace {

PopupRunner& popupRunner()
{
    static PopupRunner runner;
    return runner;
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

QAction* RunControlMenu(QMenu& menu, const QContextMenuEvent& event, const MenuState& state,
                        const std::function<bool(QMenu* menu, int x, int y)>& construct,
                        const std::function<void(QMenu* menu)>& ownFirst)
{
    if (!construct || !construct(&menu, event.pos().x(), event.pos().y())) {
        if (ownFirst) ownFirst(&menu);
        PopulateBase(&menu, state);
    }
    return PopUp(menu, event.globalPos());
}

void RunCommand(const QString& tag, const Commands& commands)
{
    auto is = [&tag](const char* name) { return tag.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    auto run = [](const std::function<void()>& action) {
        if (action) action();
    };
    if (is("Undo"))
        run(commands.undo);
    else if (is("Cut"))
        run(commands.cut);
    else if (is("Copy"))
        run(commands.copy);
    else if (is("Paste"))
        run(commands.paste);
    else if (is("Delete"))
        run(commands.erase);
    else if (is("Select All"))
        run(commands.selectAll);
    else if (is("Start Speaking") && commands.spokenText)
        StartSpeaking(commands.spokenText());
    else if (is("Stop Speaking"))
        StopSpeaking();
}

void StartSpeaking(const QString& text)
{
    SpeechServiceBRX::SpeakBRX(text, true);
}

void StopSpeaking()
{
    SpeechServiceBRX::SpeakBRX(QStringLiteral(" "), true);
}

void EnableMenuBarItems(const MenuBarState& state)
{
    MenuBarBRX* bar = MenuBarBRX::Instance();
    if (!bar) return;
    const bool voice = state.maySpeak && SpeechServiceBRX::IsAvailable();
    if (QAction* undo = bar->Item(QStringLiteral("EditUndo")); undo && state.canUndo) undo->setEnabled(true);
    if (QAction* all = bar->Item(QStringLiteral("EditSelectAll"))) all->setEnabled(state.canSelectAll);
    if (QAction* start = bar->Item(QStringLiteral("SpeechStartSpeaking")); start && voice && !state.textEmpty)
        start->setEnabled(true);
    if (QAction* stop = bar->Item(QStringLiteral("SpeechStopSpeaking")); stop && voice) stop->setEnabled(true);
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

bool RouteKey(QKeyEvent* event, const std::function<void()>& undo, bool ownUndoOnly,
              const std::function<bool(const QString& key)>& keyDown)
{
    if (IsCommandKey(event)) {
        if (event->matches(QKeySequence::Undo)) {
            if (undo) undo();
        } else if (!(event->matches(QKeySequence::Redo) && ownUndoOnly)) {
            return false;
        }
    } else if (!keyDown || !keyDown(FrameworkKeyText(event))) {
        return false;
    }
    event->accept();
    return true;
}

bool KeepsFormFocus(const QFocusEvent* event)
{
    return event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason;
}

}  // namespace TextContextMenuBRX
