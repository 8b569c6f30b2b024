/*
 * Shows log records as two-line rows and hands their full texts to the tooltip and the clipboard.
 * LoadLog stores a copy of each listed record as its row's tag and leaves the cell text empty, so
 * painting, icon, tooltip and copying all read the tag back, mostly through RecordOf. The
 * constructor wires the list's callbacks, the context menu and the Edit menu to the same
 * CopySelection and SelectAll, so both menus act alike. Tooltips take a separate path, through an
 * event filter on the list's viewport.
 */
#include "panes/wndProgressLog.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QToolTip>

#include <algorithm>
#include <memory>

#include "platform/gui/MenuBarBRX.h"
#include "ui/graphics/Graphics.h"
#include "ui/lists/MenuItemBRX.h"
#include "ui/lists/SidebarListbox.h"

namespace {

const char* const kCopyTag = "kLogMenuActionCopy";
const char* const kSelectAllTag = "kLogMenuActionSelectAll";

// Returns false on an empty list, so a menu handler passes on that nothing was done.
bool SelectAll(SidebarListbox& list)
{
    if (list.ListCount() == 0) return false;
    for (int32_t row = 0; row < list.ListCount(); ++row) list.SetSelected(row, true);
    return true;
}

}  // namespace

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
    m_lstScanLog->events.ConstructContextualMenu = [this](MenuItemBRX& base, int32_t x, int32_t y) {
        // The row clicked joins nothing: it becomes the selection unless it is in it.
        const int32_t row = m_lstScanLog->RowFromXY(x, y);
        // With rows 2, 3 and 4 selected, a right click on row 3 keeps all three for Copy, while
        // one on row 7 selects row 7 before the items below are enabled from the selection count.
        if (m_lstScanLog->RowInBounds(row) && !m_lstScanLog->Selected(row)) m_lstScanLog->SetListIndex(row);
        base.AppendBRX(QStringLiteral("Copy"), QString::fromLatin1(kCopyTag), m_lstScanLog->SelCount() > 0);
        base.AppendBRX(QStringLiteral("Select All"), QString::fromLatin1(kSelectAllTag), m_lstScanLog->ListCount() > 0);
        return true;
    };
    m_lstScanLog->events.ContextualMenuAction = [this](MenuItemBRX& item) {
        const QString tag = item.Tag.toString();
        if (tag == QLatin1String(kCopyTag)) return CopySelection();
        if (tag == QLatin1String(kSelectAllTag)) return SelectAll(*m_lstScanLog);
        return false;
    };
    // Qt delivers a scroll area's tooltip events to its viewport, so the filter has to sit there
    // and not on the list itself.
    m_lstScanLog->viewport()->installEventFilter(this);
    setCentralWidget(m_lstScanLog);
    m_lstScanLog->Open();

    // Copy and Select All of the Edit menu (and their keys, which every window has).
    AddMenuHandler(QStringLiteral("EditCopy"), std::function<bool()>([this] { return CopySelection(); }));
    AddMenuHandler(QStringLiteral("EditSelectAll"), std::function<bool()>([this] { return SelectAll(*m_lstScanLog); }));
    // Only ever enables the two items; it leaves an item as it is when there is nothing to copy or
    // select.
    events.EnableMenuItems = [this] {
        MenuBarBRX* bar = MenuBarBRX::Instance();
        if (!bar) return;
        if (QAction* copy = bar->Item(QStringLiteral("EditCopy")); copy && m_lstScanLog->SelCount() > 0)
            copy->setEnabled(true);
        if (QAction* all = bar->Item(QStringLiteral("EditSelectAll")); all && m_lstScanLog->ListCount() > 0)
            all->setEnabled(true);
    };
    SetWindowCenterBRX();
}

// Null for a row out of bounds or a tag without a record; RowText and PaintRecord rely on this
// instead of checking the row themselves.
std::shared_ptr<ErrorMessageBRX> wndProgressLog::RecordOf(int32_t row) const
{
    if (!m_lstScanLog->RowInBounds(row)) return nullptr;
    return m_lstScanLog->RowTag(row).ObjectAs<ErrorMessageBRX>();
}

