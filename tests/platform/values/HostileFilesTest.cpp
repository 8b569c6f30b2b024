// Property lists built to break a reader: each is refused, or read within bounded
// time and memory with the values it really holds. The files under
// tests/fixtures/hostile-files are inputs that once broke a parser of ours.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/values/CFObject.h"
#include "platform/core/values/CLocale.h"
#include "platform/core/values/FWDate.h"
#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/PlistXmlReader.h"
#include "tests/fixtures/BinaryPlist.h"

using namespace fixtures::bplist;

namespace {

QByteArray Hostile(const char* name)
{
    QFile f(QStringLiteral(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// A binary list of `levels` arrays, each holding the level below twice, over one
// leaf: a few bytes per level, 2^(levels+1) - 1 nodes once every reference is
// expanded.
QByteArray SharedReferences(int levels)
{
    QByteArray out("bplist00");
    QList<uint64_t> offsets;
    offsets.append(uint64_t(out.size()));
    out.append(char(0x09));  // true
    for (int level = 1; level <= levels; ++level) {
        offsets.append(uint64_t(out.size()));
        out.append(char(0xA2));
        out.append(char(level - 1));
        out.append(char(level - 1));
    }
    const uint64_t table = uint64_t(out.size());
    for (uint64_t offset : offsets) AppendBE(out, offset, 1);
    out.append(QByteArray(6, '\0'));
    out.append(char(1));  // offset size
    out.append(char(1));  // reference size
    AppendBE(out, uint64_t(offsets.size()), 8);
    AppendBE(out, uint64_t(levels), 8);  // the top object: the last level
    AppendBE(out, table, 8);
    return out;
}

// {"k": [s, s, ..., s]}: one dictionary, one array of n references to one string.
QByteArray FlatArray(uint64_t n, const QByteArray& item = "a")
{
    return List({Marker(0xD, 1) + Refs({1, 2}, 1), String8("k"), ArrayOfOne(n, 3), String8(item)}, 1);
}

QByteArray XmlDocument(const QByteArray& body, const QByteArray& prolog = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + prolog + "<plist version=\"1.0\">" + body + "</plist>";
}

QByteArray Nested(int depth, const QByteArray& betweenOpenings = {}, const QByteArray& hiddenCloses = {})
{
    QByteArray body;
    for (int i = 0; i < depth; ++i) body += "<array>" + (i == depth / 2 ? hiddenCloses : betweenOpenings);
    for (int i = 0; i < depth; ++i) body += "</array>";
    return body;
}

int Depth(const CFObject& object)
{
    int depth = 0;
    CFObject at = object;
    while (at.GetKind() == CFObject::Kind::Array) {
        ++depth;
        at = at.ItemAt(0);
    }
    return depth;
}

}  // namespace

TEST(HostileBinaryLists, ExpansionThroughSharedReferencesIsBounded)
{
    // 2^(levels+1) - 1 nodes of levels + 1 objects: each array holds the one below
    // twice, and every node of the second reading of an array counts against the
    // bound of 2^19.
    const struct {
        int levels;
        bool read;
    } cases[] = {{10, true}, {17, true}, {18, true}, {19, false}, {24, false}, {60, false}};
    for (const auto& c : cases) {
        const CFObject read = CFObject::FromData(SharedReferences(c.levels));
        EXPECT_EQ(!read.IsNil(), c.read) << c.levels << " levels";
        if (c.read) {
            EXPECT_EQ(Depth(read), c.levels);
        }
    }
    // 156 bytes that once expanded past 7 GB, and their smaller sibling.
    EXPECT_TRUE(CFObject::FromData(Hostile("P1-Info.plist-shared-refs-2pow24.bplist")).IsNil());
    const CFObject smaller = CFObject::FromData(Hostile("P1-bplist-shared-refs-2pow16.bplist"));
    EXPECT_EQ(Depth(smaller), 16);
}

TEST(HostileBinaryLists, LongArraysAndDictionariesAreReadInOnePass)
{
    // libplist's binary reader leaves arrays without their index and dictionaries
    // without their hash: each item read by its position, or value by its key, then
    // walked the list from its start. 2^17 items took hours that way.
    const struct {
        const char* what;
        QByteArray bytes;
        int count;
    } arrays[] = {
        {"the 30,000 references of the hostile file", Hostile("P6-flat-array-30000.bplist"), 30000},
        {"2^17 references", FlatArray(uint64_t(1) << 17), 1 << 17},
    };
    for (const auto& a : arrays) {
        SCOPED_TRACE(a.what);
        const CFObject read = CFObject::FromData(a.bytes);
        ASSERT_EQ(read.GetKind(), CFObject::Kind::Dictionary);
        const CFObject array = read.Value("k");
        ASSERT_EQ(array.Count(), a.count);
        int same = 0;
        for (int i = 0; i < array.Count(); ++i) same += array.ItemAt(i).StringValue() == "a";
        EXPECT_EQ(same, a.count);
        // Written back and read again, it is still one array of every item.
        EXPECT_EQ(CFObject::FromData(read.Binary()).Value("k").Count(), a.count);
    }

    // A dictionary of 2^17 keys, each value looked up by its key.
    const int keys = 1 << 17;
    const CFObject wide = CFObject::FromData(WideDictionary(keys));
    ASSERT_EQ(wide.Count(), keys);
    int found = 0;
    for (int i = 0; i < keys; ++i) found += wide.Value(QString("key%1").arg(i)).Int64Value() == 7;
    EXPECT_EQ(found, keys);
}

TEST(HostileBinaryLists, ExpansionOfSharedStringsIsBoundedInBytes)
{
    // One string that many references share becomes one copy per reference. Its
    // bytes, and the list's others, are bounded by the list's size, 64 MiB, and 16
    // bytes for every byte of the list.
    static_assert(PlistGuard::MaxExpansionBytes == uint64_t(64) << 20);
    static_assert(PlistGuard::ExpansionBytesPerListByte == 16);
    const struct {
        const char* what;
        int stringBytes;
        uint64_t references;
        bool read;
    } cases[] = {
        {"1 KB 1,000 times", 1024, 1000, true},
        {"16 KB 1,000 times", 16 * 1024, 1000, true},
        {"1 KB 66,660 times: 68,259,841 bytes of 68,260,733", 1024, 66660, true},
        {"1 KB 66,661 times", 1024, 66661, false},
        {"64 KB 2,000 times: 128 MB", 64 * 1024, 2000, false},
        {"1 MB 100,000 times: 100 GB", 1024 * 1024, 100000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray list = FlatArray(c.references, QByteArray(c.stringBytes, 'x'));
        // The row stands where it says: the key "k" and every copy of the string.
        const uint64_t bytes = 1 + c.references * uint64_t(c.stringBytes);
        const uint64_t size = uint64_t(list.size());
        EXPECT_EQ(bytes <= size + PlistGuard::MostExpansionBytes(size), c.read);
        const CFObject read = CFObject::FromData(list);
        EXPECT_EQ(!read.IsNil(), c.read);
        if (c.read) {
            EXPECT_EQ(read.Value("k").Count(), int(c.references));
        }
    }
}

TEST(HostileXmlLists, NestingIsCountedAsLibplistReadsIt)
{
    // Closing tags that libplist skips, and so must not count against the depth.
    const struct {
        const char* what;
        QByteArray document;
    } refused[] = {
        {"closes inside a DOCTYPE internal subset", Hostile("P2-doctype-subset-depth-400.xml")},
        {"any DOCTYPE internal subset", XmlDocument("<array/>", "<!DOCTYPE plist [ <!ENTITY x \"y\"> ]>")},
        {"closes inside a processing instruction",
         XmlDocument(Nested(300, {}, "<?pi " + QByteArray("</array>").repeated(200) + " ?>"))},
        {"closes inside a quoted attribute", XmlDocument(Nested(300, "<dict x=\"</array></array>\"></dict>"))},
        {"closes inside a comment", XmlDocument(Nested(300, "<!-- </array></array> -->"))},
        {"too deep, plainly", XmlDocument(Nested(CFObject::MaxDepth + 1))},
    };
    for (const auto& r : refused) {
        EXPECT_TRUE(CFObject::FromData(r.document).IsNil()) << r.what;
        EXPECT_TRUE(CFObject::FromXML(r.document).IsNil()) << r.what;
    }
    const QByteArray standardDoctype =
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";
    const QByteArray deepest = XmlDocument(Nested(CFObject::MaxDepth), standardDoctype);
    EXPECT_EQ(Depth(CFObject::FromXML(deepest)), CFObject::MaxDepth);
    EXPECT_EQ(Depth(CFObject::FromData(deepest)), CFObject::MaxDepth);
}

namespace {

// A binary list of one object, encoded already.
QByteArray OneObject(const QByteArray& object)
{
    return List({object}, 1);
}

QByteArray Real64(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray out(1, char(0x23));
    AppendBE(out, bits, 8);
    return out;
}

QByteArray Date64(double seconds)
{
    QByteArray out = Real64(seconds);
    out[0] = char(0x33);
    return out;
}

QByteArray Int64(int64_t value)
{
    QByteArray out(1, char(0x13));
    AppendBE(out, uint64_t(value), 8);
    return out;
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST(HostileValues, EveryValueOfAValidListReadsAndIsWrittenBackAsItIs)
{
    // Values the guard once refused, so that a valid file of another application read
    // as damaged, and that libplist's own converters cannot take (its XML writer casts
    // reals and dates to 64-bit integers, negates the most negative integer). Each
    // reads, comes back through the binary form bit for bit, and through XML as the
    // text every reader takes back.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        QByteArray list;
        CFObject::Kind kind;
        double value;     // a real's or a date's
        int64_t integer;  // an integer's
        const char* xml;  // the XML element written
        double fromXml;   // a date as the XML form carries it back
    } cases[] = {
        {"+inf", OneObject(Real64(inf)), CFObject::Kind::Number, inf, 0, "<real>+infinity</real>", inf},
        {"-inf", OneObject(Real64(-inf)), CFObject::Kind::Number, -inf, 0, "<real>-infinity</real>", -inf},
        {"NaN", OneObject(Real64(nan)), CFObject::Kind::Number, nan, 0, "<real>nan</real>", nan},
        {"1e300", OneObject(Real64(1e300)), CFObject::Kind::Number, 1e300, 0, "<real>1.0000000000000001e+300</real>",
         1e300},
        {"1e19", OneObject(Real64(1e19)), CFObject::Kind::Number, 1e19, 0, "<real>1e+19</real>", 1e19},
        {"-0", OneObject(Real64(-0.0)), CFObject::Kind::Number, -0.0, 0, "<real>-0.0</real>", -0.0},
        {"max double", OneObject(Real64(std::numeric_limits<double>::max())), CFObject::Kind::Number,
         std::numeric_limits<double>::max(), 0, "<real>1.7976931348623157e+308</real>",
         std::numeric_limits<double>::max()},
        {"-2^63", OneObject(Int64(std::numeric_limits<int64_t>::min())), CFObject::Kind::Number, 0,
         std::numeric_limits<int64_t>::min(), "<integer>-9223372036854775808</integer>", 0},
        {"2^63-1", OneObject(Int64(std::numeric_limits<int64_t>::max())), CFObject::Kind::Number, 0,
         std::numeric_limits<int64_t>::max(), "<integer>9223372036854775807</integer>", 0},
        {"distant past", OneObject(Date64(-63114076800.0)), CFObject::Kind::Date, -63114076800.0, 0,
         "<date>0000-12-30T00:00:00Z</date>", -63114076800.0},
        {"distant future", OneObject(Date64(63113904000.0)), CFObject::Kind::Date, 63113904000.0, 0,
         "<date>4001-01-01T00:00:00Z</date>", 63113904000.0},
        {"a fraction before 2001", OneObject(Date64(-0.25)), CFObject::Kind::Date, -0.25, 0,
         "<date>2000-12-31T23:59:59Z</date>", -1.0},
        {"before the year 0", OneObject(Date64(-1e12)), CFObject::Kind::Date, -1e12, 0,
         "<date>0000-01-01T00:00:00Z</date>", -63145526400.0},
        {"after the year 9999", OneObject(Date64(1e300)), CFObject::Kind::Date, 1e300, 0,
         "<date>9999-12-31T23:59:59Z</date>", 252423993599.0},
        {"an infinite date", OneObject(Date64(-inf)), CFObject::Kind::Date, -inf, 0,
         "<date>0000-01-01T00:00:00Z</date>", -63145526400.0},
        {"a NaN date", OneObject(Date64(nan)), CFObject::Kind::Date, nan, 0, "<date>2001-01-01T00:00:00Z</date>", 0.0},
        {"XML -2^63", XmlDocument("<integer>-9223372036854775808</integer>"), CFObject::Kind::Number, 0,
         std::numeric_limits<int64_t>::min(), "<integer>-9223372036854775808</integer>", 0},
        {"XML nan", XmlDocument("<real>nan</real>"), CFObject::Kind::Number, nan, 0, "<real>nan</real>", nan},
        {"XML +infinity", XmlDocument("<real>+infinity</real>"), CFObject::Kind::Number, inf, 0,
         "<real>+infinity</real>", inf},
        {"XML year 0", XmlDocument("<date>0000-12-30T00:00:00Z</date>"), CFObject::Kind::Date, -63114076800.0, 0,
         "<date>0000-12-30T00:00:00Z</date>", -63114076800.0},
        {"XML 1e300", Hostile("L4-libplist-real-cast-1e300.xml"), CFObject::Kind::Number, 1e300, 0,
         "<real>1.0000000000000001e+300</real>", 1e300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CFObject read = CFObject::FromData(c.list);
        ASSERT_EQ(read.GetKind(), c.kind);
        const bool isDate = c.kind == CFObject::Kind::Date;
        const auto value = [&](const CFObject& o) { return isDate ? o.AbsoluteTime() : o.DoubleValue(); };
        const CFObject binary = CFObject::FromData(read.Binary());
        const CFObject xml = CFObject::FromData(read.XML());
        ASSERT_EQ(binary.GetKind(), c.kind);
        ASSERT_EQ(xml.GetKind(), c.kind) << read.XML().constData();
        EXPECT_TRUE(read.XML().contains(c.xml)) << read.XML().constData();
        if (read.IsFloat() || isDate) {
            EXPECT_TRUE(SameBits(value(read), c.value)) << value(read);
            EXPECT_TRUE(SameBits(value(binary), c.value)) << value(binary);
            EXPECT_TRUE(SameBits(value(xml), c.fromXml) || (std::isnan(c.fromXml) && std::isnan(value(xml))))
                << value(xml);
        } else {
            EXPECT_EQ(read.Int64Value(), c.integer);
            EXPECT_EQ(binary.Int64Value(), c.integer);
            EXPECT_EQ(xml.Int64Value(), c.integer);
        }
    }

    // What no reader converts stays refused: a year of five digits, an integer below
    // -2^63.
    EXPECT_TRUE(CFObject::FromData(XmlDocument("<date>+12345-01-01T00:00:00Z</date>")).IsNil());
    EXPECT_TRUE(CFObject::FromData(XmlDocument("<integer>-9223372036854775809</integer>")).IsNil());

    // Reals we make ourselves are kept as they are too.
    EXPECT_EQ(CFObject::NewReal(1e300).DoubleValue(), 1e300);
    EXPECT_EQ(CFObject::NewReal(-inf).DoubleValue(), -inf);
    EXPECT_TRUE(std::isnan(CFObject::FromData(CFObject::NewReal(nan).XML()).DoubleValue()));

    // A date far outside the 32-bit seconds is read back whole.
    const CFObject old = CFObject::FromData(Hostile("L1-libplist-date-cast-1900.xml"));
    ASSERT_EQ(old.GetKind(), CFObject::Kind::Date);
    const qint64 expected = QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch() - 978307200;
    EXPECT_EQ(old.AbsoluteTime(), double(expected));
    EXPECT_EQ(CFObject::NewDate(1.0e11).AbsoluteTime(), 1.0e11);
    EXPECT_EQ(CFObject::NewDate(-2.5).AbsoluteTime(), -3.0);  // whole seconds, rounded down

    // Empty data copies and writes like any other.
    const CFObject empty = CFObject::FromData(Hostile("L3-libplist-empty-data-memcpy.xml"));
    ASSERT_EQ(empty.GetKind(), CFObject::Kind::Data);
    EXPECT_TRUE(empty.Copy().DataValue().isEmpty());
    EXPECT_TRUE(CFObject::FromData(empty.Binary()).Equals(empty));
}

TEST(HostileValues, DictionaryHoldingAKeyTwiceKeepsTheLastCopy)
{
    const CFObject read = CFObject::FromData(Hostile("P4-duplicate-key.bplist"));
    ASSERT_EQ(read.GetKind(), CFObject::Kind::Dictionary);
    EXPECT_EQ(read.Count(), 1);
    EXPECT_EQ(read.Value("FuzzWritten").StringValue(), "old");
    EXPECT_EQ(read.XML().count("<key>FuzzWritten</key>"), 1);

    // Also in a dictionary further down.
    const CFObject nested =
        CFObject::FromData(XmlDocument("<array><dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
                                       "<key>a</key><integer>3</integer></dict></array>"));
    const CFObject dict = CFObject::FromData(nested.Binary()).ItemAt(0);
    EXPECT_EQ(dict.Keys().size(), 2);
    EXPECT_EQ(dict.Value("a").Int64Value(), 3);
}

TEST(HostileValues, TextThatIsNotUtf8IsNeverWrittenAsAnotherText)
{
    // libplist's binary writer turned such a string into an empty UTF-16 string that
    // its own reader refuses, and with it the whole list; written as its Latin-1
    // reading, it became another text, and a key another key ("abc\xff" beside a real
    // "abc\u00ff" became that one). A list other programs read keeps every text as
    // it is, or is not written at all.
    const CFObject read = CFObject::FromData(Hostile("P8-nonutf8-string.bplist"));
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.Value("B").StringBytes(), QByteArray("\xff"));
    EXPECT_TRUE(read.Binary().isEmpty());
    const CFObject viaXml = CFObject::FromData(read.XML());
    ASSERT_EQ(viaXml.Keys(), QStringList({"Key", "B"}));
    EXPECT_EQ(viaXml.Value("B").StringBytes(), QByteArray("\xff"));

    const struct {
        const char* what;
        QByteArray bytes;
        bool binary;  // whether a list other programs read keeps it
    } cases[] = {
        {"a byte that starts nothing", "a\xff\x62", false},
        {"a sequence cut short", "ab\xc3", false},
        {"an overlong slash", "\xc0\xaf", false},
        {"past the last code point", "\xf4\x90\x80\x80", false},
        {"two encoded surrogates that would pair", "\xed\xa0\xbd\xed\xb8\x80", false},
        // Lone surrogates, as our reader keeps them from a UTF-16 text, go back as the
        // UTF-16 units they were.
        {"a lone high surrogate", "\xed\xa0\x80", true},
        {"a lone low surrogate after text", "abc\xed\xb3\xbf", true},
        {"UTF-8", "caf\xc3\xa9 \xf0\x9f\x98\x80", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // {"v": bytes, bytes: [bytes]}: the bytes as a value, as a key and in an array.
        const QByteArray file = List(
            {Marker(0xD, 2) + Refs({1, 2, 2, 3}, 1), String8("v"), String8(c.bytes), Marker(0xA, 1) + Refs({2}, 1)}, 1);
        const CFObject original = CFObject::FromData(file);
        ASSERT_EQ(original.Count(), 2);
        const QByteArray binary = original.Binary();
        EXPECT_EQ(!binary.isEmpty(), c.binary);
        for (const QByteArray& written : {binary, original.XML()}) {
            if (written.isEmpty()) continue;
            const CFObject back = CFObject::FromData(written);
            ASSERT_EQ(back.Count(), 2);
            EXPECT_EQ(back.Value("v").StringBytes(), c.bytes);
            EXPECT_EQ(back.EntriesWithKeyBytes().back().first, c.bytes);
            EXPECT_EQ(back.EntriesWithKeyBytes().back().second.ItemAt(0).StringBytes(), c.bytes);
        }
    }

    // Two keys that would become one: no binary list keeps both, so none is written.
    const CFObject twins = CFObject::FromData(
        List({Marker(0xD, 2) + Refs({1, 2, 3, 3}, 1), String8("\xff"), String8("\xc3\xbf"), QByteArray("\x09", 1)}, 1));
    ASSERT_EQ(twins.Count(), 2);
    EXPECT_TRUE(twins.Binary().isEmpty());
    EXPECT_EQ(CFObject::FromData(twins.XML()).Count(), 2);
}

TEST(HostileValues, DictionaryEntriesInOneWalk)
{
    CFObject dict = CFObject::NewMutableDictionary();
    for (int i = 0; i < 50; ++i) dict.Set(QString("k%1").arg(i), CFObject::NewInteger(i));
    const auto entries = dict.Entries();
    ASSERT_EQ(entries.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(entries[size_t(i)].first, dict.KeyAt(i));
        EXPECT_EQ(entries[size_t(i)].second.Int64Value(), dict.ValueAt(i).Int64Value());
    }
    EXPECT_TRUE(CFObject::NewMutableArray().Entries().empty());
    EXPECT_TRUE(CFObject().Entries().empty());
}

TEST(FWDateLimits, TotalsNearTheEndsOfTheRangeStayCalendarDates)
{
    for (int64_t total : {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min() + 86399,
                          std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() - 86399}) {
        FWDate d = FWDate::FromTotalSeconds(total, 0);
        EXPECT_GE(d.Hour(), 0);
        EXPECT_LE(d.Hour(), 23);
        EXPECT_GE(d.Month(), 1);
        EXPECT_LE(d.Month(), 12);
        EXPECT_EQ(d.Year() < 0, total < 0) << total;
        d.SetGMTOffset(14);
        EXPECT_EQ(FWDate::FromTotalSeconds(d.TotalSeconds(), d.GMTOffset()), d);
        const FWDate fromUnix = FWDate::FromUnixTime(total, 1e300);
        EXPECT_GE(fromUnix.Minute(), 0);
        EXPECT_LE(fromUnix.Minute(), 59);
    }
}

TEST(HostileDictionaries, KeysSharingAHashReadWriteAndReadBackWhole)
{
    // 3,000 keys in one of libplist's 4,096 hash chains; the generator makes larger
    // ones, whose reading and writing took minutes (bench_plist measures the cost).
    const CFObject read = CFObject::FromData(Hostile("P10-colliding-keys-3000.bplist"));
    ASSERT_EQ(read.Count(), 3000);
    const QStringList keys = read.Keys();
    for (const QString& key : keys) ASSERT_TRUE(read.Value(key).BooleanValue()) << key.toStdString();
    EXPECT_FALSE(read.HasKey(keys.first() + "x"));

    const CFObject viaBinary = CFObject::FromData(read.Binary());
    const CFObject viaXml = CFObject::FromData(read.XML());
    EXPECT_EQ(viaBinary.Keys(), keys);
    EXPECT_EQ(viaXml.Keys(), keys);
    EXPECT_TRUE(viaBinary.Equals(read));
    EXPECT_TRUE(viaXml.Equals(read));

    // Changes to such a dictionary keep every other key in its place.
    CFObject changed = read.Copy();
    ASSERT_TRUE(changed.Set(keys[1500], CFObject::NewInteger(5)));
    ASSERT_TRUE(changed.Set("Added", CFObject::NewString("x")));
    ASSERT_TRUE(changed.Remove(keys[0]));
    EXPECT_FALSE(changed.Add(keys[2], CFObject::NewInteger(9)));
    ASSERT_EQ(changed.Count(), 3000);
    EXPECT_EQ(changed.KeyAt(0), keys[1]);
    EXPECT_EQ(changed.KeyAt(1499), keys[1500]);
    EXPECT_EQ(changed.Value(keys[1500]).Int64Value(), 5);
    EXPECT_EQ(changed.Value("Added").StringValue(), "x");
    EXPECT_TRUE(changed.Value(keys[2]).BooleanValue());
    EXPECT_FALSE(changed.HasKey(keys[0]));
    EXPECT_EQ(read.Count(), 3000);  // the copy changed alone
}

TEST(HostileDictionaries, LargeDictionariesAreReadAsLibplistReadsThem)
{
    // Every XML document goes through a reader of ours; it reads the structure of
    // every document exactly as libplist's own reader does, and every value libplist
    // reads as the form has it the same (values whose texts hold none, which
    // libplist reads as 0 or some date, are left out: PlistNumbers).
    const QByteArray many = [] {
        QByteArray keys;
        for (int i = 0; i < 300; ++i)
            keys += "<key>k" + QByteArray::number(i % 290) + "</key><integer>" + QByteArray::number(i) + "</integer>";
        return keys;
    }();
    const QByteArray documents[] = {
        XmlDocument("<dict>" + many + "</dict>"),
        XmlDocument("<dict><key>a</key>" + QByteArray("<dict>") + many + "</dict><key>b</key><array>" +
                    "<string>x &amp; &lt;y&gt; &#x263A; &#65;</string><key>as value</key><data> AAEC\nAw== </data>"
                    "<data></data><data/><date>2001-01-01T00:00:01Z</date>"
                    "<real>1.5</real><real>-0</real><integer>-5</integer><integer>18446744073709551615</integer>"
                    "<integer>0x10</integer><true/><false>ignored</false><string/>"
                    "<!-- a comment --><string>a<!-- in -->b<![CDATA[<c>&amp;]]></string></array></dict>"),
        // A key standing twice keeps the last value in the first place.
        XmlDocument("<dict><key>k5</key><string>first</string>" + many + "<key>k5</key><string>last</string></dict>"),
        // Keys after a root dictionary written empty go into it.
        XmlDocument("<dict/>" + many),
        "<dict>" + many + "</dict><dict><key>ignored</key><true/></dict>",
        XmlDocument("<dict>" + many + "</dict>") + "<plist><dict/></plist>",
        XmlDocument("<dict>" + many + "<key>dangling</key></dict>"),
        XmlDocument("<dict>" + many + "<key>k</key><plist><string>in plist</string></plist></dict>"),
        "<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"-//x//EN\" \"x.dtd\"><plist version=\"1.0\" a=\">\">"
        "<dict>" +
            many + "<key  >spaced</key  ><string >s</string ></dict></plist>",
        // Documents libplist refuses.
        XmlDocument("<dict>" + many + "<string>no key</string></dict>"),
        XmlDocument("<dict>" + many + "<key/><true/></dict>"),
        XmlDocument("<dict>" + many + "</array>"),
        XmlDocument("<dict>" + many + "<unknown/></dict>"),
        XmlDocument("<dict>" + many + "<string>&bogus;</string></dict>"),
        XmlDocument("<dict>" + many),
        XmlDocument("<dict>" + many + "</dict>").replace("</plist>", "</plist"),
        "text<dict>" + many + "</dict>",
    };
    for (const QByteArray& document : documents) {
        SCOPED_TRACE(document.right(120).toStdString());
        plist_t theirs = nullptr;
        {
            // libplist's own reader reads reals as written only in the C locale.
            const CLocale::Scope cLocale;
            plist_from_xml(document.constData(), uint32_t(document.size()), &theirs);
        }
        plist_t ours = PlistXmlReader::Read(document.constData(), size_t(document.size()));
        ASSERT_EQ(ours == nullptr, theirs == nullptr);
        if (ours) {
            EXPECT_EQ(PlistGuard::Xml(ours), PlistGuard::Xml(theirs));
        }
        // And the guard, which hands such a document to ours, reads it the same.
        plist_t guarded = PlistGuard::Parse(document.constData(), size_t(document.size()), false);
        EXPECT_EQ(guarded == nullptr, theirs == nullptr);
        if (guarded && theirs) {
            EXPECT_EQ(PlistGuard::Xml(guarded), PlistGuard::Xml(theirs));
        }
        for (plist_t tree : {theirs, ours, guarded})
            if (tree) plist_free(tree);
    }
}

namespace {

QByteArray TruePairs(int from, int count)
{
    QByteArray pairs;
    for (int i = from; i < from + count; ++i) pairs += "<key>k" + QByteArray::number(i) + "</key><true/>";
    return pairs;
}

QByteArray IntegerArray(int items)
{
    QByteArray array = "<array>";
    for (int i = 0; i < items; ++i) array += "<integer>" + QByteArray::number(i) + "</integer>";
    return array + "</array>";
}

// levels dictionaries, each holding its child first and then 251 keys, around inner.
QByteArray Chain(int levels, const QByteArray& inner)
{
    return QByteArray("<dict><key>child</key>").repeated(levels) + inner +
           (TruePairs(0, 251) + "</dict>").repeated(levels);
}

// Ours is the tree libplist's own reader made, value for value, nothing dropped, and
// every key a key node, as libplist's own are (the empty one too).
void ExpectTheTreeLibplistReads(plist_t ours, plist_t theirs, const PlistGuard::ReadNotes& notes)
{
    EXPECT_EQ(PlistGuard::Xml(ours), PlistGuard::Xml(theirs));
    EXPECT_EQ(notes.dropped, 0u);
    if (plist_get_node_type(ours) != PLIST_DICT) return;
    PlistGuard::ForEachNodePair(ours, [&](const char* key, plist_t value) {
        EXPECT_EQ(plist_get_node_type(plist_dict_item_get_key(value)), PLIST_KEY) << key;
        return true;
    });
}

// Whether the guard reads the binary list; where it does, its tree is the one
// libplist's own reader makes of it, with `size` items or pairs at its root where
// that is given.
bool ReadAsLibplistReadsIt(const QByteArray& list, std::optional<uint32_t> size = std::nullopt)
{
    PlistGuard::ReadNotes notes;
    plist_t ours = PlistGuard::Parse(list.constData(), size_t(list.size()), true, &notes);
    if (!ours) return false;
    if (size) {
        EXPECT_EQ(plist_get_node_type(ours) == PLIST_ARRAY ? plist_array_get_size(ours) : plist_dict_get_size(ours),
                  *size);
    }
    plist_t theirs = nullptr;
    plist_from_bin(list.constData(), uint32_t(list.size()), &theirs);
    EXPECT_NE(theirs, nullptr);
    if (theirs) {
        ExpectTheTreeLibplistReads(ours, theirs, notes);
        plist_free(theirs);
    }
    plist_free(ours);
    return true;
}

}  // namespace

TEST(HostileDictionaries, EveryElementIsReadTwiceAtMostAndNoTreeIsLaidOutAgain)
{
    // A dictionary past the size libplist hashes is made pair by pair by a maker of
    // its own; whatever stands in it, or holds it, no element is read again and again
    // and no tree is made a second time. Counted, not timed: the tags read to look
    // the document over, the tags read to make the tree (an element's start and end
    // apart), the readings of each leaf (one) and the decodings of each data (one).
    const QByteArray large = "<dict>" + TruePairs(0, 300) + "</dict>";
    // Texts and data among the first values of a dictionary that turns out large.
    const auto textsFirst = [](int pairs, const QByteArray& then) {
        QByteArray texts;
        for (int i = 0; i < pairs; ++i)
            texts += "<key>t" + QByteArray::number(i) + "</key>" +
                     (i % 2 ? "<data>AAECAwQF</data>" : "<string>text &amp; " + QByteArray::number(i) + "</string>");
        return "<dict>" + texts + then + "</dict>";
    };
    const struct {
        const char* what;
        QByteArray document;
    } cases[] = {
        {"40 nested, each holding its child first", XmlDocument(Chain(40, "<dict>" + TruePairs(0, 251) + "</dict>"))},
        {"40 nested around 3,000 keys", XmlDocument(Chain(40, "<dict>" + TruePairs(0, 3000) + "</dict>"))},
        {"the first 260 values arrays",
         [] {
             QByteArray pairs;
             for (int i = 0; i < 260; ++i) pairs += "<key>a" + QByteArray::number(i) + "</key>" + IntegerArray(30);
             return XmlDocument("<dict>" + pairs + TruePairs(0, 140) + "</dict>");
         }()},
        {"the first value an array of 20,000",
         XmlDocument("<dict><key>long</key>" + IntegerArray(20000) + TruePairs(0, 299) + "</dict>")},
        {"large dictionaries in an array in one",
         XmlDocument("<dict><key>list</key><array>" + large + "<string>s</string>" + large + "</array>" +
                     TruePairs(0, 300) + "</dict>")},
        {"a large dictionary in a small one in a large one",
         XmlDocument("<dict><key>small</key><dict><key>x</key><array/><key>large</key>" + large + "</dict>" +
                     TruePairs(0, 300) + "</dict>")},
        {"chains in an array", XmlDocument("<array>" + Chain(5, large) + Chain(5, "<array/>") + "</array>")},
        {"pairs after a root written empty", XmlDocument("<dict/><key>first</key>" + IntegerArray(50) + "<key>c</key>" +
                                                         Chain(3, large) + TruePairs(0, 300))},
        // Keys that share one chain of libplist's table: a large dictionary in them
        // is made by our maker, never put in by libplist's setter.
        {"large ones in keys sharing a hash",
         [&] {
             QByteArray colliding;
             for (int i = 0; i < 300; ++i) colliding += "<key>" + CollidingKey(i, 9) + "</key><integer>7</integer>";
             QByteArray chain = large;
             for (int level = 0; level < 20; ++level) chain = "<dict><key>c</key>" + chain + colliding + "</dict>";
             return XmlDocument(chain);
         }()},
        {"texts and data first, then keys", XmlDocument(textsFirst(250, TruePairs(0, 10)))},
        {"texts and data first, then an array",
         XmlDocument(textsFirst(100, "<key>a</key>" + IntegerArray(3) + TruePairs(0, 200)))},
        {"texts and data past the size", XmlDocument(textsFirst(600, {}))},
        {"texts and data in a large one in a large one",
         XmlDocument("<dict><key>inner</key>" + textsFirst(260, {}) + TruePairs(0, 300) + "</dict>")},
        {"texts and data in an array in a large one",
         XmlDocument("<dict><key>list</key><array>" + textsFirst(10, {}) + textsFirst(260, {}) + "</array>" +
                     TruePairs(0, 300) + "</dict>")},
        {"wrapped in plist elements",
         XmlDocument("<dict><key>a</key><plist>" + IntegerArray(10) + "</plist><key>b</key><plist>" + Chain(2, large) +
                     "</plist>" + TruePairs(0, 300) + "</dict>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray& document = c.document;
        const uint64_t tags = uint64_t(document.count('<'));
        PlistXmlReader::Work work;
        PlistGuard::ReadNotes notes;
        plist_t ours = PlistXmlReader::Read(document.constData(), size_t(document.size()), &notes, &work);
        plist_t theirs = nullptr;
        plist_from_xml(document.constData(), uint32_t(document.size()), &theirs);
        ASSERT_TRUE(ours);
        ASSERT_TRUE(theirs);
        ExpectTheTreeLibplistReads(ours, theirs, notes);
        EXPECT_LE(work.elementsScanned, tags);
        EXPECT_LE(work.elementsRead, 2 * tags);
        EXPECT_LE(work.mostLeafReadings, 1u);
        EXPECT_LE(work.mostDataDecodings, 1u);
        plist_free(ours);
        plist_free(theirs);
    }

    // The seed the fuzzers start from: a large dictionary whose first container
    // comes after a hundred leaves, with containers, large ones and a key twice
    // after that.
    PlistGuard::ReadNotes late;
    const CFObject seed = CFObject::FromData(Hostile("P22-large-dicts-learnt-late.xml"), &late);
    EXPECT_EQ(late.dropped, 0u);
    EXPECT_EQ(seed.Count(), 265);
    EXPECT_EQ(seed.Keys().indexOf("a3"), 3);
    EXPECT_EQ(seed.Value("a3").GetKind(), CFObject::Kind::Number);
    EXPECT_EQ(seed.Value("a2").GetKind(), CFObject::Kind::Date);
    EXPECT_EQ(seed.Value("first").Count(), 3);
    EXPECT_EQ(seed.Value("small").Value("s").ItemAt(2).Value("x").DoubleValue(), 3.5);
    EXPECT_EQ(seed.Value("large").Count(), 260);
    EXPECT_EQ(seed.Value("chain").Count(), 252);
    EXPECT_EQ(seed.Value("chain").Value("c").Value("l259").Int64Value(), 7);

    // A document that holds too few keys for a large dictionary is not looked over.
    PlistXmlReader::Work work;
    const QByteArray small = XmlDocument("<dict>" + TruePairs(0, 250) + "</dict>");
    plist_t read = PlistXmlReader::Read(small.constData(), size_t(small.size()), nullptr, &work);
    ASSERT_TRUE(read);
    EXPECT_EQ(plist_dict_get_size(read), 250u);
    EXPECT_EQ(work.elementsScanned, 0u);
    plist_free(read);
}

TEST(HostileDictionaries, AValueNoTreeKeepsIsCheckedAsAnyOther)
{
    // A container whose pair no tree keeps (a copy of a key that a later one
    // replaces, or a key holding a NUL) is still part of the document: a fault in
    // it refuses the document at every size of dictionary and at any depth, as
    // libplist refuses it, and the same container without the fault reads.
    // (libplist reads a key holding a NUL as no reader should: compared with it
    // only where the other copy of the key wins.)
    const struct {
        const char* text;
        bool refused;
    } texts[] = {
        {"&bogus;", true},
        {"&#x110000;", true},
        {"&#1114112;", true},
        {"&amp no end", true},
        {"a<b/>", true},
        {"a</strin", true},
        {"&amp;&#x10FFFF;<!-- &bogus; -->", false},
    };
    const char* const holders[] = {
        "<array><string>%</string></array>",
        "<dict><key>%</key><true/></dict>",
        "<array><dict><key>x</key><array><integer>1</integer><string>%</string></array></dict></array>",
    };
    const struct {
        const char* what;
        QByteArray before, after;
        bool compared;
    } places[] = {
        {"a copy that loses", "<key>twice</key>", "<key>twice</key><true/>", true},
        {"a key holding a NUL", "<key>a&#0;b</key>", {}, false},
    };
    for (const int size : {10, 300}) {
        for (const bool fillerFirst : {false, true}) {
            for (const auto& place : places) {
                for (const char* holder : holders) {
                    for (const auto& text : texts) {
                        const QByteArray pair = place.before + QByteArray(holder).replace("%", text.text);
                        const QByteArray dict = "<dict>" +
                                                (fillerFirst ? TruePairs(0, size) + pair : pair + TruePairs(0, size)) +
                                                place.after + "</dict>";
                        for (const QByteArray& body :
                             {dict, "<dict><key>outer</key>" + dict + TruePairs(0, 300) + "</dict>",
                              "<array><true/>" + dict + "</array>"}) {
                            SCOPED_TRACE(std::string(place.what) + ", " + std::to_string(size) + " pairs" +
                                         (fillerFirst ? " before it: " : " after it: ") + body.left(200).toStdString());
                            const QByteArray document = XmlDocument(body);
                            plist_t ours = PlistXmlReader::Read(document.constData(), size_t(document.size()));
                            EXPECT_EQ(ours == nullptr, text.refused);
                            if (ours) plist_free(ours);
                            if (!place.compared) continue;
                            plist_t theirs = nullptr;
                            plist_from_xml(document.constData(), uint32_t(document.size()), &theirs);
                            EXPECT_EQ(theirs == nullptr, text.refused);
                            if (theirs) plist_free(theirs);
                        }
                    }
                }
            }
        }
    }
}

// Keys are stored as C strings: a key with a NUL in it would read back as another
// key, so it is refused at every size of dictionary, and never stands twice.
TEST(HostileDictionaries, AKeyWithANulIsNeverStored)
{
    for (const int size : {10, 300}) {
        SCOPED_TRACE(size);
        CFObject dict = CFObject::NewMutableDictionary();
        for (int i = 0; i < size; ++i) ASSERT_TRUE(dict.Set("k" + QString::number(i), CFObject::NewInteger(i)));
        const QString withNul = QStringLiteral("k1") + QChar(0) + QStringLiteral("x");
        EXPECT_FALSE(dict.Set(withNul, CFObject::NewInteger(99)));
        EXPECT_FALSE(dict.Add(withNul, CFObject::NewInteger(99)));
        EXPECT_EQ(dict.Count(), size);
        EXPECT_EQ(dict.Value("k1").Int64Value(), 1);
        EXPECT_FALSE(dict.Binary().isEmpty());

        std::vector<std::pair<std::string, plist_t>> pairs;
        // Appended rather than "k" + std::to_string(i): for that form GCC 12 at -O3
        // warns of overlapping copies inside std::string that cannot happen.
        for (int i = 0; i < size; ++i)
            pairs.emplace_back(std::string("k").append(std::to_string(i)), plist_new_uint(uint64_t(i)));
        pairs.emplace_back(std::string("k1\0x", 4), plist_new_uint(99));
        plist_t made = PlistGuard::NewDictionary(std::move(pairs), PlistGuard::DuplicateKeys::FirstWins);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(plist_dict_get_size(made), uint32_t(size));
        uint64_t one = 0;
        plist_get_uint_val(plist_dict_get_item(made, "k1"), &one);
        EXPECT_EQ(one, 1u);
        plist_free(made);
    }
}

TEST(HostileDates, YearsBeforeTheYear1000KeepFourDigits)
{
    // libplist's XML writer wrote the year 1 as "1-01-01T...", which other readers
    // refuse; a date the form cannot hold is written as the nearest one it can.
    const struct {
        const char* date;
        const char* written;
    } cases[] = {
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"}, {"0012-03-04T05:06:07Z", "0012-03-04T05:06:07Z"},
        {"0999-12-31T23:59:59Z", "0999-12-31T23:59:59Z"}, {"1000-01-01T00:00:00Z", "1000-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"}, {"0000-06-15T00:00:00Z", "0000-06-15T00:00:00Z"},
        {"0000-02-29T12:00:00Z", "0000-02-29T12:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        const CFObject read =
            CFObject::FromData(XmlDocument(QByteArray("<dict><key>D</key><date>") + c.date + "</date></dict>"));
        ASSERT_EQ(read.Count(), 1);
        const QByteArray xml = read.XML();
        EXPECT_TRUE(xml.contains(QByteArray("<date>") + c.written + "</date>")) << xml.constData();
        const CFObject back = CFObject::FromData(xml);
        ASSERT_EQ(back.Count(), 1);
        const CFObject binary = CFObject::FromData(read.Binary());
        ASSERT_EQ(binary.Count(), 1);
        EXPECT_EQ(binary.Value("D").AbsoluteTime(), read.Value("D").AbsoluteTime());
        // Qt's calendar has no year 0: the year before 1 is -1.
        QDateTime expected = QDateTime::fromString(QString::fromLatin1(c.written + 4).prepend("2000"), Qt::ISODate);
        const int year = QByteArray(c.written, 4).toInt();
        expected.setDate(QDate(year == 0 ? -1 : year, expected.date().month(), expected.date().day()));
        ASSERT_TRUE(expected.isValid());
        EXPECT_EQ(back.Value("D").AbsoluteTime(),
                  double(expected.toSecsSinceEpoch() -
                         QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()));
    }
    // Dates made here keep their seconds exactly, at both ends of the calendar.
    for (const double seconds : {-63113904000.0, -2000000000.0, 0.0, 3000000000.0, 252423993599.0}) {
        const CFObject date = CFObject::NewDate(seconds);
        EXPECT_EQ(date.AbsoluteTime(), seconds);
        EXPECT_EQ(CFObject::FromData(date.Binary()).AbsoluteTime(), seconds);
        EXPECT_EQ(CFObject::FromData(date.XML()).AbsoluteTime(), seconds);
    }
}

TEST(PlistXmlWriter, LaysOutOrdinaryListsAsLibplistDoes)
{
    // Files written before keep their bytes: for every value libplist's own writer
    // takes safely, ours writes what it wrote.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "text", plist_new_string("a <b> & \"c\" 'd' caf\xc3\xa9"));
    plist_dict_set_item(root, "empty text", plist_new_string(""));
    plist_dict_set_item(root, "key <&>", plist_new_bool(1));
    plist_dict_set_item(root, "no", plist_new_bool(0));
    plist_dict_set_item(root, "empty array", plist_new_array());
    plist_dict_set_item(root, "empty dict", plist_new_dict());
    plist_dict_set_item(root, "uid", plist_new_uid(42));
    plist_t numbers = plist_new_array();
    for (const int64_t i : {int64_t(0), int64_t(1), int64_t(-1), int64_t(1) << 62, -(int64_t(1) << 62)})
        plist_array_append_item(numbers, plist_new_uint(uint64_t(i)));
    for (const double d : {0.5, 1.0 / 3, 1e-300, 123456789.125, -2.75, 1e15, 6.02e23})
        plist_array_append_item(numbers, plist_new_real(d));
    for (const int32_t seconds : {0, 1, -1, 86399, -978307200, 1000000000, std::numeric_limits<int32_t>::max()})
        plist_array_append_item(numbers, plist_new_date(seconds, 0));
    plist_dict_set_item(root, "numbers", numbers);
    // Data of every length of a line and more, at every depth the indent is capped at.
    plist_t at = root;
    for (int depth = 0; depth <= 10; ++depth) {
        plist_t level = plist_new_array();
        for (const int length : {0, 1, 2, 3, 4, 26, 27, 28, 57, 58, 59, 100})
            plist_array_append_item(
                level, plist_new_data(QByteArray(length, char('a' + depth)).constData(), uint64_t(length)));
        if (plist_get_node_type(at) == PLIST_DICT)
            plist_dict_set_item(at, "deeper", level);
        else
            plist_array_append_item(at, level);
        at = level;
    }
    char* theirs = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &theirs, &length);
    const std::string ours = PlistGuard::Xml(root);
    EXPECT_EQ(ours, std::string(theirs, length));
    std::free(theirs);
    plist_free(root);
}

TEST(HostileValues, AKeyOrStringThatBeginsWithAByteOrderMarkKeepsIt)
{
    // QString::fromUtf8 drops a byte-order mark at the start: "\ufeffabc" read as
    // "abc", so the keys read twice as "abc" and a look-up by either found one value.
    const QString bom = QString(QChar(0xFEFF)) + "abc";
    CFObject read = CFObject::FromData(Hostile("P14-bom-key.bplist"));
    ASSERT_EQ(read.Count(), 3);
    QStringList keys = read.Keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"abc", "other", bom}));
    for (const auto& [key, value] : read.Entries()) EXPECT_TRUE(value.Equals(read.Value(key))) << key.size();
    EXPECT_EQ(read.Value(bom).Int64Value(), 2);
    EXPECT_TRUE(read.Remove(bom));
    EXPECT_EQ(read.Keys(), QStringList({"abc", "other"}));
    EXPECT_EQ(CFObject::NewString(bom).StringValue(), bom);
}

// libplist reads the binary lists whose every value it reads as it stands, our own
// reader the others: on every list, ours gives what the guard gives.
TEST(HostileDictionaries, OurBinaryReaderReadsWhatLibplistReadsAsItStands)
{
    // Lists whose every value libplist's own reader reads as it stands: ours reads
    // the same tree, value for value. (What it reads otherwise is ours alone: a key
    // twice, a lone surrogate, a 16-byte integer that is negative or out of range, a
    // wide UID; their own tests read them.)
    std::vector<QByteArray> lists;
    for (const char* name : {"P6-flat-array-30000.bplist", "P8-nonutf8-string.bplist", "P9-nonutf8-mixed.bplist",
                             "P10-colliding-keys-3000.bplist", "P12-distant-past.bplist", "P13-extreme-values.bplist",
                             "P14-bom-key.bplist"})
        lists.push_back(Hostile(name));
    CFObject made = CFObject::NewMutableDictionary();
    made.Set("date", CFObject::NewDate(-1e12));
    made.Set("real", CFObject::NewReal(-0.0));
    made.Set("data", CFObject::NewData(QByteArray(300, 'x')));
    made.Set("empty", CFObject::NewData(QByteArray()));
    made.Set("", CFObject::NewString(QString()));
    made.Set("negative", CFObject::NewInteger(std::numeric_limits<int64_t>::min()));
    made.Set("text", CFObject::NewString(QStringLiteral("caf\u00e9 \U0001F600")));
    CFObject items = CFObject::NewMutableArray();
    for (int i = 0; i < 150; ++i) items.Append(CFObject::NewString(QString::number(i)));
    made.Set("items", items);
    lists.push_back(made.Binary());
    for (const QByteArray& list : lists) EXPECT_TRUE(ReadAsLibplistReadsIt(list));
}

namespace {

// An array of n integers, none shared: n + 1 objects, as many nodes.
QByteArray OwnIntegers(uint64_t n)
{
    Objects objects;
    objects.Integers(n);
    return objects.Laid();
}

// A dictionary of n keys, each holding its own integer, alone or in an array of its
// own: 2n + 1 or 3n + 1 objects, as many nodes.
QByteArray KeysOfOwnValues(uint64_t n, bool inArrays)
{
    Objects objects;
    objects.Add(Marker(0xD, n));
    QList<uint64_t> keys, values;
    for (uint64_t i = 0; i < n; ++i) {
        keys.append(objects.Add(String8("key" + QByteArray::number(qulonglong(i)).rightJustified(6, '0'))));
        const uint64_t array = inArrays ? objects.Add(Marker(0xA, 1)) : 0;
        const uint64_t integer = objects.Add(Int32(i));
        if (inArrays) objects.list[qsizetype(array)] += Refs({integer}, 4);
        values.append(inArrays ? array : integer);
    }
    objects.list[0] += Refs(keys, 4) + Refs(values, 4);
    return objects.Laid();
}

// [n integers, [one object, referred to `refs` times]]: refs - 1 copies of it.
QByteArray IntegersBesideShared(uint64_t n, uint64_t refs, const QByteArray& shared = String8("shared"))
{
    Objects objects;
    objects.Add(Marker(0xA, 2));
    const uint64_t integers = objects.Integers(n);
    const uint64_t object = objects.Add(shared);
    objects.list[0] += Refs({integers, objects.Referring(refs, object)}, 4);
    return objects.Laid();
}

// An array referring `refs` times to one array of `items` integers of its own:
// (refs - 1) * (items + 1) copies.
QByteArray SharedArray(uint64_t items, uint64_t refs)
{
    Objects objects;
    objects.Add(Marker(0xA, refs));
    const uint64_t shared = objects.Integers(items);
    objects.list[0] += Refs(QList<uint64_t>(qsizetype(refs), shared), 4);
    return objects.Laid();
}

// An array referring `refs` times to one array of `items` references to one string:
// (refs - 1) * (items + 1) nodes of the shared array read again.
QByteArray SharedArrayOfOneString(uint64_t items, uint64_t refs)
{
    Objects objects;
    objects.Add(Marker(0xA, refs));
    const uint64_t string = objects.Add(String8("shared"));
    const uint64_t shared = objects.Referring(items, string);
    objects.list[0] += Refs(QList<uint64_t>(qsizetype(refs), shared), 4);
    return objects.Laid();
}

// An array referring `refs` times to one dictionary {"k": 1}: 3 * (refs - 1) nodes
// of the dictionary read again, its key and value among them.
QByteArray SharedDictionary(uint64_t refs)
{
    Objects objects;
    objects.Add(Marker(0xA, refs));
    const uint64_t key = objects.Add(String8("k"));
    const uint64_t value = objects.Add(Int32(1));
    const uint64_t shared = objects.Add(Marker(0xD, 1) + Refs({key, value}, 4));
    objects.list[0] += Refs(QList<uint64_t>(qsizetype(refs), shared), 4);
    return objects.Laid();
}

// [[one string, referred to `refs` times], {"k": 1}, {"k": 2}], the two dictionaries'
// keys one object: refs copies, the last of them a key.
QByteArray SharedStringAndKey(uint64_t refs)
{
    Objects objects;
    objects.Add(Marker(0xA, 3));
    const uint64_t string = objects.Add(String8("shared"));
    const uint64_t strings = objects.Referring(refs, string);
    const uint64_t key = objects.Add(String8("k"));
    const uint64_t first = objects.Add(Marker(0xD, 1) + Refs({key, key + 2}, 4));
    objects.Add(Int32(1));
    const uint64_t second = objects.Add(Marker(0xD, 1) + Refs({key, key + 4}, 4));
    objects.Add(Int32(2));
    objects.list[0] += Refs({strings, first, second}, 4);
    return objects.Laid();
}

}  // namespace

TEST(HostileBinaryLists, OnlyCopiesOfSharedContainersCountAgainstTheExpansionBound)
{
    // Every reference a list holds makes one node, however many there are and
    // whatever they refer to: a key or any other leaf shared by many references is
    // one node each, as a writer means it. What a shared container adds when it is
    // read again, every node of it, is bounded: 2^19 nodes, and one for every two
    // bytes of the list. A list read is the tree libplist's own reader makes of it.
    static_assert(PlistGuard::MaxExpandedNodes == uint64_t(1) << 19);
    static_assert(PlistGuard::ListBytesPerExpandedNode == 2);
    constexpr uint64_t bound = PlistGuard::MaxExpandedNodes;
    const QByteArray emptyArray = Marker(0xA, 0);
    // An array of n references of one byte to one empty array: n - 1 copies.
    const auto emptyArrays = [&](uint64_t n) { return List({ArrayOfOne(n, 1), emptyArray}, 1); };
    const struct {
        const char* what;
        QByteArray list;
        uint64_t copies;  // the nodes that shared containers read again add
        bool read;
    } cases[] = {
        {"600,000 integers, none shared", OwnIntegers(600000), 0, true},
        {"240,000 keys, each holding an array of its own integer", KeysOfOwnValues(240000, true), 0, true},
        {"300,000 keys, each holding its own integer", KeysOfOwnValues(300000, false), 0, true},
        // A shared leaf is never expansion: these were refused while every later
        // reference to any object counted.
        {"600,000 integers beside a string copied 2^19 times", IntegersBesideShared(600000, bound + 1), 0, true},
        {"600,000 integers beside a string copied 2^19 + 1 times", IntegersBesideShared(600000, bound + 2), 0, true},
        {"a string copied 2^19 - 1 times and a key once", SharedStringAndKey(bound), 0, true},
        {"a string copied 2^19 times and a key once", SharedStringAndKey(bound + 1), 0, true},
        {"a string copied 1,099,999 times by references of a byte, past the 1,074,322 its containers might add",
         FlatArray(1100000), 0, true},
        // Shared containers, at the bound's edge.
        {"600,000 integers beside an empty array copied 2^19 times",
         IntegersBesideShared(600000, bound + 1, emptyArray), bound, true},
        {"600,000 integers beside an empty array copied 2^19 + 1 times: within the bound of their 9.9 MB",
         IntegersBesideShared(600000, bound + 2, emptyArray), bound + 1, true},
        {"an empty array copied 1,048,632 times by references of a byte: the bound", emptyArrays(1048633), 1048632,
         true},
        {"an empty array copied 1,048,633 times by references of a byte", emptyArrays(1048634), 1048633, false},
        {"an array of 1,023 integers copied 519 times: 531,456 nodes of 532,007", SharedArray(1023, 520), 519 * 1024,
         true},
        {"an array of 1,023 integers copied 520 times", SharedArray(1023, 521), 520 * 1024, false},
        {"an array of 1,023 references to a string copied 515 times: 527,360 nodes of 527,401",
         SharedArrayOfOneString(1023, 516), 515 * 1024, true},
        {"an array of 1,023 references to a string copied 516 times", SharedArrayOfOneString(1023, 517), 516 * 1024,
         false},
        {"a dictionary of one pair copied 524,329 times: the bound, 1,572,987 nodes", SharedDictionary(524330),
         3 * 524329, true},
        {"a dictionary of one pair copied 524,330 times", SharedDictionary(524331), 3 * 524330, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The row stands where it says, by the bound of its own size.
        EXPECT_EQ(c.copies <= PlistGuard::MostExpandedNodes(uint64_t(c.list.size())), c.read);
        EXPECT_EQ(ReadAsLibplistReadsIt(c.list), c.read);
    }
}

namespace {

// A dictionary of n keys ("key000000" on) whose values are the integers 0 to
// `values` - 1 in turn, byte for byte as a binary writer lays it out: each integer
// once. 2n + 1 nodes.
QByteArray KeysOfFewValues(uint64_t n, uint64_t values)
{
    Objects objects;
    objects.Add(WrittenMarker(0xD, n));
    QList<uint64_t> keys, valueRefs;
    for (uint64_t i = 0; i < n; ++i)
        keys.append(objects.Add(String8("key" + QByteArray::number(qulonglong(i)).rightJustified(6, '0'))));
    const uint64_t first = uint64_t(objects.list.size());
    for (uint64_t v = 0; v < values; ++v) objects.Add(WrittenInteger(v));
    for (uint64_t i = 0; i < n; ++i) valueRefs.append(first + i % values);
    objects.list[0] += Refs(keys, 4) + Refs(valueRefs, 4);
    return objects.Laid();
}

}  // namespace

TEST(HostileBinaryLists, KeysAndValuesAWriterStoresOnceAreReadAsLibplistReadsThem)
{
    // A binary writer stores each distinct key, and each distinct value, once, and
    // every dictionary refers to them: the tree has one node a reference, however
    // many references share an object, and is read whole. Python's plistlib stores
    // once a container that many places hold too: each place reads it again, which
    // the bounds of a list of its size hold, in nodes and in the bytes of the keys.
    // (Each list made when it is read: two trees of one are memory enough.)
    const struct {
        const char* what;
        QByteArray (*list)();
        uint32_t size;
    } cases[] = {
        {"1,800 dictionaries of 300 keys", [] { return DictionariesSharingTheirKeys(1800, 300); }, 1800},
        {"4,000 dictionaries of 300 keys", [] { return DictionariesSharingTheirKeys(4000, 300); }, 4000},
        {"960,000 keys of 10 values", [] { return KeysOfFewValues(960000, 10); }, 960000},
        {"4,000 dictionaries of 300 keys of 60 characters, every value true: 72 MB of keys from 4.9 MB",
         [] { return DictionariesSharingTheirKeys(4000, 300, 60, false); }, 4000},
        {"a keyed archive of 80,000 objects holding one class dictionary: 560,000 nodes read again",
         [] { return ArchiveSharingItsClass(80000); }, 4},
        {"a keyed archive of 200,000 objects holding one class dictionary: 1,400,000 nodes read again",
         [] { return ArchiveSharingItsClass(200000); }, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(ReadAsLibplistReadsIt(c.list(), c.size));
    }
}

namespace {

// [n integers, 30 arrays each holding the next twice].
QByteArray IntegersBesideDoubling(uint64_t n)
{
    Objects objects;
    objects.Add(Marker(0xA, 2));
    const uint64_t integers = objects.Integers(n);
    const uint64_t doubling = objects.Doubling(30);
    objects.list[0] += Refs({integers, doubling}, 4);
    return objects.Laid();
}

// [n dictionaries of 300 keys sharing them, 30 arrays each holding the next twice].
QByteArray SharedKeysBesideDoubling(uint64_t n)
{
    Objects objects;
    objects.Add(Marker(0xA, 2));
    const uint64_t dictionaries = objects.DictionariesSharingTheirKeys(n, 300);
    const uint64_t doubling = objects.Doubling(30);
    objects.list[0] += Refs({dictionaries, doubling}, 4);
    return objects.Laid();
}

// What reading the list gave in a process of its own whose address space may grow
// by `room` bytes at most: 0 where the list is refused, 1 where it is read, 2 where
// no limit could be set, 3 where the reading ran out of memory; 128 and the signal
// that ended it, or -1 where no process could be made.
int ReadWithin(const QByteArray& list, uint64_t room)
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    bool ok = false;
    const uint64_t pages = statm.readAll().split(' ').value(0).toULongLong(&ok);
    if (!ok) return -1;
    const rlim_t most = rlim_t(pages * uint64_t(::sysconf(_SC_PAGESIZE)) + room);
    const rlimit limit{most, most};
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
        try {
            const plist_t read = PlistGuard::Parse(list.constData(), size_t(list.size()), true);
            ::_exit(read ? 1 : 0);
        } catch (const std::bad_alloc&) {
            ::_exit(3);
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(HostileBinaryLists, ExpansionPastTheBoundIsRefusedBeforeTheTreeIsMade)
{
    // The full tree of 30 arrays each holding the next twice has 2^31 nodes, more
    // than any memory holds; a reading that made it, or much of it, before it looked
    // at the bound runs out of the room given: what the bounds let a list of its size
    // cost (PlistGuard.h: about 190 bytes a byte of the list, and the constants' 2^19
    // nodes and 64 MiB), with some to spare. The budget's copies and a large list's
    // own references fit in it, keys shared a million times among them. A list a
    // writer makes by storing shared things once reads in a fixed multiple of its
    // size, and one laid out to cost more than its size is refused in a small room.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps memory an address space limit would count";
#endif
    const auto allowed = [](const QByteArray& list) { return (uint64_t(256) << 20) + 256 * uint64_t(list.size()); };
    const auto multiple = [](const QByteArray& list) { return 100 * uint64_t(list.size()); };
    constexpr uint64_t small = uint64_t(128) << 20;
    const struct {
        const char* what;
        QByteArray list;
        uint64_t (*room)(const QByteArray&);
        int result;
    } cases[] = {
        {"30 arrays each holding the next twice", SharedReferences(30), allowed, 0},
        {"600,000 integers beside them", IntegersBesideDoubling(600000), allowed, 0},
        {"1,800 dictionaries sharing their 300 keys beside them", SharedKeysBesideDoubling(1800), allowed, 0},
        {"600,000 integers, none shared", OwnIntegers(600000), allowed, 1},
        {"1,800 dictionaries sharing their 300 keys", DictionariesSharingTheirKeys(1800, 300), allowed, 1},
        {"4,000 dictionaries sharing 300 keys of 60 characters", DictionariesSharingTheirKeys(4000, 300, 60, false),
         multiple, 1},
        {"a keyed archive of 80,000 objects holding one class dictionary", ArchiveSharingItsClass(80000), multiple, 1},
        {"a keyed archive of 200,000 objects holding one class dictionary", ArchiveSharingItsClass(200000), multiple,
         1},
        {"3,000 indices sharing one array of 3,000 references: 24 kB", Fan(3000, 3000, false, 4),
         [](const QByteArray&) { return small; }, 0},
        {"6,000 indices sharing one array of 6,000 references: 48 kB", Fan(6000, 6000, false, 4),
         [](const QByteArray&) { return small; }, 0},
        {"2,000 indices sharing one dictionary of 2,000 keys", Fan(2000, 2000, true, 4),
         [](const QByteArray&) { return small; }, 0},
        {"247 arrays laid over one another's references", OverlappingArrays(247),
         [](const QByteArray&) { return small; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadWithin(c.list, c.room(c.list)), c.result);
    }
}

TEST(HostileBinaryLists, IndicesOfOneOffsetAreOneObjectReadAgain)
{
    // The offset table may give one object any number of indices: a container
    // reached through another index of its offset is the same bytes read again, a
    // copy as much as one reached through another reference, and counts so. A list of
    // a few bytes an index is refused at once, whatever the size of its offsets (the
    // trailer's); so is one whose containers are laid over one another's bytes, and a
    // cycle through two indices of one container. Within the bound, such a list is
    // read as libplist reads it.
    const QByteArray header("bplist00");
    const struct {
        const char* what;
        QByteArray list;
        bool read;
    } cases[] = {
        {"3,000 indices of one array of 3,000, offsets of 2 bytes", Fan(3000, 3000, false, 2), false},
        {"3,000 indices of one array of 3,000, offsets of 3 bytes", Fan(3000, 3000, false, 3), false},
        {"3,000 indices of one array of 3,000, offsets of 4 bytes", Fan(3000, 3000, false, 4), false},
        {"3,000 indices of one array of 3,000, offsets of 8 bytes", Fan(3000, 3000, false, 8), false},
        {"2,000 indices of one dictionary of 2,000 keys, offsets of 2 bytes", Fan(2000, 2000, true, 2), false},
        {"2,000 indices of one dictionary of 2,000 keys, offsets of 3 bytes", Fan(2000, 2000, true, 3), false},
        {"2,000 indices of one dictionary of 2,000 keys, offsets of 4 bytes", Fan(2000, 2000, true, 4), false},
        {"2,000 indices of one dictionary of 2,000 keys, offsets of 8 bytes", Fan(2000, 2000, true, 8), false},
        {"247 arrays laid over one another's references", OverlappingArrays(247), false},
        {"an array holding another index of its own offset", Tabled(header + "\xA1\x01\xA1\x02", {8, 10, 10}, 1, 1),
         false},
        {"10 indices of one array of 10", Fan(10, 10, false, 2), true},
        {"10 indices of one dictionary of 10 keys", Fan(10, 10, true, 8), true},
        {"two indices of one string", Tabled(header + "\xA2\x01\x02\x51s", {8, 11, 11}, 1, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CFObject::FromData(c.list).IsNil(), !c.read);
        EXPECT_EQ(ReadAsLibplistReadsIt(c.list), c.read);
    }
}
