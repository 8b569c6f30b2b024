#include "services/bugreport/ccBugReporter.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

#include "core/convert/UniversalExtension.h"
#include "core/files/FolderItemExtension.h"
#include "core/system/UserIdentity.h"
#include "platform/core/values/CFObject.h"
#include "platform/core/values/PlatformHooks.h"
#include "services/MakerWebServer.h"
#include "services/bugreport/BugReportSocket.h"
#include "services/bugreport/BugReporter.h"
#include "services/bugreport/ProgressWheelBRX.h"
#include "services/bugreport/SystemFacts.h"
#include "services/bugreport/ThreadSystemReport.h"
#include "ui/controls/CanvasBRX.h"
#include "ui/controls/CheckboxBRX.h"
#include "ui/controls/TextAreaUndo.h"
#include "ui/controls/TextFieldUndo.h"
#include "ui/graphics/ProjectPictures.h"
#include "ui/msgbox/MsgBoxBRX.h"
#include "ui/window/ExtensionRectControl.h"
#include "ui/window/FolderDialogsBRX.h"
#include "ui/window/GlobalLocalization.h"

namespace {

const QString kLE = BugReporter::kLineEnd;
// A preferences file larger than this is no preferences file of ours: not sent.
constexpr int64_t kMaxAttachmentBytes = 8 * 1024 * 1024;

QLabel* makeLabel(QWidget* page, const char* name, const QString& text, const QString& font, double size, bool bold)
{
    auto* label = new QLabel(page);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    ExtensionRectControl::SetControlFontBRX(label, font, size, bold);
    return label;
}

TextFieldUndo* makeField(QWidget* page, const char* name, const QString& cue)
{
    auto* field = new TextFieldUndo(page);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(cue);
    field->setFrame(true);
    ExtensionRectControl::SetControlFontBRX(field, QStringLiteral("System"));
    return field;
}

QPushButton* makeButton(QWidget* page, const char* name, const QString& caption)
{
    auto* button = new QPushButton(page);
    button->setObjectName(QString::fromLatin1(name));
    // Captions are our own texts; none carries a mnemonic.
    button->setText(caption);
    button->setAutoDefault(false);
    button->setDefault(false);
    ExtensionRectControl::SetControlFontBRX(button, QStringLiteral("System"));
    return button;
}

CanvasBRX* makeCanvas(QWidget* page, const char* name)
{
    auto* canvas = new CanvasBRX(page);
    canvas->setObjectName(QString::fromLatin1(name));
    canvas->setFocusPolicy(Qt::NoFocus);
    canvas->setAttribute(Qt::WA_TranslucentBackground);
    canvas->SetEraseBackground(false);
    return canvas;
}

// The preferences file, read for a report: only a regular, readable file of
// reasonable size that the guarded property-list reader accepts as a dictionary,
// so nothing but our own preferences can leave with a report.
bool readPreferencesAttachment(QByteArray& bytes, QString& displayName)
{
    const FolderItem prefs = FolderItemExtension::GetSubFolderItem(
        FolderItemExtension::HomeFolder(), {QStringLiteral("Library"), QStringLiteral("Preferences"),
                                            QString::fromLatin1(ccBugReporter::kPreferencesFileName)});
    if (prefs.isNull() || !prefs.exists() || !prefs.isReadable()) return false;
    const FolderItem target = prefs.resolved();
    if (target.isNull() || target.isFolder() || target.length() > kMaxAttachmentBytes) return false;
    if (FolderItemExtension::ReadCFFileBRX(prefs).GetKind() != CFObject::Kind::Dictionary) return false;
    EncodedText text;
    if (!FolderItemExtension::ReadContentsSmartBRX(prefs, text, std::nullopt, false, false, false)) return false;
    bytes = text.Bytes();
    displayName = prefs.name();
    return true;
}

}  // namespace

