/*
 * Reads a script of steps at start-up and plays it from a 50 ms timer, at most one step a tick.
 * StartFromEnvironment loads the lines into a shared Script; tick holds them back until the main
 * window is visible, no pane works and no modal box is open, then hands the next line to run,
 * which picks a helper by the first word. The helpers act on the widgets as input would, or read
 * them to append a report. A missing row, button or report file gives a warning and the script
 * goes on.
 */
#include "app/ScriptDriver.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "app/DriverSupport.h"
#include "app/shell/App.h"
#include "app/shell/wndMain.h"
#include "panes/ccApps.h"
#include "panes/ccLeftovers.h"
#include "panes/ccUninstall.h"
#include "panes/ccUniversalOperation.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/Utf8Name.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/lists/DarkListboxBRX.h"

namespace ScriptDriver {

namespace {

constexpr const char* kScriptVariable = "PURGELANE_DRIVE_SCRIPT";
// A step that waits longer than this for the panes (a scan or an erase that never
// ends) gives up the script: the program quits and the test sees what is missing.
constexpr qint64 kStepTimeoutMs = 180000;

struct Script {
    QStringList steps;
    // Index of the step to run next; equal to steps.size() once all have run.
    int next = 0;
    // Restarted after each step, so the timeout counts from the last step and not from the
    // script's start.
    QElapsedTimer waiting;
};

void warn(const QString& text)
{
    qWarning("ScriptDriver: %s", qPrintable(text));
}

// Empty when the row has no item or its item has no file; a report then shows an empty last field.
QString pathOfRow(DarkListboxBRX* list, int32_t row)
{
    const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(list->RowTag(row));
    return item && item->SourceFile ? item->SourceFile->UnixPath() : QString();
}

DarkListboxBRX* shownList(wndMain* w)
{
    // isVisible is false for a list on a hidden page too, so the lists of panes not shown are
    // passed over.
    for (DarkListboxBRX* list : w->findChildren<DarkListboxBRX*>())
        if (list->isVisible()) return list;
    return nullptr;
}

void expandAll(DarkListboxBRX* list)
{
    // From the last row up: opening a row inserts its children below it, which moves only rows
    // already visited. With rows 0 and 1 both closed, row 1 opens first and row 0 keeps its index.
    for (int32_t row = list->ListCount() - 1; row >= 0; --row)
        if (list->RowTypeForIndex(row) == 1 && !list->Expanded(row)) list->SetExpanded(row, true);
}

void setCheck(wndMain* w, const QString& path, bool checked)
{
    DarkListboxBRX* list = shownList(w);
    if (!list) return warn("no list is shown");
    expandAll(list);
    for (int32_t row = 0; row < list->ListCount(); ++row) {
        // A row without a checkbox is skipped even when its path matches, so a later row of the
        // same path can still be found.
        if (pathOfRow(list, row) != path || !list->CellHasCheckboxBRX(row, 0)) continue;
        list->SetCellCheck(row, 0, checked);
        return;
    }
    warn("no row for " + path);
}

// A press and a release in the middle of the button, as the mouse gives them.
void click(wndMain* w, const QString& name)
{
    ButtonCanvasBRX* button = nullptr;
    // Where several visible buttons bear the name, the last one found is pressed.
    for (ButtonCanvasBRX* b : w->findChildren<ButtonCanvasBRX*>(name))
        if (b->isVisible()) button = b;
    if (!button) return warn("no button " + name + " is shown");
    const QPointF centre(button->width() / 2.0, button->height() / 2.0);
    const QPointF global = button->mapToGlobal(centre);
    // Qt gives the buttons held after the event: the press lists the left one, the release none.
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
}

// What a file manager sends when a file is dropped on the drop zone.
void drop(wndMain* w, const QString& path)
{
    // The drop zone belongs to pane 0, which need not be the one shown when the step comes.
    w->ChangeTitle(0, false, false);
    QWidget* zone = w->ctnUninstall()->cvsDropHere();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint centre(zone->width() / 2, zone->height() / 2);
    // The zone gets the enter before the drop, as in a real drag. Both events point at the same
    // data, which stays on this stack until the second sendEvent has returned.
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    QDropEvent dropped(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &dropped);
}

// One line a row: "KEY CHECKED PATH".
void reportRows(QTextStream& out, const char* key, DarkListboxBRX* list)
{
    for (int32_t row = 0; row < list->ListCount(); ++row)
        out << key << '\t' << int(list->CellCheck(row, 0)) << '\t' << pathOfRow(list, row) << '\n';
}

// The applications of the Uninstall list with all their items, whether their rows
// are expanded or not: "uninstall-app PATH", then "uninstall-item CHECKED PATH".
void reportUninstall(QTextStream& out, DarkListboxBRX* list)
{
    for (int32_t row = 0; row < list->ListCount(); ++row) {
        // Rows of an expanded application lie at deeper levels; they are skipped here because
        // RelatedFiles lists the items in either case.
        if (list->RowLevelBRX(row) != 0) continue;
        const TRFoundItemPtr app = DarkListboxBRX::GetSourceFile(list->RowTag(row));
        if (!app) continue;
        out << "uninstall-app\t" << pathOfRow(list, row) << '\n';
        for (const TRFoundItemPtr& item : app->RelatedFiles)
            if (item && item->SourceFile)
                out << "uninstall-item\t" << int(item->UserEnabled) << '\t' << item->SourceFile->UnixPath() << '\n';
    }
}

void reportErase(QTextStream& out, const char* key, ccUniversalOperation* erase)
{
    // The key is a prefix: "leftovers-erase" gives "leftovers-erase-page",
    // "leftovers-erase-message" and so on.
    out << key << "-page\t" << erase->panUniversal()->currentIndex() << '\n';
    out << key << "-message\t" << erase->lblFinalMessage()->text() << '\n';
    out << key << "-picture\t" << erase->ResultPicture() << '\n';
    // isHidden and not isVisible: on a pane that is not shown, isVisible would be false even for a
    // label that is switched on.
    out << key << "-errors\t" << (erase->lblHadErrors()->isHidden() ? 0 : 1) << '\n';
}

void report(wndMain* w, const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return warn("cannot write " + file);
    QTextStream out(&f);
    ccUninstall* uninstall = w->ctnUninstall();
    out << "pane\t" << w->panMain()->currentIndex() << '\n';
    out << "uninstall-page\t" << uninstall->panMain()->currentIndex() << '\n';
    reportUninstall(out, uninstall->lstRelatedFiles());
    reportErase(out, "uninstall-erase", uninstall->ctnUniversalOperation());
    reportRows(out, "apps-row", w->ctnApps()->lstApplications());
    reportRows(out, "leftovers-row", w->ctnLeftovers()->lstResults());
    reportErase(out, "leftovers-erase", w->ctnLeftovers()->ctnUniversalOperation());
    // Reports to the same file are appended, so this line marks where one stops and the next
    // begins.
    out << "end\n";
}

void run(wndMain* w, const QString& step)
{
    // For "check /a b.app" the space is at 5: the verb is "check" and the argument "/a b.app",
    // later spaces kept. For "quit" it is -1, and left(-1) returns the whole step.
    const qsizetype space = step.indexOf(u' ');
    const QString verb = step.left(space);
    const QString argument = space < 0 ? QString() : step.mid(space + 1).trimmed();
    if (verb == QLatin1String("pane"))
        w->ChangeTitle(argument.toInt(), false, false);
    else if (verb == QLatin1String("drop"))
        drop(w, argument);
    else if (verb == QLatin1String("check") || verb == QLatin1String("uncheck"))
        setCheck(w, argument, verb == QLatin1String("check"));
    else if (verb == QLatin1String("click"))
        click(w, argument);
    else if (verb == QLatin1String("report"))
        report(w, argument);
    else if (verb == QLatin1String("quit"))
        App::Instance()->Quit();
    else if (!verb.isEmpty())
        warn("unknown step: " + step);
}

void tick(const std::shared_ptr<Script>& script, QTimer* timer)
{
    wndMain* w = DriverSupport::MainWindow();
    // A modal box holds the script back like a busy pane, and one that stays open runs into the
    // same timeout.
    const bool ready = w && w->isVisible() && !DriverSupport::PanesBusy(w) && !QApplication::activeModalWidget();
    if (!ready) {
        if (script->waiting.elapsed() > kStepTimeoutMs) {
            warn("gave up waiting for the panes");
            timer->stop();
            if (App* app = App::Instance()) app->Quit();
        }
        return;
    }
    // After the last step only the timer stops; without a quit step the program goes on running.
    if (script->next >= script->steps.size()) {
        timer->stop();
        return;
    }
    // The index moves on before the step runs, so a tick that comes from an event loop inside the
    // step can't run it again.
    run(w, script->steps.at(script->next++).trimmed());
    script->waiting.restart();
}

}  // namespace

void StartFromEnvironment()
{
    const QByteArray file = EnvironmentTrust::Variable(kScriptVariable);
    if (file.isEmpty()) return;
    // Read as text, a path that is not would name another script.
    if (!IsUtf8Name(file)) return warn("the script's path is not UTF-8 text");
    QFile f(QFile::decodeName(file));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return warn("cannot read " + f.fileName());
    auto script = std::make_shared<Script>();
    script->steps = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    script->waiting.start();
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(50);
    // The lambda keeps the script alive for as long as the timer's connection exists; the timer
    // itself belongs to the application object.
    QObject::connect(timer, &QTimer::timeout, timer, [script, timer] { tick(script, timer); });
    timer->start();
}

}  // namespace ScriptDriver
