/*
 * Exercises the value layer in memory: tagged variants, typed arrays, the ordered dictionary,
 * dates counted from 1904, and property-list objects. The tests call these classes directly and
 * share no state, so they can run in any order. Table-driven tests walk a local array of cases and
 * put the case's text in the failure message where a bare mismatch would say too little. The
 * property-list tests go out through XML or the binary form and back in, and some patch or build
 * the binary bytes by hand, so they rely on its exact layout.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/core/values/CFObject.h"
#include "platform/core/values/Dictionary.h"
#include "platform/core/values/FWDate.h"
#include "platform/core/values/TypedArray.h"
#include "platform/core/values/Variant.h"

TEST(VariantBasics, KindsAndTexts)
{
    struct Case {
        Variant value;
        Variant::Type type;
        QString text;
    };
    // The colour's fourth component is printed first: {255, 0, 16, 0} becomes 00, FF, 00, 10.
    // Currency is held as a whole number of ten-thousandths, so 12345 reads 1.2345.
    const Case cases[] = {
        {Variant(), Variant::Type::Nil, ""},
        {Variant(int32_t(-12)), Variant::Type::Int32, "-12"},
        {Variant(int64_t(5000000000)), Variant::Type::Int64, "5000000000"},
        {Variant(2.5), Variant::Type::Double, "2.5"},
        {Variant(2.5f), Variant::Type::Single, "2.5"},
        {Variant(true), Variant::Type::Boolean, "True"},
        {Variant("abc"), Variant::Type::String, "abc"},
        {Variant(FWDate(2001, 1, 2, 3, 4, 5, 0.0)), Variant::Type::Date, "2001-01-02 03:04:05"},
        {Variant(FWColor{255, 0, 16, 0}), Variant::Type::Color, "&h00FF0010"},
        {Variant(Variant::Currency{12345}), Variant::Type::Currency, "1.2345"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.GetType(), c.type) << c.text.toStdString();
        EXPECT_EQ(c.value.StringValue(), c.text);
    }
    // A memory block has no text of its own, so the optional comes back empty instead of holding a
    // guess at an encoding.
    EXPECT_FALSE(Variant::FromMemoryBlock("ab").TryStringValue().has_value());
}

TEST(VariantBasics, EqualityFollowsTheFramework)
{
    EXPECT_EQ(Variant("Name"), Variant("NAME"));
    EXPECT_EQ(Variant(5), Variant(5.0));
    // A number equals a string that reads as that number; a string that does not parse, like
    // "five", is simply unequal.
    EXPECT_EQ(Variant(5), Variant("5"));
    EXPECT_NE(Variant(5), Variant("five"));
    // Nil is a value apart from the empty string, even though StringValue gives empty text for
    // both.
    EXPECT_NE(Variant(), Variant(""));
    EXPECT_EQ(Variant(), Variant());
    // Objects compare by identity, not by content: two separately made ints holding 3 differ,
    // while two variants around one pointer are equal.
    auto obj = std::make_shared<int>(3);
    EXPECT_EQ(Variant::FromObject(obj), Variant::FromObject(obj));
    EXPECT_NE(Variant::FromObject(obj), Variant::FromObject(std::make_shared<int>(3)));
    EXPECT_EQ(Variant::FromObject(obj).ObjectAs<int>(), obj);
    // Asking for a type other than the one stored gives a null pointer, so callers can probe for
    // the type.
    EXPECT_EQ(Variant::FromObject(obj).ObjectAs<double>(), nullptr);
}

TEST(VariantBasics, NumbersConvertWithoutSurprises)
{
    // Fractions are cut towards zero, so -2.9 gives -2 and not -3.
    EXPECT_EQ(Variant(2.9).Int32Value(), 2);
    EXPECT_EQ(Variant(-2.9).Int32Value(), -2);
    // Values out of range stick to the nearest limit.
    EXPECT_EQ(Variant(1e300).Int32Value(), INT32_MAX);
    // NaN has to be caught before the cast, because converting it to an integer is undefined in
    // C++; the agreed result is 0.
    EXPECT_EQ(Variant(std::nan("")).Int64Value(), 0);
    // Keeping just the low 32 bits of 2^40 would give 0; the limit is expected instead.
    EXPECT_EQ(Variant(int64_t(1) << 40).Int32Value(), INT32_MAX);
    EXPECT_EQ(Variant("12").Int32Value(), 12);
    // A leading space is enough to make a string non-numeric; nothing is trimmed.
    EXPECT_FALSE(Variant(" 12").NumericValue().has_value());
}

TEST(TypedArrayBasics, RemembersItsElementType)
{
    TypedArray ints(TypedArray::ElementType::Int32, {Variant(1), Variant(2)});
    EXPECT_EQ(ints.Count(), 2);
    // A refused element is reported by the return value, so a caller that ignores it loses the
    // element without notice.
    EXPECT_FALSE(ints.Append(Variant("x")));
    EXPECT_EQ(ints.ReportedElementType(), Variant::Type::Int32);
    // An array made without an element type takes any variant, nil included, and reports Object.
    TypedArray vars;
    EXPECT_TRUE(vars.Append(Variant()));
    EXPECT_TRUE(vars.Append(Variant("x")));
    EXPECT_EQ(vars.ReportedElementType(), Variant::Type::Object);
    // A dictionary array reports Object as well, so the reported type does not tell it from an
    // untyped one; the check made by Append does.
    TypedArray dicts(TypedArray::ElementType::Dictionary);
    EXPECT_FALSE(dicts.Append(Variant(1)));
    EXPECT_TRUE(dicts.Append(Variant(Dictionary())));
    EXPECT_EQ(dicts.ReportedElementType(), Variant::Type::Object);
    Variant v(ints);
    ASSERT_TRUE(v.IsArray());
    EXPECT_EQ(v.ArrayPtr()->At(1).Int32Value(), 2);
}

TEST(DictionaryBasics, OrderAndCaseInsensitiveKeys)
{
    Dictionary d;
    d.SetValue("Zeta", 1);
    d.SetValue("alpha", 2);
    // Setting a key that differs just in case replaces the value but keeps the first spelling and
    // position: index 0 stays "Zeta" and now holds 3.
    d.SetValue("ZETA", 3);
    d.SetValue(5, "five");
    // The number 5 and the text "5" are separate keys, although the variants compare equal. That
    // makes four entries: Zeta, alpha, 5 and "5".
    d.SetValue("5", "text five");
    ASSERT_EQ(d.Count(), 4);
    EXPECT_EQ(d.Key(0).StringValue(), "Zeta");
    EXPECT_EQ(d.ValueAt(0).Int32Value(), 3);
    EXPECT_EQ(d.Key(1).StringValue(), "alpha");
    // Numeric keys match by value across number types, so the double 5.0 finds the entry stored
    // under the integer 5.
    EXPECT_EQ(d.Value(5.0).StringValue(), "five");
    EXPECT_EQ(d.Value("5").StringValue(), "text five");
    EXPECT_TRUE(d.Value("missing").IsNil());
    // Removal ignores case too, and closes the gap: alpha moves from index 1 to 0 and must still
    // be found by key.
    EXPECT_TRUE(d.Remove("zeta"));
    EXPECT_EQ(d.Key(0).StringValue(), "alpha");
    EXPECT_EQ(d.Value("ALPHA").Int32Value(), 2);
}

TEST(FWDateBasics, TotalSecondsCountWallClockSince1904)
{
    EXPECT_EQ(FWDate(1904, 1, 1, 0, 0, 0, 0.0).TotalSeconds(), 0);
    // From 1904 to 2001 there are 97 years with 25 leap days, 35430 days in all; times 86400 that
    // is 3061152000.
    EXPECT_EQ(FWDate(2001, 1, 1, 0, 0, 0, 0.0).TotalSeconds(), 3061152000LL);
    // The last argument is the offset from GMT in hours. It leaves the total alone, because the
    // total counts the clock's reading and not the instant.
    EXPECT_EQ(FWDate(2001, 1, 1, 0, 0, 0, 2.0).TotalSeconds(), 3061152000LL);
    // Fields past their range carry upwards: month 13 is January 2022, day 32 of it is 1 February,
    // and hour 25 is 01:00 on the 2nd.
    const FWDate rolled(2021, 13, 32, 25, 0, 0, 0.0);
    EXPECT_EQ(rolled.SQLDateTime(), "2022-02-02 01:00:00");
    FWDate d(2001, 1, 1, 10, 0, 0, 2.0);
    // Changing the offset keeps the instant and moves the clock: 10:00 at +2 is 08:00 at 0.
    d.SetGMTOffset(0.0);
    EXPECT_EQ(d.SQLDateTime(), "2001-01-01 08:00:00");
    // Days of the week count from Sunday as 1.
    EXPECT_EQ(FWDate(2026, 12, 14, 0, 0, 0, 0.0).DayOfWeek(), 2);  // a Monday
}

TEST(CFObjectBasics, MakeReadAndShare)
{
    CFObject dict = CFObject::NewMutableDictionary();
    EXPECT_TRUE(dict.Add("a", CFObject::NewInteger(-42)));
    // Add refuses a key that is already there and leaves the old value; Set is the call that
    // replaces.
    EXPECT_FALSE(dict.Add("a", CFObject::NewInteger(1)));
    EXPECT_EQ(dict.Value("a").IntegerValue(), -42);
    // Copying a CFObject copies a handle, so the "b" set through one is counted through the other.
    // Copy() is what makes a separate object.
    CFObject same = dict;
    EXPECT_TRUE(same.IsSameObject(dict));
    EXPECT_TRUE(same.Set("b", CFObject::NewString("x")));
    EXPECT_EQ(dict.Count(), 2);
    // A null object exists on its own but cannot be put into a dictionary.
    EXPECT_FALSE(dict.Add("n", CFObject::NewNull()));
    EXPECT_EQ(CFObject::NewNull().TypeDescription(), "CFNull");
    EXPECT_EQ(CFObject::NewURL("/tmp/x y").URLPath(), "/tmp/x y");
    const CFObject back = CFObject::FromData(dict.XML());
    ASSERT_FALSE(back.IsNil());
    EXPECT_TRUE(back.Equals(dict));
    // The binary form keeps the order of insertion, so "b" is still the second key.
    EXPECT_EQ(CFObject::FromData(dict.Binary()).KeyAt(1), "b");
}

TEST(CFObjectBasics, DatesAcrossTheWholeCalendar)
{
    // libplist keeps 32-bit seconds in its setter; dates beyond still come back.
    for (double t : {0.0, -1.0, 1.0, -2.5e9, 3.0e9, -3061152000.0}) {
        // The last three values lie outside signed 32-bit seconds, which end near 2.147e9. Times
        // count from the start of 2001, so -3061152000 is the start of 1904.
        const CFObject d = CFObject::NewDate(t);
        ASSERT_FALSE(d.IsNil()) << t;
        EXPECT_EQ(d.AbsoluteTime(), t) << t;
        EXPECT_EQ(CFObject::FromData(d.XML()).AbsoluteTime(), t) << t;
    }
    EXPECT_EQ(CFObject::NewDate(-0.5).AbsoluteTime(), -1.0);  // whole seconds, rounded down
    EXPECT_TRUE(CFObject::NewDate(std::nan("")).IsNil());
}

TEST(CFObjectBasics, KindsDescriptionsAndEquality)
{
    struct Case {
        CFObject object;
        CFObject::Kind kind;
        const char* description;
    };
    const Case cases[] = {
        {CFObject(), CFObject::Kind::Nil, ""},
        {CFObject::NewString("s"), CFObject::Kind::String, "CFString"},
        {CFObject::NewInteger(1), CFObject::Kind::Number, "CFNumber"},
        {CFObject::NewReal(1), CFObject::Kind::Number, "CFNumber"},
        {CFObject::NewBoolean(false), CFObject::Kind::Boolean, "CFBoolean"},
        {CFObject::NewDate(0), CFObject::Kind::Date, "CFDate"},
        {CFObject::NewData("d"), CFObject::Kind::Data, "CFData"},
        {CFObject::NewMutableArray(), CFObject::Kind::Array, "CFArray"},
        {CFObject::NewMutableDictionary(), CFObject::Kind::Dictionary, "CFDictionary"},
        {CFObject::NewURL("https://example.invalid/x"), CFObject::Kind::URL, "CFURL"},
        {CFObject::NewNull(), CFObject::Kind::Null, "CFNull"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.object.GetKind(), c.kind) << c.description;
        EXPECT_EQ(c.object.TypeDescription(), c.description);
        EXPECT_TRUE(c.object.Equals(c.object.Copy())) << c.description;
        // Nil equals its copy, but the demand that a copy be a distinct object is made of real
        // objects.
        if (!c.object.IsNil()) {
            EXPECT_FALSE(c.object.Copy().IsSameObject(c.object)) << c.description;
        }
    }
    // Both are of kind Number, yet an integer and a real are not equal here, unlike Variant, where
    // 5 equals 5.0.
    EXPECT_FALSE(CFObject::NewInteger(1).Equals(CFObject::NewReal(1)));
    EXPECT_EQ(CFObject::NewURL("https://example.invalid/x").URLPath(), "");
    EXPECT_EQ(CFObject::NewInteger(int64_t(-1) << 40).Int64Value(), int64_t(-1) << 40);
    // As with Variant, -2^40 sticks to the lower limit in 32 bits and fractions are cut towards
    // zero.
    EXPECT_EQ(CFObject::NewInteger(int64_t(-1) << 40).IntegerValue(), INT32_MIN);
    EXPECT_EQ(CFObject::NewReal(-2.75).IntegerValue(), -2);
}

TEST(CFObjectBasics, ItemsAreIndependentCopies)
{
    CFObject outer = CFObject::NewMutableDictionary();
    CFObject inner = CFObject::NewMutableArray();
    inner.Append(CFObject::NewInteger(1));
    outer.Set("list", inner);
    inner.Append(CFObject::NewInteger(2));  // the dictionary keeps its own copy
    EXPECT_EQ(outer.Value("list").Count(), 1);
    CFObject taken = outer.Value("list");
    outer.Remove("list");  // a handle taken before stays valid
    EXPECT_EQ(taken.ItemAt(0).IntegerValue(), 1);
    EXPECT_FALSE(outer.HasKey("list"));
    EXPECT_FALSE(inner.Append(CFObject()));
    EXPECT_FALSE(CFObject::NewString("x").Append(CFObject::NewInteger(1)));
    EXPECT_TRUE(inner.ItemAt(99).IsNil());
    // The array holds 1 and 2 at this moment, so the copy that becomes item 2 has two items.
    // Storing the handle itself would make a cycle that no writer could finish.
    EXPECT_TRUE(inner.Append(inner));  // itself, as a copy
    EXPECT_EQ(inner.ItemAt(2).Count(), 2);
}

TEST(CFObjectBasics, NestingBeyondTheLimitIsRefused)
{
    CFObject chain = CFObject::NewMutableArray();
    int levels = 1;
    // Wraps the chain in one more array until Append refuses. The loop has no other way out, so it
    // relies on the limit being enforced; the refused wrapper is not counted.
    while (true) {
        CFObject up = CFObject::NewMutableArray();
        if (!up.Append(chain)) break;
        chain = up;
        ++levels;
    }
    EXPECT_EQ(levels, CFObject::MaxDepth);

    // A binary property list of 1000 arrays each holding the next.
    const int n = 1000;
    QByteArray bin("bplist00");
    std::vector<int> offsets;
    for (int i = 0; i < n; ++i) {
        // The position is noted before the object is written, since the offset table needs where
        // each one starts: 8, 11, 14 and so on.
        offsets.push_back(bin.size());
        if (i + 1 < n) {
            // An array of one item followed by a two-byte reference, high byte first, to the next
            // object. The last object is an empty array, which ends the chain.
            bin += char(0xA1);
            bin += char((i + 1) >> 8);
            bin += char((i + 1) & 0xff);
        } else {
            bin += char(0xA0);
        }
    }
    const int table = bin.size();
    for (int off : offsets) {
        bin += char(off >> 8);
        bin += char(off & 0xff);
    }
    // The trailer gives the width of offsets and references, both 2, then the object count and the
    // table's position as big-endian numbers. The root index stays 0, the outermost array. A wrong
    // field here would get the data refused for another reason than its depth.
    QByteArray trailer(32, '\0');
    trailer[6] = 2;
    trailer[7] = 2;
    trailer[14] = char(n >> 8);
    trailer[15] = char(n & 0xff);
    trailer[30] = char(table >> 8);
    trailer[31] = char(table & 0xff);
    bin += trailer;
    EXPECT_TRUE(CFObject::FromData(bin).IsNil());
    // The same shape, short enough, reads.
    CFObject shallow = CFObject::NewMutableArray();
    shallow.Append(CFObject::NewMutableArray());
    EXPECT_EQ(CFObject::FromData(shallow.Binary()).Count(), 1);
}

TEST(CFObjectBasics, SharedAcrossThreads)
{
    CFObject shared = CFObject::NewMutableArray();
    std::atomic<int> reads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The locals are captured by reference, which holds because the threads are joined before
        // they go out of scope; t is captured by value since the loop changes it.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                CFObject copy = shared;  // copies share the object
                if (t % 2 == 0) {
                    copy.Append(CFObject::NewInteger(i));
                } else {
                    reads += copy.Count() >= 0 ? 1 : 0;
                    // Writing XML walks the whole array while the other threads append to it.
                    copy.XML();
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    // Two threads append 500 items each and two read 500 times each. A lost append would leave the
    // count short.
    EXPECT_EQ(shared.Count(), 1000);
    EXPECT_EQ(reads.load(), 1000);
}

TEST(FWDateBasics, FieldsFromTotalsAndInstants)
{
    struct Case {
        int64_t total;
        const char* sql;
        int dayOfWeek;
    };
    const Case cases[] = {
        {0, "1904-01-01 00:00:00", 6},
        {-1, "1903-12-31 23:59:59", 5},
        {3061152000LL, "2001-01-01 00:00:00", 2},
        {3061152000LL + 86400LL * 59, "2001-03-01 00:00:00", 5},
        {2082844800LL, "1970-01-01 00:00:00", 5},
    };
    for (const Case& c : cases) {
        const FWDate d = FWDate::FromTotalSeconds(c.total, 0.0);
        EXPECT_EQ(d.SQLDateTime(), c.sql);
        EXPECT_EQ(d.DayOfWeek(), c.dayOfWeek) << c.sql;
        // Rebuilding the date from its own fields has to give the same total, also for the one
        // before 1904.
        EXPECT_EQ(FWDate(d.Year(), d.Month(), d.Day(), d.Hour(), d.Minute(), d.Second(), 0.0).TotalSeconds(), c.total);
    }
    const FWDate kolkata = FWDate::FromUnixTime(0, 5.5);
    EXPECT_EQ(kolkata.SQLDateTime(), "1970-01-01 05:30:00");
    EXPECT_EQ(kolkata.UnixTime(), 0);
    // SameInstant looks past the offset: 05:30 at +5.5 and 16:00 the day before at -8 are one
    // moment.
    EXPECT_TRUE(kolkata.SameInstant(FWDate::FromUnixTime(0, -8.0)));
    EXPECT_EQ(FWDate::FromQDateTime(kolkata.ToQDateTime()), kolkata);
}

// Inputs that libplist 2.2 would accept and then abort the process on (its string
// getters assert on an embedded NUL) never reach it: a binary string or key holding
// a NUL costs its own pair, an XML document holding one is refused (a NUL is never
// part of XML); dates its calendar code fails on are read and written without it.
TEST(CFObjectBasics, InputsThatWouldAbortLibplistAreRefused)
{
    CFObject dict = CFObject::NewMutableDictionary();
    dict.Set("kk", CFObject::NewString("vv"));
    dict.Set("other", CFObject::NewInteger(3));
    const QByteArray bin = dict.Binary();
    ASSERT_FALSE(CFObject::FromData(bin).IsNil());
    for (const char* target : {"kk", "vv"}) {
        QByteArray patched = bin;
        const qsizetype at = patched.indexOf(target);
        ASSERT_GE(at, 0);
        // Overwriting the second character keeps every length and offset in the file valid, so the
        // NUL is the one thing wrong. The first round hits the key, the second the value, and both
        // cost the same pair.
        patched[at + 1] = '\0';
        PlistGuard::ReadNotes notes;
        const CFObject read = CFObject::FromData(patched, &notes);
        ASSERT_FALSE(read.IsNil()) << target;
        EXPECT_EQ(read.Keys(), QStringList{"other"}) << target;
        EXPECT_EQ(read.Value("other").Int64Value(), 3);
        EXPECT_EQ(notes.dropped, 1u) << target;
    }

    static const char rawXml[] =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a\0b</key><string>c</string></dict></plist>";
    // The length is given because a plain C string would end at the NUL inside; the minus one
    // leaves out the literal's own terminator.
    const QByteArray xmlWithNul(rawXml, sizeof rawXml - 1);
    QByteArray xmlWithoutNul = xmlWithNul;
    xmlWithoutNul.replace('\0', 'x');
    ASSERT_FALSE(CFObject::FromData(xmlWithoutNul).IsNil());  // the same document is fine without it
    EXPECT_TRUE(CFObject::FromData(xmlWithNul).IsNil());
    EXPECT_TRUE(CFObject::FromXML(xmlWithNul).IsNil());

    CFObject dates = CFObject::NewMutableArray();
    dates.Append(CFObject::NewDate(0));
    const QByteArray dateBin = dates.Binary();
    // A date is stored as a marker byte and a big-endian double, so time 0 is the marker and eight
    // zero bytes.
    const QByteArray zeroDate = QByteArray("\x33") + QByteArray(8, '\0');
    const qsizetype at = dateBin.indexOf(zeroDate);
    ASSERT_GE(at, 0);
    for (const char* bits :
         {"\x7f\xf8\0\0\0\0\0\0", "\x7f\xf0\0\0\0\0\0\0", "\x7f\xe0\0\0\0\0\0\0"}) {  // NaN, INF, 1e307
        QByteArray patched = dateBin;
        // Replaces the eight bytes after the marker and leaves the size as it was. The explicit 8
        // is needed since the patterns contain NULs.
        patched.replace(at + 1, 8, QByteArray(bits, 8));
        const CFObject read = CFObject::FromData(patched);
        ASSERT_EQ(read.ItemAt(0).GetKind(), CFObject::Kind::Date);
        // Comparing bytes also covers NaN, which would not equal itself as a number.
        EXPECT_EQ(read.Binary(), patched);
        EXPECT_FALSE(CFObject::FromData(read.XML()).IsNil());
    }
}

TEST(VariantBasics, QtSixtyFourBitIntegersAreInt64)
{
    // On 64-bit Linux int64_t is long while qint64 is long long, so this type needs a constructor
    // match of its own. The value does not fit in 32 bits, so narrowing would show.
    const qint64 size = 5000000000LL;
    EXPECT_EQ(Variant(size).GetType(), Variant::Type::Int64);
    EXPECT_EQ(Variant(size).Int64Value(), size);
}