ccBugReporter::ccBugReporter(QWidget* parent) : ContainerBRX(parent)
{
    setObjectName(QStringLiteral("ccBugReporter"));
    setAttribute(Qt::WA_TranslucentBackground);
    resize(kDesignWidth, kDesignHeight);
    CreateControls();

    m_tmrThreadCheckFinished = new QTimer(this);
    m_tmrThreadCheckFinished->setObjectName(QStringLiteral("tmrThreadCheckFinished"));
    m_tmrThreadCheckFinished->setInterval(25);
    connect(m_tmrThreadCheckFinished, &QTimer::timeout, this, &ccBugReporter::tmrThreadCheckFinished_Action);

    m_sktReport = BugReportSocket::Create();
    if (m_sktReport) {
        m_sktReport->events.PageReceived = [this](const QString& url, int32_t status, const QByteArray& content) {
            sktReport_PageReceived(url, status, content);
        };
        m_sktReport->events.Error = [this](int32_t code) { sktReport_Error(code); };
    }

    // The canvases open with the form, before a host configures it.
    m_cvsAppIcon->Open();
    m_cvsSmile->Open();
}

ccBugReporter::~ccBugReporter()
{
    if (m_sktReport) m_sktReport->CloseBRX();
    if (m_xSystemProfilerThread) m_xSystemProfilerThread->KillBRX();
}

