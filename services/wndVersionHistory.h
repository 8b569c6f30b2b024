#pragma once
#include "ui/window/WindowBRX.h"

class HTMLViewerBRX;

// The release notes ("versionhistory.html" of the support files) in one HTML
// viewer that fills a floating window.
class wndVersionHistory : public WindowBRX {
    Q_OBJECT
public:
    wndVersionHistory();
    HTMLViewerBRX* htmlMessage() const { return m_viewer; }

private:
    HTMLViewerBRX* m_viewer;
};
