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
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/values/CFObject.h"
#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/PlistWriter.h"
#include "tests/fixtures/BinaryPlist.h"
#include "tests/fixtures/CommaLocale.h"
#include "tests/platform/values/PlistTestText.h"

using namespace fixtures::bplist;
using plisttest::Int;
using plisttest::Utf16;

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

TEST(PlistNumbers, AValueThatHoldsNothingOfItsKindCostsItselfAlone)
{
    // Never a value cut to fit or read as another (libplist read "+-5" as 2^64-5,
    // "010abc" as 8, "<integer/>" as 0), and never the whole document lost for one
    // value: an application's Info.plist keeps its identifier.
    const char* const elements[] = {
        "<integer>18446744073709551616</integer>",
        "<integer>99999999999999999999999</integer>",
        "<integer>-9223372036854775809</integer>",
        "<integer>0x10000000000000000</integer>",
        "<integer>-18446744073709551616</integer>",
        "<integer>+-5</integer>",
        "<integer>010abc</integer>",
        "<integer>0x</integer>",
        "<integer>- 5</integer>",
        "<integer>1 2</integer>",
        "<integer>1.5</integer>",
        "<integer></integer>",
        "<integer/>",
        "<real></real>",
        "<real/>",
        "<real>abc</real>",
        "<real>1,5</real>",
        "<real>1.5x</real>",
        "<date>bad</date>",
        "<date>2001-13-01T00:00:00Z</date>",
        "<date>2001-01-01 00:00:00</date>",
        "<date/>",
    };
    for (const char* element : elements) {
        SCOPED_TRACE(element);
        const QByteArray value(element);
        const QByteArray dictionary =
            "<dict><key>CFBundleIdentifier</key><string>com.northwind.tallysheets</string>"
            "<key>odd</key>" +
            value + "<key>after</key><integer>7</integer></dict>";
        for (const QByteArray& document : {XmlDocument(dictionary), LargeDictionaryDocument("odd", value)}) {
            PlistGuard::ReadNotes notes;
            const CFObject read = CFObject::FromData(document, &notes);
            ASSERT_EQ(read.GetKind(), CFObject::Kind::Dictionary);
            EXPECT_FALSE(read.HasKey("odd"));
            EXPECT_EQ(notes.dropped, 1u);
            EXPECT_FALSE(notes.firstDropped.empty());
            if (document.size() < 1000) {
                EXPECT_EQ(read.Value("CFBundleIdentifier").StringValue(), "com.northwind.tallysheets");
                EXPECT_EQ(read.Value("after").Int64Value(), 7);
                EXPECT_EQ(read.Count(), 2);
            }
        }
        // In an array the item alone goes.
        PlistGuard::ReadNotes notes;
        const CFObject list =
            CFObject::FromData(XmlDocument("<array><string>a</string>" + value + "<string>z</string></array>"), &notes);
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(list.ItemAt(1).StringValue(), "z");
        EXPECT_EQ(notes.dropped, 1u);
    }
    // A document that is nothing but such a value holds nothing.
    EXPECT_TRUE(CFObject::FromData(XmlDocument("<integer>99999999999999999999</integer>")).IsNil());
    // A list that holds every value as it stands notes nothing.
    PlistGuard::ReadNotes clean;
    EXPECT_FALSE(CFObject::FromData(XmlDocument("<dict><key>a</key><integer>-0</integer></dict>"), &clean).IsNil());
    EXPECT_EQ(clean.dropped, 0u);
}