void ccBugReporter::CreateControls()
{
    m_panMain = new QStackedWidget(this);
    m_panMain->setObjectName(QStringLiteral("panMain"));
    m_panMain->setGeometry(0, 0, kDesignWidth, kDesignHeight);
    QWidget* pages[3];
    for (int i = 0; i < 3; ++i) {
        pages[i] = new QWidget(m_panMain);
        pages[i]->setObjectName(QStringLiteral("panMainPage%1").arg(i));
        m_panMain->addWidget(pages[i]);
    }
    m_locks.push_back({m_panMain, m_panMain->geometry(), true, true, true, true});
    auto place = [this](QWidget* w, int x, int y, int width, int height, bool left, bool top, bool right, bool bottom) {
        w->setGeometry(x, y, width, height);
        m_locks.push_back({w, QRect(x, y, width, height), left, top, right, bottom});
    };

    // Page 0: the form.
    QWidget* p0 = pages[0];
    m_cvsAppIcon = makeCanvas(p0, "cvsAppIcon");
    place(m_cvsAppIcon, 20, 14, 64, 64, true, true, false, false);
    m_cvsAppIcon->events.Open = [this] { cvsAppIcon_Open(); };

    m_lblBigBoldInfo = makeLabel(p0, "lblBigBoldInfo", QStringLiteral("Create a technical support ticket."),
                                 QStringLiteral("System"), 0, true);
    m_lblBigBoldInfo->setWordWrap(true);
    place(m_lblBigBoldInfo, 96, 14, 484, 17, true, true, true, false);

    m_lblShortHelp = makeLabel(p0, "lblShortHelp",
                               QStringLiteral("Providing as much information as possible can help dramatically "
                                              "reduce the time required to isolate and fix bugs."),
                               QStringLiteral("SmallSystem"), 0, false);
    m_lblShortHelp->setWordWrap(true);
    m_lblShortHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(m_lblShortHelp, 96, 39, 484, 28, true, true, true, false);

    m_lblBigInfo[0] = makeLabel(p0, "lblBigInfo", QStringLiteral("Name:"), QStringLiteral("System"), 0, false);
    m_lblBigInfo[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(m_lblBigInfo[0], 96, 99, 53, 17, true, true, false, false);
    m_txtName = makeField(p0, "txtName", QStringLiteral("your full name"));
    place(m_txtName, 161, 96, 419, 22, true, true, true, false);

    m_lblBigInfo[1] = makeLabel(p0, "lblBigInfo", QStringLiteral("E-Mail:"), QStringLiteral("System"), 0, false);
    m_lblBigInfo[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(m_lblBigInfo[1], 96, 133, 53, 17, true, true, false, false);
    m_txtEMail = makeField(p0, "txtEMail", QStringLiteral("you@example.com"));
    place(m_txtEMail, 161, 130, 419, 22, true, true, true, false);

    m_separator1 = new QFrame(p0);
    m_separator1->setObjectName(QStringLiteral("Separator1"));
    m_separator1->setFrameShape(QFrame::HLine);
    m_separator1->setFrameShadow(QFrame::Sunken);
    place(m_separator1, 96, 164, 484, 2, true, true, true, false);

    m_lblSubjectTitle =
        makeLabel(p0, "lblSubjectTitle", QStringLiteral("Subject:"), QStringLiteral("System"), 0, false);
    place(m_lblSubjectTitle, 96, 178, 484, 17, true, true, true, false);
    m_txtNameOfFeature = makeField(p0, "txtNameOfFeature", QStringLiteral("a brief description of the problem"));
    place(m_txtNameOfFeature, 96, 203, 484, 22, true, true, true, false);

    m_lblStepsTitle = makeLabel(p0, "lblStepsTitle", QStringLiteral("Message:"), QStringLiteral("System"), 0, false);
    place(m_lblStepsTitle, 96, 237, 484, 17, true, true, true, false);
    m_txtReproducing = new TextAreaUndo(p0);
    m_txtReproducing->setObjectName(QStringLiteral("txtReproducing"));
    m_txtReproducing->SetStyled(false);
    m_txtReproducing->setAcceptRichText(false);
    m_txtReproducing->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_txtReproducing->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_txtReproducing->setTabChangesFocus(true);
    m_txtReproducing->SetKeepSelectionOnLosingFocus(false);
    m_txtReproducing->SetSpellCheck(true);
    ExtensionRectControl::SetControlFontBRX(m_txtReproducing, QStringLiteral("System"));
    place(m_txtReproducing, 96, 262, 484, 193, true, true, true, true);

    m_chkIncludeProfile = new CheckboxBRX(QStringLiteral("Attach anonymous system information"), p0);
    m_chkIncludeProfile->setObjectName(QStringLiteral("chkIncludeProfile"));
    m_chkIncludeProfile->setChecked(true);
    ExtensionRectControl::SetControlFontBRX(m_chkIncludeProfile, QStringLiteral("System"));
    place(m_chkIncludeProfile, 96, 467, 484, 18, true, false, true, true);

    m_btnCloseQuitFirstPage = makeButton(p0, "btnCloseQuitFirstPage", QStringLiteral("Close"));
    place(m_btnCloseQuitFirstPage, 96, 505, 80, 20, true, false, false, true);
    m_btnSaveReport = makeButton(p0, "btnSaveReport", QStringLiteral("Save Report..."));
    place(m_btnSaveReport, 336, 505, 118, 20, false, false, true, true);
    m_btnSaveReport->setVisible(false);
    m_btnSubmitReport = makeButton(p0, "btnSubmitReport", QStringLiteral("Send Report"));
    place(m_btnSubmitReport, 466, 505, 114, 20, false, false, true, true);

    connect(m_btnCloseQuitFirstPage, &QPushButton::clicked, this, &ccBugReporter::btnCloseQuitFirstPage_Action);
    connect(m_btnSaveReport, &QPushButton::clicked, this, &ccBugReporter::btnSaveReport_Action);
    connect(m_btnSubmitReport, &QPushButton::clicked, this, &ccBugReporter::btnSubmitReport_Action);

    // The keyboard focus goes through the form in reading order.
    QWidget* order[] = {m_txtName,        m_txtEMail,          m_txtNameOfFeature,
                        m_txtReproducing, m_chkIncludeProfile, m_btnCloseQuitFirstPage,
                        m_btnSaveReport,  m_btnSubmitReport};
    for (size_t i = 0; i + 1 < std::size(order); ++i) QWidget::setTabOrder(order[i], order[i + 1]);

    // Page 1: sending.
    QWidget* p1 = pages[1];
    m_arwBusy = new ProgressWheelBRX(p1);
    m_arwBusy->setObjectName(QStringLiteral("arwBusy"));
    place(m_arwBusy, 284, 210, 32, 32, true, true, false, false);
    m_lblUploadingReport =
        makeLabel(p1, "lblUploadingReport", QStringLiteral("Uploading report..."), QStringLiteral("System"), 24, true);
    m_lblUploadingReport->setAlignment(Qt::AlignCenter);
    place(m_lblUploadingReport, 20, 254, 560, 34, true, true, true, false);

    // Page 2: received.
    QWidget* p2 = pages[2];
    m_cvsSmile = makeCanvas(p2, "cvsSmile");
    place(m_cvsSmile, 236, 114, 128, 128, true, true, false, false);
    m_cvsSmile->events.Open = [this] { cvsSmile_Open(); };
    m_lblReportReceived = makeLabel(p2, "lblReportReceived", QStringLiteral("Report received. Thank you!"),
                                    QStringLiteral("System"), 24, true);
    m_lblReportReceived->setAlignment(Qt::AlignCenter);
    place(m_lblReportReceived, 20, 254, 560, 34, true, true, false, false);
    m_btnViewReport = makeButton(p2, "btnViewReport", QStringLiteral("View Report Online"));
    place(m_btnViewReport, 228, 300, 144, 20, true, true, false, false);
    m_btnCloseQuitLastPage = makeButton(p2, "btnCloseQuitLastPage", QStringLiteral("Done"));
    place(m_btnCloseQuitLastPage, 260, 332, 80, 20, true, true, false, false);
    connect(m_btnViewReport, &QPushButton::clicked, this, &ccBugReporter::btnViewReport_Action);
    connect(m_btnCloseQuitLastPage, &QPushButton::clicked, this, &ccBugReporter::btnCloseQuitLastPage_Action);

    m_panMain->setCurrentIndex(0);
}

void ccBugReporter::cvsAppIcon_Open()
{
    m_cvsAppIcon->SetBackdropBRX(ProjectPictures::GetPair(QStringLiteral("picReportABug")));
}

void ccBugReporter::cvsSmile_Open()
{
    m_cvsSmile->SetBackdropBRX(ProjectPictures::GetPair(QStringLiteral("picReportReceived128px")));
}

void ccBugReporter::ConfigureControls()
{
    const QStringList info = GlobalMethods::GetUserInfo();
    m_txtName->setText(info.value(0));
    m_txtEMail->setText(info.value(1));

    QWidget* host = window();
    auto setTitle = [host, this](const QString& title) {
        if (host && host != this) host->setWindowTitle(title);
    };
    switch (ReporterStyle) {
        case 0:
            setTitle(QStringLiteral("Contact Support"));
            m_cvsAppIcon->SetBackdropBRX(ProjectPictures::GetPair(QStringLiteral("picBugReporterContactUs64px")));
            m_btnCloseQuitFirstPage->setVisible(false);
            m_btnCloseQuitLastPage->setVisible(false);
            m_btnSaveReport->setVisible(false);
            break;
        case 1:
            setTitle(QStringLiteral("Submit Crash Logs"));
            m_cvsAppIcon->SetBackdropBRX(ProjectPictures::GetPair(QStringLiteral("picBugReporterSendLogs64px")));
            m_lblBigBoldInfo->setText(QStringLiteral("Purgelane crashed last time it was used."));
            m_lblSubjectTitle->setText(QStringLiteral("Summary of issue:"));
            m_lblStepsTitle->setText(QStringLiteral("Steps to reproduce:"));
            m_btnCloseQuitFirstPage->setVisible(false);
            m_btnCloseQuitLastPage->setVisible(false);
            m_btnSaveReport->setVisible(true);
            break;
        case -1:
            setTitle(GlobalLocalization::LocalizeBRX(QStringLiteral("^0 has crashed!"),
                                                     QStringList{QStringLiteral("Purgelane")}));
            m_cvsAppIcon->SetBackdropBRX(ProjectPictures::GetPair(QStringLiteral("picBugReporterCrashed64px")));
            m_lblBigBoldInfo->setText(QStringLiteral("This program has become unstable and must be closed."));
            m_lblSubjectTitle->setText(QStringLiteral("Summary of issue:"));
            m_lblStepsTitle->setText(QStringLiteral("Steps to reproduce:"));
            m_btnCloseQuitFirstPage->setText(QStringLiteral("Quit Now"));
            m_btnCloseQuitFirstPage->resize(95, m_btnCloseQuitFirstPage->height());
            m_btnCloseQuitLastPage->setText(QStringLiteral("Quit Now"));
            m_btnCloseQuitLastPage->resize(95, m_btnCloseQuitLastPage->height());
            m_btnSaveReport->setVisible(true);
            RepositionControls();
            break;
        default:
            break;
    }
}

void ccBugReporter::ApplyLocks()
{
    const int dx = width() - kDesignWidth;
    const int dy = height() - kDesignHeight;
    for (const Locked& l : m_locks) {
        if (!l.control) continue;
        QRect r = l.control->geometry();
        if (l.left && l.right) {
            r.setWidth(std::max(0, l.design.width() + dx));
        } else if (l.right) {
            r.moveLeft(l.design.left() + dx);
        }
        if (l.top && l.bottom) {
            r.setHeight(std::max(0, l.design.height() + dy));
        } else if (l.bottom) {
            r.moveTop(l.design.top() + dy);
        }
        l.control->setGeometry(r);
    }
}

void ccBugReporter::RepositionControls()
{
    // Centred by computing in real numbers and truncating to whole points.
    QWidget* centred[] = {m_arwBusy, m_lblReportReceived, m_cvsSmile, m_btnViewReport, m_btnCloseQuitLastPage};
    for (QWidget* c : centred) {
        const double left = (static_cast<double>(width()) - c->width()) / 2.0;
        c->move(static_cast<int>(left), c->y());
    }
}

void ccBugReporter::Event_Resized()
{
    ApplyLocks();
    RepositionControls();
    ContainerBRX::Event_Resized();
}

void ccBugReporter::Event_Resizing()
{
    ApplyLocks();
    RepositionControls();
    ContainerBRX::Event_Resizing();
}

void ccBugReporter::btnCloseQuitFirstPage_Action()
{
    if (QWidget* host = window(); host && host != this) host->close();
}

void ccBugReporter::btnCloseQuitLastPage_Action()
{
    if (QWidget* host = window(); host && host != this) host->close();
}

void ccBugReporter::Event_Close()
{
    m_tmrThreadCheckFinished->stop();
    if (m_xSystemProfilerThread) m_xSystemProfilerThread->KillBRX();
    m_xSystemProfilerThread.reset();
    if (m_sktReport) m_sktReport->CloseBRX();
    ContainerBRX::Event_Close();
}

// ---- Sending -----------------------------------------------------------------------

void ccBugReporter::btnSubmitReport_Action()
{
    if (m_txtEMail->text().trimmed().isEmpty()) {
        CoreBasicUI::MsgBoxBRX(
            "Sorry, we cannot submit this report as you have not specified an e-mail address, and we need it to "
            "process this request." +
                kLE + kLE +
                "If we cannot reproduce this issue from the details in the report, we may need to contact you for "
                "more information. Additionally, without specifying an e-mail address, we would not be able to "
                "contact you when this bug has been resolved.",
            false, true, false, nullptr);
        return;
    }
    m_panMain->setCurrentIndex(1);
    m_arwBusy->StartAnimation();
    if (m_xSystemProfilerThread) m_xSystemProfilerThread->KillBRX();
    m_xSystemProfilerThread = std::make_shared<ThreadSystemReport>();
    m_xSystemProfilerThread->ObtainProfile = m_chkIncludeProfile->Value();
    m_xSystemProfilerThread->Run();
    m_tmrThreadCheckFinished->start();
}

void ccBugReporter::tmrThreadCheckFinished_Action()
{
    const std::shared_ptr<ThreadSystemReport> worker = m_xSystemProfilerThread;
    if (!worker) {
        m_tmrThreadCheckFinished->stop();
        return;
    }
    switch (worker->State()) {
        case ThreadBRX::Suspended:
            if (worker->SuspendReasonFinished) return;
            if (worker->SuspendReason == ThreadBRX::kReasonStatusRefresh) repaint();
            worker->SuspendReasonFinished = true;
            worker->Resume();
            return;
        case ThreadBRX::NotRunning:
            m_tmrThreadCheckFinished->stop();
            PostReport();
            return;
        default:
            return;
    }
}

void ccBugReporter::PostReport()
{
    const std::shared_ptr<ThreadSystemReport> worker = m_xSystemProfilerThread;
    QString message = m_txtReproducing->toPlainText();
    if (message.isEmpty()) message = QStringLiteral("No information from the user provided.");

    FormFields fields;
    fields << qMakePair(QStringLiteral("reporttype"), QStringLiteral("bugreport"));
    fields << qMakePair(QStringLiteral("appname"), QStringLiteral("Purgelane"));
    fields << qMakePair(QStringLiteral("appversion"), SystemFactsSource::ShortVersion());
    fields << qMakePair(QStringLiteral("sysversion"), SystemFactsSource::ReportSystemVersion());
    fields << qMakePair(QStringLiteral("systemprofile"), worker ? worker->SystemProfileResult : QString());
    fields << qMakePair(QStringLiteral("name"), m_txtName->text());
    fields << qMakePair(QStringLiteral("email"), m_txtEMail->text());
    fields << qMakePair(QStringLiteral("subject"), m_txtNameOfFeature->text());
    fields << qMakePair(QStringLiteral("message"), message);
    fields << qMakePair(QStringLiteral("crashlog"), TheCrashLog);
    fields << qMakePair(QStringLiteral("contact_us_style"),
                        ReporterStyle == 0 ? QStringLiteral("y") : QStringLiteral("n"));

    QByteArray prefs;
    QString prefsName;
    if (readPreferencesAttachment(prefs, prefsName)) {
        // Standard Base64 in lines of 76 characters.
        const QByteArray encoded = prefs.toBase64();
        QByteArray lines;
        for (qsizetype i = 0; i < encoded.size(); i += 76) {
            if (i) lines += '\n';
            lines += encoded.mid(i, 76);
        }
        fields << qMakePair(QStringLiteral("filedata"), QString::fromLatin1(lines));
        fields << qMakePair(QStringLiteral("filename"), prefsName);
    }

    m_lastFields = fields;
    if (m_sktReport) m_sktReport->PostForm(QString::fromLatin1(kReportPath), EncodeFormBody(fields));
}

QByteArray ccBugReporter::EncodeFormBody(const FormFields& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty()) body += '&';
        body += name.toUtf8().toPercentEncoding();
        body += '=';
        body += value.toUtf8().toPercentEncoding();
    }
    return body;
}

