#include "ui/controls/SpellCheckHighlighter.h"

#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>

#include "ui/controls/SpellChecker.h"

namespace {

// The part of a long paragraph that has its underlines, from its start.
struct UnderlinedPart : QTextBlockUserData {
    UnderlinedPart(int from, int to) : from(from), to(to) {}
    int from;
    int to;
};

}  // namespace

SpellCheckHighlighter::SpellCheckHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(static_cast<QObject*>(document))
{
    // The edit is noted before the base class re-highlights the blocks it
    // changed (slots run in the order they were connected), and forgotten
    // after; a block highlighted at any other time is checked whole.
    connect(document, &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        m_edit = {position, removed, added};
        m_editing = true;
        MoveWithEdit(m_edit);
    });
    setDocument(document);
    connect(document, &QTextDocument::contentsChange, this, [this] { m_editing = false; });
}

void SpellCheckHighlighter::MoveWithEdit(const Edit& edit)
{
    const int end = edit.position + edit.removed;
    auto first = std::partition_point(m_misspellings.begin(), m_misspellings.end(),
                                      [&edit](const Misspelling& m) { return m.start + m.length <= edit.position; });
    auto last =
        std::partition_point(first, m_misspellings.end(), [end](const Misspelling& m) { return m.start < end; });
    first = m_misspellings.erase(first, last);
    for (auto it = first; it != m_misspellings.end(); ++it) it->start += edit.added - edit.removed;
}

std::pair<int, int> SpellCheckHighlighter::ChangedPart(const QString& text) const
{
    const int block = currentBlock().position();
    const int length = static_cast<int>(text.size());
    const int editEnd = m_edit.position + m_edit.added;
    if (editEnd < block || m_edit.position > block + length) return {0, 0};
    int from = std::clamp(m_edit.position - block, 0, length);
    int to = std::clamp(editEnd - block, 0, length);
    // The checker's own bounds of its pieces: the part then holds whole
    // pieces, each judged (prose or an address) as the whole paragraph's check
    // judges it.
    while (from > 0 && !SpellChecker::IsSpace(text.at(from - 1))) --from;
    while (to < length && !SpellChecker::IsSpace(text.at(to))) ++to;
    return {from, to};
}

void SpellCheckHighlighter::highlightBlock(const QString& text)
{
    const int block = currentBlock().position();
    const int length = static_cast<int>(text.size());
    std::pair<int, int> checked{0, length};
    if (m_editing)
        checked = ChangedPart(text);
    else if (m_underlining)
        checked = {0, 0};
    const auto startingFrom = [this](int position) {
        return std::partition_point(m_misspellings.begin(), m_misspellings.end(),
                                    [position](const Misspelling& m) { return m.start < position; });
    };
    if (const auto [from, to] = checked; from < to) {
        const auto last = startingFrom(block + to);
        const auto first = m_misspellings.erase(startingFrom(block + from), last);
        std::vector<Misspelling> found;
        const QString part = from == 0 && to == length ? text : text.mid(from, to - from);
        for (const SpellChecker::Word& word : SpellChecker::Misspellings(part))
            found.push_back({block + from + static_cast<int>(word.start), static_cast<int>(word.length)});
        m_misspellings.insert(first, found.begin(), found.end());
    }

    int underlinedFrom = 0;
    int underlinedTo = length;
    if (length > kLongParagraph) {
        underlinedFrom = std::clamp(m_shownFrom - kAroundShown - block, 0, length);
        underlinedTo = std::clamp(m_shownTo + kAroundShown - block, 0, length);
        setCurrentBlockUserData(new UnderlinedPart(underlinedFrom, underlinedTo));
    }
    QTextCharFormat misspelled;
    misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    misspelled.setUnderlineColor(QColor(0xE0, 0x20, 0x20));
    for (auto it = startingFrom(block + underlinedFrom); it != m_misspellings.end() && it->start < block + underlinedTo;
         ++it)
        setFormat(it->start - block, it->length, misspelled);
}

void SpellCheckHighlighter::ShowPart(int from, int to)
{
    m_shownFrom = from;
    m_shownTo = to;
    if (m_underlining) return;
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        const int length = b.length() - 1;
        if (length <= kLongParagraph) continue;
        const auto* part = dynamic_cast<const UnderlinedPart*>(b.userData());
        if (part && part->from <= std::max(from - b.position(), 0) && std::min(to - b.position(), length) <= part->to)
            continue;
        // New underlines are no change of the text: the document keeps quiet
        // about them (its view still redraws them).
        const QSignalBlocker quiet(document());
        m_underlining = true;
        rehighlightBlock(b);
        m_underlining = false;
    }
}
