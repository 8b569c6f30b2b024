// The XML reader read again and again in one thread, and on several threads at once:
// what it keeps from one reading for the next on a thread never shows in the tree
// of another, and the bytes of every text and data node it makes are that value's
// own, exactly.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <malloc.h>

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/PlistXmlReader.h"

namespace {

QByteArray XmlDocument(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

QByteArray TruePairs(int from, int count)
{
    QByteArray pairs;
    for (int i = from; i < from + count; ++i) pairs += "<key>k" + QByteArray::number(i) + "</key><true/>";
    return pairs;
}

// What one reading gave: the tree as its XML, what it left out, what it did.
struct Reading {
    bool read = false;
    std::string xml;
    uint64_t dropped = 0;
    std::string firstDropped;
    PlistXmlReader::Work work;
};

Reading ReadOnce(const QByteArray& document)
{
    Reading r;
    PlistGuard::ReadNotes notes;
    plist_t root = PlistXmlReader::Read(document.constData(), size_t(document.size()), &notes, &r.work);
    r.read = root != nullptr;
    if (root) r.xml = PlistGuard::Xml(root);
    plist_free(root);
    r.dropped = notes.dropped;
    r.firstDropped = notes.firstDropped;
    return r;
}

void ExpectSame(const Reading& a, const Reading& b)
{
    EXPECT_EQ(a.read, b.read);
    EXPECT_EQ(a.xml, b.xml);
    EXPECT_EQ(a.dropped, b.dropped);
    EXPECT_EQ(a.firstDropped, b.firstDropped);
    EXPECT_EQ(a.work.elementsScanned, b.work.elementsScanned);
    EXPECT_EQ(a.work.elementsRead, b.work.elementsRead);
    EXPECT_EQ(a.work.mostLeafReadings, b.work.mostLeafReadings);
    EXPECT_EQ(a.work.mostDataDecodings, b.work.mostDataDecodings);
}

// Documents whose readings leave different things behind: large dictionaries with
// texts, data, containers and large ones in them, values left out, a key twice, a
// reading refused half way; and a small dictionary whose element begins where a
// large one's began in the document before it, holding a container where that one
// held another, so that what was learnt of the one is never taken for the other.
std::vector<QByteArray> Documents()
{
    const QByteArray large = "<dict>" + TruePairs(0, 300) + "</dict>";
    const QByteArray mixed =
        "<key>text</key><string>in place</string><key>refs</key><string>a &amp; b &#x263A;</string>"
        "<key>data</key><data>AAECAwQF</data><key>list</key><array><integer>1</integer>"
        "<string>item</string></array><key>bad</key><date>no date</date>"
        "<key>twice</key><integer>1</integer><key>inner</key>" +
        large + "<key>twice</key><string>last</string>";
    return {
        XmlDocument("<dict><key>list</key><array><string>x</string></array>" + TruePairs(0, 300) + mixed + "</dict>"),
        XmlDocument("<dict><key>a</key><array><integer>7</integer></array><key>b</key><data>AA==</data></dict>"),
        XmlDocument("<dict>" + TruePairs(0, 300) + mixed + "<string>no key</string></dict>"),
        XmlDocument("<array>" + large + "<dict>" + mixed + "</dict><data>  AAEC\n\tAw==  </data></array>"),
        XmlDocument("<dict>" + mixed + TruePairs(0, 10) + "</dict>"),
    };
}

}  // namespace

TEST(PlistReadings, EveryReadingOnAThreadReadsAsTheFirstOnANewOne)
{
    const std::vector<QByteArray> documents = Documents();
    // Each read first by a thread that has read nothing before.
    std::vector<Reading> first(documents.size());
    for (size_t i = 0; i < documents.size(); ++i) {
        std::thread reader([&] { first[i] = ReadOnce(documents[i]); });
        reader.join();
    }
    ASSERT_TRUE(first[0].read);
    ASSERT_TRUE(first[1].read);
    EXPECT_FALSE(first[2].read);
    EXPECT_EQ(first[0].dropped, 1u);
    EXPECT_EQ(first[0].work.mostLeafReadings, 1u);
    EXPECT_EQ(first[0].work.mostDataDecodings, 1u);
    // Then one after another on this thread, in turn and each again straight after.
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < documents.size(); ++i) {
            for (int again = 0; again < 2; ++again) {
                SCOPED_TRACE("document " + std::to_string(i) + ", round " + std::to_string(round));
                ExpectSame(ReadOnce(documents[i]), first[i]);
            }
        }
    }
}

TEST(PlistReadings, ThreadsReadingAtOnceEachReadTheirOwn)
{
    const std::vector<QByteArray> documents = Documents();
    std::vector<Reading> first;
    for (const QByteArray& document : documents) first.push_back(ReadOnce(document));
    constexpr int kThreads = 4;
    std::vector<std::vector<Reading>> readings(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (size_t i = 0; i < documents.size(); ++i)
                    readings[size_t(t)].push_back(ReadOnce(documents[(i + size_t(t)) % documents.size()]));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(readings[size_t(t)].size(), 20 * documents.size());
        for (size_t k = 0; k < readings[size_t(t)].size(); ++k) {
            SCOPED_TRACE("thread " + std::to_string(t) + ", reading " + std::to_string(k));
            ExpectSame(readings[size_t(t)][k], first[(k + size_t(t)) % documents.size()]);
        }
    }
}

