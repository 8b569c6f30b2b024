#pragma once
#include <memory>
#include <vector>

#include "scan/ErrorMessageBRX.h"
#include "ui/window/WindowBRX.h"

class Graphics;
class SidebarListbox;

// The "Log" window: the records of a pane's last erase, one row each, with the
// status picture of its level, the message in bold and the details below it.
// Success records are not listed. It never reads the log file.
//
// A row shows each of its two lines cut to the row's width; the whole text is the
// row's tooltip, and Copy (Ctrl+C, or the rows' context menu) puts the selected
// rows' whole texts on the clipboard. Select All (Ctrl+A) selects every row.
class wndProgressLog : public WindowBRX {
    Q_OBJECT
public:
    explicit wndProgressLog(QWidget* parent = nullptr);

    // Replaces the rows with the records (all but the success ones), in order, in
    // one pass. Neither shows nor activates the window.
    void LoadLog(const std::vector<ErrorMessageBRX>& records);

    SidebarListbox* lstScanLog() const { return m_lstScanLog; }

    // The whole text of a row: its message, and its details on the next line.
    QString RowText(int32_t row) const;
    // The selected rows' texts, in order, a blank line between two rows.
    QString SelectedText() const;
    // Puts SelectedText on the clipboard; false when no row is selected.
    bool CopySelection();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool PaintRecord(Graphics& g, int32_t row, int32_t x);
    std::shared_ptr<ErrorMessageBRX> RecordOf(int32_t row) const;

    SidebarListbox* m_lstScanLog = nullptr;
};
