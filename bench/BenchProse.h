#pragma once
// The text the spelling and typing benches type into: prose with a misspelled word
// now and then, as one paragraph.
#include <QString>

namespace bench {

inline QString MisspeltParagraph(int chars)
{
    const QString sentence = QStringLiteral(
        "The scan found a cache foldr of the removed application in the Library, 42 items "
        "took 3.5 MB; see www.example.org and ~/Library/Logs for the detials of each one. ");
    QString text = sentence.repeated(chars / sentence.size() + 1);
    text.truncate(chars);
    return text;
}

}  // namespace bench
