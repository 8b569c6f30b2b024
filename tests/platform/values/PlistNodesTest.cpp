// The two ways our readers make libplist's nodes: through its layout, where it is the
// one libplist 2.2 has (Debian's), and through its interface alone. The readers'
// tests run once each way: the second run names the interface in
// PURGELANE_TEST_PLIST_NODES, which only this test program reads.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QByteArray>
#include <cstdlib>
#include <cstring>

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

TEST(PlistNodes, NodesAreTheSameEitherWay)
{
    // Every maker, whichever way it makes its node, gives what the interface reads.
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
