#include <gtest/gtest.h>

#include "core/convert/CopiedCommands.h"
#include "core/convert/ExtensionDate.h"
#include "core/convert/GlobalMethodsCBool.h"
#include "core/convert/NumberFormat.h"
#include "core/convert/UniversalExtension.h"
#include "platform/core/values/CFObject.h"
#include "tests/core/convert/ConvertTestSupport.h"
#include "tests/fixtures/CommaLocale.h"

using namespace UniversalExtension;

TEST(IntegerLists, JoinAndSplit)
{
    EXPECT_EQ(JoinIntegerArrayBRX({3, -1, 12}, ","), "3,-1,12");
    EXPECT_EQ(JoinIntegerArrayBRX({}, ","), "");
    EXPECT_EQ(JoinIntegerArrayBRX({1234567}, "."), "1234567");  // never grouped

    struct Case {
        QString text, separator;
        QList<int32_t> expected;
    };
    const Case cases[] = {
        {"", ",", {}},
        {"1,,2", ",", {1, 0, 2}},
        {"7,", ",", {7, 0}},
        {"10.7.3", ".", {10, 7, 3}},
        {"12abc", ",", {12}},
        {"abc,-4, 5,2.9", ",", {0, -4, 5, 2}},
        {"99999999999999,-99999999999999", ",", {INT32_MAX, INT32_MIN}},
        {"1e3,.5", ",", {1000, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitIntegerArrayBRX(c.text, c.separator), c.expected) << c.text.toStdString();
}

TEST(TextHelpers, EnglishHexAndUrl)
{
    EXPECT_EQ(ToEnglishBRX(true), "Yes");
    EXPECT_EQ(ToEnglishBRX(false), "No");
    EXPECT_EQ(HexPadBRX(""), "00");
    EXPECT_EQ(HexPadBRX("A"), "0A");
    EXPECT_EQ(HexPadBRX("3F"), "3F");
    EXPECT_EQ(HexPadBRX("1A2"), "1A2");

    struct Case {
        QString in, out;
    };
    const Case urls[] = {
        {"a%20b", "a b"},
        {"%C3%A9t%C3%A9", QString::fromUtf8("été")},
        {"100%", "100%"},
        {"%zz%4", "%zz%4"},
        {"a+b", "a+b"},
        {"nul%00here", "nulhere"},
        {"%e9t%e9", QString::fromUtf8("été")},  // Latin-1 bytes of an odd count read as Latin-1
    };
    for (const Case& c : urls) EXPECT_EQ(DecodingFromURLBRX(c.in), c.out) << c.in.toStdString();
}

TEST(NumberText, DoubleToStringBRX)
{
    converttest::ScopedLocale english;
    struct Case {
        double value;
        bool group;
        int decimals;
        QString expected;
    };
    const Case cases[] = {
        {1234567, true, -1, "1234567"},  // whole: digits only, grouping ignored
        {2.5, false, -1, "2.5"},
        {2.504, false, -1, "2.5"},
        {2.001, false, -1, "2"},
        {-3.25, false, -1, "-3.25"},
        {1234.5, true, 2, "1,234.50"},
        {1234.4, false, 0, "1234"},
        {1234.4, true, 0, "1,234"},
        {0, false, -1, "0"},  // "-#" writes a whole zero as 0
        {-0.0, true, -1, "0"},
        {-0.001, false, 2, "0.00"},  // no minus for a value that rounds to zero
        {0.125, false, -1, "0.13"},  // halves away from zero
        {-1234567.891, true, 1, "-1,234,567.9"},
        {1e20, true, -1, "100000000000000000000"},
        {1234.5, false, 7, "1234.5000000"},
        {5.5, false, -7, "6"},  // any other count: no decimals
        {std::nan(""), false, -1, "NaN"},
        {INFINITY, true, -1, "INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToStringBRX(c.value, c.group, c.decimals), c.expected) << c.value << " " << c.decimals;
    EXPECT_EQ(ToStringBRX(1e300, true, 2).size(), 301 + 100 + 3);  // digits, separators, ".00"
}

TEST(NumberText, Int32ToStringBRX)
{
    converttest::ScopedLocale english;
    EXPECT_EQ(ToStringBRX(int32_t(-1234), false), "-1234");
    EXPECT_EQ(ToStringBRX(int32_t(-1234), true), "-1,234");
    EXPECT_EQ(ToStringBRX(int32_t(0), true), "0");
    EXPECT_EQ(ToStringBRX(INT32_MIN, true), "-2,147,483,648");
}

TEST(NumberText, ConsoleFormatterHasFourDecimals)
{
    converttest::ScopedLocale english;
    EXPECT_EQ(CopiedCommands::ToStringBRX(2.0, true), "2");
    EXPECT_EQ(CopiedCommands::ToStringBRX(1234.56789, true), "1,234.5679");
    EXPECT_EQ(CopiedCommands::ToStringBRX(1234.56789, false), "1234.5679");
    EXPECT_EQ(CopiedCommands::ToStringBRX(2.00001, false), "2");
}

TEST(NumberText, UsesTheUsersSeparators)
{
    converttest::ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(NumberFormat::DecimalPoint(), ",");
    EXPECT_EQ(NumberFormat::GroupingSeparator(), ".");
    EXPECT_EQ(ToStringBRX(1234.5, true, 2), "1.234,50");
    EXPECT_EQ(ToStringBRX(2.001, false, -1), "2");  // the trailing point is the user's ","
    EXPECT_EQ(NumberFormat::Format(999600, "-###,###,###,###,###,###,##0"), "999.600");
}

TEST(NumberText, DataTextIsTheSameInEveryLocaleWhatTheUserReadsIsNot)
{
    // Versions, keys and names are compared and written: in German the user's text
    // of 10.9 is "10,9", and in Arabic "10٫9", which a version comparison reads as 10.
    struct Case {
        double value;
        QString data, console;  // console: the helper's four decimals
    };
    const Case cases[] = {
        {10.9, "10.9", "10.9"},          {-3.25, "-3.25", "-3.25"},
        {0.125, "0.13", "0.125"},        {1234567.891, "1234567.89", "1234567.891"},  // never grouped
        {1234567, "1234567", "1234567"}, {-0.001, "0", "-0.001"},
        {2.001, "2", "2.001"},  // no point that no decimal follows
        {std::nan(""), "NaN", "NaN"},    {-INFINITY, "-INF", "-INF"},
    };
    const struct {
        QLocale locale;
        QString shown;  // what the user reads for 1234.5 with grouping and two decimals
    } locales[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "1,234.50"},
        {QLocale(QLocale::German, QLocale::Germany), "1.234,50"},
        {QLocale(QLocale::Arabic, QLocale::Egypt), QString::fromUtf8("1\u066C234\u066B50")},
    };
    for (const auto& l : locales) {
        SCOPED_TRACE(l.locale.name().toStdString());
        converttest::ScopedLocale users(l.locale);
        fixtures::CommaLocale cLibrary;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.data.toStdString());
            EXPECT_EQ(DataTextBRX(c.value), c.data);
            EXPECT_EQ(DataStringValueBRX(Variant(c.value), false), c.data);
            EXPECT_EQ(DataStringValueBRX(Variant(CFObject::NewReal(c.value)), false), c.data);
            EXPECT_EQ(CopiedCommands::DataTextBRX(c.value), c.console);
        }
        EXPECT_EQ(DataStringValueBRX(Variant(int32_t(-1234567)), false), "-1234567");
        EXPECT_EQ(ToStringBRX(int32_t(-1234567), false), "-1234567");  // ASCII digits, even in Arabic
        EXPECT_EQ(NumberFormat::FormatInCLocale(1234567.5, "-###,###,###,###,###,###,##0.0"), "1,234,567.5");
        EXPECT_EQ(ToStringBRX(1234.5, true, 2), l.shown);
        EXPECT_EQ(StringValueBRX(Variant(10.9), false), "10" + QLocale().decimalPoint() + "9");
    }
}

TEST(NumberText, PatternFormatter)
{
    converttest::ScopedLocale english;
    struct Case {
        double value;
        QString pattern, expected;
    };
    const Case cases[] = {
        {0, "-#", "0"},
        {-5, "-#", "-5"},
        {12345.678, "-#", "12346"},
        {7, "-0", "7"},
        {7.25, "-0.####", "7.25"},
        {7, "-0.0", "7.0"},
        {999999.96, "-###,###,###,###,###,###,##0.0", "1,000,000.0"},
        {-2, "0", "2"},  // no "-" in the pattern: no sign
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberFormat::Format(c.value, c.pattern), c.expected) << c.pattern.toStdString();
}

TEST(Wildcards, MatchesWildcardBRX)
{
    struct Case {
        QString text, pattern;
        bool expected;
    };
    const Case cases[] = {
        {"anything", "*", true},
        {"", "*", false},
        {"Apple.plist", "a*.plist", true},
        {"xa.plist.bak", "a*.plist", true},  // not anchored
        {"MyINFO.txt", "Info", true},
        {"MyINFO.txt", "", false},
        {"com.example.app", "com.example.*", true},
        {"comXexample", "com.example", false},  // "." is literal
        {"a(b)[c]$^|?+\\", "(b)[c]$^|?+\\", true},
        {"line\nbreak", "line*break", false},  // "*" does not cross a line break
        {QString::fromUtf8("Ünïcode"), QString::fromUtf8("üNÏ"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcardBRX(c.text, c.pattern), c.expected)
            << c.text.toStdString() << " ~ " << c.pattern.toStdString();
}

TEST(Truth, CBoolTable)
{
    struct Case {
        Variant value;
        bool expected;
        const char* what;
    };
    const Case cases[] = {
        {Variant(""), false, "empty text"},
        {Variant("FALSE"), false, "FALSE"},
        {Variant("No"), false, "No"},
        {Variant("oFF"), false, "oFF"},
        {Variant("0"), false, "text 0"},
        {Variant("0.0"), false, "text 0.0"},
        {Variant("-0"), false, "text -0"},
        {Variant(0), false, "number 0"},
        {Variant(0.0), false, "double 0"},
        {Variant(int64_t(0)), false, "int64 0"},
        {Variant("1"), true, "text 1"},
        {Variant("-3"), true, "text -3"},
        {Variant("yes"), true, "yes"},
        {Variant("true"), true, "true"},
        {Variant("on"), true, "on"},
        {Variant("abc"), true, "abc"},
        {Variant(" false"), true, "blank + false"},
        {Variant(" 0"), true, "blank + 0 is not wholly a number"},
        {Variant(false), false, "Boolean false"},
        {Variant(true), true, "Boolean true"},
        {Variant(), false, "nil"},
        {Variant(0.5), true, "0.5"},
        {Variant(-1), true, "-1"},
        {Variant(std::nan("")), true, "NaN is not 0"},
        {Variant(QString(100000, QLatin1Char('9'))), true, "a huge number as text"},
        {Variant::FromMemoryBlock("x"), false, "an object has no text"},
    };
    for (const Case& c : cases) EXPECT_EQ(GlobalMethods::CBool(c.value), c.expected) << c.what;
    EXPECT_EQ(CopiedCommands::CBool(Variant("off")), false);
}

TEST(Dates, NiceDateBRX)
{
    converttest::ScopedLocale english;
    const FWDate d(2026, 12, 14, 15, 4, 9, 0.0);
    const QString date = ExtensionDate::NiceDateBRX(d, true, false);
    EXPECT_EQ(date, "Dec 14, 2026");
    EXPECT_EQ(ExtensionDate::NiceDateBRX(d, false, false), date);  // the short-time flag is ignored
    const QString shortTime = ExtensionDate::NiceDateBRX(d, true, true);
    const QString longTime = ExtensionDate::NiceDateBRX(d, false, true);
    EXPECT_TRUE(shortTime.startsWith(date + " 3:04")) << shortTime.toStdString();
    EXPECT_FALSE(shortTime.contains(":09"));
    EXPECT_TRUE(longTime.startsWith(date + " 3:04:09")) << longTime.toStdString();
    EXPECT_TRUE(longTime.contains("PM"));
}
