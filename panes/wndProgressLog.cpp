#include "panes/wndProgressLog.h"

#include <memory>

#include "ui/graphics/Graphics.h"
#include "ui/lists/SidebarListbox.h"

wndProgressLog::wndProgressLog(QWidget* parent) : WindowBRX(DocumentWindow, parent)
{
    setWindowTitle(QStringLiteral("Log"));
    resize(600, 500);
    setMinimumSize(300, 300);
    setMaximumSize(32000, 32000);

    m_lstScanLog = new SidebarListbox(this);
    m_lstScanLog->SetColumnCount(1);
    m_lstScanLog->SetColumnWidths(QStringLiteral("*"));
    m_lstScanLog->HasHeading = false;
    m_lstScanLog->SetRowHeight(40);
    m_lstScanLog->SetBackgroundStyle(8);
    m_lstScanLog->SearchOnKeydown = true;
    m_lstScanLog->DefaultSearchColumn = 0;
    m_lstScanLog->CustomRowPictureColumn = -1;
    m_lstScanLog->setFrameShape(QFrame::NoFrame);
    m_lstScanLog->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_lstScanLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lstScanLog->events.Open = [this] { m_lstScanLog->SetShowGridLines(true); };
    m_lstScanLog->events.GetCustomRowIcon = [this](int32_t row) -> PictureBRXPtr {
        if (!m_lstScanLog->RowInBounds(row)) return nullptr;
        const auto record = m_lstScanLog->RowTag(row).ObjectAs<ErrorMessageBRX>();
        return record ? record->GetIcon32px() : nullptr;
    };
    m_lstScanLog->events.CellTextPaint = [this](Graphics& g, int32_t row, int32_t, int32_t x, int32_t) {
        return PaintRecord(g, row, x);
    };
    setCentralWidget(m_lstScanLog);
    m_lstScanLog->Open();
    SetWindowCenterBRX();
}

void wndProgressLog::LoadLog(const std::vector<ErrorMessageBRX>& records)
{
    m_lstScanLog->DeleteAllRows();
    for (const ErrorMessageBRX& record : records) {
        if (record.ErrorLevel == -1) continue;
        m_lstScanLog->AddRowSmartBRX(QString(), false, Variant::FromObject(std::make_shared<ErrorMessageBRX>(record)),
                                     nullptr, 0);
    }
}

bool wndProgressLog::PaintRecord(Graphics& g, int32_t row, int32_t x)
{
    if (!m_lstScanLog->RowInBounds(row)) return false;
    const auto record = m_lstScanLog->RowTag(row).ObjectAs<ErrorMessageBRX>();
    if (!record) return false;
    const int h = g.TextHeight();
    g.SetBold(true);
    const int y1 = static_cast<int>((m_lstScanLog->RowHeight() - 2.0 * h) / 2.0 + g.TextAscent());
    const double limit = g.Width() - x - 4;
    // A line never wraps: it is cut with an ellipsis where it does not fit.
    auto fitted = [&g, limit](const QString& text) {
        const QString oneLine = QString(text).replace(u'\n', u' ').replace(u'\r', u' ');
        if (g.StringWidth(oneLine) <= limit) return oneLine;
        const QString ellipsis = QStringLiteral("…");
        QString cut = oneLine;
        while (!cut.isEmpty() && g.StringWidth(cut + ellipsis) > limit) cut.chop(1);
        return cut + ellipsis;
    };
    g.DrawString(fitted(record->ErrorMessage), x, y1);
    const int y2 = y1 + g.TextHeight();
    g.SetBold(false);
    g.DrawString(fitted(record->ErrorDetails), x, y2);
    return true;
}
