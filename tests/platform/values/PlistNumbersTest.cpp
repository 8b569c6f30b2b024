// Numbers of property lists read as every other reader of the format reads them,
// whatever the locale the program runs in: reals with a decimal point, integers in
// decimal whatever their leading zeros, and no value cut to fit. Also documents
// that begin with a byte-order mark.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <limits>

#include "platform/core/values/CFObject.h"
#include "tests/fixtures/BinaryPlist.h"
#include "tests/fixtures/CommaLocale.h"

using namespace fixtures::bplist;

namespace {

QByteArray XmlDocument(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// The document as libplist would read it through our own reader too: one dictionary
// larger than libplist keeps without its hash table, which we read ourselves.
QByteArray LargeDictionaryDocument(const QByteArray& key, const QByteArray& value)
{
    QByteArray body = "<dict>";
    for (int i = 0; i < 300; ++i) body += "<key>k" + QByteArray::number(i) + "</key><true/>";
    return XmlDocument(body + "<key>" + key + "</key>" + value + "</dict>");
}

QByteArray Utf16(const QString& text, bool bigEndian)
{
    QByteArray out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (bigEndian)
            out += char(u >> 8), out += char(u & 0xFF);
        else
            out += char(u & 0xFF), out += char(u >> 8);
    }
    return out;
}

}  // namespace

