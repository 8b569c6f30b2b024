// The two ways our readers make libplist's nodes: through its layout, where it is the
// one libplist 2.2 has (Debian's), and through its interface alone. The readers'
// tests run once each way: the second run names the interface in
// PURGELANE_TEST_PLIST_NODES, which only this test program reads.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/PlistNodes.h"

namespace {

bool InterfaceAsked()
{
    const char* asked = std::getenv("PURGELANE_TEST_PLIST_NODES");
    return asked && std::strcmp(asked, "interface") == 0;
}

// Set before any test reads a list.
const bool g_interfaceOnly = [] {
    if (InterfaceAsked()) PlistNodes::SetLayoutIgnoredForTests(true);
    return InterfaceAsked();
}();

}  // namespace

TEST(PlistNodes, TheWayAskedForIsTheWayTaken)
{
    // Debian 12's libplist is 2.2: its layout is known, so that the run that does
    // not ask for the interface takes the layout, and the other does not.
    EXPECT_EQ(PlistNodes::LayoutKnown(), !g_interfaceOnly);
}

// The sizes of list the nodes may be made for: a small one's and a large one's.
constexpr size_t kListSizes[] = {0, PlistNodes::LargeTree::kBytes};

TEST(PlistNodes, NodesAreTheSameEitherWay)
{
    // Every maker, whichever way it makes its node, for a small list or a large one,
    // gives what the interface reads.
    for (const size_t listSize : kListSizes) {
        SCOPED_TRACE(listSize);
        const PlistNodes::LargeTree tree(listSize);
        const char text[] = "a text";
        char* textBuffer = static_cast<char*>(std::malloc(sizeof text));
        std::memcpy(textBuffer, text, sizeof text);
        plist_t string = PlistNodes::Holding(nullptr, textBuffer, sizeof text - 1, true);
        char* dataBuffer = static_cast<char*>(std::malloc(3));
        std::memcpy(dataBuffer, "\x00\x01\x02", 3);
        plist_t data = PlistNodes::Holding(nullptr, dataBuffer, 3, false);
        plist_t emptyData = PlistNodes::Holding(nullptr, nullptr, 0, false);
        plist_t date = PlistNodes::Date(-1.0e10 - 0.25);
        uint64_t length = 0;
        ASSERT_EQ(plist_get_node_type(string), PLIST_STRING);
        EXPECT_STREQ(plist_get_string_ptr(string, &length), "a text");
        EXPECT_EQ(length, 6u);
        ASSERT_EQ(plist_get_node_type(data), PLIST_DATA);
        const char* bytes = plist_get_data_ptr(data, &length);
        ASSERT_EQ(length, 3u);
        EXPECT_EQ(std::memcmp(bytes, "\x00\x01\x02", 3), 0);
        ASSERT_EQ(plist_get_node_type(emptyData), PLIST_DATA);
        EXPECT_TRUE(plist_get_data_ptr(emptyData, &length));
        EXPECT_EQ(length, 0u);
        ASSERT_EQ(plist_get_node_type(date), PLIST_DATE);
        plist_free(string);
        plist_free(data);
        plist_free(emptyData);
        plist_free(date);
    }
}

TEST(PlistNodes, NumbersAreTheSameEitherWay)
{
    for (const size_t listSize : kListSizes) {
        SCOPED_TRACE(listSize);
        const PlistNodes::LargeTree tree(listSize);
        const struct {
            plist_t ours;
            plist_t theirs;
        } cases[] = {
            {PlistNodes::Boolean(true), plist_new_bool(1)},
            {PlistNodes::Boolean(false), plist_new_bool(0)},
            {PlistNodes::Integer(0), plist_new_uint(0)},
            {PlistNodes::Integer(0xFEDCBA9876543210ULL), plist_new_uint(0xFEDCBA9876543210ULL)},
            {PlistNodes::Real(-0.0), plist_new_real(-0.0)},
            {PlistNodes::Real(1.0e300), plist_new_real(1.0e300)},
            {PlistNodes::Uid(0), plist_new_uid(0)},
            {PlistNodes::Uid(UINT64_MAX), plist_new_uid(UINT64_MAX)},
        };
        for (const auto& [ours, theirs] : cases) {
            ASSERT_EQ(plist_get_node_type(ours), plist_get_node_type(theirs));
            EXPECT_TRUE(plist_compare_node_value(ours, theirs));
            plist_t copy = plist_copy(ours);
            EXPECT_TRUE(plist_compare_node_value(copy, theirs));
            plist_free(copy);
            plist_free(ours);
            plist_free(theirs);
        }
    }
}

