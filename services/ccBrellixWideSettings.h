#pragma once
#include "ui/window/ContainerBRX.h"

class QPushButton;
class CheckboxBRX;

// The maker-wide update settings of the preferences window: the automatic update
// check, the announcements, and Check Now. The preferences window places one,
// named "ctnBrellixWideSettings", at the top of its General page (16, 10, 449 x 62).
class ccBrellixWideSettings : public ContainerBRX {
    Q_OBJECT
public:
    explicit ccBrellixWideSettings(QWidget* parent = nullptr);

    CheckboxBRX* chkSUCheckAtStartup() const { return m_atStartup; }
    CheckboxBRX* chkShowImportantWebAnnouncements() const { return m_announcements; }
    QPushButton* btnCheckNow() const { return m_checkNow; }

    void chkSUCheckAtStartup_Action();
    void chkShowImportantWebAnnouncements_Action();
    void btnCheckNow_Action();

    // Loads both boxes from the preferences; stores nothing.
    void ConfigureControls();

private:
    bool assigning_values = false;
    CheckboxBRX* m_atStartup;
    CheckboxBRX* m_announcements;
    QPushButton* m_checkNow;
};
