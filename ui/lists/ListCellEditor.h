#pragma once
#include "ui/lists/SidebarListboxData.h"

#include <QObject>
#include <QPointer>

#include <cstdint>

class QWidget;
class SidebarListbox;

// The in-place editor of a list cell (the framework's EditCell): a one-line field
// for cell type 3 and others, a text area for type 4, laid over the cell's text in
// the cell's font. Return or Enter (in the field), Tab or the focus going elsewhere
// finish the edit: the text goes into the cell and the owner hears CellAction.
// Escape takes the edit back and raises nothing. The edited row is followed by its
// record, so sorting, scrolling or rows added above it never send the text to
// another row; when the row goes away the edit goes with it.
class ListCellEditor : public QObject {
    Q_OBJECT
public:
    explicit ListCellEditor(SidebarListbox& list);
    ~ListCellEditor() override;

    void EditCell(int32_t row, int32_t column);
    // The editor while a cell is being edited, else nullptr.
    QWidget* ActiveCell() const { return m_editor; }
    // The row being edited as it stands now, -1 when none.
    int32_t EditedRow() const;
    int32_t EditedColumn() const { return m_editor ? m_column : -1; }

    // The text goes into the cell and CellAction is raised.
    void Commit();
    // The edit is dropped without an event.
    void Cancel();
    // Follows the row after the list changed: on the row, or closed when it is gone.
    void Place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString editorText() const;
    void close();

    SidebarListbox& m_list;
    QPointer<QWidget> m_editor;
    SidebarListboxDataPtr m_row;
    int32_t m_column = -1;
    bool m_closing = false;
};
