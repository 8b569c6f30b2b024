#pragma once
#include <QString>

#include <functional>
#include <memory>

#include "services/UpdateFrameworkBRX.h"

// The delegate of the update framework's updater: it stores the results the
// framework reports and closes the windows when the framework relaunches the
// application.
class SparkleBRX {
public:
    explicit SparkleBRX(std::unique_ptr<UpdateFrameworkBRX> updater);

    static inline const QString kLocal_MissingSoftwareUpdateInfo =
        QStringLiteral("Software update information not found!");
    static inline const QString kLocal_UpdateAvailable = QStringLiteral("Update to version ^0 available!");
    static inline const QString kLocal_NoUpdates = QStringLiteral("No updates are available.");

    UpdateFrameworkBRX& Updater() { return *m_updater; }

    // The delegate events.
    void updaterDidNotFindUpdate();
    void didFindValidUpdate(const QString& displayVersionString);
    // hasItemList: the appcast carries an item list.
    void didFinishLoadingAppcast(bool hasItemList);
    void updaterWillRelaunchApplication();

    // Stores the text and the time of the check and ends the progress display.
    void UpdateGUI(const QString& text);

    // What the application does before the framework relaunches it
    // (App.PerformAlmostQuit); set by the application at start-up.
    static void SetAlmostQuitHook(std::function<void()> hook);

private:
    std::unique_ptr<UpdateFrameworkBRX> m_updater;
};
