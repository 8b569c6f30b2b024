#include "ui/controls/AnywhereWrapLabel.h"

#include <QEvent>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>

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

void SetWrapMode(QTextDocument& doc, QTextOption::WrapMode mode)
{
    QTextOption option = doc.defaultTextOption();
    if (option.wrapMode() == mode) return;
    option.setWrapMode(mode);
    doc.setDefaultTextOption(option);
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
    // QLabel lays a new text out first in the mode the document holds, and only
    // then puts word wrapping back: in the mode chosen for the previous text, a
    // long run would take time that grows with its square. Word wrapping lays out
    // any text in linear time.
    if (text() != m_switchedText) SetWrapMode(*doc, QTextOption::WordWrap);
    // Lets QLabel redo a layout it has pending (which resets the wrap mode to
    // word wrapping) now, so the mode set below stays until the next change of
    // text, font or size.
    (void)QLabel::heightForWidth(std::max(1, width()));
    if (doc->defaultTextOption().wrapMode() != QTextOption::WordWrap) return;
    m_switchedText = text();
    SetWrapMode(*doc,
                HasLongRun(m_switchedText) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

bool AnywhereWrapLabel::wordWrapRestored() const
{
    const QTextDocument* doc = layoutDocument();
    return wordWrap() && doc && doc->defaultTextOption().wrapMode() == QTextOption::WordWrap;
}

int AnywhereWrapLabel::heightForWidth(int width) const
{
    applyWrapMode();
    return QLabel::heightForWidth(width);
}

bool AnywhereWrapLabel::event(QEvent* e)
{
    const bool handled = QLabel::event(e);
    switch (e->type()) {
        // QLabel has marked its layout to be redone: done now, the switch holds
        // until the next change.
        case QEvent::Resize:
        case QEvent::FontChange:
        case QEvent::ApplicationFontChange:
        case QEvent::ContentsRectChange:
        case QEvent::StyleChange:
            applyWrapMode();
            break;
        case QEvent::Paint:
            // A paint only looks. QLabel laid the text out anew while painting it
            // (a text set and never measured): the switch follows, and asks for
            // the paint that shows it.
            if (!m_switchPending && wordWrapRestored()) {
                m_switchPending = true;
                QTimer::singleShot(0, this, [this] {
                    m_switchPending = false;
                    applyWrapMode();
                });
            }
            break;
        default:
            break;
    }
    return handled;
}
