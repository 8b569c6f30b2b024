#include "scan/ThreadFindUninstallerRelated.h"

#include <QSet>

void ThreadFindUninstallerRelated::Event_Run()
{
    LastMajorStatus = QStringLiteral("Finding Related Items...");
    LastMinorStatus = QStringLiteral("Please wait...");
    ProgressMaximum = 0;
    ProgressValue = 0;
    RequestGUIUpdate(true);

    const int32_t count = int32_t(xSearchApps.size());
    // Every folder is read once for all the applications, so the cost grows with the
    // user's folders and not with their number times the applications'.
    if (count > 0) m_listing = TRFoundItem::ListRelatedLocations(InstalledApplicationBRX::RelatedLocations());
    int32_t handled = 0;
    for (int32_t index = count - 1; index >= 0; --index) {
        const InstalledApplicationBRXPtr application = xSearchApps[size_t(index)];
        HandleApplication(*application);
        xFoundItems.push_back(application);
        ++handled;
        ProgressMaximum = 100;
        ProgressValue = int32_t(int64_t(handled) * 100 / count);
        RequestGUIUpdate(false);
        Yield();
    }

    for (int32_t index = count - 1; index >= 0; --index) {
        RemoveRepeatedPaths(*xSearchApps[size_t(index)]);
        Yield();
    }
    m_listing = {};
}

void ThreadFindUninstallerRelated::HandleApplication(InstalledApplicationBRX& application)
{
    application.FindRelated(m_listing);
    // The application's own item stands last, so it survives the removal of repeated
    // paths. A dropped folder that is "/", a system or standard folder, one that holds
    // the home or such a folder, or whose path is not text, is never offered.
    if (TRFoundItem::IsOfferable(application.File))
        application.RelatedFiles.push_back(TRFoundItem::MakeFile(application.File, false, false, true));
    LastMinorStatus = application.Name;
    RequestGUIUpdate(false);
    for (const TRFoundItemPtr& item : application.RelatedFiles) {
        item->UserEnabled = true;
        Yield();
    }
    TotalFound += int32_t(application.RelatedFiles.size());
}

void ThreadFindUninstallerRelated::RemoveRepeatedPaths(InstalledApplicationBRX& application)
{
    QSet<QString> seen;
    std::vector<TRFoundItemPtr>& items = application.RelatedFiles;
    for (size_t i = items.size(); i-- > 0;) {
        const TRFoundItemPtr& item = items[i];
        const QString path = item->SourceFile ? item->SourceFile->UnixPath().toCaseFolded() : QString();
        if (seen.contains(path))
            items.erase(items.begin() + ptrdiff_t(i));
        else
            seen.insert(path);
        Yield();
    }
}
