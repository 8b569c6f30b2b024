#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "panes/PaneContainer.h"
#include "scan/ErrorMessageBRX.h"

class AnimatedProgressCircleQZ;
class ButtonCanvasBRX;
class CanvasBRX;
class GlassBevelBar;
class HelperLauncher;
class QLabel;
class QStackedWidget;
class ThreadOwner;
class ThreadUniversalOperation;

// The erase pane: carries one erase from the hand-over of its worker to the result
// page. It serves the worker's requests on the main thread (status, starting the
// helper as the user or with the held rights, handing over the helper's output),
// shows the result, writes the operation log when the erase had anything to report,
// and opens the log window. The Uninstall and Leftovers panes each embed one.
class ccUniversalOperation : public PaneContainer {
    Q_OBJECT
public:
    explicit ccUniversalOperation(QWidget* parent = nullptr);
    ~ccUniversalOperation() override;

    struct PaneEvents {
        // The user left the result page (Back) or stopped a running erase.
        std::function<void()> ReturnToHomePage;
    } paneEvents;

    // Ends the pane's hold on the worker: releases held rights and the helper, kills
    // the worker (its thread keeps it alive until it ends; nothing it does reaches the
    // pane afterwards), stops the spinner, and with raiseEvent raises ReturnToHomePage.
    void StopThread(bool raiseEvent);
    // Starts an erase with a worker that has not run yet. executeAsAdmin: the host
    // obtained administrator rights for this erase (GlobalAuthorization::SavedAuth).
    void StartThread(std::shared_ptr<ThreadUniversalOperation> thread, bool executeAsAdmin);
    bool HasActiveThread() const;

    // The worker held while an erase runs, else nullptr.
    const std::shared_ptr<ThreadUniversalOperation>& xUniversalThread() const { return m_thread; }
    // The records of the last erase that ran to its end.
    const std::vector<ErrorMessageBRX>& xFinalErrors() const { return m_finalErrors; }

    // The operation log: "com.brellix.Purgelane.log" in ~/Library/Logs.
    static QString LogFilePath();
    // Writes the log of an erase that had errors; false when it could not be written.
    static bool WriteLogFile(const std::vector<ErrorMessageBRX>& records);
    // The log file's text for the records: their log lines joined by a line of 26
    // hyphens, without a trailing line end. Empty when there are none.
    static QString LogFileText(const std::vector<ErrorMessageBRX>& records);
    // The result page's headline when the erase left some of its items behind, and
    // when it erased none of them (or ended before it could erase anything); an erase
    // that took every item shows the worker's FinalMessage.
    static const QString kNotAllErased;
    static const QString kNothingErased;
    // The picture of the last result page: picErasureComplete, picErasureIncomplete
    // or picErasureFailed.
    const QString& ResultPicture() const { return m_resultPicture; }

    // How often the timer serves the worker: "every pass of the event loop" without
    // spinning it.
    static constexpr int kTimerPeriodMs = 2;

    // Controls.
    QStackedWidget* panUniversal() const { return m_panUniversal; }
    AnimatedProgressCircleQZ* circProgress() const { return m_circProgress; }
    QLabel* lblMajorStatus() const { return m_lblMajorStatus; }
    QLabel* lblProgressPercentComplete() const { return m_lblProgressPercentComplete; }
    QLabel* lblProgressTotalProcessed() const { return m_lblProgressTotalProcessed; }
    GlassBevelBar* barGlass(int index) const { return index == 0 ? m_barGlass0 : m_barGlass1; }
    ButtonCanvasBRX* btnStopOperation() const { return m_btnStopOperation; }
    CanvasBRX* cvsCleanseComplete() const { return m_cvsCleanseComplete; }
    QLabel* lblFinalMessage() const { return m_lblFinalMessage; }
    QLabel* lblHadErrors() const { return m_lblHadErrors; }
    ButtonCanvasBRX* btnBackToOverview() const { return m_btnBackToOverview; }
    ButtonCanvasBRX* btnShowLog() const { return m_btnShowLog; }

    void Event_Close() override;

protected:
    void RepositionControls() override;

private:
    void Serve(int32_t reason);
    void Complete();
    void ShowLog();

    std::shared_ptr<ThreadUniversalOperation> m_thread;
    std::unique_ptr<ThreadOwner> m_owner;
    std::unique_ptr<HelperLauncher> m_launcher;
    std::vector<ErrorMessageBRX> m_finalErrors;
    bool m_completing = false;
    QString m_resultPicture = QStringLiteral("picErasureComplete");

    QStackedWidget* m_panUniversal = nullptr;
    AnimatedProgressCircleQZ* m_circProgress = nullptr;
    QLabel* m_lblMajorStatus = nullptr;
    QLabel* m_lblProgressPercentComplete = nullptr;
    QLabel* m_lblProgressTotalProcessed = nullptr;
    GlassBevelBar* m_barGlass0 = nullptr;
    GlassBevelBar* m_barGlass1 = nullptr;
    ButtonCanvasBRX* m_btnStopOperation = nullptr;
    CanvasBRX* m_cvsCleanseComplete = nullptr;
    QLabel* m_lblFinalMessage = nullptr;
    QLabel* m_lblHadErrors = nullptr;
    ButtonCanvasBRX* m_btnBackToOverview = nullptr;
    ButtonCanvasBRX* m_btnShowLog = nullptr;
};
