#include "panes/ccUnsupported.h"

#include <QFrame>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>

#include "core/files/FolderItemExtension.h"
#include "core/prefs/CorePreferences.h"
#include "core/refs/CorePreferencesLoad.h"
#include "core/refs/SmartFolderItemBRX.h"
#include "panes/PaneHost.h"
#include "panes/PaneKit.h"
#include "panes/ccUninstall.h"
#include "platform/core/values/PlatformHooks.h"
#include "scan/InstalledApplicationBRX.h"
#include "scan/ThreadFindUnsupported.h"
#include "ui/controls/AnimatedProgressCircleQZ.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/controls/CanvasBRX.h"
#include "ui/controls/CheckboxBRX.h"
#include "ui/controls/GlassBevelBar.h"
#include "ui/graphics/Graphics.h"
#include "ui/graphics/ProjectPictures.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/lists/PopupFolderMenuBRX.h"
#include "ui/msgbox/MsgBoxBRX.h"

namespace {

// What the list says when the scan found nothing.
const QString kEmptyListText = QStringLiteral("No apps found.");

}  // namespace

namespace {

const QString kStartFolder = QStringLiteral("UnsupportedStartFolder");
const QString kScanDeeply = QStringLiteral("UnsupportedScanDeeply");

void message(const QString& text)
{
    CoreBasicUI::MsgBoxBRX(text, false, true, false, nullptr);
}

QLabel* formLabel(QWidget* parent, const QRect& frame, const QString& text, const char* anchors)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setGeometry(frame);
    PaneKit::SetAnchors(label, anchors);
    return label;
}

}  // namespace

