/*
 * Helpers for the application's windows: they save and read frame and toolbar settings, rebuild
 * the window list in the menu, bring up the about window and answer questions about keyboard focus
 * and enabled state. SetPrefsValue and GetPrefsWindowValue share the record's key names, and what
 * the first leaves out the second fills with defaults. CreateWindowMenuEnable stores a window
 * handle in each menu item, which ShowWindowOfMenuItem later turns back into a window.
 */
#include "ui/window/CoreBasicUI.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <algorithm>
#include <memory>

#include "core/prefs/CFPreferencesMBS.h"
#include "core/prefs/CorePreferences.h"
#include "platform/core/values/Dictionary.h"
#include "platform/gui/MenuBarBRX.h"
#include "ui/window/ExtensionRectControl.h"
#include "ui/window/WindowBRX.h"
#include "ui/window/WindowToolbarBRX.h"

namespace CoreBasicUI {

namespace {

// The static is built on the first call, so a factory can be registered even while other globals
// are still being initialized.
std::function<WindowBRX*()>& aboutFactory()
{
    static std::function<WindowBRX*()> factory;
    return factory;
}

const QString kProductPrefix = QStringLiteral("Purgelane - ");

}  // namespace

// ---------------------------------------------------------------------------
// Window records

void SetPrefsValue(WindowBRX* window, const QString& key, int32_t lastPanel)
{
    if (!window) return;
    Dictionary record;
    // The frame of a minimized window is left out, and reading such a record back gives empty
    // texts for all four values.
    if (!window->IsMinimizedBRX()) {
        record.SetValue(QStringLiteral("Width"), QString::number(window->Width()));
        record.SetValue(QStringLiteral("Height"), QString::number(window->Height()));
        record.SetValue(QStringLiteral("Top"), QString::number(window->Top()));
        record.SetValue(QStringLiteral("Left"), QString::number(window->Left()));
    }
    if (WindowToolbarBRX* toolbar = window->GetToolbarBRX()) {
        record.SetValue(QStringLiteral("ToolbarViewSize"), toolbar->ToolbarViewSizeBRX());
        record.SetValue(QStringLiteral("ToolbarViewMode"), toolbar->ToolbarViewModeBRX());
        record.SetValue(QStringLiteral("ToolbarVisible"), toolbar->ToolbarVisibleBRX());
    }
    // Zero is also the reader's fallback, so the key can be left out: a 3 is stored and read as 3,
    // a 0 comes back from the missing key.
    if (lastPanel != 0) record.SetValue(QStringLiteral("LastPanel"), lastPanel);
    CorePreferences::SetPrefsDictionaryValue(key, record);
}

WindowPrefs GetPrefsWindowValue(const QString& key)
{
    Dictionary record;
    // Until the preferences are initialized the record stays empty, and the caller gets the
    // defaults: empty frame texts, a visible toolbar, view mode 1, view size 1 and panel 0.
    if (CorePreferences::HasInitialized())
        record = CorePreferences::GetPrefsDictionaryValue(key).value_or(Dictionary());
    // A frame value stored as a number reads as its decimal text.
    auto text = [&record](const char* name) {
        const Variant v = record.Value(QString::fromLatin1(name));
        return v.IsNil() ? QString() : v.StringValue();
    };
    auto number = [&record](const char* name, int32_t fallback) {
        const QString k = QString::fromLatin1(name);
        return record.HasKey(k) ? record.Value(k).Int32Value() : fallback;
    };
    WindowPrefs prefs;
    prefs.Top = text("Top");
    prefs.Left = text("Left");
    prefs.Width = text("Width");
    prefs.Height = text("Height");
    const QString visibleKey = QStringLiteral("ToolbarVisible");
    prefs.ToolbarVisible = record.HasKey(visibleKey) ? record.Value(visibleKey).BooleanValue() : true;
    prefs.ToolbarViewMode = number("ToolbarViewMode", 1);
    prefs.LastPanel = number("LastPanel", 0);
    prefs.ToolbarViewSize = number("ToolbarViewSize", 1);
    return prefs;
}

// ---------------------------------------------------------------------------
// Window menu

bool& WindowMenuSetup()
{
    static bool setup = false;
    return setup;
}

QList<QPointer<QAction>>& xWindowMenuItems()
{
    static QList<QPointer<QAction>> items;
    return items;
}

// Rebuilds the list from scratch: the items of the last run are removed, then one is added for
// each window that qualifies. The group's first item is hidden but kept, as it shows which menu to
// fill.
void CreateWindowMenuEnable()
{
    MenuBarBRX* bar = MenuBarBRX::Instance();
    if (!bar) return;
    const QList<QAction*> group = bar->Items(QStringLiteral("WindowArray"));
    QAction* design = group.isEmpty() ? nullptr : group.first();
    if (!WindowMenuSetup()) {
        if (design) design->setVisible(false);
        WindowMenuSetup() = true;
    }
    QList<QPointer<QAction>>& items = xWindowMenuItems();
    // An action deleted elsewhere leaves a null QPointer and is skipped.
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        if (items[i] && items[i] != design) bar->RemoveItem(items[i].data());
    items.clear();

    QMenu* menu = design ? MenuBarBRX::MenuOf(design) : bar->Menu(QStringLiteral("WindowMenu"));
    if (!menu) return;
    QAction* bringAll = bar->Item(QStringLiteral("WindowBringAlltoFront"));
    const QList<WindowBRX*> windows = WindowBRX::WindowsFrontToBack();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        WindowBRX* w = windows[i];
        const bool document = w->Frame() == WindowBRX::DocumentWindow || w->Frame() == WindowBRX::TexturedWindow;
        if (!document || !w->isVisible() || !w->IncludeInWindowMenu) continue;
        QString title = w->windowTitle();
        // The prefix is 12 characters long, so a title of 20 that starts with it, in any letter
        // case, keeps its last 8.
        if (title.startsWith(kProductPrefix, Qt::CaseInsensitive)) title = title.mid(kProductPrefix.size());
        title.replace(QLatin1Char('&'), QLatin1String("&&"));  // a title, not an access key
        const bool minimized = w->IsMinimizedBRX();
        QAction* item = bar->AddItem(menu, QStringLiteral("WindowArray"), title);
        item->setCheckable(true);
        // The index counts the windows left out as well, so when the frontmost one does not
        // qualify, no item is checked.
        item->setChecked(i == 0 && !minimized);
        // With a handle instead of a pointer, a window that is gone when its item is chosen is
        // just not found, and nothing is shown.
        item->setData(w->HandleBRX());
        item->setEnabled(true);
        if (!minimized && bringAll) bringAll->setEnabled(true);
        items.append(item);
    }
}

