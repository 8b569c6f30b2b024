// A property list's values read as the file holds them or left out alone, never read
// as another value: dates no calendar has, base64 whose padding stands inside it, a
// NUL in a string or key, bytes that are not of the declared encoding, and keys that
// stand twice where one copy cannot be read. The encoding is decided from the file's
// own bytes, in one place.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>

#include "platform/core/values/CFObject.h"
#include "platform/core/values/PlistXmlReader.h"
#include "tests/fixtures/BinaryPlist.h"
#include "tests/platform/values/PlistTestText.h"

using namespace fixtures::bplist;
using plisttest::Int;
using plisttest::Utf16;
using plisttest::Utf32;

namespace {

QByteArray XmlDocument(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// The body's pairs in a dictionary small enough to be made as libplist makes one,
// and in one past the size made through the binary form.
QList<QByteArray> Dictionaries(const QByteArray& pairs)
{
    QByteArray wide = "<dict>";
    for (int i = 0; i < 300; ++i) wide += "<key>k" + QByteArray::number(i) + "</key><true/>";
    return {XmlDocument("<dict>" + pairs + "</dict>"), XmlDocument(wide + pairs + "</dict>")};
}

}  // namespace

TEST(PlistValues, DatesNoCalendarHasAreLeftOut)
{
    // Read as the day or minute after, they were written back as another date.
    const struct {
        const char* text;
        const char* written;  // nullptr: left out
    } cases[] = {
        {"2021-02-28T23:59:59Z", "2021-02-28T23:59:59Z"},
        {"2020-02-29T12:00:00Z", "2020-02-29T12:00:00Z"},
        {"2000-02-29T00:00:00Z", "2000-02-29T00:00:00Z"},
        {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
        {" 2001-01-01T00:00:00Z\n", "2001-01-01T00:00:00Z"},
        {"2021-02-31T00:00:00Z", nullptr},
        {"2021-02-29T00:00:00Z", nullptr},
        {"1900-02-29T00:00:00Z", nullptr},
        {"2021-04-31T00:00:00Z", nullptr},
        {"2021-01-00T00:00:00Z", nullptr},
        {"2016-12-31T23:59:60Z", nullptr},
        {"2021-01-01T24:00:00Z", nullptr},
        {"21-01-01T00:00:00Z", nullptr},
        {"321-01-01T00:00:00Z", nullptr},
        {"02021-01-01T00:00:00Z", nullptr},
        {"2021-1-01T00:00:00Z", nullptr},
        {"2021-01-01T00:00:00", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray pair =
            QByteArray("<key>d</key><date>") + c.text + "</date><key>after</key><integer>7</integer>";
        for (const QByteArray& document : Dictionaries(pair)) {
            PlistGuard::ReadNotes notes;
            const CFObject read = CFObject::FromData(document, &notes);
            ASSERT_EQ(read.GetKind(), CFObject::Kind::Dictionary);
            EXPECT_EQ(read.Value("after").Int64Value(), 7);
            EXPECT_EQ(read.HasKey("d"), c.written != nullptr);
            EXPECT_EQ(notes.dropped, c.written ? 0u : 1u);
            bool exact = false;
            const QByteArray xml = read.XML(&exact);
            EXPECT_TRUE(exact);
            if (c.written) {
                EXPECT_TRUE(xml.contains(QByteArray("<date>") + c.written + "</date>")) << xml.constData();
            }
        }
    }
    // Dates far from 2001 keep their second exactly.
    EXPECT_EQ(CFObject::FromData(XmlDocument("<date>1601-01-01T00:00:00Z</date>")).AbsoluteTime(), -12622780800.0);
    EXPECT_EQ(CFObject::FromData(XmlDocument("<date>2100-01-01T00:00:01Z</date>")).AbsoluteTime(), 3124137601.0);
}

TEST(PlistValues, DataReadAsItsBase64SaysOrLeftOut)
{
    const struct {
        const char* text;
        const char* bytes;  // nullptr: left out
    } cases[] = {
        {"MDEy", "012"},
        {"MDE=", "01"},
        {"MA==", "0"},
        {"MDE", "01"},
        {"MA", "0"},
        {"\n\tMDEy\n\tMDEy\n", "012012"},
        {"MA==\n", "0"},
        {"", ""},
        // An "=" that fills no group up is passed over, as other readers pass it.
        {"MD=Ew", "010"},
        {"=MDEy", "012"},
        {"MDEy====", "012"},
        // Data after the padding, or a group of one character, says no bytes for sure.
        {"MA==MQ==", nullptr},
        {"MDE=y", nullptr},
        {"M", nullptr},
        {"MDEyM", nullptr},
        {"M===", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (const QByteArray& document :
             Dictionaries(QByteArray("<key>v</key><data>") + c.text + "</data><key>n</key><true/>")) {
            PlistGuard::ReadNotes notes;
            const CFObject read = CFObject::FromData(document, &notes);
            ASSERT_EQ(read.GetKind(), CFObject::Kind::Dictionary);
            EXPECT_TRUE(read.Value("n").BooleanValue());
            EXPECT_EQ(read.HasKey("v"), c.bytes != nullptr);
            EXPECT_EQ(notes.dropped, c.bytes ? 0u : 1u);
            if (c.bytes) {
                EXPECT_EQ(read.Value("v").DataValue(), QByteArray(c.bytes));
            }
        }
    }
}

TEST(PlistValues, ANulInAStringOrKeyCostsThatValueAlone)
{
    // The same as a binary list holding one: an Info.plist keeps its identifier.
    const struct {
        const char* what;
        QByteArray pair;
        const char* why;  // what the notes say of it
    } cases[] = {
        {"a string", "<key>odd</key><string>a&#0;b</string>", "NUL"},
        {"a string, in hexadecimal", "<key>odd</key><string>&#x0;</string>", "NUL"},
        {"a key", "<key>o&#0;dd</key><string>x</string>", "NUL"},
        {"a key of a dictionary", "<key>o&#0;dd</key><dict><key>x</key><true/></dict>", "NUL"},
        {"an integer", "<key>odd</key><integer>&#0;</integer>", "no number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray pairs = "<key>CFBundleIdentifier</key><string>com.northwind.tallysheets</string>" + c.pair +
                                 "<key>after</key><integer>7</integer>";
        const QByteArray document = XmlDocument("<dict>" + pairs + "</dict>");
        PlistGuard::ReadNotes notes;
        const CFObject read = CFObject::FromData(document, &notes);
        ASSERT_EQ(read.GetKind(), CFObject::Kind::Dictionary);
        EXPECT_EQ(read.Keys(), QStringList({"CFBundleIdentifier", "after"}));
        EXPECT_EQ(read.Value("CFBundleIdentifier").StringValue(), "com.northwind.tallysheets");
        EXPECT_EQ(notes.dropped, 1u);
        EXPECT_NE(notes.firstDropped.find(c.why), std::string::npos) << notes.firstDropped;
        PlistGuard::ReadNotes wideNotes;
        const CFObject wide = CFObject::FromData(Dictionaries(pairs)[1], &wideNotes);
        EXPECT_EQ(wide.Count(), 302);
        EXPECT_EQ(wideNotes.dropped, 1u);
    }
    // In an array the item alone goes.
    PlistGuard::ReadNotes notes;
    const CFObject list = CFObject::FromData(
        XmlDocument("<array><string>a</string><string>&#0;</string><string>z</string></array>"), &notes);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(notes.dropped, 1u);
    // A NUL byte itself is no character of an XML text: the document is refused.
    EXPECT_TRUE(CFObject::FromData(XmlDocument(QByteArray("<string>a\0b</string>", 20))).IsNil());
}

TEST(PlistValues, TheLastCopyOfAKeyWinsWhetherItCanBeReadOrNot)
{
    // An earlier copy's value never stands in for a last one left out, and a copy left
    // out that a later one replaces costs nothing.
    const struct {
        const char* what;
        QByteArray copies;  // the copies of "k", between "a" and "z"
        const char* value;  // the string "k" reads as; nullptr: left out
        uint64_t dropped;
    } cases[] = {
        {"the last copy left out", "<key>k</key><string>old</string><key>k</key><integer>x</integer>", nullptr, 1},
        {"the first copy left out", "<key>k</key><integer>x</integer><key>k</key><string>new</string>", "new", 0},
        {"one in the middle left out",
         "<key>k</key><string>1</string><key>k</key><date>bad</date><key>k</key><string>3</string>", "3", 0},
        {"every copy left out", "<key>k</key><date>bad</date><key>k</key><real>bad</real>", nullptr, 1},
        {"two readable copies", "<key>k</key><string>1</string><key>k</key><string>2</string>", "2", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QByteArray& document :
             Dictionaries("<key>a</key><true/>" + c.copies + "<key>z</key><integer>7</integer>")) {
            PlistGuard::ReadNotes notes;
            const CFObject read = CFObject::FromData(document, &notes);
            ASSERT_EQ(read.GetKind(), CFObject::Kind::Dictionary);
            EXPECT_EQ(notes.dropped, c.dropped);
            EXPECT_EQ(read.HasKey("k"), c.value != nullptr);
            if (c.value) {
                EXPECT_EQ(read.Value("k").StringValue(), c.value);
            }
            EXPECT_EQ(read.Value("z").Int64Value(), 7);
            // The key stands once, where its first copy stood.
            const QStringList keys = read.Keys();
            EXPECT_EQ(keys.count("k"), c.value ? 1 : 0);
            if (c.value) {
                EXPECT_EQ(keys.indexOf("k"), keys.indexOf("a") + 1);
            }
        }
    }

    // The same in a binary list, where a string holding a NUL is left out: the last
    // copy wins in the last place.
    const auto binary = [](const QByteArray& first, const QByteArray& last) {
        // {"k": first, "m": 5, "k": last}
        return List({Marker(0xD, 3) + Refs({1, 2, 1, 3, 4, 5}, 1), String8("k"), String8("m"), first, Int(5), last}, 1);
    };
    const QByteArray nul = String8(QByteArray("a\0b", 3));
    PlistGuard::ReadNotes lastLeftOut;
    const CFObject lost = CFObject::FromData(binary(String8("old"), nul), &lastLeftOut);
    EXPECT_EQ(lost.Keys(), QStringList({"m"}));
    EXPECT_EQ(lastLeftOut.dropped, 1u);
    PlistGuard::ReadNotes firstLeftOut;
    const CFObject kept = CFObject::FromData(binary(nul, String8("new")), &firstLeftOut);
    EXPECT_EQ(kept.Keys(), QStringList({"m", "k"}));
    EXPECT_EQ(kept.Value("k").StringValue(), "new");
    EXPECT_EQ(firstLeftOut.dropped, 0u);
}

TEST(PlistValues, WhatACopyOfAKeyThatLosesLeftOutCostsNothing)
{
    // The notes count what the tree lost, at any depth: a value left out inside a
    // copy that a later copy replaces is not lost, and one inside the copy that wins
    // is.
    QByteArray wide;
    for (int i = 0; i < 300; ++i) wide += "<key>w" + QByteArray::number(i) + "</key><true/>";
    const struct {
        const char* what;
        QByteArray copy;  // a container holding a value left out
    } copies[] = {
        {"an array holding an integer out of range", "<array><integer>99999999999999999999</integer></array>"},
        {"a dictionary holding a date no calendar has",
         "<dict><key>x</key><date>2001-02-31T00:00:00Z</date><key>y</key><true/></dict>"},
        {"an array in a dictionary holding a real that is no number",
         "<dict><key>x</key><array><true/><real>bad</real></array></dict>"},
        {"a large dictionary holding a value left out", "<dict>" + wide + "<key>x</key><integer>z</integer></dict>"},
        {"a large dictionary holding an array holding one",
         "<dict>" + wide + "<key>x</key><array><data>A</data></array></dict>"},
    };
    for (const auto& c : copies) {
        SCOPED_TRACE(c.what);
        const QByteArray loses = "<key>a</key>" + c.copy + "<key>a</key><string>v</string>";
        const QByteArray wins = "<key>a</key><string>v</string><key>a</key>" + c.copy;
        QList<QByteArray> losing = Dictionaries(loses);
        losing += XmlDocument("<dict><key>a</key>" + c.copy + wide + "<key>a</key><string>v</string></dict>");
        for (const QByteArray& document : losing) {
            PlistGuard::ReadNotes notes;
            const CFObject read = CFObject::FromData(document, &notes);
            ASSERT_EQ(read.GetKind(), CFObject::Kind::Dictionary);
            EXPECT_EQ(read.Value("a").StringValue(), "v");
            EXPECT_EQ(notes.dropped, 0u) << notes.firstDropped;
        }
        QList<QByteArray> winning = Dictionaries(wins);
        winning += XmlDocument("<dict><key>a</key><string>v</string>" + wide + "<key>a</key>" + c.copy + "</dict>");
        for (const QByteArray& document : winning) {
            PlistGuard::ReadNotes notes;
            const CFObject read = CFObject::FromData(document, &notes);
            ASSERT_EQ(read.GetKind(), CFObject::Kind::Dictionary);
            EXPECT_NE(read.Value("a").GetKind(), CFObject::Kind::String);
            EXPECT_EQ(notes.dropped, 1u);
        }
    }

    // The same in a binary list: {"a": [2^64], "a": "v"}, and the other way round.
    const QByteArray outOfRange = QByteArray("\x14") + QByteArray(7, '\0') + "\x01" + QByteArray(8, '\0');
    const auto binary = [&](bool arrayLast) {
        const QList<uint64_t> values = arrayLast ? QList<uint64_t>{4, 2} : QList<uint64_t>{2, 4};
        return List({Marker(0xD, 2) + Refs({1, 1}, 1) + Refs(values, 1), String8("a"), Marker(0xA, 1) + Refs({3}, 1),
                     outOfRange, String8("v")},
                    1);
    };
    PlistGuard::ReadNotes lost;
    const CFObject kept = CFObject::FromData(binary(false), &lost);
    EXPECT_EQ(kept.Value("a").StringValue(), "v");
    EXPECT_EQ(lost.dropped, 0u) << lost.firstDropped;
    PlistGuard::ReadNotes counted;
    const CFObject array = CFObject::FromData(binary(true), &counted);
    EXPECT_EQ(array.Value("a").GetKind(), CFObject::Kind::Array);
    EXPECT_EQ(array.Value("a").Count(), 0);
    EXPECT_EQ(counted.dropped, 1u);
}

TEST(PlistValues, TheNotesNameTheFirstValueLeftOutInTheDocument)
{
    // Counted as dictionaries close, they still name the first in the reading's order.
    PlistGuard::ReadNotes notes;
    const CFObject read = CFObject::FromData(
        XmlDocument("<dict><key>a</key><integer>first</integer><key>d</key><dict><key>b</key>"
                    "<integer>second</integer></dict><key>c</key><array><integer>third</integer></array></dict>"),
        &notes);
    ASSERT_EQ(read.Keys(), QStringList({"d", "c"}));
    EXPECT_EQ(notes.dropped, 3u);
    EXPECT_NE(notes.firstDropped.find("first"), std::string::npos) << notes.firstDropped;

    // In a large dictionary the containers are read after its keys, and the one
    // left out first in the document is still the one named.
    for (const QByteArray& document :
         Dictionaries("<key>c</key><array><integer>first</integer></array><key>a</key><integer>second</integer>")) {
        PlistGuard::ReadNotes large;
        CFObject::FromData(document, &large);
        EXPECT_EQ(large.dropped, 2u);
        EXPECT_NE(large.firstDropped.find("first"), std::string::npos) << large.firstDropped;
    }
}

TEST(PlistValues, TheEncodingIsNamedByTheMarkOrTheDeclarationAlone)
{
    const auto document = [](const char* prolog, const QByteArray& name) {
        return QByteArray(prolog) + "<plist version=\"1.0\"><dict><key>name</key><string>" + name +
               "</string></dict></plist>\n";
    };
    const QString cafe = QStringLiteral("caf\u00e9");
    const QString latin1Declared =
        QString::fromUtf8(document("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", cafe.toUtf8()));
    const struct {
        const char* what;
        QByteArray bytes;
        QString name;  // empty: refused
    } cases[] = {
        // A mark wins over the declaration: the text is not decoded twice.
        {"UTF-16 little-endian mark, Latin-1 declared", "\xFF\xFE" + Utf16(latin1Declared, false), cafe},
        {"UTF-16 big-endian mark, Latin-1 declared", "\xFE\xFF" + Utf16(latin1Declared, true), cafe},
        {"UTF-8 mark, Latin-1 declared", "\xEF\xBB\xBF" + latin1Declared.toUtf8(), cafe},
        {"UTF-32 little-endian mark", QByteArray("\xFF\xFE\0\0", 4) + Utf32(latin1Declared, false), cafe},
        {"UTF-32 big-endian mark", QByteArray("\0\0\xFE\xFF", 4) + Utf32(latin1Declared, true), cafe},
        {"UTF-16 without a mark or declaration", Utf16(QString::fromUtf8(document("", cafe.toUtf8())), false), cafe},
        {"UTF-32 without a mark", Utf32(QString::fromUtf8(document("<?xml version=\"1.0\"?>", cafe.toUtf8())), true),
         cafe},
        // Only the declaration names an encoding: another instruction does not.
        {"a style sheet instruction naming Latin-1",
         document("<?xml-stylesheet href=\"s.xsl\" encoding=\"ISO-8859-1\"?>\n", cafe.toUtf8()), cafe},
        {"a declaration after a style sheet instruction",
         document("<?xml-stylesheet encoding=\"UTF-8\"?><?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
                  cafe.toUtf8()),
         cafe},
        {"the declaration, Latin-1", document("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "caf\xE9"), cafe},
        {"the declaration across lines", document("<?xml\nversion=\"1.0\"\nencoding='ISO-8859-1'?>", "caf\xE9"), cafe},
        // ASCII holds no byte past 127: read as UTF-8 or Latin-1 it would be a guess.
        {"ASCII", document("<?xml version=\"1.0\" encoding=\"US-ASCII\"?>", "cafe"), QStringLiteral("cafe")},
        {"8-bit bytes declared ASCII", document("<?xml version=\"1.0\" encoding=\"US-ASCII\"?>", "caf\xE9"), QString()},
        {"UTF-8 declared ASCII", document("<?xml version=\"1.0\" encoding=\"ascii\"?>", cafe.toUtf8()), QString()},
        {"a lone surrogate after a UTF-16 mark",
         "\xFF\xFE" + Utf16(QString::fromUtf8(document("", "a")).replace('a', QChar(0xDC00)), false), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlistGuard::ReadNotes notes;
        const CFObject read = CFObject::FromData(c.bytes, &notes);
        if (c.name.isEmpty()) {
            EXPECT_TRUE(read.IsNil());
            continue;
        }
        ASSERT_EQ(read.GetKind(), CFObject::Kind::Dictionary);
        EXPECT_EQ(read.Value("name").StringValue(), c.name);
        EXPECT_EQ(notes.dropped, 0u);
    }
}

namespace {

// A tree of every kind of value, dictionaries small and past the size libplist hashes
// (made pair by pair by a maker of their own), with values no libplist setter makes
// (dates before 1933 and after 2069, integers past 2^63), long arrays, empty
// elements and containers, nested either way.
class TreeMaker {
public:
    explicit TreeMaker(uint32_t seed) : m_state(seed) {}

    CFObject Make(int depth)
    {
        // Containers below the second level are small, so that a tree stays small.
        const uint32_t kind = Next(depth > 3 ? 10 : 13);
        const bool large = depth < 2 && Next(4) == 0;
        switch (kind) {
            case 0:
                return CFObject::NewString(QString("text %1 <&> \u00e9\U0001F600").arg(Next(1000)));
            case 1:
                return CFObject::NewString(QString());
            case 2:
                return CFObject::NewInteger(int64_t(Next(100000)) - 50000);
            case 3:
                return CFObject::FromData("<plist><integer>" + QByteArray::number(qulonglong(UINT64_MAX - Next(1000))) +
                                          "</integer></plist>");
            case 4:
                return CFObject::NewReal(double(Next(1000)) / 8.0);
            case 5:
                return CFObject::NewBoolean(Next(2) == 0);
            case 6:
                return CFObject::NewDate(double(Next(100000)) * 3600.0 - 1.5e9 * double(Next(3)));
            case 7:
                return CFObject::NewData(QByteArray(int(Next(40)), char('a' + Next(26))));
            case 8:
                return CFObject::NewMutableArray();
            case 9:
                return CFObject::NewMutableDictionary();
            case 10:
            case 11: {
                CFObject array = CFObject::NewMutableArray();
                const int items = large ? 150 : int(Next(6));
                for (int i = 0; i < items; ++i) array.Append(Make(depth + 1));
                return array;
            }
            default: {
                const int pairs = large ? 240 + int(Next(30)) : int(Next(8));
                std::vector<std::pair<QByteArray, CFObject>> entries;
                for (int i = 0; i < pairs; ++i) entries.emplace_back("k" + QByteArray::number(i), Make(depth + 1));
                return CFObject::NewDictionary(entries);
            }
        }
    }

private:
    uint32_t Next(uint32_t below)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) % below;
    }

    uint32_t m_state;
};

}  // namespace

TEST(PlistValues, LargeDictionariesReadAsTheTextSays)
{
    // Read back from their own text, trees of every shape give that text again, and
    // the same tree as the binary form gives.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::vector<std::pair<QByteArray, CFObject>> entries;
        TreeMaker maker(seed);
        const int pairs = seed % 2 ? 260 : 12;
        for (int i = 0; i < pairs; ++i) entries.emplace_back("key" + QByteArray::number(i), maker.Make(1));
        const CFObject tree = CFObject::NewDictionary(entries);
        bool exact = false;
        const QByteArray xml = tree.XML(&exact);
        ASSERT_TRUE(exact);
        PlistGuard::ReadNotes notes;
        const CFObject read = CFObject::FromData(xml, &notes);
        EXPECT_EQ(notes.dropped, 0u);
        EXPECT_EQ(read.XML(), xml);
        EXPECT_EQ(read.Binary(), tree.Binary());
        EXPECT_EQ(read.Count(), pairs);
    }
}

namespace {

// A dictionary laid out from a shape, one letter a value: "l" a leaf (the first
// five of a run values no libplist setter makes: a date before 1933 and after 2069,
// an integer past 2^63, a real, a data), "a" an array of three items, "s" a small
// dictionary holding an array, "L" a dictionary of 260 leaves, and "x" a dictionary
// of 260 leaves whose first is an array; a number before a letter repeats it.
CFObject Shaped(const QByteArray& shape)
{
    std::vector<std::pair<QByteArray, CFObject>> entries;
    int run = 0;
    const auto leaf = [&](int i) {
        switch (i % 8) {
            case 0:
                return CFObject::NewDate(-3.0e9);
            case 1:
                return CFObject::NewDate(3.0e9 + 0.25);
            case 2:
                return CFObject::FromData("<plist><integer>18446744073709551615</integer></plist>");
            case 3:
                return CFObject::NewReal(2.5);
            case 4:
                return CFObject::NewData("\x01\x02");
            case 5:
                return CFObject::NewString(QStringLiteral("text \u00e9 %1").arg(i));
            case 6:
                return CFObject::NewBoolean(true);
            default:
                return CFObject::NewInteger(i);
        }
    };
    const auto leaves = [&](int count, bool arrayFirst) {
        std::vector<std::pair<QByteArray, CFObject>> inner;
        for (int i = 0; i < count; ++i)
            inner.emplace_back("i" + QByteArray::number(i), i == 0 && arrayFirst ? Shaped("3l") : leaf(i));
        return CFObject::NewDictionary(inner);
    };
    int repeat = 0;
    for (const char c : shape) {
        if (c >= '0' && c <= '9') {
            repeat = repeat * 10 + (c - '0');
            continue;
        }
        for (int k = 0; k < std::max(repeat, 1); ++k) {
            const QByteArray key = "k" + QByteArray::number(int(entries.size()));
            switch (c) {
                case 'l':
                    entries.emplace_back(key, leaf(run++));
                    break;
                case 'a': {
                    CFObject array = CFObject::NewMutableArray();
                    for (int i = 0; i < 3; ++i) array.Append(leaf(i + 3));
                    entries.emplace_back(key, array);
                    break;
                }
                case 's':
                    entries.emplace_back(key, CFObject::NewDictionary({{"inner", Shaped("a2l")}}));
                    break;
                case 'L':
                    entries.emplace_back(key, leaves(260, false));
                    break;
                case 'x':
                    entries.emplace_back(key, leaves(260, true));
                    break;
                default:
                    break;
            }
        }
        if (c != 'l') run = 0;
        repeat = 0;
    }
    return CFObject::NewDictionary(entries);
}

}  // namespace

TEST(PlistValues, ADictionaryIsLaidOutWhereverItsSizeIsLearnt)
{
    // Whatever its first values are (leaves, small or large containers), a large
    // dictionary reads as the text says, values no libplist setter makes too, and
    // every container standing in it is read as it stands; no leaf is
    // read twice, no data decoded twice.
    const struct {
        const char* what;
        const char* shape;
    } cases[] = {
        {"leaves past the size", "260l"},
        {"an array after a hundred leaves", "100la200l"},
        {"a small dictionary after a hundred leaves", "100ls200l"},
        {"a large one after a hundred leaves", "100lL200l"},
        {"containers after the size is learnt", "260lasLxa"},
        {"a small dictionary holding a large one", "10lL5l"},
        {"an array first, small in the end", "a100l"},
        {"large ones first", "LxL300l"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CFObject tree = Shaped(c.shape);
        bool exact = false;
        const QByteArray xml = tree.XML(&exact);
        ASSERT_TRUE(exact);
        // And twice in an array, where each one's size is learnt apart.
        const QByteArray body = xml.mid(xml.indexOf("<dict>")).replace("</plist>", "");
        for (const QByteArray& document :
             {xml, "<plist><array>" + body + "<string>between</string>" + body + "</array></plist>"}) {
            PlistGuard::ReadNotes notes;
            const CFObject read = CFObject::FromData(document, &notes);
            EXPECT_EQ(notes.dropped, 0u);
            if (read.GetKind() == CFObject::Kind::Array) {
                ASSERT_EQ(read.Count(), 3);
                EXPECT_EQ(read.ItemAt(0).Binary(), tree.Binary());
                EXPECT_EQ(read.ItemAt(2).Binary(), tree.Binary());
            } else {
                EXPECT_EQ(read.Binary(), tree.Binary());
            }
            PlistXmlReader::Work work;
            plist_t node = PlistXmlReader::Read(document.constData(), size_t(document.size()), nullptr, &work);
            ASSERT_TRUE(node);
            plist_free(node);
            const uint64_t tags = uint64_t(document.count('<'));
            EXPECT_LE(work.elementsScanned, tags);
            EXPECT_LE(work.elementsRead, 2 * tags);
            EXPECT_LE(work.mostLeafReadings, 1u);
            EXPECT_LE(work.mostDataDecodings, 1u);
        }
    }
}

TEST(PlistValues, AKeyReadAgainInALargeDictionaryKeepsItsFirstPlace)
{
    // The first copy read before the dictionary grew large, the last after; a hole
    // on either side of that point.
    QByteArray pairs = "<key>twice</key><string>first</string><key>gone</key><string>kept</string>";
    for (int i = 0; i < 300; ++i)
        pairs += "<key>k" + QByteArray::number(i) + "</key><integer>" + QByteArray::number(i) + "</integer>";
    pairs +=
        "<key>twice</key><array><string>last</string></array><key>gone</key><date>bad</date>"
        "<key>late</key><date>bad</date><key>late</key><dict><key>x</key><true/></dict>";
    PlistGuard::ReadNotes notes;
    const CFObject read = CFObject::FromData(XmlDocument("<dict>" + pairs + "</dict>"), &notes);
    ASSERT_EQ(read.Count(), 302);
    EXPECT_EQ(notes.dropped, 1u);
    const QStringList keys = read.Keys();
    EXPECT_EQ(keys.first(), "twice");
    EXPECT_EQ(keys.last(), "late");
    EXPECT_FALSE(read.HasKey("gone"));
    EXPECT_EQ(read.Value("twice").ItemAt(0).StringValue(), "last");
    EXPECT_TRUE(read.Value("late").Value("x").BooleanValue());
    EXPECT_EQ(read.Value("k299").Int64Value(), 299);
}
