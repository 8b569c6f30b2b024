/*
 * Edits one cell in place by laying a Qt text widget over it in the list's viewport. EditCell
 * creates the widget and remembers the row's record and the column number; Place turns those back
 * into a rectangle when the list has changed; eventFilter watches the widget's keys and focus and
 * ends the edit through Commit or Cancel. Both of these go through close, which empties the state
 * before the cell is written. While m_closing is set, Place, Commit and Cancel return at once.
 */
#include "ui/lists/ListCellEditor.h"

#include "ui/graphics/Graphics.h"
#include "ui/lists/SidebarListbox.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

ListCellEditor::ListCellEditor(SidebarListbox& list) : m_list(list) {}

ListCellEditor::~ListCellEditor()
{
    // Deleting a focused widget can send it a focus-out event, which would reach Commit through
    // the filter; the flag stops that while this object is being torn down.
    m_closing = true;
    delete m_editor.data();
}

int32_t ListCellEditor::EditedRow() const
{
    if (!m_editor || !m_row) return -1;
    ListModel& model = m_list.Model();
    for (int32_t row = 0; row < model.Count(); ++row)
        if (model.At(row).tag == m_row) return row;
    return -1;
}

void ListCellEditor::EditCell(int32_t row, int32_t column)
{
    if (!m_list.CellInBounds(row, column)) return;
    if (m_editor) Commit();
    if (!m_list.CellInBounds(row, column)) return;  // the owner's CellAction may have changed the rows
    m_list.PrivateRowData(row);                     // the record the edit follows
    m_row = m_list.Model().At(row).tag;
    m_column = column;

    // The cell's own font, as its text is painted.
    QImage probe(1, 1, QImage::Format_RGB32);
    // Graphics needs something to paint on, so a one-pixel image serves while the cell's font
    // settings are turned into a QFont.
    Graphics g(&probe);
    g.SetTextFont(m_list.CellTextFont());
    g.SetTextSize(m_list.CellTextSize());
    g.SetBold(m_list.CellBold(row, column));
    g.SetItalic(m_list.CellItalic(row, column));
    const QFont font = g.CurrentFont();

    const QString text = m_list.Cell(row, column);
    QWidget* editor = nullptr;
    if (m_list.CellType(row, column) == 4) {
        auto* area = new QPlainTextEdit(m_list.viewport());
        area->setPlainText(text);
        area->setTabChangesFocus(true);
        area->selectAll();
        editor = area;
    } else {
        auto* field = new QLineEdit(m_list.viewport());
        field->setText(text);
        field->selectAll();
        editor = field;
    }
    editor->setObjectName(QStringLiteral("ActiveCell"));
    editor->setFont(font);
    editor->installEventFilter(this);
    // Must be set before Place, which returns at once without an editor.
    m_editor = editor;
    m_list.scrollRowIntoView(row);
    Place();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

void ListCellEditor::Place()
{
    if (!m_editor || m_closing) return;
    const int32_t row = EditedRow();
    if (row < 0 || !m_list.ColumnInBounds(m_column)) {
        Cancel();
        return;
    }
    const int32_t rh = m_list.RowHeight();
    const int32_t slot = row - m_list.ScrollPosition();
    const int32_t left = m_list.Layout().ColumnLeft(m_column) - m_list.ScrollPositionX();
    // A text indent of 10 puts the widget 7 pixels into the column, and a column of 100 then
    // leaves it 100 - 7 - 2 = 91. Very narrow columns still get 24.
    const int32_t indent = std::max(m_list.AbsoluteCellTextIndentBRX(row, m_column) - 3, 0);
    const int32_t width = std::max(m_list.ColumnWidthActual(m_column) - indent - 2, 24);
    // With rows of 20, a field whose hint is 24 is cut to 20 and starts at the row's top, while
    // one of 16 starts (20 - 16) / 2 = 2 lower.
    int32_t height = m_editor->sizeHint().height();
    if (qobject_cast<QPlainTextEdit*>(m_editor))
        height = std::max(rh, QFontMetrics(m_editor->font()).lineSpacing() * 3 + 8);
    else
        height = std::min(height, rh);
    // A text area taller than its row opens downwards; a field sits in the middle of it.
    const int32_t top = slot * rh + (height < rh ? (rh - height) / 2 : 0);
    m_editor->setGeometry(left + indent, top, width, height);
}

QString ListCellEditor::editorText() const
{
    if (const auto* area = qobject_cast<const QPlainTextEdit*>(m_editor.data())) return area->toPlainText();
    if (const auto* field = qobject_cast<const QLineEdit*>(m_editor.data())) return field->text();
    return QString();
}

void ListCellEditor::close()
{
    m_closing = true;
    QWidget* editor = m_editor.data();
    m_editor.clear();
    m_row.reset();
    m_column = -1;
    if (editor) {
        // The focus is read before hide, which takes it away. deleteLater is needed because close
        // can run inside the widget's own event, and the widget is still in use when the filter
        // returns.
        editor->removeEventFilter(this);
        const bool hadFocus = editor->hasFocus();
        editor->hide();
        editor->deleteLater();
        if (hadFocus) m_list.setFocus(Qt::OtherFocusReason);
    }
    m_closing = false;
}

void ListCellEditor::Commit()
{
    if (!m_editor || m_closing) return;
    // Row, column and text are read before close wipes them. Closing first also means that a Place
    // or Commit reached from SetCell or CellAction does not find the old editor.
    const int32_t row = EditedRow();
    const int32_t column = m_column;
    const QString text = editorText();
    close();
    if (row < 0 || !m_list.CellInBounds(row, column)) return;
    m_list.SetCell(row, column, text);
    m_list.Event_CellAction(row, column);
}

void ListCellEditor::Cancel()
{
    if (!m_editor || m_closing) return;
    close();
}

bool ListCellEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor.data()) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool field = qobject_cast<QLineEdit*>(m_editor.data()) != nullptr;
        if (key->key() == Qt::Key_Escape) {
            Cancel();
            return true;
        }
        // Return in a text area is not caught here and goes on to the widget as a line break.
        // Returning true keeps the finishing key from the widget.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
            (field && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))) {
            Commit();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // The field's own context menu takes the focus for a while; that is no end.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) Commit();
    }
    return QObject::eventFilter(watched, event);
}