TEST(PlistNumbers, BinaryIntegersOfSixteenBytesAreSigned)
{
    // A binary integer of 16 bytes holds a signed 128-bit number: in range it reads as
    // it is (-5 too, which libplist read as 2^64-5); beyond it, it costs itself alone.
    const auto int128 = [](uint64_t high, uint64_t low) {
        QByteArray object(1, char(0x14));
        AppendBE(object, high, 8);
        AppendBE(object, low, 8);
        // {"n": the integer, "k": 1}
        return List({Marker(0xD, 2) + Refs({1, 2, 3, 4}, 1), String8("n"), String8("k"), object, Int(1)}, 1);
    };
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    const struct {
        uint64_t high, low;
        const char* written;  // nullptr: left out
    } cases[] = {
        {0, max, "<integer>18446744073709551615</integer>"},
        {0, 5, "<integer>5</integer>"},
        {max, uint64_t(-5), "<integer>-5</integer>"},
        {max, uint64_t(1) << 63, "<integer>-9223372036854775808</integer>"},
        {1, 5, nullptr},                   // 2^64 + 5
        {max, 5, nullptr},                 // -2^64 + 5
        {max - 1, uint64_t(-5), nullptr},  // far below -2^63
        {uint64_t(1) << 63, 0, nullptr},   // the most negative 128-bit number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written ? c.written : "left out");
        PlistGuard::ReadNotes notes;
        const CFObject read = CFObject::FromData(int128(c.high, c.low), &notes);
        ASSERT_EQ(read.GetKind(), CFObject::Kind::Dictionary);
        EXPECT_EQ(read.Value("k").Int64Value(), 1);
        EXPECT_EQ(notes.dropped, c.written ? 0u : 1u);
        EXPECT_EQ(read.HasKey("n"), c.written != nullptr);
        if (!c.written) continue;
        EXPECT_TRUE(read.XML().contains(c.written)) << read.XML().constData();
        // Written back either way, it reads as the same number.
        EXPECT_TRUE(CFObject::FromData(read.Binary()).XML().contains(c.written));
        EXPECT_TRUE(CFObject::FromData(read.XML()).XML().contains(c.written));
    }
    EXPECT_EQ(CFObject::FromData(int128(max, uint64_t(-5))).Value("n").Int64Value(), -5);
}

