#pragma once
#include <vector>

#include "scan/ErrorMessageBRX.h"
#include "ui/window/WindowBRX.h"

class Graphics;
class SidebarListbox;

// The "Log" window: the records of a pane's last erase, one row each, with the
// status picture of its level, the message in bold and the details below it.
// Success records are not listed. It never reads the log file.
class wndProgressLog : public WindowBRX {
    Q_OBJECT
public:
    explicit wndProgressLog(QWidget* parent = nullptr);

    // Replaces the rows with the records (all but the success ones), in order, in
    // one pass. Neither shows nor activates the window.
    void LoadLog(const std::vector<ErrorMessageBRX>& records);

    SidebarListbox* lstScanLog() const { return m_lstScanLog; }

private:
    bool PaintRecord(Graphics& g, int32_t row, int32_t x);

    SidebarListbox* m_lstScanLog = nullptr;
};
