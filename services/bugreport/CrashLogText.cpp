/*
 * Turns the raw bytes of a crash log into text with uniform line ends, and tells whether such text
 * names another program version. The version test relies on "\n" line ends, as FromBytes leaves
 * them.
 */
#include "services/bugreport/CrashLogText.h"

#include <QBuffer>

#include "core/convert/UniversalExtension.h"
#include "core/files/FolderItemExtension.h"

namespace CrashLogText {

QString FromBytes(const QByteArray& bytes, bool cut)
{
    EncodedText encoded;
    if (cut) {
        // The cut may fall inside a line, or inside a character of it.
        const qsizetype lineEnd = bytes.indexOf('\n');
        // Without a line end no line is known to be whole, so the text is empty; "ab\ncd" gives
        // "cd".
        encoded = EncodedText(lineEnd < 0 ? QByteArray() : bytes.mid(lineEnd + 1));
    } else {
        QBuffer file;
        file.setData(bytes);
        file.open(QIODevice::ReadOnly);
        const auto encoding = FolderItemExtension::ReadEncodingBitsBRX(file);
        encoded = FolderItemExtension::ReadRemainderBRX(file, encoding);
    }
    QString text = UniversalExtension::EnsureUTF8EncodingBRX(encoded);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool NamesOtherVersion(const QString& text, const QString& version)
{
    const QString marker = QStringLiteral("Version: ");
    if (!text.contains(marker)) return false;
    QString named = text.section(marker, 1, 1).trimmed();
    // Keeps the first word only: "2.1 (40)" becomes "2.1".
    named = named.section(QLatin1Char(' '), 0, 0);
    named = named.section(QLatin1Char('\n'), 0, 0);
    return named.compare(version, Qt::CaseInsensitive) != 0;
}

}  // namespace CrashLogText