TEST(PlistNumbers, BinaryUidsReadAsTheNumberTheirBytesStateOrAreLeftOut)
{
    // A UID holds 1 to 16 bytes, the low half of its marker less one. libplist kept
    // the last 8 bytes of a wider one (2^64+5 read as 5, and a change to another key
    // wrote it back so) and refused the whole list for one past 2^32-1, the most its
    // reader takes: such a UID now costs itself alone.
    const auto uid = [](const QByteArray& bytes) { return QByteArray(1, char(0x80 | (bytes.size() - 1))) + bytes; };
    const auto zeros = [](int n) { return QByteArray(n, '\0'); };
    const struct {
        const char* what;
        QByteArray bytes;
        int64_t value;  // -1: left out
    } cases[] = {
        {"1 byte", "\x05", 5},
        {"2 bytes", "\x01\x02", 0x0102},
        {"3 bytes", "\x01\x02\x03", 0x010203},
        {"4 bytes, the largest a tree holds", "\xFF\xFF\xFF\xFF", 0xFFFFFFFF},
        {"5 bytes with a leading zero", zeros(1) + "\xFF\xFF\xFF\xFF", 0xFFFFFFFF},
        {"5 bytes, 2^32", "\x01" + zeros(4), -1},
        {"8 bytes", zeros(7) + "\x05", 5},
        {"8 bytes, 2^32", zeros(3) + "\x01" + zeros(4), -1},
        {"8 bytes, 2^64-1", QByteArray(8, '\xFF'), -1},
        {"9 bytes with leading zeros", zeros(8) + "\x05", 5},
        {"9 bytes, 2^64+5", "\x01" + zeros(7) + "\x05", -1},
        {"9 bytes, 2^64-1", zeros(1) + QByteArray(8, '\xFF'), -1},
        {"13 bytes with leading zeros", zeros(12) + "\x07", 7},
        {"16 bytes with leading zeros", zeros(15) + "\x05", 5},
        {"16 bytes, 2^32-1", zeros(12) + "\xFF\xFF\xFF\xFF", 0xFFFFFFFF},
        {"16 bytes, 2^120+5", "\x01" + zeros(14) + "\x05", -1},
        {"16 bytes, the top bit", "\x80" + zeros(14) + "\x05", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool kept = c.value >= 0;
        // {"u": the UID, "k": 1}; the same beside a string holding a NUL, which has
        // the whole list read by our own reader; and [the UID, 1].
        const QByteArray alone =
            List({Marker(0xD, 2) + Refs({1, 2, 3, 4}, 1), String8("u"), String8("k"), uid(c.bytes), Int(1)}, 1);
        const QByteArray withNul = List({Marker(0xD, 3) + Refs({1, 2, 3, 4, 5, 6}, 1), String8("u"), String8("k"),
                                         String8("z"), uid(c.bytes), Int(1), String8(QByteArray("a\0b", 3))},
                                        1);
        for (const auto& [list, nul] : {std::pair(alone, 0), std::pair(withNul, 1)}) {
            PlistGuard::ReadNotes notes;
            const CFObject read = CFObject::FromData(list, &notes);
            ASSERT_EQ(read.GetKind(), CFObject::Kind::Dictionary);
            EXPECT_EQ(read.Value("k").Int64Value(), 1);
            EXPECT_EQ(notes.dropped, uint64_t(!kept) + uint64_t(nul));
            EXPECT_EQ(read.HasKey("u"), kept);
            // Through the guard, as every reading of ours.
            PlistGuard::ReadNotes ownNotes;
            plist_t ours = PlistGuard::Parse(list.constData(), size_t(list.size()), true, &ownNotes);
            ASSERT_NE(ours, nullptr);
            EXPECT_EQ(PlistGuard::Xml(ours), read.XML().toStdString());
            plist_free(ours);
            EXPECT_EQ(ownNotes.dropped, notes.dropped);
            if (!kept) continue;
            EXPECT_EQ(read.Value("u").GetKind(), CFObject::Kind::UID);
            // Written back, it reads as the same number.
            for (const QByteArray& bytes : {list, read.Binary()}) {
                plist_t root = PlistGuard::Parse(bytes.constData(), size_t(bytes.size()), true);
                ASSERT_NE(root, nullptr);
                plist_t node = plist_dict_get_item(root, "u");
                ASSERT_NE(node, nullptr);
                ASSERT_EQ(plist_get_node_type(node), PLIST_UID);
                uint64_t value = 0;
                plist_get_uid_val(node, &value);
                EXPECT_EQ(value, uint64_t(c.value));
                plist_free(root);
            }
        }
        // In an array the item alone goes; a list that is nothing but the UID holds
        // nothing.
        PlistGuard::ReadNotes notes;
        const CFObject array =
            CFObject::FromData(List({Marker(0xA, 2) + Refs({1, 2}, 1), uid(c.bytes), Int(9)}, 1), &notes);
        ASSERT_EQ(array.Count(), kept ? 2 : 1);
        EXPECT_EQ(array.ItemAt(array.Count() - 1).Int64Value(), 9);
        EXPECT_EQ(notes.dropped, uint64_t(!kept));
        EXPECT_EQ(CFObject::FromData(List({uid(c.bytes)}, 1), &notes).IsNil(), !kept);
        EXPECT_EQ(notes.dropped, uint64_t(!kept));
    }
}

TEST(PlistNumbers, ReferencesAreDecodedInEveryElement)
{
    // libplist decoded them in strings and keys only: "&#49;0" read as 0 and was
    // written back so, into another application's file.
    const struct {
        const char* element;
        const char* written;
    } cases[] = {
        {"<integer>&#49;0</integer>", "<integer>10</integer>"},
        {"<integer>808&#48;</integer>", "<integer>8080</integer>"},
        {"<integer>&#x2D;7</integer>", "<integer>-7</integer>"},
        {"<integer>&#32;12&#10;</integer>", "<integer>12</integer>"},
        {"<real>1&#46;5</real>", "<real>1.5</real>"},
        {"<date>2001-01-01T00:00:0&#49;Z</date>", "<date>2001-01-01T00:00:01Z</date>"},
        {"<data>QU&#74;D</data>", "QUJD"},
        {"<string>a&amp;b&#x263A;</string>", "<string>a&amp;b\u263A</string>"},
        {"<integer><![CDATA[42]]></integer>", "<integer>42</integer>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const QByteArray element(c.element);
        for (const QByteArray& document :
             {XmlDocument("<dict><key>v</key>" + element + "</dict>"), LargeDictionaryDocument("v", element)}) {
            PlistGuard::ReadNotes notes;
            const CFObject read = CFObject::FromData(document, &notes);
            ASSERT_TRUE(read.HasKey("v"));
            EXPECT_EQ(notes.dropped, 0u);
            EXPECT_TRUE(read.XML().contains(c.written)) << read.XML().constData();
        }
    }
    // A reference that names nothing is an error of the document, as it always was;
    // one to NUL costs its value alone.
    for (const char* element : {"<integer>&bogus;</integer>", "<real>1&#x110000;</real>"})
        EXPECT_TRUE(CFObject::FromData(XmlDocument(QByteArray("<dict><key>v</key>") + element + "</dict>")).IsNil())
            << element;
    PlistGuard::ReadNotes notes;
    const CFObject nul =
        CFObject::FromData(XmlDocument("<dict><key>v</key><integer>&#0;</integer><key>w</key><true/></dict>"), &notes);
    EXPECT_EQ(nul.Keys(), QStringList({"w"}));
    EXPECT_EQ(notes.dropped, 1u);
}

TEST(PlistNumbers, TheDeclaredEncodingIsHonoured)
{
    const auto declared = [](const char* encoding, const QByteArray& name) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"") + encoding +
               "\"?>\n<plist version=\"1.0\"><dict><key>name</key><string>" + name +
               "</string><key>n</key><integer>3</integer></dict></plist>\n";
    };
    const struct {
        const char* what;
        QByteArray document;
        QString name;  // empty: refused
    } cases[] = {
        {"ISO-8859-1",
         declared("ISO-8859-1",
                  "Gr\xFC\xDF"
                  "e"),
         QStringLiteral("Gr\u00fc\u00dfe")},
        {"iso-8859-1 in lower case", declared("iso-8859-1", "\xE9t\xE9"), QStringLiteral("\u00e9t\u00e9")},
        {"Windows-1252", declared("windows-1252", "\x80 5"), QStringLiteral("\u20ac 5")},
        {"UTF-8",
         declared("UTF-8",
                  "Gr\xC3\xBC\xC3\x9F"
                  "e"),
         QStringLiteral("Gr\u00fc\u00dfe")},
        {"no declaration of encoding",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>name</key><string>\xC3\xA9</string></dict></plist>",
         QStringLiteral("\u00e9")},
        {"UTF-16 without a mark",
         Utf16(QString::fromUtf8(declared("UTF-16",
                                          "Gr\xC3\xBC\xC3\x9F"
                                          "e")),
               false),
         QStringLiteral("Gr\u00fc\u00dfe")},
        {"UTF-16 big-endian without a mark", Utf16(QString::fromUtf8(declared("UTF-16", "\xC3\xA9")), true),
         QStringLiteral("\u00e9")},
        // A mark wins over what the declaration says, and a declaration of UTF-16 in
        // a text of single bytes is mistaken: nothing is lost either way.
        {"a UTF-16 mark declared UTF-8", "\xFF\xFE" + Utf16(QString::fromUtf8(declared("UTF-8", "\xC3\xA9")), false),
         QStringLiteral("\u00e9")},
        {"single bytes declared UTF-16", declared("UTF-16", "\xC3\xA9"), QStringLiteral("\u00e9")},
        {"an encoding nobody knows", declared("x-no-such-encoding", "a"), QString()},
        {"bytes that are not of the encoding", declared("UTF-16", "a") + QByteArray(1, '\0'), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CFObject read = CFObject::FromData(c.document);
        if (c.name.isEmpty()) {
            EXPECT_TRUE(read.IsNil());
            continue;
        }
        ASSERT_FALSE(read.IsNil());
        EXPECT_EQ(read.Value("name").StringValue(), c.name);
        // Written back, it is UTF-8 as it says, and reads as the same text.
        const QByteArray xml = read.XML();
        EXPECT_TRUE(xml.contains("encoding=\"UTF-8\""));
        EXPECT_TRUE(xml.contains(c.name.toUtf8())) << xml.constData();
        EXPECT_EQ(CFObject::FromData(xml).Value("name").StringValue(), c.name);
    }
}

TEST(PlistNumbers, BinaryKeysStayApartAsTheFileKeepsThem)
{
    // A UTF-16 key holding a lone surrogate read as "abc" beside a real "abc": any
    // write dropped one of them with its value.
    const auto utf16 = [](std::initializer_list<uint16_t> units) {
        QByteArray object = Marker(0x6, units.size());
        for (const uint16_t unit : units) AppendBE(object, unit, 2);
        return object;
    };
    const QByteArray file = List({Marker(0xD, 3) + Refs({1, 2, 3, 4, 5, 6}, 1), utf16({'a', 'b', 'c', 0xDCFF}),
                                  String8("abc"), utf16({0xD83D, 0xDE00}), Int(1), Int(2), Int(3)},
                                 1);
    PlistGuard::ReadNotes notes;
    const CFObject read = CFObject::FromData(file, &notes);
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(notes.dropped, 0u);
    const auto entries = read.EntriesWithKeyBytes();
    EXPECT_EQ(entries[0].first, QByteArray("abc\xED\xB3\xBF"));
    EXPECT_EQ(entries[0].second.Int64Value(), 1);
    EXPECT_EQ(entries[1].first, QByteArray("abc"));
    EXPECT_EQ(entries[1].second.Int64Value(), 2);
    EXPECT_EQ(entries[2].first, QByteArray("\xF0\x9F\x98\x80"));
    // Written back for another program, the key is the UTF-16 it was.
    const QByteArray binary = read.Binary();
    ASSERT_FALSE(binary.isEmpty());
    EXPECT_TRUE(
        binary.contains(QByteArray("\x00"
                                   "a"
                                   "\x00"
                                   "b"
                                   "\x00"
                                   "c"
                                   "\xDC\xFF",
                                   8)));
    const CFObject back = CFObject::FromData(binary);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.EntriesWithKeyBytes()[0].first, entries[0].first);
    EXPECT_EQ(back.Value("abc").Int64Value(), 2);

    // An empty UTF-16 string (libplist refused the whole list) and a string holding a
    // NUL (libplist cut it short), beside a value that reads as it is.
    PlistGuard::ReadNotes nulNotes;
    const CFObject odd = CFObject::FromData(List({Marker(0xD, 3) + Refs({1, 2, 3, 4, 5, 6}, 1), String8("e"),
                                                  String8("z"), String8("k"), utf16({}), utf16({'a', 0, 'b'}), Int(9)},
                                                 1),
                                            &nulNotes);
    ASSERT_EQ(odd.Keys(), QStringList({"e", "k"}));
    EXPECT_EQ(odd.Value("e").StringValue(), "");
    EXPECT_EQ(odd.Value("k").Int64Value(), 9);
    EXPECT_EQ(nulNotes.dropped, 1u);
}

