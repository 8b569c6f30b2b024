/*
 * Checks the conversions between property-list objects (CFObject) and native values (Variant,
 * Dictionary, TypedArray), and from property-list objects to text and booleans. ValueAsFWBRX goes
 * one way and ValueAsCFBRX the other; the round-trip tests join them, with the XML and binary
 * forms in between. The last groups feed damaged, over-deep, self-referring and byte-order-marked
 * input to the same functions. Console mode, the message box hook and the default locale are
 * global, so scoped objects set them and undo them on exit.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/convert/ConsoleMode.h"
#include "core/convert/CoreFoundationExtension.h"
#include "core/convert/UniversalExtension.h"
#include "platform/core/values/Dictionary.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/SystemLog.h"
#include "platform/core/values/TypedArray.h"
#include "tests/core/convert/ConvertTestSupport.h"
#include "tests/fixtures/CommaLocale.h"

using namespace CoreFoundationExtension;

namespace {

CFObject Plist(const char* body)
{
    const QByteArray xml =
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">") + body + "</plist>";
    return CFObject::FromData(xml);
}

// Console mode for the life of the object.
struct ScopedConsoleMode {
    ScopedConsoleMode() { ConsoleMode::SetConsoleMode(true); }
    ~ScopedConsoleMode() { ConsoleMode::SetConsoleMode(false); }
};

// Captures the plain message box instead of showing it.
struct ScopedMessageBoxes {
    QStringList shown;
    ScopedMessageBoxes()
    {
        // The hook holds a pointer to this object, so the object must stay where it was built, and
        // the destructor clears the hook before the list goes away.
        PlatformHooks::SetPlainMessageBox([this](const QString& t) { shown << t; });
    }
    ~ScopedMessageBoxes() { PlatformHooks::SetPlainMessageBox(nullptr); }
};

}  // namespace

// The words false, no and off and the digit 0 read as false, and the cases mix their capitals;
// other non-empty text such as "x" is true. Numbers are true unless zero, so -1 and 0.5 both count
// as true. Dates, arrays and nil have no truth value and give false.
TEST(PlistToBoolean, FollowsCBool)
{
    struct Case {
        CFObject object;
        bool expected;
        const char* what;
    };
    const Case cases[] = {
        {CFObject::NewString(""), false, "empty string"},
        {CFObject::NewString("false"), false, "false"},
        {CFObject::NewString("No"), false, "No"},
        {CFObject::NewString("OFF"), false, "OFF"},
        {CFObject::NewString("0"), false, "0"},
        {CFObject::NewString("yes"), true, "yes"},
        {CFObject::NewString("1"), true, "1"},
        {CFObject::NewString("x"), true, "x"},
        {CFObject::NewInteger(0), false, "integer 0"},
        {CFObject::NewReal(0.0), false, "real 0.0"},
        {CFObject::NewInteger(-1), true, "integer -1"},
        {CFObject::NewReal(0.5), true, "real 0.5"},
        {CFObject::NewBoolean(true), true, "Boolean true"},
        {CFObject::NewBoolean(false), false, "Boolean false"},
        {CFObject::NewDate(0), false, "a date"},
        {CFObject::NewMutableArray(), false, "an array"},
        {CFObject(), false, "nil"},
    };
    ScopedMessageBoxes boxes;
    for (const Case& c : cases) EXPECT_EQ(ToBooleanBRX(c.object, "", false), c.expected) << c.what;
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST(PlistToBoolean, FailureMessageOnlyWhenAsked)
{
    ScopedMessageBoxes boxes;
    EXPECT_FALSE(ToBooleanBRX(CFObject::NewMutableArray(), "Flag", true));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(
        boxes.shown[0].startsWith("Failed to convert the CFObject \"Flag\" into a boolean\n\nType: CFArray\n"
                                  "Type ID: "));
    EXPECT_TRUE(boxes.shown[0].contains("XML: <?xml"));
    EXPECT_FALSE(ToBooleanBRX(CFObject::NewData("z"), "", true));
    EXPECT_TRUE(
        boxes.shown[1].startsWith("CFObjectMBS.ToBooleanBRX() was not able to convert an object to a boolean."));

    // The console helper writes the same message to the log instead.
    ScopedConsoleMode console;
    SystemLog::Capture log;
    EXPECT_FALSE(ToBooleanBRX(CFObject::NewMutableDictionary(), "", true));
    EXPECT_EQ(boxes.shown.size(), 2);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].contains("Type: CFDictionary"));
}

TEST(PlistToBoolean, FailureMessageQuotesAtMost512CharactersOfXml)
{
    ScopedMessageBoxes boxes;
    CFObject big = CFObject::NewMutableArray();
    // The 200 strings hold 10,000 characters before any tags are counted, so the XML is far past
    // the limit.
    for (int i = 0; i < 200; ++i) big.Append(CFObject::NewString(QString(50, QLatin1Char('a'))));
    ToStringBRX(big, "", true, false);
    ASSERT_EQ(boxes.shown.size(), 1);
    const QString xmlPart = boxes.shown[0].mid(boxes.shown[0].indexOf("XML: ") + 5);
    EXPECT_EQ(xmlPart.size(), 512);
}

TEST(PlistToString, EachKind)
{
    converttest::ScopedLocale english;
    struct Case {
        CFObject object;
        bool typeName;
        QString expected;
    };
    CFObject dict = CFObject::NewMutableDictionary();
    // The flag in the second column decides what a kind without text gives: an empty string when
    // false, the type name in brackets when true. Nil stays empty even with the flag on. Reals are
    // rounded to two decimals and lose trailing zeros, so 3.14159 gives 3.14 and 2.5 stays 2.5;
    // data is written as upper-case hex pairs with spaces between them.
    const Case cases[] = {
        {CFObject::NewInteger(-42), false, "-42"},
        {CFObject::NewInteger(int64_t(1) << 40), false, "2147483647"},  // narrowed to Int32, saturated
        {CFObject::NewReal(2.5), false, "2.5"},
        {CFObject::NewReal(1234567.0), false, "1234567"},
        {CFObject::NewReal(3.14159), false, "3.14"},
        {CFObject::NewBoolean(true), false, "Yes"},
        {CFObject::NewBoolean(false), false, "No"},
        {CFObject::NewString(QString::fromUtf8("héllo")), false, QString::fromUtf8("héllo")},
        {CFObject::NewData(QByteArray("\x00\x07\x10\xff", 4)), false, "00 07 10 FF"},
        {CFObject::NewData(QByteArray()), false, ""},
        {CFObject::NewDate(0), false, "2001-01-01 00:00:00"},
        {dict, false, ""},
        {dict, true, "[CFDictionary]"},
        {CFObject::NewMutableArray(), true, "[CFArray]"},
        {CFObject::NewNull(), true, "[CFNull]"},
        {CFObject(), true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToStringBRX(c.object, "", false, c.typeName), c.expected) << c.expected.toStdString();
}

TEST(PlistToString, ConsoleModeWritesFourDecimals)
{
    converttest::ScopedLocale english;
    ScopedConsoleMode console;
    // Four decimals is a ceiling, not a fixed width: 3.14159 rounds up to 3.1416, while 1234567.25
    // gets no padding and no group separators.
    EXPECT_EQ(ToStringBRX(CFObject::NewReal(3.14159), "", false, false), "3.1416");
    EXPECT_EQ(ToStringBRX(CFObject::NewReal(1234567.25), "", false, false), "1234567.25");
    EXPECT_EQ(ToStringBRX(CFObject::NewDate(0), "", false, false), "2001-01-01 00:00:00");
}

TEST(PlistToString, NumbersAreTheSameTextInEveryLocale)
{
    // The text is matched or written (preference keys and domains, the helper's
    // command values, bundle names): a German user's "10,9" named another key.
    struct Case {
        CFObject number;
        bool console;
        QString expected;
    };
    const Case cases[] = {
        {CFObject::NewReal(10.9), false, "10.9"},        {CFObject::NewReal(-1234567.25), false, "-1234567.25"},
        {CFObject::NewReal(3.14159), false, "3.14"},     {CFObject::NewReal(3.14159), true, "3.1416"},
        {CFObject::NewReal(1234567.0), true, "1234567"}, {CFObject::NewInteger(-1234567), false, "-1234567"},
    };
    // German writes a comma as the decimal sign, and Egyptian Arabic can bring its own digits, so
    // text built with the user's locale would fail the comparison.
    for (const QLocale& locale :
         {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        converttest::ScopedLocale users(locale);
        fixtures::CommaLocale cLibrary;
        for (const Case& c : cases) {
            // The optional limits console mode to one pass: its destructor runs at the end of the
            // loop body, so the next case starts with the mode off.
            std::optional<ScopedConsoleMode> console;
            if (c.console) console.emplace();
            EXPECT_EQ(ToStringBRX(c.number, "", false, false), c.expected)
                << locale.name().toStdString() << (c.console ? " console" : "");
        }
    }
}

TEST(PlistToFW, NestedDictionaryBecomesNativeValues)
{
    // The data text AAEC is base64 for the bytes 00 01 02, and the date lies ten seconds past the
    // start of 2001; both are checked below.
    const CFObject root = Plist(
        "<dict><key>List</key><array><string>a</string><string>b</string></array>"
        "<key>Inner</key><dict><key>n</key><integer>7</integer><key>r</key><real>1.5</real></dict>"
        "<key>Flag</key><true/><key>Blob</key><data>AAEC</data>"
        "<key>When</key><date>2001-01-01T00:00:10Z</date></dict>");
    ASSERT_EQ(root.GetKind(), CFObject::Kind::Dictionary);
    const Variant v = ValueAsFWBRX(root);
    const Dictionary* d = v.DictionaryPtr();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Count(), 5);
    EXPECT_EQ(d->Key(0).StringValue(), "List");            // the property list's order is kept
    const TypedArray* list = d->Value("list").ArrayPtr();  // keys without regard to case
    ASSERT_NE(list, nullptr);
    // The element type is Variant even though both items are strings, so code that takes a
    // converted list must not expect a string array.
    EXPECT_EQ(list->GetElementType(), TypedArray::ElementType::Variant);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->At(1).StringValue(), "b");
    const Dictionary* inner = d->Value("Inner").DictionaryPtr();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Value("n").GetType(), Variant::Type::Int32);
    EXPECT_EQ(inner->Value("r").GetType(), Variant::Type::Double);
    EXPECT_EQ(d->Value("Flag").GetType(), Variant::Type::Boolean);
    EXPECT_EQ(d->Value("Blob").MemoryBlockValue(), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(d->Value("When").DateValue().SQLDateTime(), "2001-01-01 00:00:10");
}

TEST(PlistToFW, UnhandledKindsBecomeNothingWithALogLine)
{
    SystemLog::Capture log;
    EXPECT_TRUE(ValueAsFWBRX(CFObject::NewNull()).IsNil());
    EXPECT_TRUE(log.contains("Unhandled FWDictFromCFDict() of type: CFNull"));
    const Variant url = ValueAsFWBRX(CFObject::NewURL("/Users/Shared/a b"));
    EXPECT_EQ(url.GetObjectKind(), Variant::ObjectKind::FileItem);
    EXPECT_EQ(url.FileItemPath(), "/Users/Shared/a b");
}

TEST(PlistToCF, SimpleValuesAndNothing)
{
    const CFObject held = CFObject::NewMutableDictionary();
    EXPECT_TRUE(ValueAsCFBRX(Variant(held)).IsSameObject(held));
    EXPECT_TRUE(ValueAsCFBRX(Variant()).IsNil());
    // 64-bit integers, colours, currency amounts and file items give nil. A URL that ValueAsFWBRX
    // turned into a file item is therefore lost on the way back.
    EXPECT_TRUE(ValueAsCFBRX(Variant(int64_t(5))).IsNil());
    EXPECT_TRUE(ValueAsCFBRX(Variant(FWColor{1, 2, 3, 0})).IsNil());
    EXPECT_TRUE(ValueAsCFBRX(Variant(Variant::Currency{10000})).IsNil());
    EXPECT_TRUE(ValueAsCFBRX(Variant::FromFileItemPath("/tmp")).IsNil());
    EXPECT_EQ(ValueAsCFBRX(Variant(true)).GetKind(), CFObject::Kind::Boolean);
    EXPECT_TRUE(ValueAsCFBRX(Variant(2.5)).IsFloat());
    EXPECT_TRUE(ValueAsCFBRX(Variant(2.5f)).IsFloat());
    EXPECT_EQ(ValueAsCFBRX(Variant(-7)).IntegerValue(), -7);
    EXPECT_EQ(ValueAsCFBRX(Variant("t")).StringValue(), "t");
    EXPECT_EQ(ValueAsCFBRX(Variant::FromMemoryBlock(QByteArray("\0x", 2))).DataValue(), QByteArray("\0x", 2));
}

TEST(PlistToCF, ArraysLeaveOutNothing)
{
    // Leaving out an element shifts those after it: "a" moves from index 2 to index 1, so
    // positions in the native array don't carry over.
    TypedArray mixed(TypedArray::ElementType::Variant, {Variant(1), Variant(), Variant("a")});
    const CFObject a = ValueAsCFBRX(Variant(mixed));
    ASSERT_EQ(a.Count(), 2);
    EXPECT_EQ(a.ItemAt(0).IntegerValue(), 1);
    EXPECT_EQ(a.ItemAt(1).StringValue(), "a");
    // An element that converts to nothing is left out; the ones after it stay.
    TypedArray withInt64(TypedArray::ElementType::Variant, {Variant(1), Variant(int64_t(2)), Variant("c")});
    EXPECT_EQ(ValueAsCFBRX(Variant(withInt64)).Count(), 2);
    TypedArray ints(TypedArray::ElementType::Int32, {Variant(4), Variant(5)});
    EXPECT_EQ(ValueAsCFBRX(Variant(ints)).ItemAt(1).IntegerValue(), 5);
}

TEST(PlistToCF, DictionariesUseTextKeysAndSkipNothing)
{
    // Native keys may be numbers but property-list keys are text, so 5 and "5" are two entries
    // here and one after the conversion. Of the five entries set, "k" and "long" drop out for
    // their values and the second "5" for its key, which leaves two.
    Dictionary d;
    d.SetValue("k", Variant());
    d.SetValue(5, "five");
    d.SetValue("keep", 1);
    d.SetValue("long", int64_t(1));  // converts to nothing: left out with its key
    d.SetValue("5", "text five");    // the same text as the number key: the first wins
    const CFObject c = ValueAsCFBRX(Variant(d));
    EXPECT_EQ(c.Keys(), (QStringList{"5", "keep"}));
    EXPECT_EQ(c.Value("5").StringValue(), "five");
}

TEST(PlistRoundTrip, NativeToPlistAndBack)
{
    TypedArray inner(TypedArray::ElementType::Variant,
                     {Variant("x"), Variant(TypedArray(TypedArray::ElementType::Int32, {Variant(1), Variant(2)}))});
    Dictionary nested;
    nested.SetValue("deep", true);
    Dictionary d;
    d.SetValue("Name", "Purgelane");
    d.SetValue("Count", 3);
    d.SetValue("Ratio", 0.25);
    d.SetValue("Items", Variant(inner));
    d.SetValue("Nested", Variant(nested));
    d.SetValue("Empty", Variant(TypedArray()));
    d.SetValue("Gone", Variant());
    d.SetValue("When", FWDate(2020, 2, 29, 12, 30, 45, 0.0));

    const CFObject cf = ValueAsCFBRX(Variant(d));
    // Through the XML and binary forms too, as a preference file would go.
    for (const CFObject& through : {cf, CFObject::FromData(cf.XML()), CFObject::FromData(cf.Binary())}) {
        const Variant back = ValueAsFWBRX(through);
        const Dictionary* b = back.DictionaryPtr();
        ASSERT_NE(b, nullptr);
        // Eight keys were set and one held nil, which leaves seven; the empty array counts, since
        // an empty container is still a value.
        EXPECT_EQ(b->Count(), 7);  // "Gone" was nothing
        EXPECT_FALSE(b->HasKey("Gone"));
        EXPECT_EQ(b->Value("Name").StringValue(), "Purgelane");
        EXPECT_EQ(b->Value("Count").GetType(), Variant::Type::Int32);
        EXPECT_EQ(b->Value("Ratio").DoubleValue(), 0.25);
        const TypedArray items = UniversalExtension::ArrayValueBRX(b->Value("Items"));
        ASSERT_EQ(items.Count(), 2);
        EXPECT_EQ(items.At(0).StringValue(), "x");
        ASSERT_TRUE(items.At(1).IsArray());
        EXPECT_EQ(items.At(1).ArrayPtr()->At(1).Int32Value(), 2);
        EXPECT_TRUE(b->Value("Nested").DictionaryPtr()->Value("deep").BooleanValue());
        EXPECT_EQ(b->Value("Empty").ArrayPtr()->Count(), 0);
        EXPECT_EQ(b->Value("When").DateValue().SQLDateTime(), "2020-02-29 12:30:45");
    }
}

TEST(PlistBadInput, MalformedAndWrongTypes)
{
    SystemLog::Capture log;
    // The inputs reach different stages of the reader. The fourth has the binary signature but
    // only 11 bytes, too few for the 32-byte trailer; the last has 48, so a trailer is there, with
    // its sizes, counts and offsets all at their largest.
    const QByteArray inputs[] = {
        QByteArray(),
        QByteArray("plain words"),
        QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>"),  // cut short
        QByteArray("bplist00\xff\xff\xff", 11),
        QByteArray("bplist00") + QByteArray(40, '\xff'),
    };
    for (const QByteArray& in : inputs) {
        const CFObject o = CFObject::FromData(in);
        // Whatever came of it, every conversion copes.
        ValueAsFWBRX(o);
        ToStringBRX(o, "", false, true);
        ToBooleanBRX(o, "", false);
        EXPECT_TRUE(UniversalExtension::ToCFArrayBRX(in).IsNil());
    }
    // A dictionary where an array is expected, and the reverse.
    const CFObject dict = Plist("<dict><key>a</key><string>b</string></dict>");
    EXPECT_TRUE(UniversalExtension::ToCFArrayBRX(dict.XML()).IsNil());
    EXPECT_EQ(UniversalExtension::ToCFArrayBRX(Plist("<array><integer>1</integer></array>").XML()).Count(), 1);
    EXPECT_EQ(UniversalExtension::ToCFArrayBRX(QString()).IsNil(), true);
    EXPECT_EQ(ToStringBRX(CFObject::NewMutableArray(), "", false, false), "");
    EXPECT_FALSE(ToBooleanBRX(dict, "", false));
}

TEST(PlistBadInput, NonUtf8BytesInABinaryString)
{
    // A binary property list whose ASCII string holds bytes above 0x7F.
    CFObject s = CFObject::NewStringFromBytes(QByteArray("ab\xff\xfe"));
    const CFObject back = CFObject::FromData(s.Binary());
    // The binary reader may give nil for such bytes or keep them, so the test falls back to the
    // first object and pins down only the leading "ab".
    const QString text = ToStringBRX(back.IsNil() ? s : back, "", false, false);
    EXPECT_TRUE(text.startsWith("ab"));
    EXPECT_FALSE(ValueAsFWBRX(s).StringValue().isEmpty());
}

TEST(PlistBadInput, DeepNestingIsRefusedNotACrash)
{
    QByteArray deepXml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    const int levels = 100000;
    for (int i = 0; i < levels; ++i) deepXml += "<array>";
    for (int i = 0; i < levels; ++i) deepXml += "</array>";
    deepXml += "</plist>";
    EXPECT_TRUE(CFObject::FromData(deepXml).IsNil());
    EXPECT_TRUE(UniversalExtension::ToCFArrayBRX(deepXml).IsNil());

    // Just within the limit still reads.
    QByteArray okXml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    // Exactly MaxDepth arrays, one inside the other, so an off-by-one in the limit shows up here.
    for (int i = 0; i < CFObject::MaxDepth; ++i) okXml += "<array>";
    for (int i = 0; i < CFObject::MaxDepth; ++i) okXml += "</array>";
    okXml += "</plist>";
    const CFObject ok = CFObject::FromData(okXml);
    ASSERT_FALSE(ok.IsNil());
    EXPECT_TRUE(ValueAsFWBRX(ok).IsArray());
    // The binary form must accept the same depth, or a value read from XML could not be saved as
    // binary and read again.
    EXPECT_FALSE(CFObject::FromData(ok.Binary()).IsNil());

    // Native values nested deeper than that become nothing below the limit.
    Variant v("leaf");
    // Each pass puts the former value into a new one-element array, so the leaf ends up 5000
    // levels down.
    for (int i = 0; i < 5000; ++i) v = Variant(TypedArray(TypedArray::ElementType::Variant, {v}));
    const CFObject cf = ValueAsCFBRX(v);
    ASSERT_FALSE(cf.IsNil());
    EXPECT_FALSE(cf.XML().isEmpty());
    int depth = 0;
    for (CFObject level = cf; level.GetKind() == CFObject::Kind::Array; level = level.ItemAt(0)) ++depth;
    // Together the two bounds show that the outer levels survive and the inner ones are cut: at
    // most one array beyond MaxDepth, but more than 100.
    EXPECT_LE(depth, CFObject::MaxDepth + 1);
    EXPECT_GT(depth, 100);
}

TEST(PlistBadInput, BinaryReferenceCycleIsRefused)
{
    // An array (object 0) whose only element is itself.
    QByteArray bin("bplist00");
    bin += char(0xA1);  // array of one
    bin += char(0x00);  // ref -> object 0
    // The eight header bytes and the two of the array put the table at offset 10, which is also
    // the value stored in the last trailer byte.
    const int offsetTable = bin.size();
    bin += char(8);  // object 0 at offset 8
    // Trailer numbers are big-endian, so a small value sits in the last byte of its field; the
    // bytes left at zero make object 0 the root.
    QByteArray trailer(32, '\0');
    trailer[6] = 1;   // offset size
    trailer[7] = 1;   // ref size
    trailer[15] = 1;  // one object
    trailer[31] = char(offsetTable);
    bin += trailer;
    // Apart from the self-reference the document is well formed, so nil comes from the cycle. A
    // reader that followed it would go from the array to itself without end.
    EXPECT_TRUE(CFObject::FromData(bin).IsNil());
}

TEST(PlistByteOrderMark, KeysAndStringsThatBeginWithOneKeepIt)
{
    // QString::fromUtf8 drops a byte-order mark at the start: "\ufeffabc" read as
    // "abc", the two keys became one, and a round trip wrote back only one of them.
    const QByteArray bom("\xEF\xBB\xBF");
    const QString mark(QChar(0xFEFF));
    // The two "abc" keys differ only by the mark, and their values 1 and 2 tell which entry a
    // lookup found. The strings under "s" and "t" make the same pair for values.
    const CFObject dict = CFObject::NewDictionary({{"abc", CFObject::NewInteger(1)},
                                                   {bom + "abc", CFObject::NewInteger(2)},
                                                   {"s", CFObject::NewStringFromBytes(bom + "com.foo.bar")},
                                                   {"t", CFObject::NewStringFromBytes("com.foo.bar")}});
    for (const CFObject& through : {dict, CFObject::FromData(dict.XML()), CFObject::FromData(dict.Binary())}) {
        const Variant native = ValueAsFWBRX(through);
        const Dictionary* d = native.DictionaryPtr();
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->Count(), 4);
        EXPECT_EQ(d->Value("abc").Int32Value(), 1);
        EXPECT_EQ(d->Value(mark + "abc").Int32Value(), 2);
        EXPECT_EQ(d->Value("s").StringValue(), mark + "com.foo.bar");
        EXPECT_EQ(d->Value("t").StringValue(), "com.foo.bar");
        const CFObject back = ValueAsCFBRX(native);
        std::vector<QByteArray> keys;
        // Compares raw bytes, so a mark lost in writing can't hide behind a text conversion that
        // drops it as well.
        for (const auto& [key, value] : back.EntriesWithKeyBytes()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<QByteArray>{"abc", bom + "abc", "s", "t"}));
        EXPECT_EQ(back.Value("s").StringBytes(), bom + "com.foo.bar");
    }

    // Every reader of a string or key, on the same bytes; all but a leading mark read
    // as QString::fromUtf8 reads them, bytes that are not UTF-8 too.
    const struct {
        // The expected text joins the mark to text decoded apart from it, because
        // QString::fromUtf8 would drop it from the whole. A mark after "x" and the cut-off EF BB
        // aren't leading marks, so there plain fromUtf8 gives the expected text.
        QByteArray bytes;
        QString text;
    } cases[] = {
        {bom + "com.foo.bar", mark + "com.foo.bar"},      {bom, mark},
        {bom + "\xff", mark + QString::fromUtf8("\xff")}, {"com.foo.bar", "com.foo.bar"},
        {"x" + bom, QString::fromUtf8("x" + bom)},        {"\xEF\xBB", QString::fromUtf8("\xEF\xBB")},
        {"ab\xff\xfe", QString::fromUtf8("ab\xff\xfe")},  {"h\xC3\xA9llo", QString::fromUtf8("h\xC3\xA9llo")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex(' ').toStdString());
        // The same bytes go through three readers: to text, to a native value and to a dictionary
        // key. If one decoded differently, a key and a value with equal bytes would no longer
        // match.
        const CFObject string = CFObject::NewStringFromBytes(c.bytes);
        EXPECT_EQ(ToStringBRX(string, "", false, false), c.text);
        EXPECT_EQ(ValueAsFWBRX(string).StringValue(), c.text);
        const Variant keyed = ValueAsFWBRX(CFObject::NewDictionary({{c.bytes, CFObject::NewInteger(1)}}));
        ASSERT_NE(keyed.DictionaryPtr(), nullptr);
        EXPECT_EQ(keyed.DictionaryPtr()->Key(0).StringValue(), c.text);
    }
}
