// A property-list key read as text names its own bytes again, whatever they are.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QSet>
#include <QString>

#include "platform/core/values/CFObject.h"
#include "platform/core/values/Utf8Name.h"

namespace {

const QChar kReplacement = QChar::ReplacementCharacter;

struct KeyCase {
    QByteArray bytes;
    QString shown;  // what people read
};

// Valid keys (a byte-order mark first or inside, U+FFFD itself, a noncharacter, four
// bytes) and keys that are not UTF-8: a stray byte, a sequence cut short, overlong
// and surrogate forms, a code point past U+10FFFF, a mark before bad bytes.
const KeyCase kKeys[] = {
    {"abc", "abc"},
    {"", ""},
    {"\xEF\xBB\xBF"
     "abc",
     QString(QChar(0xFEFF)) + "abc"},
    {"a\xEF\xBB\xBF"
     "bc",
     "a" + QString(QChar(0xFEFF)) + "bc"},
    {"abc\xEF\xBF\xBD", "abc" + QString(kReplacement)},
    {"abc\xEF\xBF\xBE", "abc" + QString(QChar(0xFFFE))},
    {"caf\xC3\xA9 \xF0\x9F\x98\x80", QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80")},
    {"abc\xFF", "abc" + QString(kReplacement)},
    {"abc\xFE", "abc" + QString(kReplacement)},
    {"\xFF", QString(kReplacement)},
    {"caf\xE9", "caf" + QString(kReplacement)},
    {"\xE2\x82"
     "x",
     QString(2, kReplacement) + "x"},
    {"\xC0\x80", QString(2, kReplacement)},
    {"\xED\xA0\x80", QString(3, kReplacement)},
    {"\xF4\x90\x80\x80", QString(4, kReplacement)},
    {"\xEF\xBB\xBF"
     "abc\xFF",
     QString(QChar(0xFEFF)) + "abc" + QString(kReplacement)},
    {"\xFF\xEF\xBB\xBF\xF0\x9F\x98\x80\x80",
     QString(kReplacement) + QChar(0xFEFF) + QString::fromUtf8("\xF0\x9F\x98\x80") + QString(kReplacement)},
};

}  // namespace

TEST(KeyNames, EveryKeyReadsAsTextThatGivesItsBytesBack)
{
    QSet<QString> texts;
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const QString text = DecodeKeyName(c.bytes);
        EXPECT_EQ(EncodeKeyName(text), c.bytes);
        EXPECT_EQ(ShownKeyName(text), c.shown);
        // A valid key reads exactly as it reads everywhere else, its mark kept.
        if (IsUtf8Name(c.bytes)) {
            EXPECT_EQ(text, DecodeUtf8Name(c.bytes));
            EXPECT_EQ(EncodeKeyName(text), text.toUtf8());
        }
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), qsizetype(std::size(kKeys))) << "two keys read as the same text";
}

TEST(KeyNames, TextThatNoKeyReadsAsEncodesAsItsUtf8)
{
    // Lone surrogates outside what DecodeKeyName makes, and a pair: as QString::toUtf8.
    const QString texts[] = {
        QString("a") + QChar(0xD800) + "b",
        QString("a") + QChar(0xDC7F),
        QString::fromUtf8("\xF0\x9F\x98\x80"),
        QString(QChar(0xFEFF)) + "abc",
    };
    for (const QString& text : texts) {
        EXPECT_EQ(EncodeKeyName(text), text.toUtf8());
        EXPECT_EQ(ShownKeyName(text), text);
    }
}

TEST(CFObjectKeys, AKeyThatIsNotUtf8IsFoundAndRemovedByItsOwnText)
{
    // The bytes of each key and its value; the dictionary read from an XML list, as a
    // preference file gives it.
    const std::vector<std::pair<QByteArray, int>> keys = {
        {"abc\xFF", 1},
        {"abc", 2},
        {"abc\xEF\xBF\xBD", 3},
        {"abc\xFE", 4},
        {"\xEF\xBB\xBF"
         "abc\xFF",
         5},
        {"abc?", 6},
    };
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    for (const auto& [key, value] : keys)
        xml += "<key>" + key + "</key><integer>" + QByteArray::number(value) + "</integer>";
    xml += "</dict></plist>\n";
    for (const auto& [removed, removedValue] : keys) {
        SCOPED_TRACE(removed.toHex().toStdString());
        CFObject dictionary = CFObject::FromData(xml);
        ASSERT_EQ(dictionary.Count(), int(keys.size()));
        const QString text = DecodeKeyName(removed);
        EXPECT_TRUE(dictionary.HasKey(text));
        EXPECT_EQ(dictionary.Value(text).IntegerValue(), removedValue);
        EXPECT_TRUE(dictionary.Remove(text));
        std::vector<std::pair<QByteArray, int>> left;
        for (const auto& [key, value] : dictionary.EntriesWithKeyBytes()) left.emplace_back(key, value.IntegerValue());
        std::vector<std::pair<QByteArray, int>> expected;
        for (const auto& pair : keys)
            if (pair.first != removed) expected.push_back(pair);
        EXPECT_EQ(left, expected);
    }
}