// Empty parts are dropped, so a message "Failed\n" with no details gives just "Failed", without a
// trailing line end.
QString wndProgressLog::RowText(int32_t row) const
{
    const auto record = RecordOf(row);
    if (!record) return QString();
    QStringList lines;
    for (const QString& part : {record->ErrorMessage, record->ErrorDetails}) {
        // A tool's output usually ends with a line end; it adds nothing here.
        QString text = part;
        while (text.endsWith(u'\n') || text.endsWith(u'\r')) text.chop(1);
        if (!text.isEmpty()) lines << text;
    }
    return lines.join(u'\n');
}

QString wndProgressLog::SelectedText() const
{
    QStringList rows;
    for (int32_t row = 0; row < m_lstScanLog->ListCount(); ++row)
        if (m_lstScanLog->Selected(row)) rows << RowText(row);
    return rows.join(QStringLiteral("\n\n"));
}

bool wndProgressLog::CopySelection()
{
    // Leaving before setText keeps what the clipboard already holds when no row is selected.
    if (m_lstScanLog->SelCount() == 0) return false;
    QGuiApplication::clipboard()->setText(SelectedText());
    return true;
}

bool wndProgressLog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_lstScanLog->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int32_t row = m_lstScanLog->RowFromXY(help->pos().x(), help->pos().y());
        const QString text = RowText(row);
        if (text.isEmpty()) {
            // Takes down the tip of the row the pointer came from when it now rests where there is
            // no text.
            QToolTip::hideText();
        } else {
            // The records' texts come from outside: shown as plain text, wrapped at
            // about the row's width rather than the tooltip's own narrow choice.
            const int width = std::clamp(m_lstScanLog->viewport()->width(), 300, 600);
            // Escaping must come before the line ends become <br>, or those tags would be escaped
            // too and show up as text.
            const QString html =
                QStringLiteral("<table width=\"%1\"><tr><td style=\"white-space:pre-wrap\">").arg(width) +
                text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) + QStringLiteral("</td></tr></table>");
            // Row top in viewport pixels: row 7 with scroll position 5 and height 40 starts at 80.
            // Qt hides the tip once the pointer leaves the rectangle, so a neighbouring row gets
            // its own text.
            const int top = (row - m_lstScanLog->ScrollPosition()) * m_lstScanLog->RowHeight();
            QToolTip::showText(help->globalPos(), html, m_lstScanLog->viewport(),
                               QRect(0, top, m_lstScanLog->viewport()->width(), m_lstScanLog->RowHeight()));
        }
        return true;
    }
    return WindowBRX::eventFilter(watched, event);
}

void wndProgressLog::LoadLog(const std::vector<ErrorMessageBRX>& records)
{
    m_lstScanLog->DeleteAllRows();
    for (const ErrorMessageBRX& record : records) {
        if (record.ErrorLevel == -1) continue;
        // The row owns its copy, so the caller's vector may go away after the call.
        m_lstScanLog->AddRowSmartBRX(QString(), false, Variant::FromObject(std::make_shared<ErrorMessageBRX>(record)),
                                     nullptr, 0);
    }
}

bool wndProgressLog::PaintRecord(Graphics& g, int32_t row, int32_t x)
{
    const auto record = RecordOf(row);
    if (!record) return false;
    const int h = g.TextHeight();
    g.SetBold(true);
    // Baseline that centres two lines in the row: with row height 40, text height 16 and ascent
    // 12, it is (40 - 32) / 2 + 12 = 16.
    const int y1 = static_cast<int>((m_lstScanLog->RowHeight() - 2.0 * h) / 2.0 + g.TextAscent());
    const double limit = g.Width() - x - 4;
    // A line never wraps: it is cut with an ellipsis where it does not fit.
    auto fitted = [&g, limit](const QString& text) {
        const QString oneLine = QString(text).replace(u'\n', u' ').replace(u'\r', u' ');
        if (g.StringWidth(oneLine) <= limit) return oneLine;
        const QString ellipsis = QStringLiteral("…");
        // Shortens by one character until text and ellipsis fit together; if nothing fits, the
        // ellipsis alone remains.
        QString cut = oneLine;
        while (!cut.isEmpty() && g.StringWidth(cut + ellipsis) > limit) cut.chop(1);
        return cut + ellipsis;
    };
    g.DrawString(fitted(record->ErrorMessage), x, y1);
    const int y2 = y1 + g.TextHeight();
    // Must precede the next call, because fitted measures with the current font and the details
    // are drawn in the regular weight.
    g.SetBold(false);
    g.DrawString(fitted(record->ErrorDetails), x, y2);
    return true;
}