TEST(PlistNumbers, XmlNumbersReadAsWrittenInEveryLocale)
{
    const fixtures::CommaLocale comma;
    if (!comma.available()) std::printf("no comma locale here: the suite's own locale is used\n");
    const struct {
        const char* element;
        const char* written;  // the element as we write it back
    } cases[] = {
        {"<real>1.5</real>", "<real>1.5</real>"},
        {"<real>0.1</real>", "<real>0.10000000000000001</real>"},
        {"<real>-2.5e-07</real>", "<real>-2.4999999999999999e-07</real>"},
        {"<real>1.25e+300</real>", "<real>1.2500000000000001e+300</real>"},
        {"<real> 3.75 </real>", "<real>3.75</real>"},
        {"<integer>010</integer>", "<integer>10</integer>"},
        {"<integer>0123</integer>", "<integer>123</integer>"},
        {"<integer>08080</integer>", "<integer>8080</integer>"},
        {"<integer>-007</integer>", "<integer>-7</integer>"},
        {"<integer>+0042</integer>", "<integer>42</integer>"},
        {"<integer> 0099 </integer>", "<integer>99</integer>"},
        {"<integer>0<!-- a note -->9</integer>", "<integer>9</integer>"},
        {"<integer>0</integer>", "<integer>0</integer>"},
        {"<integer>00</integer>", "<integer>0</integer>"},
        {"<integer>0x1F</integer>", "<integer>31</integer>"},
        {"<integer>-0x10</integer>", "<integer>-16</integer>"},
        {"<integer>18446744073709551615</integer>", "<integer>18446744073709551615</integer>"},
        {"<integer>018446744073709551615</integer>", "<integer>18446744073709551615</integer>"},
        {"<integer>-9223372036854775808</integer>", "<integer>-9223372036854775808</integer>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // Alone, inside an array, and in a dictionary read by our reader of large ones.
        const QByteArray element(c.element);
        for (const QByteArray& document :
             {XmlDocument(element), XmlDocument("<array><string>a</string>" + element + "</array>"),
              LargeDictionaryDocument("n", element)}) {
            const CFObject read = CFObject::FromData(document);
            ASSERT_FALSE(read.IsNil()) << document.constData();
            EXPECT_TRUE(read.XML().contains(c.written)) << read.XML().constData();
            // And back again: what we write reads as the same value.
            EXPECT_EQ(CFObject::FromData(read.XML()).XML(), read.XML());
        }
    }
    EXPECT_EQ(CFObject::FromData(XmlDocument("<real>1.5</real>")).DoubleValue(), 1.5);
    EXPECT_EQ(CFObject::FromData(XmlDocument("<integer>010</integer>")).Int64Value(), 10);
}

TEST(PlistNumbers, IntegersOutsideTheirRangeMakeTheDocumentUnreadable)
{
    // Never a value cut to fit: the document is refused, so that a file of another
    // application is left as it is.
    for (const char* element : {"<integer>18446744073709551616</integer>", "<integer>99999999999999999999999</integer>",
                                "<integer>-9223372036854775809</integer>", "<integer>0x10000000000000000</integer>",
                                "<integer>-18446744073709551616</integer>"}) {
        SCOPED_TRACE(element);
        EXPECT_TRUE(CFObject::FromData(XmlDocument(element)).IsNil());
        EXPECT_TRUE(CFObject::FromData(LargeDictionaryDocument("n", element)).IsNil());
    }

    // A binary integer of 16 bytes holds the range's upper half; anything beyond it
    // (libplist keeps the low 8 bytes) or a negative number written so is refused.
    const auto int128 = [](uint64_t high, uint64_t low) {
        QByteArray object(1, char(0x14));
        AppendBE(object, high, 8);
        AppendBE(object, low, 8);
        return List({object}, 1);
    };
    const CFObject largest = CFObject::FromData(int128(0, std::numeric_limits<uint64_t>::max()));
    ASSERT_FALSE(largest.IsNil());
    EXPECT_TRUE(largest.XML().contains("<integer>18446744073709551615</integer>")) << largest.XML().constData();
    EXPECT_TRUE(CFObject::FromData(int128(1, 5)).IsNil());  // 2^64 + 5
    EXPECT_TRUE(CFObject::FromData(int128(std::numeric_limits<uint64_t>::max(), uint64_t(-5))).IsNil());
}

TEST(PlistNumbers, XmlWithAByteOrderMarkReadsAsTheListItIs)
{
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-%1\"?>\n<plist version=\"1.0\"><dict><key>name</key>"
        "<string>Gr\u00fc\u00dfe \U0001F600</string><key>n</key><real>0.5</real></dict></plist>\n");
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF" + text.arg(8).toUtf8()},
        {"UTF-16 big-endian", "\xFE\xFF" + Utf16(text.arg(16), true)},
        {"UTF-16 little-endian", "\xFF\xFE" + Utf16(text.arg(16), false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CFObject read = CFObject::FromData(c.bytes);
        ASSERT_FALSE(read.IsNil());
        EXPECT_EQ(read.Value(QStringLiteral("name")).StringValue(), QStringLiteral("Gr\u00fc\u00dfe \U0001F600"));
        EXPECT_EQ(read.Value(QStringLiteral("n")).DoubleValue(), 0.5);
    }
    // UTF-16 that is not: a surrogate without its pair, an odd number of bytes.
    for (const QChar lone : {QChar(0xD800), QChar(0xDC00)}) {
        const QString broken =
            QStringLiteral("<plist version=\"1.0\"><string>") + lone + QStringLiteral("</string></plist>");
        EXPECT_TRUE(CFObject::FromData("\xFF\xFE" + Utf16(broken, false)).IsNil());
    }
    EXPECT_TRUE(CFObject::FromData("\xFF\xFE" + Utf16(text.arg(16), false) + "<").IsNil());
}

TEST(PlistNumbers, HostileFilesOfNumbersAndByteOrderMarks)
{
    const auto file = [](const char* name) {
        QFile f(QStringLiteral(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/") + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    const CFObject numbers = CFObject::FromData(file("P15-utf8-bom-leading-zeros.xml"));
    ASSERT_FALSE(numbers.IsNil());
    EXPECT_EQ(numbers.Value(QStringLiteral("a")).Int64Value(), 123);
    EXPECT_EQ(numbers.Value(QStringLiteral("b")).DoubleValue(), 1.5);
    const CFObject list = numbers.Value(QStringLiteral("c"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ItemAt(0).Int64Value(), -7);
    EXPECT_EQ(list.ItemAt(1).Int64Value(), 31);

    const CFObject utf16 = CFObject::FromData(file("P15-utf16le-bom.xml"));
    ASSERT_FALSE(utf16.IsNil());
    EXPECT_EQ(utf16.Value(QStringLiteral("n")).StringValue(), QStringLiteral("Gr\u00fc\u00dfe"));
    EXPECT_EQ(utf16.Value(QStringLiteral("i")).Int64Value(), 10);

    EXPECT_TRUE(CFObject::FromData(file("P16-int128-past-2pow64.bplist")).IsNil());
}