ccUnsupported::ccUnsupported(QWidget* parent) : PaneContainer(parent)
{
    setObjectName(QStringLiteral("ctnUnsupported"));
    resize(600, 500);
    std::vector<QWidget*> pages;
    m_panMain = PaneKit::MakePages(this, 3, pages);
    m_panMain->setObjectName(QStringLiteral("panMain"));

    // Page 0: the setup.
    m_lblShadow5 = formLabel(pages[0], {21, 20, 559, 34},
                             QStringLiteral("As Mac OS is actively developed to support only the latest technologies, "
                                            "older apps may fail to launch."),
                             "ltr");
    m_lblShadow5->setWordWrap(true);
    m_cvsInfo = new CanvasBRX(pages[0]);
    m_cvsInfo->setObjectName(QStringLiteral("cvsInfo"));
    m_cvsInfo->setGeometry(21, 66, 17, 16);
    PaneKit::SetAnchors(m_cvsInfo, "lt");
    m_cvsInfo->events.Open = [this] {
        m_cvsInfo->SetBackdropBRX(ProjectPictures::GetPair(QStringLiteral("picModernInfo16px")));
    };
    m_lblArchWarning =
        formLabel(pages[0], {45, 66, 523, 42},
                  QStringLiteral("This tool scans for compatibility information within each app and reports ones "
                                 "flagged as incompatible with this version of Mac OS. This includes apps designed for "
                                 "newer versions of Mac OS that will not run on this system."),
                  "lt");
    m_lblArchWarning->setWordWrap(true);
    QFont small = m_lblArchWarning->font();
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    m_lblArchWarning->setFont(small);
    m_sepMain = new QFrame(pages[0]);
    m_sepMain->setFrameShape(QFrame::HLine);
    m_sepMain->setFrameShadow(QFrame::Sunken);
    m_sepMain->setGeometry(21, 120, 559, 4);
    PaneKit::SetAnchors(m_sepMain, "ltr");
    m_lblShadow3 = formLabel(pages[0], {21, 137, 93, 17}, QStringLiteral("Search folder:"), "lt");
    m_lblShadow3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_popSourceFolder = new PopupFolderMenuBRX(pages[0]);
    m_popSourceFolder->setObjectName(QStringLiteral("popSourceFolder"));
    m_popSourceFolder->setGeometry(126, 136, 250, 20);
    PaneKit::SetAnchors(m_popSourceFolder, "lt");
    m_popSourceFolder->SelectionMode = 0;
    m_popSourceFolder->HideNoneOption = false;
    m_popSourceFolder->ShowPathInsteadOfFileName = false;
    m_popSourceFolder->HideRevealMenuItem = false;
    m_popSourceFolder->HideLaunchMenuItem = false;
    m_popSourceFolder->SaveFileMode = false;
    m_popSourceFolder->folderEvents.Open = [this] { m_popSourceFolder->AllowDrop = false; };
    m_popSourceFolder->folderEvents.FileChanged = [this] {
        if (assigning_values) return;
        CorePreferences::SetPrefsValue(kStartFolder, m_popSourceFolder->CurrentFile());
    };
    m_chkInDepth = new CheckboxBRX(QStringLiteral("In-depth scan"), pages[0]);
    m_chkInDepth->setObjectName(QStringLiteral("chkInDepth"));
    m_chkInDepth->setGeometry(126, 168, 365, 20);
    PaneKit::SetAnchors(m_chkInDepth, "lt");
    m_chkInDepth->events.Action = [this] {
        if (assigning_values) return;
        CorePreferences::SetPrefsValue(kScanDeeply, m_chkInDepth->Value(), false);
    };
    GlassBevelBar* bar1 = PaneKit::MakeBar(pages[0], {0, 433, 600, 67});
    m_btnScan =
        PaneKit::MakeButton(bar1, {476, 451, 104, 32}, QStringLiteral("Scan"), true, [this] { btnScan_Action(); });

    // Page 1: the scan.
    const PaneKit::WorkPage scan =
        PaneKit::MakeWorkPage(pages[1], QStringLiteral("Searching..."), QStringLiteral("0 bytes"),
                              QStringLiteral("/Users/files"), [this] { btnStopOperation_Action(); });
    m_circScanning = scan.circle;
    m_circScanning->setObjectName(QStringLiteral("circScanning"));
    m_lblThreadStatus = scan.status;
    m_lblTotalFoundSize = scan.middle;
    m_lblCurrentFilePath = scan.minor;
    m_btnStopOperation = scan.stop;

    // Page 2: the results. The list opens with the pane (MakeList), as a control
    // opens with its window: opening it later, on its first show, would clear the
    // records of rows added before.
    m_lstApplications = PaneKit::MakeList(pages[2], {20, 20, 560, 401}, false);
    m_lstApplications->setObjectName(QStringLiteral("lstApplications"));
    PaneKit::ServeFoundItems(m_lstApplications, kEmptyListText, &assigning_values);
    // An application erased since the pane was last seen is no longer listed.
    m_listOfExistingItems = m_lstApplications;
    GlassBevelBar* bar3 = PaneKit::MakeBar(pages[2], {0, 433, 600, 67});
    m_btnRescan =
        PaneKit::MakeButton(bar3, {20, 451, 112, 32}, QStringLiteral("Rescan"), false, [this] { btnRescan_Action(); });
    m_btnFindRelated = PaneKit::MakeButton(bar3, {372, 451, 208, 32}, QStringLiteral("SendToUninstaller"), true,
                                           [this] { btnFindRelated_Action(); });

    m_tmrCheckThreadScan = new QTimer(this);
    m_tmrCheckThreadScan->setInterval(10);
    connect(m_tmrCheckThreadScan, &QTimer::timeout, this, [this] { tmrCheckThreadScan_Action(); });
    m_panMain->setCurrentIndex(kPageSetup);
}

ccUnsupported::~ccUnsupported()
{
    StopScanning(false);
}

void ccUnsupported::ConfigureControls()
{
    const bool old = assigning_values;
    assigning_values = true;
    m_chkInDepth->SetValue(CorePreferences::GetPrefsBoolValue(kScanDeeply));
    const FolderItem folder = CorePreferences::GetPrefsFileValue(kStartFolder);
    m_popSourceFolder->SetCurrentFile(folder.isNull() ? nullptr : SmartFolderItemBRX::Create(folder));
    assigning_values = old;
}

void ccUnsupported::btnScan_Action()
{
    if (CorePreferences::GetPrefsFileValue(kStartFolder).isNull()) {
        PlatformHooks::DoBeep();
        message(
            QStringLiteral("A search folder must be specified before scanning!\n\nSpecify one by selecting the "
                           "\"Choose\" option from the Search Folder popup."));
        return;
    }
    StartScanning();
}

