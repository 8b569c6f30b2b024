#include "ui/controls/AnywhereWrapLabel.h"

#include <QEvent>
#include <QTextDocument>
#include <QTextOption>

AnywhereWrapLabel::AnywhereWrapLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // The text document exists only while the text can be selected.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

QTextDocument* AnywhereWrapLabel::layoutDocument() const
{
    return findChild<QTextDocument*>();
}

void AnywhereWrapLabel::applyWrapMode() const
{
    if (!wordWrap()) return;
    QTextDocument* doc = layoutDocument();
    if (!doc) return;
    // Lets QLabel redo a layout it has pending (which resets the wrap mode) now,
    // so the mode set below stays until the next change of text, font or size.
    (void)QLabel::heightForWidth(std::max(1, width()));
    QTextOption option = doc->defaultTextOption();
    if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere) return;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(option);
}

int AnywhereWrapLabel::heightForWidth(int width) const
{
    applyWrapMode();
    return QLabel::heightForWidth(width);
}

bool AnywhereWrapLabel::event(QEvent* e)
{
    switch (e->type()) {
        case QEvent::Paint:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::ContextMenu:
            applyWrapMode();
            break;
        default:
            break;
    }
    return QLabel::event(e);
}
