#include "panes/ccUniversalOperation.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>

#include <cmath>

#include "core/files/FolderItemExtension.h"
#include "core/process/NSTaskBRX.h"
#include "core/process/ThreadOwner.h"
#include "erase/ThreadUniversalOperation.h"
#include "erase/gui/GlobalAuthorization.h"
#include "erase/gui/HelperLauncher.h"
#include "panes/PaneKit.h"
#include "panes/wndProgressLog.h"
#include "platform/core/values/SystemPaths.h"
#include "records/ConsoleCommandBRX.h"
#include "ui/controls/AnimatedProgressCircleQZ.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/controls/GlassBevelBar.h"
#include "ui/graphics/ProjectPictures.h"

namespace {

struct ItemsOutcome {
    int erased = 0;
    int left = 0;
};

// Each command erases the path that is its last argument.
ItemsOutcome OutcomeOf(const std::vector<ConsoleCommandBRX>& commands)
{
    ItemsOutcome outcome;
    for (const ConsoleCommandBRX& command : commands) {
        if (command.Arguments.isEmpty()) continue;
        if (PaneKit::IsGone(FolderItem(command.Arguments.last())))
            ++outcome.erased;
        else
            ++outcome.left;
    }
    return outcome;
}

}  // namespace

ccUniversalOperation::ccUniversalOperation(QWidget* parent) : PaneContainer(parent)
{
    resize(600, 500);
    setAttribute(Qt::WA_TranslucentBackground, false);
    std::vector<QWidget*> pages;
    m_panUniversal = PaneKit::MakePages(this, 2, pages);
    QWidget* result = pages[1];

    const PaneKit::WorkPage progress = PaneKit::MakeWorkPage(pages[0], QStringLiteral("Erasing..."),
                                                             QStringLiteral("..."), QStringLiteral("..."), [this] {
                                                                 if (m_thread) m_thread->AskedToStop = true;
                                                                 StopThread(true);
                                                             });
    m_circProgress = progress.circle;
    m_lblMajorStatus = progress.status;
    m_lblProgressPercentComplete = progress.middle;
    m_lblProgressTotalProcessed = progress.minor;
    m_barGlass1 = progress.bar;
    m_btnStopOperation = progress.stop;

    m_cvsCleanseComplete = new CanvasBRX(result);
    m_cvsCleanseComplete->setGeometry(172, 40, 256, 256);
    PaneKit::SetAnchors(m_cvsCleanseComplete, "lt");
    m_cvsCleanseComplete->SetEraseBackground(false);
    m_cvsCleanseComplete->events.Open = [this] {
        m_cvsCleanseComplete->SetBackdropBRX(ProjectPictures::GetPair(m_resultPicture));
    };
    m_lblFinalMessage =
        PaneKit::MakeLabel(result, {88, 308, 425, 32}, QStringLiteral("Cleanup Complete"), 24, 0x333333);
    m_lblHadErrors = PaneKit::MakeLabel(result, {88, 352, 425, 17},
                                        QStringLiteral("Errors were encountered. Please review the log."), 0, 0x666666);
    m_lblHadErrors->setWordWrap(true);
    m_barGlass0 = PaneKit::MakeBar(result, {0, 433, 600, 67});
    m_btnBackToOverview = PaneKit::MakeButton(m_barGlass0, {490, 451, 90, 32}, QStringLiteral("Back"), true, [this] {
        if (paneEvents.ReturnToHomePage) paneEvents.ReturnToHomePage();
    });
    m_btnShowLog =
        PaneKit::MakeButton(m_barGlass0, {336, 451, 134, 32}, QStringLiteral("ViewLog"), false, [this] { ShowLog(); });
    m_btnShowLog->hide();
    m_panUniversal->setCurrentIndex(0);
}

ccUniversalOperation::~ccUniversalOperation()
{
    StopThread(false);
}

void ccUniversalOperation::StopThread(bool raiseEvent)
{
    if (m_owner) m_owner->Stop();
    if (m_thread) {
        // The helper first (its held rights with it), then the worker: a killed
        // worker no longer asks for anything, and whatever it still does lands in
        // an object only its own thread holds.
        if (m_launcher) m_launcher->Stop();
        // Rights obtained for this erase end with it, also when it stopped or failed
        // before it got as far as starting the helper with them.
        if (m_thread->ExecuteAsAdmin && GlobalAuthorization::SavedAuth()) GlobalAuthorization::ReleaseSavedAuth();
        m_thread->KillBRX();
        m_thread.reset();
    }
    if (m_owner) {
        // StopThread may run inside the owner's own tick (the completion): the owner
        // goes once that tick is over.
        std::shared_ptr<ThreadOwner> retired(std::move(m_owner));
        QTimer::singleShot(0, [retired] {});
    }
    m_launcher.reset();
    m_circProgress->StopAnimation(true);
    if (raiseEvent && paneEvents.ReturnToHomePage) paneEvents.ReturnToHomePage();
}

void ccUniversalOperation::StartThread(std::shared_ptr<ThreadUniversalOperation> thread, bool executeAsAdmin)
{
    if (!thread) return;
    m_finalErrors.clear();
    m_lblMajorStatus->setText(thread->MainMessage);
    m_lblProgressPercentComplete->setText(QStringLiteral("0%"));
    m_lblProgressTotalProcessed->setText(QStringLiteral("0"));
    m_circProgress->StartAnimation();
    m_panUniversal->setCurrentIndex(0);

    m_thread = std::move(thread);
    m_thread->ExecuteAsAdmin = executeAsAdmin;
    m_launcher = std::make_unique<HelperLauncher>();
    m_owner = std::make_unique<ThreadOwner>(m_thread, kTimerPeriodMs);
    m_owner->Serve = [this](ThreadBRX&, int32_t reason) { Serve(reason); };
    m_owner->Ended = [this] { Complete(); };
    m_owner->Start();
}

