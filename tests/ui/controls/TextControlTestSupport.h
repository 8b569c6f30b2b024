#pragma once
// Shared by the text-control tests: a form window with the Edit and Speech menus,
// and a stand-in for the context menu's pop-up call that records what it showed.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <memory>
#include <ostream>

#include "platform/gui/MenuBarBRX.h"
#include "ui/controls/TextContextMenuBRX.h"
#include "ui/window/WindowBRX.h"

// Failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace textcontrols {

// The menu items these controls serve, as the application's menu bar names and
// marks them. Undo and the speech items enable only when a control says so,
// Delete only through the standard text editing.
inline std::unique_ptr<MenuBarBRX> MakeMenuBar()
{
    auto bar = std::make_unique<MenuBarBRX>();
    QMenu* edit = bar->AddMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"));
    bar->AddItem(edit, QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QStringLiteral("Cmd+Z"));
    bar->AddItem(edit, QStringLiteral("EditCut"), QStringLiteral("Cu&t"), QStringLiteral("Cmd+X"), true);
    bar->AddItem(edit, QStringLiteral("EditCopy"), QStringLiteral("&Copy"), QStringLiteral("Cmd+C"), true);
    bar->AddItem(edit, QStringLiteral("EditPaste"), QStringLiteral("&Paste"), QStringLiteral("Cmd+V"), true);
    bar->AddItem(edit, QStringLiteral("EditClear"), QStringLiteral("Clear"), QString(), false);
    bar->AddItem(edit, QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"), QStringLiteral("Cmd+A"), true);
    QMenu* speech = bar->AddSubmenu(edit, QStringLiteral("SpeechMenu"), QStringLiteral("Speech"));
    bar->AddItem(speech, QStringLiteral("SpeechStartSpeaking"), QStringLiteral("Start Speaking"));
    bar->AddItem(speech, QStringLiteral("SpeechStopSpeaking"), QStringLiteral("Stop Speaking"));
    return bar;
}

// A shown, active document window whose content area holds the test's controls.
// The clipboard starts empty: whether Paste is offered must not depend on what
// the tests before this one copied.
inline WindowBRX* MakeForm(QWidget** content)
{
    QApplication::clipboard()->clear();
    auto* w = new WindowBRX();
    w->resize(360, 240);
    *content = new QWidget(w);
    w->setCentralWidget(*content);
    w->Show(false);
    QApplication::setActiveWindow(w);
    return w;
}

// One line per menu: "Caption" for an enabled item, "(Caption)" for a disabled
// one, "-" for a separator, "Caption[...]" for a submenu.
inline QString Describe(const QMenu& menu)
{
    QStringList parts;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) {
            parts << QStringLiteral("-");
        } else if (a->menu()) {
            parts << a->text() + QLatin1Char('[') + Describe(*a->menu()) + QLatin1Char(']');
        } else {
            QString caption = a->text();
            caption.replace(QLatin1String("&&"), QLatin1String("&"));
            parts << (a->isEnabled() ? caption : QLatin1Char('(') + caption + QLatin1Char(')'));
        }
    }
    return parts.join(QLatin1Char(' '));
}

// While alive, the context menu does not block: it records the menu it was
// asked to show and answers the item with the caption `choose` (none when empty).
class PopupStandIn {
public:
    explicit PopupStandIn(QString choose = QString()) : m_choose(std::move(choose))
    {
        m_previous = TextContextMenuBRX::SetPopupRunner([this](QMenu& menu, const QPoint&) -> QAction* {
            ++shown;
            described = Describe(menu);
            return find(menu);
        });
    }
    ~PopupStandIn() { TextContextMenuBRX::SetPopupRunner(std::move(m_previous)); }
    PopupStandIn(const PopupStandIn&) = delete;
    PopupStandIn& operator=(const PopupStandIn&) = delete;

    void choose(const QString& caption) { m_choose = caption; }

    int shown = 0;
    QString described;

private:
    QAction* find(QMenu& menu) const
    {
        if (m_choose.isEmpty()) return nullptr;
        for (QAction* a : menu.actions()) {
            if (a->menu()) {
                if (QAction* inner = find(*a->menu())) return inner;
            } else if (!a->isSeparator() && a->text() == m_choose) {
                return a;
            }
        }
        return nullptr;
    }

    QString m_choose;
    TextContextMenuBRX::PopupRunner m_previous;
};

// A right click as the platform reports it to a widget.
inline void RightClick(QWidget* target)
{
    const QPoint pos(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
}

}  // namespace textcontrols