TEST(PlistNodes, ArraysHoldTheirItemsInOrderOnEitherSideOfTheIndex)
{
    // libplist keeps an index past 100 items; ours is made when the array finishes,
    // and must be the one it reads, grows and frees. It is filled from a mark every
    // 64 items, eight runs between marks at a time: the sizes fall on either side of
    // each of those.
    for (const uint64_t count : {0, 1, 64, 65, 100, 101, 128, 129, 300, 512, 513, 1025, 5000}) {
        SCOPED_TRACE(count);
        PlistNodes::ArrayMaker maker;
        for (uint64_t i = 0; i < count; ++i) maker.Append(PlistNodes::Integer(i));
        plist_t array = maker.Close();
        plist_array_append_item(array, plist_new_uint(count));
        ASSERT_EQ(plist_array_get_size(array), count + 1);
        for (uint64_t i = 0; i <= count; ++i) {
            uint64_t value = UINT64_MAX;
            plist_get_uint_val(plist_array_get_item(array, uint32_t(i)), &value);
            EXPECT_EQ(value, i);
        }
        plist_t copy = plist_copy(array);
        ASSERT_EQ(plist_array_get_size(copy), count + 1);
        plist_array_remove_item(copy, 0);
        ASSERT_EQ(plist_array_get_size(copy), count);
        if (count) {
            uint64_t first = 0;
            plist_get_uint_val(plist_array_get_item(copy, 0), &first);
            EXPECT_EQ(first, 1u);
        }
        plist_free(copy);
        plist_free(array);
    }
}

TEST(PlistNodes, ArraysMadeInsideOneAnotherKeepTheirOwnItems)
{
    // Item i of the outer array is the number i, or at 7, 57, 107… an inner array of
    // 65 + i numbers 1000·i + j; the inner ones at 107 and 207 are given up after 130
    // items, and the number i stands there instead.
    constexpr uint64_t kItems = 300;
    const auto inner = [](uint64_t i) { return i % 50 == 7; };
    const auto givenUp = [](uint64_t i) { return i % 100 == 7 && i > 7; };
    PlistNodes::ArrayMaker outer;
    for (uint64_t i = 0; i < kItems; ++i) {
        if (inner(i)) {
            PlistNodes::ArrayMaker maker;
            for (uint64_t j = 0; j < (givenUp(i) ? 130 : 65 + i); ++j) maker.Append(PlistNodes::Integer(1000 * i + j));
            if (!givenUp(i)) {
                outer.Append(maker.Close());
                continue;
            }
        }
        outer.Append(PlistNodes::Integer(i));
    }
    plist_t array = outer.Close();
    ASSERT_EQ(plist_array_get_size(array), kItems);
    for (uint64_t i = 0; i < kItems; ++i) {
        SCOPED_TRACE(i);
        plist_t item = plist_array_get_item(array, uint32_t(i));
        uint64_t value = UINT64_MAX;
        if (!inner(i) || givenUp(i)) {
            plist_get_uint_val(item, &value);
            EXPECT_EQ(value, i);
            continue;
        }
        ASSERT_EQ(plist_get_node_type(item), PLIST_ARRAY);
        ASSERT_EQ(plist_array_get_size(item), 65 + i);
        for (uint64_t j = 0; j < 65 + i; ++j) {
            plist_get_uint_val(plist_array_get_item(item, uint32_t(j)), &value);
            EXPECT_EQ(value, 1000 * i + j);
        }
    }
    plist_free(array);
}

namespace {

// A pair given to a DictionaryMaker: its value an integer, or left out (-1).
struct Given {
    std::string key;
    int64_t value;
    uint32_t note;
};

// The dictionary as "key=value;" in its order, and the notes it kept, sorted.
std::pair<std::string, std::vector<uint32_t>> Made(const std::vector<Given>& pairs, size_t said,
                                                   PlistNodes::CopyPlace place = PlistNodes::CopyPlace::Last)
{
    PlistNodes::DictionaryMaker maker(said, place);
    for (const Given& pair : pairs) {
        char* bytes = static_cast<char*>(std::malloc(pair.key.size() + 1));
        std::memcpy(bytes, pair.key.c_str(), pair.key.size() + 1);
        maker.Key(bytes, uint32_t(pair.key.size()));
        maker.Value(pair.value < 0 ? nullptr : PlistNodes::Integer(uint64_t(pair.value)), pair.note);
    }
    std::vector<uint32_t> kept;
    plist_t dict = maker.Close(kept);
    std::string text;
    PlistGuard::ForEachNodePair(dict, [&](const char* key, plist_t value) {
        uint64_t number = 0;
        plist_get_uint_val(value, &number);
        EXPECT_EQ(plist_get_node_type(plist_dict_item_get_key(value)), PLIST_KEY) << key;
        text += std::string(key) + "=" + std::to_string(number) + ";";
        return true;
    });
    EXPECT_EQ(plist_dict_get_size(dict), uint32_t(std::count(text.begin(), text.end(), ';')));
    plist_free(dict);
    std::sort(kept.begin(), kept.end());
    return {text, kept};
}

}  // namespace

