#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/fs/FolderItem.h"
#include "ui/window/ContainerBRX.h"

class ProgressWheelBRX;
class CanvasBRX;
class CheckboxBRX;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class TextAreaUndo;
class TextFieldUndo;
class ThreadSystemReport;
class BugReportSocket;

// The bug-report and contact-support form: three pages (0 the form, 1 sending,
// 2 received) that each report window holds once as "myBugReporter".
//
// The host sets TheCrashLog and ReporterStyle (0 contact support, 1 a crash log of
// an earlier run, -1 crashed now), calls ConfigureControls and shows its window.
// Send Report checks the e-mail address, gathers the system profile on a
// ThreadSystemReport served by a 25 ms timer, then posts the report to the maker's
// server; the reply leads to page 2 (it contains "success") or back to page 0 with
// the reply shown as plain text. Closing the window stops the timer, kills the
// worker and silences the socket, so nothing arrives afterwards.
class ccBugReporter : public ContainerBRX {
    Q_OBJECT
public:
    explicit ccBugReporter(QWidget* parent = nullptr);
    ~ccBugReporter() override;

    // The design size of the form.
    static constexpr int kDesignWidth = 600;
    static constexpr int kDesignHeight = 550;

    int32_t ReporterStyle = 0;
    QString TheCrashLog;

    // Prefills the sender and adapts the window title, picture, texts and buttons
    // to ReporterStyle.
    void ConfigureControls();

    // --- controls
    QStackedWidget* panMain() const { return m_panMain; }
    CanvasBRX* cvsAppIcon() const { return m_cvsAppIcon; }
    QLabel* lblBigBoldInfo() const { return m_lblBigBoldInfo; }
    QLabel* lblShortHelp() const { return m_lblShortHelp; }
    QLabel* lblBigInfo(int index) const { return m_lblBigInfo[index]; }
    TextFieldUndo* txtName() const { return m_txtName; }
    TextFieldUndo* txtEMail() const { return m_txtEMail; }
    QFrame* Separator1() const { return m_separator1; }
    QLabel* lblSubjectTitle() const { return m_lblSubjectTitle; }
    TextFieldUndo* txtNameOfFeature() const { return m_txtNameOfFeature; }
    QLabel* lblStepsTitle() const { return m_lblStepsTitle; }
    TextAreaUndo* txtReproducing() const { return m_txtReproducing; }
    CheckboxBRX* chkIncludeProfile() const { return m_chkIncludeProfile; }
    QPushButton* btnCloseQuitFirstPage() const { return m_btnCloseQuitFirstPage; }
    QPushButton* btnSaveReport() const { return m_btnSaveReport; }
    QPushButton* btnSubmitReport() const { return m_btnSubmitReport; }
    ProgressWheelBRX* arwBusy() const { return m_arwBusy; }
    QLabel* lblUploadingReport() const { return m_lblUploadingReport; }
    CanvasBRX* cvsSmile() const { return m_cvsSmile; }
    QLabel* lblReportReceived() const { return m_lblReportReceived; }
    QPushButton* btnViewReport() const { return m_btnViewReport; }
    QPushButton* btnCloseQuitLastPage() const { return m_btnCloseQuitLastPage; }
    QTimer* tmrThreadCheckFinished() const { return m_tmrThreadCheckFinished; }
    BugReportSocket* sktReport() const { return m_sktReport.get(); }

    QString SupportTicketLink() const { return m_supportTicketLink; }
    std::shared_ptr<ThreadSystemReport> xSystemProfilerThread() const { return m_xSystemProfilerThread; }

    // --- handlers (the buttons, the timer and the socket call these)
    void cvsAppIcon_Open();
    void btnSubmitReport_Action();
    void cvsSmile_Open();
    void btnCloseQuitFirstPage_Action();
    void btnCloseQuitLastPage_Action();
    void btnSaveReport_Action();
    void btnViewReport_Action();
    void sktReport_PageReceived(const QString& url, int32_t httpStatus, const QByteArray& content);
    void sktReport_Error(int32_t code);
    void tmrThreadCheckFinished_Action();
    void Event_Close() override;
    void Event_Resized() override;
    void Event_Resizing() override;

    // The report's form fields in the order they are sent.
    using FormFields = QList<QPair<QString, QString>>;
    // The last fields handed to the socket (tests look at them).
    const FormFields& LastFormFields() const { return m_lastFields; }

    // "name=value&…", every byte but the unreserved ones percent-encoded, so "+",
    // "&", "=", line ends and non-ASCII survive unchanged.
    static QByteArray EncodeFormBody(const FormFields& fields);

    // The suggested name of a saved report: "Crash log for Purgelane (<version>).txt".
    static QString SavedReportName();

    // What a refusal shows of the server's reply: its first kReplyExcerptCharacters
    // characters and kReplyExcerptLines lines, an ellipsis where it was cut. A
    // reply is the server's to make as long as it likes; the box is the user's.
    static constexpr qsizetype kReplyExcerptCharacters = 1000;
    static constexpr int kReplyExcerptLines = 20;
    static QString ReplyExcerpt(const QString& reply);

    // The path the report is posted to, below the server base URL.
    static constexpr const char* kReportPath = "/postback/bugreporter.php";
    static constexpr const char* kPreferencesFileName = "com.brellix.Purgelane.plist";

private:
    struct Locked {
        QPointer<QWidget> control;
        QRect design;
        bool left, top, right, bottom;
    };

    void CreateControls();
    void RepositionControls();
    void ApplyLocks();
    void PostReport();
    void ShowFailure(const QString& detail);

    QStackedWidget* m_panMain = nullptr;
    CanvasBRX* m_cvsAppIcon = nullptr;
    QLabel* m_lblBigBoldInfo = nullptr;
    QLabel* m_lblShortHelp = nullptr;
    QLabel* m_lblBigInfo[2] = {nullptr, nullptr};
    TextFieldUndo* m_txtName = nullptr;
    TextFieldUndo* m_txtEMail = nullptr;
    QFrame* m_separator1 = nullptr;
    QLabel* m_lblSubjectTitle = nullptr;
    TextFieldUndo* m_txtNameOfFeature = nullptr;
    QLabel* m_lblStepsTitle = nullptr;
    TextAreaUndo* m_txtReproducing = nullptr;
    CheckboxBRX* m_chkIncludeProfile = nullptr;
    QPushButton* m_btnCloseQuitFirstPage = nullptr;
    QPushButton* m_btnSaveReport = nullptr;
    QPushButton* m_btnSubmitReport = nullptr;
    ProgressWheelBRX* m_arwBusy = nullptr;
    QLabel* m_lblUploadingReport = nullptr;
    CanvasBRX* m_cvsSmile = nullptr;
    QLabel* m_lblReportReceived = nullptr;
    QPushButton* m_btnViewReport = nullptr;
    QPushButton* m_btnCloseQuitLastPage = nullptr;
    QTimer* m_tmrThreadCheckFinished = nullptr;
    std::unique_ptr<BugReportSocket> m_sktReport;

    QString m_supportTicketLink;
    std::shared_ptr<ThreadSystemReport> m_xSystemProfilerThread;
    FormFields m_lastFields;
    std::vector<Locked> m_locks;
};
