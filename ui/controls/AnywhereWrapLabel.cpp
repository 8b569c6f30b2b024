#include "ui/controls/AnywhereWrapLabel.h"

#include <QEvent>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextOption>

namespace {

// Qt lays out a run without a break opportunity, in the mode that tries word
// boundaries first, in time that grows with the square of the run's length
// (each line measures the rest of the run before breaking it anywhere): a
// 200,000-character server reply took 10 s. A text with a run longer than this,
// longer than any word, path or digest, wraps anywhere instead, in linear time.
constexpr qsizetype kLongestRunWrappedAtWords = 1000;

bool HasLongRun(const QString& text)
{
    if (text.size() <= kLongestRunWrappedAtWords) return false;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype previous = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        if (at - previous > kLongestRunWrappedAtWords) return true;
        previous = at;
    }
    return false;
}

}  // namespace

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
    // Lets QLabel redo a layout it has pending (which resets the wrap mode to
    // word wrapping) now, so the mode set below stays until the next change of
    // text, font or size.
    (void)QLabel::heightForWidth(std::max(1, width()));
    QTextOption option = doc->defaultTextOption();
    if (option.wrapMode() != QTextOption::WordWrap) return;
    option.setWrapMode(HasLongRun(text()) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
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