TEST(PlistNumbers, AnXmlTextSaysWhetherItKeepsEveryValue)
{
    CFObject dict = CFObject::NewMutableDictionary();
    dict.Set("d", CFObject::NewDate(100));
    dict.Set("r", CFObject::NewReal(0.1));
    bool exact = false;
    EXPECT_FALSE(dict.XML(&exact).isEmpty());
    EXPECT_TRUE(exact);
    // A fraction of a second, and a date past the years the form carries.
    for (const double seconds : {100.25, 1e13}) {
        plist_t date = PlistWriter::NewDate(seconds);
        CFObject other = CFObject::NewMutableDictionary();
        other.Set("d", CFObject::AdoptNode(date));
        EXPECT_FALSE(other.XML(&exact).isEmpty());
        EXPECT_FALSE(exact) << seconds;
    }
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

    // A list whose one value is an integer past 2^64 holds nothing it can give: never
    // the cut value.
    PlistGuard::ReadNotes notes;
    EXPECT_TRUE(CFObject::FromData(file("P16-int128-past-2pow64.bplist"), &notes).IsNil());
    EXPECT_EQ(notes.dropped, 1u);
}

TEST(PlistNumbers, HostileFilesOfValuesThatCostThemselvesAlone)
{
    const auto file = [](const char* name) {
        QFile f(QStringLiteral(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/") + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    const CFObject keys = CFObject::FromData(file("P17-lone-surrogate-key-beside-its-text.bplist"));
    ASSERT_EQ(keys.Count(), 2);
    EXPECT_EQ(keys.Value(QStringLiteral("abc")).Int64Value(), 2);

    PlistGuard::ReadNotes notes;
    const CFObject integers = CFObject::FromData(file("P18-int128-negative-and-past-range.bplist"), &notes);
    EXPECT_EQ(integers.Keys(), QStringList({"n", "k"}));
    EXPECT_EQ(integers.Value(QStringLiteral("n")).Int64Value(), -5);
    EXPECT_EQ(notes.dropped, 1u);

    const CFObject latin1 = CFObject::FromData(file("P19-latin1-declared.xml"), &notes);
    EXPECT_EQ(latin1.Keys(), QStringList({QStringLiteral("Gr\u00fc\u00dfe"), "n", "r", "d"}));
    EXPECT_EQ(latin1.Value(QStringLiteral("Gr\u00fc\u00dfe")).StringValue(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(latin1.Value(QStringLiteral("n")).Int64Value(), 10);
    EXPECT_EQ(latin1.Value(QStringLiteral("r")).DoubleValue(), 1.5);
    EXPECT_EQ(latin1.Value(QStringLiteral("d")).AbsoluteTime(), 1.0);
    EXPECT_EQ(notes.dropped, 1u);

    const CFObject uids = CFObject::FromData(file("P23-uid-wider-than-8-bytes.bplist"), &notes);
    EXPECT_EQ(uids.Keys(), QStringList({"k", "narrow", "max"}));
    EXPECT_EQ(uids.Value(QStringLiteral("narrow")).GetKind(), CFObject::Kind::UID);
    EXPECT_EQ(notes.dropped, 2u);
}