bool ShowWindowOfMenuItem(QAction* item)
{
    if (!item) return true;
    bool ok = false;
    const int32_t handle = item->data().toInt(&ok);
    if (ok)
        if (WindowBRX* w = WindowBRX::WindowWithHandle(handle)) w->Show(true);
    return true;
}

// ---------------------------------------------------------------------------
// Application helpers

void ShowAboutWindow()
{
    for (WindowBRX* w : WindowBRX::WindowsFrontToBack()) {
        if (w->inherits("wndAbout") || w->objectName() == QLatin1String("wndAbout")) {
            w->Show(true);
            return;
        }
    }
    // Calling an empty std::function would throw, so without a factory the request ends here.
    if (!aboutFactory()) return;
    if (WindowBRX* about = aboutFactory()()) {
        about->SetAnimationStyle(1);
        about->Show(true);
    }
}

void SetAboutWindowFactory(std::function<WindowBRX*()> factory)
{
    aboutFactory() = std::move(factory);
}

void ActivateApplication()
{
    // Stops at the frontmost window that is visible and not minimized; if there is none, nothing
    // is activated.
    for (WindowBRX* w : WindowBRX::WindowsFrontToBack()) {
        if (w->isVisible() && !w->IsMinimizedBRX()) {
            w->raise();
            WindowBRX::ActivateWindowBRX(*w);
            return;
        }
    }
}

void AskToRate() {}

bool ButtonsAcceptFocus()
{
    // This desktop lets Tab reach every control, so that is the answer unless the
    // home carries the other system's keyboard-access setting, which then decides
    // (3: every control). Nothing here writes that setting.
    if (!CorePreferences::HasInitialized()) return true;
    const Variant stored = CorePreferences::AppGetKeyBRX(CFPreferencesMBS(), QStringLiteral("NSGlobalDomain"),
                                                         QStringLiteral("AppleKeyboardUIMode"));
    const std::optional<double> mode = stored.NumericValue();
    // A missing or non-numeric setting gives true, as does 3; a stored 2 gives false.
    return !mode || *mode == 3;
}

// Walks up from the control and stops below its window. Qt sets WA_ForceDisabled on a widget that
// was itself disabled, so one such pane on the way gives false. A null control gives true.
bool ParentsEnabledBRX(const QWidget* control)
{
    // Qt marks the children of a disabled widget disabled too; what counts here is
    // each control's own setting, and the window's is not asked.
    for (const QWidget* w = control; w && !w->isWindow(); w = w->parentWidget())
        if (w->testAttribute(Qt::WA_ForceDisabled)) return false;
    return true;
}

}  // namespace CoreBasicUI
