#include "services/ccBrellixWideSettings.h"

#include <QPushButton>

#include "core/prefs/CorePreferences.h"
#include "services/UpdateChecks.h"
#include "ui/controls/CheckboxBRX.h"

ccBrellixWideSettings::ccBrellixWideSettings(QWidget* parent) : ContainerBRX(parent)
{
    setObjectName(QStringLiteral("ctnBrellixWideSettings"));
    setFocusPolicy(Qt::NoFocus);
    resize(441, 56);
    m_atStartup = new CheckboxBRX(QStringLiteral("Check for software updates automatically"), this);
    m_atStartup->setObjectName(QStringLiteral("chkSUCheckAtStartup"));
    m_atStartup->setGeometry(4, 4, 293, 20);
    m_announcements = new CheckboxBRX(QStringLiteral("Show important announcements from Brellix"), this);
    m_announcements->setObjectName(QStringLiteral("chkShowImportantWebAnnouncements"));
    m_announcements->setGeometry(4, 32, 441, 20);
    m_checkNow = new QPushButton(QStringLiteral("Check Now"), this);
    m_checkNow->setObjectName(QStringLiteral("btnCheckNow"));
    m_checkNow->setGeometry(309, 4, 102, 20);
    m_checkNow->setAutoDefault(false);
    setTabOrder(m_atStartup, m_announcements);
    setTabOrder(m_announcements, m_checkNow);

    m_atStartup->events.Action = [this] { chkSUCheckAtStartup_Action(); };
    m_announcements->events.Action = [this] { chkShowImportantWebAnnouncements_Action(); };
    connect(m_checkNow, &QPushButton::clicked, this, [this] { btnCheckNow_Action(); });
}

void ccBrellixWideSettings::ConfigureControls()
{
    const bool previous = assigning_values;
    assigning_values = true;
    m_atStartup->SetValue(CorePreferences::GetPrefsBoolValue(QStringLiteral("CheckUpdatesAtStartup")));
    m_announcements->SetValue(CorePreferences::GetPrefsBoolValue(QStringLiteral("WebNoticesCheckEnabled")));
    assigning_values = previous;
}

void ccBrellixWideSettings::chkSUCheckAtStartup_Action()
{
    if (assigning_values) return;
    CorePreferences::SetPrefsValue(QStringLiteral("CheckUpdatesAtStartup"), m_atStartup->Value(), false);
}

void ccBrellixWideSettings::chkShowImportantWebAnnouncements_Action()
{
    if (assigning_values) return;
    CorePreferences::SetPrefsValue(QStringLiteral("WebNoticesCheckEnabled"), m_announcements->Value(), false);
}

void ccBrellixWideSettings::btnCheckNow_Action()
{
    CoreBasicUI::ShowCheckForUpdates(true);
}