TEST(PlistNodes, AKeyThatStandsTwiceKeepsItsLastCopyInItsPlace)
{
    // The last copy's value, in the last copy's place (as a binary list is read) or
    // in the first copy's (as libplist's reader of XML sets a key again), whether an
    // earlier copy's value was left out or not; where the last copy's is left out,
    // the key is left out. The notes kept are those of the copies kept.
    const struct {
        const char* what;
        std::vector<Given> pairs;
        std::string lastPlace;
        std::string firstPlace;
        std::vector<uint32_t> kept;
    } cases[] = {
        {"no copies", {{"a", 1, 0}, {"b", 2, 7}}, "a=1;b=2;", "a=1;b=2;", {7}},
        {"a copy further on", {{"a", 1, 0}, {"b", 2, 0}, {"a", 3, 0}}, "b=2;a=3;", "a=3;b=2;", {}},
        {"copies one after another", {{"a", 1, 0}, {"a", 2, 0}}, "a=2;", "a=2;", {}},
        {"three copies, the notes of two replaced",
         {{"a", 1, 1}, {"b", 2, 0}, {"a", 3, 2}, {"a", 4, 0}},
         "b=2;a=4;",
         "a=4;b=2;",
         {}},
        {"the last copy left out", {{"a", 1, 1}, {"b", 2, 0}, {"a", -1, 2}}, "b=2;", "b=2;", {2}},
        {"an earlier copy left out", {{"a", -1, 1}, {"b", 2, 0}, {"a", 3, 0}}, "b=2;a=3;", "a=3;b=2;", {}},
        {"every copy left out", {{"a", -1, 1}, {"a", -1, 2}, {"b", 2, 0}}, "b=2;", "b=2;", {2}},
        {"a copy left out, then one kept that left something out", {{"a", -1, 1}, {"a", 5, 3}}, "a=5;", "a=5;", {3}},
        {"a copy kept, then one left out, then one kept",
         {{"a", 1, 1}, {"b", 2, 0}, {"a", -1, 2}, {"c", 3, 0}, {"a", 4, 0}},
         "b=2;c=3;a=4;",
         "a=4;b=2;c=3;",
         {}},
        {"the last pair's key replaced",
         {{"a", 1, 0}, {"b", 2, 0}, {"b", 3, 0}, {"c", 4, 0}},
         "a=1;b=3;c=4;",
         "a=1;b=3;c=4;",
         {}},
        {"the empty key twice", {{"", 1, 0}, {"", 2, 0}}, "=2;", "=2;", {}},
        {"keys alike in their first 8 bytes",
         {{"abcdefgh1", 1, 0}, {"abcdefgh2", 2, 0}, {"abcdefgh1", 3, 0}},
         "abcdefgh2=2;abcdefgh1=3;",
         "abcdefgh1=3;abcdefgh2=2;",
         {}},
    };
    // Alone, and after enough other keys that the table is one of the heap's and is
    // grown while the copies come (where the pairs were not said).
    for (const PlistNodes::CopyPlace place : {PlistNodes::CopyPlace::Last, PlistNodes::CopyPlace::First}) {
        for (const int others : {0, 40, 3000}) {
            for (const bool said : {false, true}) {
                for (const auto& c : cases) {
                    SCOPED_TRACE(std::string(c.what) + ", after " + std::to_string(others) + " keys" +
                                 (said ? ", pairs said" : "") +
                                 (place == PlistNodes::CopyPlace::First ? ", in the first place" : ""));
                    std::vector<Given> pairs;
                    std::string keys;
                    for (int i = 0; i < others; ++i) {
                        pairs.push_back({"other" + std::to_string(i), i, 0});
                        keys += "other" + std::to_string(i) + "=" + std::to_string(i) + ";";
                    }
                    pairs.insert(pairs.end(), c.pairs.begin(), c.pairs.end());
                    const auto [made, kept] = Made(pairs, said ? pairs.size() : 0, place);
                    EXPECT_EQ(made, keys + (place == PlistNodes::CopyPlace::First ? c.firstPlace : c.lastPlace));
                    EXPECT_EQ(kept, c.kept);
                }
            }
        }
    }
}