TEST(PlistReadings, TextAndDataNodesHoldExactlyTheirBytes)
{
    // Long values, in place in the document or decoded from references, in a small
    // dictionary, an array and a dictionary past the size libplist hashes; their nodes are
    // read and copied once the document is gone.
    QByteArray ascii, greek, base64Lines, indented, bytes;
    for (int i = 0; i < 300000; ++i) ascii += char('a' + i % 26);
    for (int i = 0; i < 50000; ++i) greek += i % 2 ? "\xce\xb1\xce\xb2 " : "\xe6\x96\x87\xe5\xad\x97";
    for (int i = 0; i < 300000; ++i) bytes += char(i * 7 % 256);
    const QByteArray encoded = bytes.toBase64();
    for (qsizetype at = 0; at < encoded.size(); at += 76) base64Lines += encoded.mid(at, 76) + "\n";
    // Sixty spaces before every twelve characters: room for far more bytes than it says.
    for (qsizetype at = 0; at < encoded.size(); at += 12) indented += QByteArray(60, ' ') + encoded.mid(at, 12);
    const struct {
        const char* what;
        QByteArray element;
        QByteArray value;
        bool data;
    } values[] = {
        {"ASCII in place", "<string>" + ascii + "</string>", ascii, false},
        {"Greek and CJK in place", "<string>" + greek + "</string>", greek, false},
        {"references at both ends", "<string>&amp;" + ascii + "&#x263A;</string>", "&" + ascii + "\xe2\x98\xba", false},
        {"a CDATA section", "<string><![CDATA[<" + greek + ">]]></string>", "<" + greek + ">", false},
        {"a key element as a value", "<key>" + ascii + "</key>", ascii, false},
        {"an empty text", "<string></string>", "", false},
        {"a text written empty", "<string/>", "", false},
        {"data in lines", "<data>\n" + base64Lines + "</data>", bytes, true},
        {"data spread out", "<data>" + indented + "</data>", bytes, true},
        {"a few bytes of data", "<data>AAEC</data>", QByteArray("\x00\x01\x02", 3), true},
        {"empty data", "<data></data>", "", true},
    };
    for (const auto& v : values) {
        for (const char* place : {"small", "array", "large"}) {
            SCOPED_TRACE(std::string(v.what) + " in " + place);
            const std::string where(place);
            QByteArray document =
                XmlDocument(where == "array" ? "<array><true/>" + v.element + "</array>"
                                             : "<dict>" + (where == "large" ? TruePairs(0, 300) : QByteArray()) +
                                                   "<key>v</key>" + v.element + "</dict>");
            plist_t root = PlistXmlReader::Read(document.constData(), size_t(document.size()));
            ASSERT_TRUE(root);
            document.fill('x');
            document.clear();
            plist_t node = where == "array" ? plist_array_get_item(root, 1) : plist_dict_get_item(root, "v");
            ASSERT_TRUE(node);
            plist_t copy = plist_copy(node);
            for (plist_t held : {node, copy}) {
                uint64_t length = 0;
                if (v.data) {
                    ASSERT_EQ(plist_get_node_type(held), PLIST_DATA);
                    const char* got = plist_get_data_ptr(held, &length);
                    ASSERT_EQ(length, uint64_t(v.value.size()));
                    EXPECT_TRUE(length == 0 || std::memcmp(got, v.value.constData(), size_t(length)) == 0);
                } else {
                    ASSERT_EQ(plist_get_node_type(held), PLIST_STRING);
                    const char* got = plist_get_string_ptr(held, &length);
                    ASSERT_TRUE(got);
                    ASSERT_EQ(length, uint64_t(v.value.size()));
                    EXPECT_EQ(std::strlen(got), size_t(length));
                    EXPECT_EQ(std::memcmp(got, v.value.constData(), size_t(length)), 0);
                }
            }
            plist_free(copy);
            plist_free(root);
        }
    }
}

TEST(PlistReadings, DataNodesKeepNoRoomBeyondTheirBytes)
{
    // Base64 says fewer bytes than its text has characters, the more so the more
    // white space stands in it: the buffer a data node keeps is its value's size,
    // whatever room the text would have allowed.
    QByteArray bytes;
    for (int i = 0; i < 90000; ++i) bytes += char(i * 13 % 256);
    const QByteArray encoded = bytes.toBase64();
    QByteArray lines, tabbed, spread;
    for (qsizetype at = 0; at < encoded.size(); at += 76) lines += encoded.mid(at, 76) + "\n";
    for (qsizetype at = 0; at < encoded.size(); at += 68) tabbed += "\t\t" + encoded.mid(at, 68) + "\n";
    for (qsizetype at = 0; at < encoded.size(); at += 12) spread += QByteArray(20, ' ') + encoded.mid(at, 12);
    for (const QByteArray& text : {encoded, lines, tabbed, spread}) {
        const QByteArray document = XmlDocument("<dict><key>v</key><data>" + text + "</data></dict>");
        plist_t root = PlistXmlReader::Read(document.constData(), size_t(document.size()));
        ASSERT_TRUE(root);
        uint64_t length = 0;
        const char* held = plist_get_data_ptr(plist_dict_get_item(root, "v"), &length);
        ASSERT_EQ(length, uint64_t(bytes.size()));
        EXPECT_EQ(std::memcmp(held, bytes.constData(), size_t(length)), 0);
        // The C library rounds a block up to its alignment, no further.
        EXPECT_LT(malloc_usable_size(const_cast<char*>(held)), size_t(length) + 32) << text.size() << " characters";
        plist_free(root);
    }
}
