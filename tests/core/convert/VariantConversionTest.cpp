#include <gtest/gtest.h>

#include "core/convert/CoreFoundationExtension.h"
#include "core/convert/ExtensionDate.h"
#include "core/convert/UniversalExtension.h"
#include "platform/core/values/SystemLog.h"
#include "tests/core/convert/ConvertTestSupport.h"

using namespace UniversalExtension;
using E = TypedArray::ElementType;

TEST(ArrayValue, ElementTypes)
{
    struct Case {
        Variant value;
        int count;
        Variant::Type firstType;
        const char* what;
    };
    const Case cases[] = {
        {Variant(), 0, Variant::Type::Nil, "nil"},
        {Variant("abc"), 0, Variant::Type::Nil, "a string"},
        {Variant(TypedArray(E::Int32)), 0, Variant::Type::Nil, "empty Int32 array"},
        {Variant(TypedArray(E::Int32, {1, 2, 3})), 3, Variant::Type::Int32, "Int32 array"},
        {Variant(TypedArray(E::Int64, {int64_t(1)})), 1, Variant::Type::Int64, "Int64 array"},
        {Variant(TypedArray(E::Double, {1.5})), 1, Variant::Type::Double, "Double array"},
        {Variant(TypedArray(E::Single, {1.5f})), 1, Variant::Type::Single, "Single array"},
        {Variant(TypedArray(E::Boolean, {true})), 1, Variant::Type::Boolean, "Boolean array"},
        {Variant(TypedArray(E::String, {"s"})), 1, Variant::Type::String, "String array"},
        {Variant(TypedArray(E::Color, {FWColor{}})), 1, Variant::Type::Color, "Color array"},
        {Variant(TypedArray(E::Date, {FWDate()})), 1, Variant::Type::Date, "Date array"},
        {Variant(TypedArray(E::Currency, {Variant::Currency{1}})), 0, Variant::Type::Nil, "Currency array"},
        {Variant(TypedArray(E::Dictionary, {Dictionary(), Variant()})), 2, Variant::Type::Object, "dictionaries"},
        {Variant(TypedArray(E::Object, {Variant::FromMemoryBlock("m")})), 1, Variant::Type::Object, "objects"},
    };
    for (const Case& c : cases) {
        const TypedArray out = ArrayValueBRX(c.value);
        EXPECT_EQ(out.GetElementType(), E::Variant) << c.what;
        ASSERT_EQ(out.Count(), c.count) << c.what;
        if (c.count > 0) {
            EXPECT_EQ(out.At(0).GetType(), c.firstType) << c.what;
        }
    }
    const TypedArray ints = ArrayValueBRX(Variant(TypedArray(E::Int32, {1, 2, 3})));
    EXPECT_EQ(ints.At(2).Int32Value(), 3);
}

TEST(ArrayValue, NestedArraysOfVariants)
{
    const TypedArray letters(E::String, {"a", "b"});
    const TypedArray outer(E::Variant, {Variant(1), Variant(), Variant(letters)});
    const TypedArray out = ArrayValueBRX(Variant(outer));
    ASSERT_EQ(out.Count(), 3);
    EXPECT_EQ(out.At(0).Int32Value(), 1);
    EXPECT_TRUE(out.At(1).IsNil());
    ASSERT_TRUE(out.At(2).IsArray());
    const TypedArray* inner = out.At(2).ArrayPtr();
    EXPECT_EQ(inner->GetElementType(), E::Variant);  // nested arrays become arrays of variants
    EXPECT_EQ(inner->At(1).StringValue(), "b");
}

TEST(ArrayValue, ArrayOfTheProgramsOwnClassIsLogged)
{
    SystemLog::Capture log;
    TypedArray mine(E::ClassObject, QStringLiteral("TRFoundItem"));
    mine.Append(Variant::FromObject(std::make_shared<int>(1)));
    EXPECT_EQ(ArrayValueBRX(Variant(mine)).Count(), 0);
    EXPECT_TRUE(log.contains("Failed to convert variant to correct type."));
}

