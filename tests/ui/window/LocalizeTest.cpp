#include <gtest/gtest.h>

#include "ui/window/GlobalLocalization.h"

namespace {

struct LocalizeCase {
    const char* name;
    QString templ;
    std::optional<QStringList> values;
    QString expected;
};

void PrintTo(const LocalizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class LocalizeBRXTest : public ::testing::TestWithParam<LocalizeCase> {};

TEST_P(LocalizeBRXTest, FillsPlaceholdersInOrder)
{
    const LocalizeCase& c = GetParam();
    EXPECT_EQ(GlobalLocalization::LocalizeBRX(c.templ, c.values), c.expected);
}

QStringList elevenValues()
{
    QStringList v;
    for (int i = 0; i < 11; ++i) v << QStringLiteral("v%1").arg(i);
    v[1] = QStringLiteral("ONE");
    v[10] = QStringLiteral("TEN");
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalizeBRXTest,
    ::testing::Values(LocalizeCase{"OneValue", "Error Code: ^0", QStringList{"-60006"}, "Error Code: -60006"},
                      LocalizeCase{"NoValuesLeavesTemplate", "Error Code: ^0", std::nullopt, "Error Code: ^0"},
                      LocalizeCase{"EmptyValuesLeavesTemplate", "A ^0 B", QStringList{}, "A ^0 B"},
                      LocalizeCase{"EveryOccurrence", "^0 and ^0 again", QStringList{"x"}, "x and x again"},
                      LocalizeCase{"MissingIndexStays", "^0 then ^2", QStringList{"a", "b"}, "a then ^2"},
                      // Replacement runs over the current text: a value holding a later
                      // placeholder is filled by that later value.
                      LocalizeCase{"ValueHoldingLaterPlaceholder", "^0!", QStringList{"see ^1", "here"}, "see here!"},
                      // An earlier placeholder in a later value stays as it is.
                      LocalizeCase{"ValueHoldingEarlierPlaceholder", "^1", QStringList{"a", "^0"}, "^0"},
                      // With eleven values, index 1 also hits the start of "^10".
                      LocalizeCase{"ElevenValuesIndexOneHitsTen", "[^10]", elevenValues(), "[ONE0]"},
                      LocalizeCase{"CaretWithoutDigit", "50^ done ^0", QStringList{"ok"}, "50^ done ok"}),
    [](const ::testing::TestParamInfo<LocalizeCase>& info) { return std::string(info.param.name); });

}  // namespace