void ccBugReporter::sktReport_PageReceived(const QString& url, int32_t httpStatus, const QByteArray& content)
{
    (void)url;
    (void)httpStatus;
    m_arwBusy->StopAnimation();
    const QString reply = UniversalExtension::EnsureUTF8EncodingBRX(EncodedText(content));
    if (reply.contains(QLatin1String("success"))) {
        m_supportTicketLink = reply.section(QStringLiteral("success"), 1, 1).trimmed();
        m_panMain->setCurrentIndex(2);
        return;
    }
    ShowFailure(ReplyExcerpt(reply));
}

QString ccBugReporter::ReplyExcerpt(const QString& reply)
{
    const qsizetype limit = std::min(reply.size(), kReplyExcerptCharacters);
    qsizetype end = 0;
    int lines = 1;
    for (; end < limit; ++end) {
        const QChar c = reply.at(end);
        // CR, LF and CR LF each end one line.
        const bool lineEnd =
            c == QLatin1Char('\r') || (c == QLatin1Char('\n') && (end == 0 || reply.at(end - 1) != QLatin1Char('\r')));
        if (lineEnd && ++lines > kReplyExcerptLines) break;
    }
    if (end == reply.size()) return reply;
    if (end > 0 && reply.at(end - 1).isHighSurrogate()) --end;
    return reply.left(end) + QChar(0x2026);
}

