/*
 * Replaces the preview panel's data source with a fresh copy of the files, always before telling
 * the panel to show or reload, since both read the first item at once.
 */
#include "ui/lists/SharedEngineQuickLook.h"

#include "ui/lists/QuickLookPanel.h"

namespace SharedEngine {

QuickLookBRXPtr& xQuickLook()
{
    static QuickLookBRXPtr current;
    return current;
}

void QuickLookFilesBRX(const std::vector<FolderItem>& files, bool refresh)
{
    if (!xQuickLook() && refresh) return;
    xQuickLook() = std::make_shared<QuickLookBRX>(files);
    QuickLookPanel& panel = QuickLookPanel::Shared();
    panel.SetDataSource(xQuickLook());
    if (refresh)
        panel.ReloadData();
    else
        panel.ShowPanel();
}

}  // namespace SharedEngine
