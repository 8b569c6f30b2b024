#include <gtest/gtest.h>

#include "core/convert/CopiedCommands.h"
#include "core/convert/UniversalExtension.h"
#include "platform/core/values/SystemLog.h"

using UniversalExtension::EnsureUTF8EncodingBRX;

namespace {

QByteArray Utf16LE(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

QByteArray Utf16BE(const QString& s)
{
    QByteArray le = Utf16LE(s);
    for (qsizetype i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
    return le;
}

}  // namespace

TEST(EnsureUTF8, DeclaredAndUndeclaredTexts)
{
    using E = QStringConverter::Encoding;
    const QString withNul = QString::fromUtf8("a\0b", 3);
    struct Case {
        EncodedText text;
        QString expected;
        const char* what;
    };
    const Case cases[] = {
        {EncodedText(QByteArray("a\0b", 3), E::Utf8), withNul, "declared UTF-8 keeps its NUL"},
        {EncodedText(QByteArray("a\0b", 3)), "ab", "undeclared UTF-8 loses its NUL"},
        {EncodedText(QByteArray("caf\xc3\xa9")), QString::fromUtf8("café"), "undeclared UTF-8"},
        {EncodedText(QByteArray("caf\xe9\0", 5), E::Latin1), QString::fromUtf8("café"), "declared Latin-1"},
        {EncodedText(Utf16BE(QString::fromUtf8("Grüße")), E::Utf16BE), QString::fromUtf8("Grüße"), "declared UTF-16BE"},
        {EncodedText(Utf16LE(QString::fromUtf8("日本"))), QString::fromUtf8("日本"), "undeclared UTF-16LE"},
        {EncodedText(QByteArray("\xe9t\xe9")), QString::fromUtf8("été"), "odd count of 8-bit bytes: Latin-1"},
        {EncodedText(QByteArray("\xe9t")), QString(QChar(0x74E9)), "even count of 8-bit bytes: read as UTF-16LE"},
        {EncodedText(QByteArray()), "", "empty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EnsureUTF8EncodingBRX(c.text), c.expected) << c.what;
    }
    EXPECT_EQ(EnsureUTF8EncodingBRX(withNul), withNul);  // a QString is declared UTF-8
    EXPECT_EQ(CopiedCommands::EnsureUTF8EncodingBRX(EncodedText(QByteArray("x\0", 2))), "x");
}

TEST(EnsureUTF8, InvalidUtf16FallsThroughToTheDefaultEncoding)
{
    // 00 DC 00 DC: as LE two lone low surrogates; as BE 0x00DC 0x00DC, "ÜÜ".
    EXPECT_EQ(EnsureUTF8EncodingBRX(EncodedText(QByteArray("\x00\xdc\x00\xdc", 4))), QString::fromUtf8("ÜÜ"));
    // D8 D8: a lone high surrogate in either order, and no UTF-8: Latin-1 reads it.
    EXPECT_EQ(EnsureUTF8EncodingBRX(EncodedText(QByteArray("\xd8\xd8", 2))), QString::fromUtf8("ØØ"));
    // D8 00 00 DC as LE: a proper surrogate pair (U+10000 + …) is UTF-16LE.
    EXPECT_EQ(EnsureUTF8EncodingBRX(EncodedText(QByteArray("\x00\xd8\x00\xdc", 4))), QString::fromUcs4(U"\U00010000"));
}

TEST(EnsureUTF8, FailureIsLoggedShortAndTheTextSurvives)
{
    // With a default encoding that refuses the bytes, nothing accepts them: one line
    // goes to the log, cut to a sane length, and the text is still returned.
    UniversalExtension::SetSystemDefaultDecoderForTesting([](const QByteArray&) { return std::nullopt; });
    SystemLog::Capture log;
    QByteArray document(100001, 'x');
    document[0] = char(0xff);
    const QString out = EnsureUTF8EncodingBRX(EncodedText(document));
    UniversalExtension::SetSystemDefaultDecoderForTesting(nullptr);
    ASSERT_EQ(log.lines().size(), 1);
    const QString line = log.lines().first();
    EXPECT_TRUE(line.startsWith("Failed to convert Text Encoding from Nil: "));
    EXPECT_LE(line.size(), 400);
    EXPECT_EQ(out.size(), 100001);
    EXPECT_EQ(out.at(0), QChar(0xff));
}

TEST(EnsureUTF8, ValidTextIsNeverLogged)
{
    SystemLog::Capture log;
    EnsureUTF8EncodingBRX(EncodedText(QByteArray("\xff\xfe\xfd")));
    EnsureUTF8EncodingBRX(EncodedText(QByteArray("plain")));
    EXPECT_TRUE(log.lines().isEmpty());
}