TEST(ArrayValueAsString, TextsOfElements)
{
    EXPECT_EQ(ArrayValueAsStringBRX(Variant(TypedArray(E::Int32, {1, 2}))), (QStringList{"1", "2"}));
    EXPECT_TRUE(ArrayValueAsStringBRX(Variant()).isEmpty());
    // Elements without a text (objects, arrays) are left out; nothing is "".
    const TypedArray mixed(
        E::Variant, {Variant("x"), Variant::FromMemoryBlock("m"), Variant(), Variant(TypedArray()), Variant(true)});
    EXPECT_EQ(ArrayValueAsStringBRX(Variant(mixed)), (QStringList{"x", "", "True"}));
}

TEST(StringValue, DisplayTextOfEveryKind)
{
    converttest::ScopedLocale english;
    const CFObject plistNumber = CFObject::NewInteger(7);
    struct Case {
        Variant value;
        bool trim;
        QString expected;
        const char* what;
    };
    const Case cases[] = {
        {Variant(), false, "", "nothing"},
        {Variant(true), false, "Yes", "true"},
        {Variant(false), true, "No", "false"},
        {Variant(" a "), true, " a ", "strings are never trimmed"},
        {Variant(2.5), false, "2.5", "Double"},
        {Variant(1234567.0), false, "1234567", "whole Double"},
        {Variant(-1234), false, "-1234", "Int32, not grouped"},
        {Variant(int64_t(1) << 40), false, "2147483647", "Int64 narrowed to Int32"},
        {Variant(1.5f), false, "1.5", "Single"},
        {Variant::FromMemoryBlock("\x01\x02"), false, "<01 02>", "memory block"},
        {Variant::FromMemoryBlock(QByteArray()), true, "<>", "empty memory block"},
        {Variant(plistNumber), false, "7", "property-list integer"},
        {Variant(CFObject::NewReal(0.5)), false, "0.5", "property-list real"},
        {Variant(TypedArray(E::String, {"x", "y"})), false, "x\ny", "array"},
        {Variant(FWColor{1, 2, 3, 0}), false, "", "colour"},
        {Variant(Dictionary{{"a", 1}}), false, "", "dictionary"},
        {Variant(Variant::Currency{5}), false, "", "currency"},
        {Variant::FromFileItemPath("/tmp"), false, "", "file item"},
    };
    for (const Case& c : cases) EXPECT_EQ(StringValueBRX(c.value, c.trim), c.expected) << c.what;
    // A huge number is written out in digits, never in exponent form, and never crashes.
    const QString huge = StringValueBRX(Variant(1e300), false);
    EXPECT_EQ(huge.size(), 301);
    EXPECT_TRUE(huge.startsWith("1000000000"));
    const FWDate d(2026, 12, 14, 15, 4, 9, 0.0);
    EXPECT_EQ(StringValueBRX(Variant(d), false), ExtensionDate::NiceDateBRX(d, false, true));
}

TEST(LookupVariant, MissingKeysGiveNothing)
{
    Dictionary d{{"CFBundleName", "App"}, {"Empty", ""}};
    EXPECT_TRUE(LookupVariantBRX(d, "missing").IsNil());
    EXPECT_TRUE(LookupVariantBRX(nullptr, "CFBundleName").IsNil());
    EXPECT_EQ(LookupVariantBRX(d, "cfbundlename").StringValue(), "App");
    const Variant empty = LookupVariantBRX(&d, "Empty");
    EXPECT_TRUE(empty.IsString());
    EXPECT_TRUE(empty.StringValue().isEmpty());
}

TEST(ToCFArray, OnlyArraysComeBack)
{
    EXPECT_EQ(ToCFArrayBRX(QStringLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string>"
                                          "</array></plist>"))
                  .Count(),
              1);
    EXPECT_TRUE(ToCFArrayBRX(QStringLiteral("<plist version=\"1.0\"><dict/></plist>")).IsNil());
    EXPECT_TRUE(ToCFArrayBRX(QString()).IsNil());
    EXPECT_TRUE(ToCFArrayBRX(QStringLiteral("just some words")).IsNil());
}
