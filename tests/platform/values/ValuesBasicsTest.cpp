#include <gtest/gtest.h>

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
    EXPECT_FALSE(Variant::FromMemoryBlock("ab").TryStringValue().has_value());
}

TEST(VariantBasics, EqualityFollowsTheFramework)
{
    EXPECT_EQ(Variant("Name"), Variant("NAME"));
    EXPECT_EQ(Variant(5), Variant(5.0));
    EXPECT_EQ(Variant(5), Variant("5"));
    EXPECT_NE(Variant(5), Variant("five"));
    EXPECT_NE(Variant(), Variant(""));
    EXPECT_EQ(Variant(), Variant());
    auto obj = std::make_shared<int>(3);
    EXPECT_EQ(Variant::FromObject(obj), Variant::FromObject(obj));
    EXPECT_NE(Variant::FromObject(obj), Variant::FromObject(std::make_shared<int>(3)));
    EXPECT_EQ(Variant::FromObject(obj).ObjectAs<int>(), obj);
    EXPECT_EQ(Variant::FromObject(obj).ObjectAs<double>(), nullptr);
}

TEST(VariantBasics, NumbersConvertWithoutSurprises)
{
    EXPECT_EQ(Variant(2.9).Int32Value(), 2);
    EXPECT_EQ(Variant(-2.9).Int32Value(), -2);
    EXPECT_EQ(Variant(1e300).Int32Value(), INT32_MAX);
    EXPECT_EQ(Variant(std::nan("")).Int64Value(), 0);
    EXPECT_EQ(Variant(int64_t(1) << 40).Int32Value(), INT32_MAX);
    EXPECT_EQ(Variant("12").Int32Value(), 12);
    EXPECT_FALSE(Variant(" 12").NumericValue().has_value());
}

TEST(TypedArrayBasics, RemembersItsElementType)
{
    TypedArray ints(TypedArray::ElementType::Int32, {Variant(1), Variant(2)});
    EXPECT_EQ(ints.Count(), 2);
    EXPECT_FALSE(ints.Append(Variant("x")));
    EXPECT_EQ(ints.ReportedElementType(), Variant::Type::Int32);
    TypedArray vars;
    EXPECT_TRUE(vars.Append(Variant()));
    EXPECT_TRUE(vars.Append(Variant("x")));
    EXPECT_EQ(vars.ReportedElementType(), Variant::Type::Object);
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
    d.SetValue("ZETA", 3);
    d.SetValue(5, "five");
    d.SetValue("5", "text five");
    ASSERT_EQ(d.Count(), 4);
    EXPECT_EQ(d.Key(0).StringValue(), "Zeta");
    EXPECT_EQ(d.ValueAt(0).Int32Value(), 3);
    EXPECT_EQ(d.Key(1).StringValue(), "alpha");
    EXPECT_EQ(d.Value(5.0).StringValue(), "five");
    EXPECT_EQ(d.Value("5").StringValue(), "text five");
    EXPECT_TRUE(d.Value("missing").IsNil());
    EXPECT_TRUE(d.Remove("zeta"));
    EXPECT_EQ(d.Key(0).StringValue(), "alpha");
    EXPECT_EQ(d.Value("ALPHA").Int32Value(), 2);
}

TEST(FWDateBasics, TotalSecondsCountWallClockSince1904)
{
    EXPECT_EQ(FWDate(1904, 1, 1, 0, 0, 0, 0.0).TotalSeconds(), 0);
    EXPECT_EQ(FWDate(2001, 1, 1, 0, 0, 0, 0.0).TotalSeconds(), 3061152000LL);
    EXPECT_EQ(FWDate(2001, 1, 1, 0, 0, 0, 2.0).TotalSeconds(), 3061152000LL);
    const FWDate rolled(2021, 13, 32, 25, 0, 0, 0.0);
    EXPECT_EQ(rolled.SQLDateTime(), "2022-02-02 01:00:00");
    FWDate d(2001, 1, 1, 10, 0, 0, 2.0);
    d.SetGMTOffset(0.0);
    EXPECT_EQ(d.SQLDateTime(), "2001-01-01 08:00:00");
    EXPECT_EQ(FWDate(2026, 12, 14, 0, 0, 0, 0.0).DayOfWeek(), 2);  // a Monday
}

TEST(CFObjectBasics, MakeReadAndShare)
{
    CFObject dict = CFObject::NewMutableDictionary();
    EXPECT_TRUE(dict.Add("a", CFObject::NewInteger(-42)));
    EXPECT_FALSE(dict.Add("a", CFObject::NewInteger(1)));
    EXPECT_EQ(dict.Value("a").IntegerValue(), -42);
    CFObject same = dict;
    EXPECT_TRUE(same.IsSameObject(dict));
    EXPECT_TRUE(same.Set("b", CFObject::NewString("x")));
    EXPECT_EQ(dict.Count(), 2);
    EXPECT_FALSE(dict.Add("n", CFObject::NewNull()));
    EXPECT_EQ(CFObject::NewNull().TypeDescription(), "CFNull");
    EXPECT_EQ(CFObject::NewURL("/tmp/x y").URLPath(), "/tmp/x y");
    const CFObject back = CFObject::FromData(dict.XML());
    ASSERT_FALSE(back.IsNil());
    EXPECT_TRUE(back.Equals(dict));
    EXPECT_EQ(CFObject::FromData(dict.Binary()).KeyAt(1), "b");
}
