#include "app/shell/ShellServices.h"

#include <QAction>

#include "platform/gui/MenuBarBRX.h"

namespace ShellServices {

Hooks& Current()
{
    static Hooks hooks;
    return hooks;
}

void DefaultEnableHelpMenus()
{
    MenuBarBRX* bar = MenuBarBRX::Instance();
    if (!bar) return;
    const QString product = QStringLiteral("Purgelane");
    const char* const names[] = {"HelpCheckForUpdates", "HelpAbout", "HelpHelp", "HelpReleaseNotes", "HelpReportaBug"};
    for (const char* name : names) {
        QAction* item = bar->Item(QLatin1String(name));
        if (!item) continue;
        item->setEnabled(true);
        if (item->text().contains(QLatin1String("^0")))
            item->setText(item->text().replace(QLatin1String("^0"), product));
    }
}

}  // namespace ShellServices