void ccBugReporter::sktReport_Error(int32_t code)
{
    m_arwBusy->StopAnimation();
    ShowFailure(GlobalLocalization::LocalizeBRX(QStringLiteral("Error Code: ^0"), QStringList{QString::number(code)}));
}

void ccBugReporter::ShowFailure(const QString& detail)
{
    m_panMain->setCurrentIndex(0);
    CoreBasicUI::MsgBoxBRX("Report failed to be submitted!" + kLE + kLE + detail, false, true, false, nullptr);
}

// ---- Saving and viewing -------------------------------------------------------------

QString ccBugReporter::SavedReportName()
{
    return GlobalLocalization::LocalizeBRX(QStringLiteral("Crash log for ^0"),
                                           QStringList{"Purgelane (" + SystemFactsSource::ShortVersion() + ")"}) +
           ".txt";
}

void ccBugReporter::btnSaveReport_Action()
{
    // The save panel cuts and cleans the suggested name: a version text may hold
    // characters no file name can.
    FolderItem destination =
        FolderItemExtension::GetSaveFileBRX(QString(), QString(), SavedReportName(), FolderItem(), nullptr);
    if (destination.isNull()) return;
    const QString text = BugReporter::GetSystemProfile(false, false) + kLE + kLE + TheCrashLog;
    FolderItemExtension::SaveInfoToFileBRX(destination, text, true);
}

void ccBugReporter::btnViewReport_Action()
{
    // The link comes from the server: only a web address is opened.
    if (!MakerWebServer::OpenableAddress(m_supportTicketLink)) {
        PlatformHooks::DoBeep();
        return;
    }
    const QString link = m_supportTicketLink;
    PlatformHooks::OpenURL(
        link, [link] { CoreBasicUI::MsgBoxBRX(PlatformHooks::NotOpenedMessage(link), false, true, false, nullptr); });
}
