#pragma once
#include <QString>

#include "ui/window/WindowBRX.h"

class QLabel;
class QPushButton;
class ApplicationIconCanvas;
class CheckboxBRX;
class HTMLViewerBRX;

// Tells the user that the version feed offers a newer version: the product and
// installed version, the new version's release notes, the automatic-check and
// do-not-remind boxes, and Download, which opens the download address (a message
// box names it when it could not be opened) and closes the window. Return presses
// Download; Escape closes the window.
class wndUpdateAvailable : public WindowBRX {
    Q_OBJECT
public:
    wndUpdateAvailable();

    // The update check's opening of the window, in its order: a new window, the
    // version label, the address and version, the do-not-remind box, the release
    // notes page, shown in front. Returns the window (it deletes itself when closed).
    static wndUpdateAvailable* OpenForUpdate(const QString& version, const QString& macpath,
                                             const QString& releaseNotes);
    // The page built around the feed's release notes, sanitised (ServerHTML).
    static QString ReleaseNotesPage(const QString& releaseNotes);

    QString downloadURL;
    bool assigning_values = false;
    QString foundVersion;

    ApplicationIconCanvas* cvsAppIcon() const { return m_icon; }
    QLabel* lblMessage() const { return m_message; }
    QLabel* lblDetails() const { return m_details; }
    QLabel* lblThixVersionName() const { return m_installed; }
    QLabel* lblCurrentVersion() const { return m_current; }
    HTMLViewerBRX* htmlReleaseNotes() const { return m_notes; }
    CheckboxBRX* chkUpdates() const { return m_updates; }
    CheckboxBRX* chkDoNotRemind() const { return m_doNotRemind; }
    QPushButton* btnClose() const { return m_download; }

    void Event_Open() override;
    void Event_Paint(QPainter& g) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void chkUpdates_Open();
    void chkUpdates_Action();
    void chkDoNotRemind_Action();
    void btnClose_Action();

    ApplicationIconCanvas* m_icon;
    QLabel* m_message;
    QLabel* m_details;
    QLabel* m_installed;
    QLabel* m_current;
    HTMLViewerBRX* m_notes;
    CheckboxBRX* m_updates;
    CheckboxBRX* m_doNotRemind;
    QPushButton* m_download;
};