bool ccUniversalOperation::HasActiveThread() const
{
    return m_thread != nullptr;
}

void ccUniversalOperation::Serve(int32_t reason)
{
    ThreadUniversalOperation& worker = *m_thread;
    if (reason == ThreadBRX::kReasonStatusRefresh) {
        if (m_lblMajorStatus->text() != worker.LastMajorStatus) m_lblMajorStatus->setText(worker.LastMajorStatus);
        if (worker.ProgressMaximum != 0) {
            m_lblProgressTotalProcessed->setText(QString::number(int64_t(worker.ProgressValue) + 1));
            const double percent =
                std::floor(static_cast<double>(worker.ProgressValue) / worker.ProgressMaximum * 100.0);
            m_lblProgressPercentComplete->setText(QString::number(static_cast<int64_t>(percent)) + u'%');
        } else {
            m_lblProgressPercentComplete->setText(QStringLiteral("..."));
            m_lblProgressTotalProcessed->setText(QStringLiteral("..."));
        }
        return;
    }
    m_launcher->Serve(worker);
}

void ccUniversalOperation::Complete()
{
    // One pass without giving the event loop a turn: nothing may stop, reload or
    // close the pane half-way through.
    if (m_completing || !m_thread) return;
    m_completing = true;
    m_finalErrors = m_thread->ErrorMessages;
    bool anyNotice = false, anyError = false;
    for (const ErrorMessageBRX& record : m_finalErrors) {
        if (record.ErrorLevel == 0) anyNotice = true;
        if (record.ErrorLevel == 1) anyError = true;
    }
    m_btnShowLog->setVisible(anyNotice || anyError);
    m_lblHadErrors->setVisible(anyError);
    if (!m_finalErrors.empty()) WriteLogFile(m_finalErrors);
    // A failure never reads as a success: the headline and the picture say what
    // became of the items, the line below them points to the log. An item is erased
    // once it is gone from the disk, as the hosts judge which rows leave their lists,
    // whatever the helper reported; an erase without items reads by its records.
    const ItemsOutcome items = OutcomeOf(m_thread->ConsoleCommands);
    if (m_thread->NothingErased || (items.erased == 0 && items.left > 0)) {
        m_lblFinalMessage->setText(kNothingErased);
        m_resultPicture = QStringLiteral("picErasureFailed");
    } else if (items.left == 0 && (items.erased > 0 || !anyError)) {
        m_lblFinalMessage->setText(m_thread->FinalMessage);
        m_resultPicture = QStringLiteral("picErasureComplete");
    } else {
        m_lblFinalMessage->setText(kNotAllErased);
        m_resultPicture = QStringLiteral("picErasureIncomplete");
    }
    m_cvsCleanseComplete->SetBackdropBRX(ProjectPictures::GetPair(m_resultPicture));
    StopThread(false);
    m_panUniversal->setCurrentIndex(1);
    m_completing = false;
}

const QString ccUniversalOperation::kNotAllErased = QStringLiteral("Some Items Could Not Be Erased");
const QString ccUniversalOperation::kNothingErased = QStringLiteral("Nothing Was Erased");

QString ccUniversalOperation::LogFilePath()
{
    // No home, no log: "" in its place would put it in the machine's /Library.
    const QString home = SystemPaths::HomePath();
    return home.isEmpty() ? QString() : home + QStringLiteral("/Library/Logs/com.brellix.Purgelane.log");
}

bool ccUniversalOperation::WriteLogFile(const std::vector<ErrorMessageBRX>& records)
{
    const QString home = SystemPaths::HomePath();
    if (home.isEmpty()) return false;
    const QString library = home + QStringLiteral("/Library");
    const QString logs = library + QStringLiteral("/Logs");
    // As root, only through folders of root's own: a Library of another user's
    // would have root write where that user's links point.
    if (!QDir(library).exists() || !SystemPaths::MayWriteIn(logs) || !QDir().mkpath(logs)) return false;
    FolderItem file(LogFilePath());
    return FolderItemExtension::SaveInfoToFileBRX(file, LogFileText(records), false);
}

QString ccUniversalOperation::LogFileText(const std::vector<ErrorMessageBRX>& records)
{
    const QString separator = QChar(NSTaskBRX::kLineEnd) + QString(26, u'-') + QChar(NSTaskBRX::kLineEnd);
    QStringList blocks;
    for (const ErrorMessageBRX& record : records) blocks << record.GetLineForLogFile();
    return blocks.join(separator);
}

void ccUniversalOperation::ShowLog()
{
    wndProgressLog* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* log = qobject_cast<wndProgressLog*>(w); log && log->isVisible()) {
            window = log;
            break;
        }
    }
    if (!window) window = new wndProgressLog();
    window->LoadLog(m_finalErrors);
    window->Show(true);
}

void ccUniversalOperation::RepositionControls()
{
    PaneKit::ApplyAnchors(this);
    PaneKit::CentreInWidth(m_circProgress, width());
    PaneKit::CentreInWidth(m_cvsCleanseComplete, width());
}

void ccUniversalOperation::Event_Close()
{
    PaneContainer::Event_Close();
    StopThread(false);
}
