#include "services/wndVersionHistory.h"

#include "services/AnchoredFrames.h"
#include "ui/web/HTMLViewerBRX.h"

wndVersionHistory::wndVersionHistory() : WindowBRX(FloatingWindow)
{
    setObjectName(QStringLiteral("wndVersionHistory"));
    setWindowTitle(QStringLiteral("Version History"));
    SetMinimumSizeBRX(64, 64);
    SetMaximumSizeBRX(32000, 32000);
    resize(600, 400);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    setCentralWidget(content);
    m_viewer = new HTMLViewerBRX(content);
    m_viewer->setObjectName(QStringLiteral("htmlMessage"));
    m_viewer->setFrameShape(QFrame::NoFrame);
    auto* frames = new AnchoredFrames(content, QSize(600, 400));
    frames->Add(m_viewer, QRect(0, 0, 600, 400), AnchoredFrames::All);
}
