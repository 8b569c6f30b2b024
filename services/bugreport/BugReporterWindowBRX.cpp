#include "services/bugreport/BugReporterWindowBRX.h"

#include <QEvent>
#include <QScreen>

#include "services/bugreport/ccBugReporter.h"

BugReporterWindowBRX::BugReporterWindowBRX(FrameType frame) : WindowBRX(frame)
{
    setWindowTitle(QString());
    resize(ccBugReporter::kDesignWidth, ccBugReporter::kDesignHeight);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    setCentralWidget(content);
    m_form = new ccBugReporter(content);
    m_form->setObjectName(QStringLiteral("myBugReporter"));
    m_form->setGeometry(0, 0, ccBugReporter::kDesignWidth, ccBugReporter::kDesignHeight);
    content->installEventFilter(this);
}

bool BugReporterWindowBRX::eventFilter(QObject* watched, QEvent* event)
{
    // The form follows the window's size on all four sides.
    if (watched == centralWidget() && event->type() == QEvent::Resize) m_form->setGeometry(centralWidget()->rect());
    return WindowBRX::eventFilter(watched, event);
}

void BugReporterWindowBRX::setVisible(bool visible)
{
    if (visible && !m_placed) {
        m_placed = true;
        CenterOnFrontScreenBRX();
    }
    WindowBRX::setVisible(visible);
}
