#pragma once
#include "ui/window/WindowBRX.h"

class ccBugReporter;

// What the three report windows share: one ccBugReporter named "myBugReporter"
// locked to all four edges of the content area, an empty title (the form's
// ConfigureControls sets it) and a place in the middle of the screen of the window
// in front when first shown. The windows differ only in kind and size limits.
class BugReporterWindowBRX : public WindowBRX {
    Q_OBJECT
public:
    ccBugReporter* myBugReporter() const { return m_form; }

protected:
    explicit BugReporterWindowBRX(FrameType frame);
    void setVisible(bool visible) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ccBugReporter* m_form = nullptr;
    bool m_placed = false;
};