void ccUnsupported::btnStopOperation_Action()
{
    StopScanning(true);
}

void ccUnsupported::btnRescan_Action()
{
    StartScanning();
}

bool ccUnsupported::HasActiveThread() const
{
    return xThreadScan != nullptr;
}

void ccUnsupported::StartScanning()
{
    if (HasActiveThread()) {
        PlatformHooks::DoBeep();
        return;
    }
    m_lstApplications->DeleteAllRows();
    PaneKit::SetEmptyListText(m_lstApplications, kEmptyListText);
    m_circScanning->StartAnimation();
    m_panMain->setCurrentIndex(kPageScanning);
    xThreadScan = std::make_shared<ThreadFindUnsupported>();
    xThreadScan->StartFolder = CorePreferences::GetPrefsFileValue(kStartFolder);
    xThreadScan->DeepScan = CorePreferences::GetPrefsBoolValue(kScanDeeply);
    xThreadScan->Run();
    m_tmrCheckThreadScan->start();
}

void ccUnsupported::StopScanning(bool gotoPage)
{
    if (xThreadScan) {
        m_tmrCheckThreadScan->stop();
        xThreadScan->KillBRX();
        xThreadScan.reset();
        m_circScanning->StopAnimation(true);
    }
    if (gotoPage) m_panMain->setCurrentIndex(kPageSetup);
}

void ccUnsupported::tmrCheckThreadScan_Action()
{
    const std::shared_ptr<ThreadFindUnsupported> worker = xThreadScan;
    if (!worker) {
        m_tmrCheckThreadScan->stop();
        return;
    }
    if (worker->State() == ThreadBRX::Suspended) {
        if (worker->SuspendReasonFinished) return;
        if (worker->SuspendReason == ThreadBRX::kReasonStatusRefresh) {
            m_lblThreadStatus->setText(worker->LastMajorStatus);
            double total = 0;
            int32_t count = 0;
            for (const TRFoundItemPtr& item : worker->xFoundItems) {
                if (!item || item->Type != 0 || !item->SourceFile) continue;
                total += static_cast<double>(item->SourceFile->Size);
                ++count;
            }
            m_lblCurrentFilePath->setText(worker->LastMinorStatus);
            m_lblTotalFoundSize->setText(
                PaneKit::FoundSizeText(total, count, QStringLiteral("file"), QStringLiteral("files")));
            worker->SuspendReasonFinished = true;
            worker->Resume();
        } else if (worker->SuspendReason == ThreadBRX::kReasonSpotlight) {
            worker->HandleSuspendedSpotlight(worker->StartFolder.path());
        }
        return;
    }
    if (worker->State() != ThreadBRX::NotRunning) return;
    m_tmrCheckThreadScan->stop();
    const std::vector<TRFoundItemPtr> items = worker->xFoundItems;
    PaneKit::TellIfScanFailed(this, m_lstApplications, worker->LastMajorStatus, worker->LastMinorStatus);
    StopScanning(false);
    const bool old = assigning_values;
    assigning_values = true;
    for (const TRFoundItemPtr& item : items) {
        if (!item || !item->SourceFile) continue;
        PaneKit::AddFoundItemRow(
            m_lstApplications, item, item->UserEnabled,
            FolderItemExtension::FormatFileSize(static_cast<double>(item->SourceFile->Size), 0, false));
    }
    m_lstApplications->SetSortedColumn(0);
    m_lstApplications->Sort();
    assigning_values = old;
    m_panMain->setCurrentIndex(kPageResults);
}

void ccUnsupported::btnFindRelated_Action()
{
    PaneKit::SendCheckedApplicationsToUninstall(this, m_lstApplications);
}

void ccUnsupported::RepositionControls()
{
    PaneKit::ApplyAnchors(this);
    PaneKit::CentreInWidth(m_circScanning, width());
}

void ccUnsupported::Event_Close()
{
    PaneContainer::Event_Close();
    StopScanning(true);
}
