/*
 * Checks the XML reader: its typed getters, its parsing of texts and files, and the function that
 * appends text elements. Most getter tests parse one shared feed and ask it by query, with a
 * default that differs from the expected value, so that a result shows whether the text or the
 * default was used. The parsing tests capture the system log and the message boxes, since a failed
 * parse is reported to one or the other depending on the flag passed. Both captures have to be in
 * place before the parse they watch.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QFile>

#include "core/xml/XMLData.h"
#include "core/xml/XMLExtension.h"
#include "platform/core/fs/FolderItem.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/SystemLog.h"
#include "tests/fixtures/TempHome.h"

namespace {

// The document behind most getter tests; changing an element can alter the results of several.
// Entities in the html element are escaped twice: the parser turns &amp;amp; into &amp;, and the
// HTML decoding under test turns that into a plain ampersand.
const char* const kFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<feed kind="update" empty="">
  <version>2.4.1</version>
  <build>  42abc</build>
  <fraction>-7.9</fraction>
  <big>99999999999</big>
  <price>1.5e2</price>
  <flag>No</flag>
  <yes>yes</yes>
  <blank/>
  <item>first</item>
  <item>second</item>
  <item/>
  <item>third</item>
  <encoded>a%20b%26c%C3%A9</encoded>
  <html>Fish &amp;amp; chips &amp;eacute;t&amp;#233; &amp;#x263A; &amp;bogus; &amp;#0;</html>
  <list>
    <Entry>one%2F1</Entry>
    <OTHER>skip</OTHER>
    <entry/>
    <ENTRY>three</ENTRY>
  </list>
  <nested><inner>deep</inner></nested>
  <latestnotice UUID="17"><message>Hello</message></latestnotice>
  <attr value="">x</attr>
  <color>4278255360</color>
  <negcolor>-1</negcolor>
  <seconds>3061152000</seconds>
</feed>)";

// Parses the feed anew for each caller. EXPECT is used because ASSERT cannot stand in a function
// that returns a value.
XMLData Feed()
{
    XMLData data = XMLData::CreateFromString(QString::fromUtf8(kFeed), false);
    EXPECT_TRUE(data.Exists());
    return data;
}

// Records every plain message box instead of showing it.
class MessageBoxProbe {
public:
    MessageBoxProbe()
    {
        // The hook points at this object, and the destructor sets it to null rather than to an
        // earlier hook, so two probes must not be alive together.
        PlatformHooks::SetPlainMessageBox([this](const QString& text) { shown.append(text); });
    }
    ~MessageBoxProbe() { PlatformHooks::SetPlainMessageBox(nullptr); }
    QStringList shown;
};

}  // namespace

TEST(XMLDataGetters, TextAndNumbers)
{
    const XMLData data = Feed();
    // The reader stands on the root element, not on the document, so queries such as "version"
    // start below feed.
    EXPECT_EQ(data.GetElementName(), "feed");
    EXPECT_EQ(data.GetRawString("version", "none"), "2.4.1");
    EXPECT_EQ(data.GetRawString("missing", "none"), "none");

    // Each query is read as an integer and as a real. The default of -99 is expected nowhere in
    // the table, so a wrong fall back to it shows.
    struct Case {
        const char* query;
        int32_t integer;
        double real;
    } const cases[] = {
        {"version", 2, 2.4},                 // the number at the start; the rest is ignored
        {"build", 42, 42},                   // leading blanks skipped, trailing letters ignored
        {"fraction", -7, -7.9},              // the fraction is dropped toward zero
        {"big", 2147483647, 99999999999.0},  // held at the Int32 range
        {"price", 150, 150},                 // an exponent counts
        {"flag", 0, 0},                      // text that is no number reads 0
        {"item", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(data.GetInteger(c.query, -99), c.integer) << c.query;
        EXPECT_DOUBLE_EQ(data.GetDouble(c.query, -99), c.real) << c.query;
    }
    EXPECT_EQ(data.GetInteger("missing", -99), -99);
    EXPECT_DOUBLE_EQ(data.GetDouble("missing", 2.5), 2.5);
}

TEST(XMLDataGetters, Booleans)
{
    const XMLData data = Feed();
    // Each found element is asked with the opposite default, so the answer must come from the
    // text. "2.4.1" reads true without being a word for yes.
    EXPECT_FALSE(data.GetBoolean("flag", true));
    EXPECT_TRUE(data.GetBoolean("yes", false));
    EXPECT_TRUE(data.GetBoolean("version", false));
    EXPECT_TRUE(data.GetBoolean("missing", true));
    EXPECT_FALSE(data.GetBoolean("missing", false));
}

TEST(XMLDataGetters, ColoursAndDates)
{
    const XMLData data = Feed();
    // 4278255360 is 0xFF00FF00, too large for a signed 32-bit number, and -1 has all bits set,
    // which gives 0xFF in each of the four parts.
    EXPECT_EQ(data.GetColor("color", FWColor{}), (FWColor{0x00, 0xFF, 0x00, 0xFF}));
    EXPECT_EQ(data.GetColor("negcolor", FWColor{}), (FWColor{0xFF, 0xFF, 0xFF, 0xFF}));
    const FWColor fallback{1, 2, 3, 4};
    EXPECT_EQ(data.GetColor("missing", fallback), fallback);
    EXPECT_EQ(data.GetColor("blank", fallback), fallback);

    // The seconds count from the start of 1904: 97 years with 25 leap days are 35430 days, times
    // 86400 gives 3061152000, the first moment of 2001.
    EXPECT_EQ(data.GetDate("seconds", FWDate()).TotalSeconds(), 3061152000);
    EXPECT_EQ(data.GetDate("seconds", FWDate()).Year(), 2001);
    const FWDate dflt(1999, 12, 31, 23, 59, 58, 0.0);
    EXPECT_EQ(data.GetDate("missing", dflt), dflt);
}

TEST(XMLDataGetters, ElementWithoutChildrenGivesTheDefault)
{
    const XMLData data = Feed();
    // The element is found but has no child node, so the getters give their defaults, while
    // HasValue below still says that it is there.
    EXPECT_EQ(data.GetRawString("blank", "dflt"), "dflt");
    EXPECT_TRUE(data.GetBoolean("blank", true));
    EXPECT_EQ(data.GetInteger("blank", 5), 5);
    EXPECT_TRUE(data.HasValue("blank"));
    EXPECT_FALSE(data.HasValue("missing"));
    // An element whose first child is an element stands for that child's (empty) value.
    EXPECT_EQ(data.GetRawString("nested", "dflt"), "");
    EXPECT_EQ(data.GetRawString("nested/inner", "dflt"), "deep");
}

TEST(XMLDataGetters, AttributesFoundByQuery)
{
    const XMLData data = Feed();
    EXPECT_EQ(data.GetRawString("@kind", "dflt"), "update");
    // An empty attribute is found: its empty value, not the default.
    EXPECT_EQ(data.GetRawString("@empty", "dflt"), "");
    // The empty text is converted like any other: it reads as false and as 0, not as the defaults
    // true and 9.
    EXPECT_FALSE(data.GetBoolean("@empty", true));
    EXPECT_EQ(data.GetInteger("@empty", 9), 0);
    EXPECT_EQ(data.GetRawString("latestnotice/@UUID", "dflt"), "17");
    EXPECT_EQ(data.GetRawStrings("@kind"), QStringList{"update"});
}

TEST(XMLDataGetters, OwnAttributes)
{
    const XMLData data = Feed();
    EXPECT_EQ(data.GetAttribute("kind", "dflt"), "update");
    // This differs from the query "@empty" above, which returns the empty value; GetAttribute
    // treats an empty attribute like a missing one.
    EXPECT_EQ(data.GetAttribute("empty", "dflt"), "dflt");  // present but empty
    EXPECT_EQ(data.GetAttribute("missing", "dflt"), "dflt");
    // Only the reader's own node is asked, never its children.
    EXPECT_EQ(data.GetAttribute("UUID", "dflt"), "dflt");
    EXPECT_EQ(data.GetXMLData("latestnotice").GetAttribute("UUID", "dflt"), "17");
}

TEST(XMLDataGetters, SeveralHits)
{
    const XMLData data = Feed();
    EXPECT_EQ(data.GetRawString("item", "dflt"), "first");
    // The feed has four item elements, and the one without content is left out here. GetArray,
    // tested below, keeps it as an empty text.
    EXPECT_EQ(data.GetRawStrings("item"), (QStringList{"first", "second", "third"}));
    EXPECT_EQ(data.GetRawStrings("missing"), QStringList{});
    // Document order even when the expression lists them otherwise.
    EXPECT_EQ(data.GetRawStrings("yes | flag"), (QStringList{"No", "yes"}));
    // With several hits the reader stands on the first, and its text form holds that element
    // alone, without an XML declaration.
    EXPECT_EQ(data.GetXMLData("item").ToString(), "<item>first</item>");
}

TEST(XMLDataGetters, Decoding)
{
    const XMLData data = Feed();
    EXPECT_EQ(data.GetURLDecodedString("encoded", "d%20", false), QString::fromUtf8("a b&c\xC3\xA9"));
    EXPECT_EQ(data.GetURLDecodedString("encoded", "d%20", true), QString::fromUtf8("a b&c\xC3\xA9"));
    // Nothing found: the default as it is, not decoded.
    EXPECT_EQ(data.GetURLDecodedString("missing", "d%20", false), "d%20");
    // Named, decimal and hexadecimal references are decoded: &#233; gives the same letter as
    // &eacute;. An unknown name and the number 0 stay in the text as written.
    EXPECT_EQ(data.GetHTMLDecodedString("html", "dflt"),
              QString::fromUtf8("Fish & chips \xC3\xA9t\xC3\xA9 \xE2\x98\xBA &bogus; &#0;"));
    EXPECT_EQ(data.GetHTMLDecodedString("missing", "&amp;"), "&amp;");
}

TEST(XMLDataGetters, Arrays)
{
    const XMLData data = Feed();
    // Names compared without regard to case; a child without nodes adds "".
    EXPECT_EQ(data.GetArray("list", "entry", false, false), (QStringList{"one%2F1", "", "three"}));
    EXPECT_EQ(data.GetArray("list", "entry", true, false), (QStringList{"one/1", "", "three"}));
    EXPECT_EQ(data.GetArray("list", "entry", true, true), (QStringList{"one/1", "", "three"}));
    // An empty query means the reader's own node.
    EXPECT_EQ(data.GetArray("", "ITEM", false, false), (QStringList{"first", "second", "", "third"}));
    EXPECT_EQ(data.GetArray("missing", "entry", false, false), QStringList{});
}

TEST(XMLDataGetters, NodesAndSubReaders)
{
    const XMLData data = Feed();
    // An empty query returns the reader's own node, while a query without a hit returns a nil one.
    EXPECT_EQ(data.GetNode(""), data.node());
    EXPECT_TRUE(data.GetNode("missing").IsNil());
    const XMLNodeRef notice = data.GetNode("latestnotice");
    ASSERT_FALSE(notice.IsNil());
    const XMLData reader(notice);
    EXPECT_TRUE(reader.Exists());
    EXPECT_EQ(reader.GetRawString("message", ""), "Hello");
    EXPECT_FALSE(data.GetXMLData("missing").Exists());
    // An attribute has no node of its own.
    EXPECT_TRUE(data.GetNode("@kind").IsNil());
}

TEST(XMLDataGetters, ReaderKeepsItsDocumentAlive)
{
    // Declared outside the block so that it outlives the outer reader, which is destroyed at the
    // closing brace.
    XMLData inner;
    {
        const XMLData outer = XMLData::CreateFromString("<a><b><c>kept</c></b></a>", false);
        inner = outer.GetXMLData("b");
    }
    // The first reader and every other handle on the document are gone.
    EXPECT_EQ(inner.GetRawString("c", ""), "kept");
    EXPECT_EQ(inner.ToString(), "<b><c>kept</c></b>");
}

TEST(XMLDataGetters, InvalidQueryFindsNothing)
{
    const XMLData data = Feed();
    // An expression that cannot be parsed behaves like one without a hit: the default, false or an
    // empty list, and no exception reaches the caller.
    EXPECT_EQ(data.GetRawString("][", "dflt"), "dflt");
    EXPECT_FALSE(data.HasValue("item["));
    EXPECT_TRUE(data.GetRawStrings("///").isEmpty());
}

TEST(XMLDataEmptyReader, EveryGetterGivesItsDefault)
{
    // A default reader has no node, so even the empty query finds nothing. The encoded defaults
    // "%41" and "&amp;" must come back undecoded.
    const XMLData empty;
    EXPECT_FALSE(empty.Exists());
    EXPECT_EQ(empty.GetRawString("a", "d"), "d");
    EXPECT_EQ(empty.GetInteger("a", 3), 3);
    EXPECT_DOUBLE_EQ(empty.GetDouble("a", 1.5), 1.5);
    EXPECT_TRUE(empty.GetBoolean("a", true));
    EXPECT_EQ(empty.GetURLDecodedString("a", "%41", false), "%41");
    EXPECT_EQ(empty.GetHTMLDecodedString("a", "&amp;"), "&amp;");
    EXPECT_TRUE(empty.GetNode("").IsNil());
    EXPECT_TRUE(empty.GetNode("a").IsNil());
    EXPECT_FALSE(empty.GetXMLData("a").Exists());
    EXPECT_FALSE(empty.HasValue("a"));
    EXPECT_TRUE(empty.GetArray("", "a", false, false).isEmpty());
    EXPECT_TRUE(empty.GetRawStrings("a").isEmpty());
    EXPECT_EQ(empty.GetAttribute("a", "d"), "d");
    EXPECT_EQ(empty.GetElementName(), "");
    EXPECT_EQ(empty.ToString(), "");
}

TEST(XMLDataParsing, EmptyTextIsQuiet)
{
    SystemLog::Capture log;
    MessageBoxProbe boxes;
    EXPECT_FALSE(XMLData::CreateFromString("", false).Exists());
    // Empty text gives an empty reader without a report, even when a message box is asked for.
    // Text made only of blanks is different and counts as malformed in the next test.
    EXPECT_FALSE(XMLData::CreateFromString("", true).Exists());
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST(XMLDataParsing, MalformedTextIsReportedOnce)
{
    const char* const bad[] = {"<a><b></a>", "not xml at all", "   ", "<a>"};
    for (const char* text : bad) {
        // A new capture and probe for each text, so the count of one line belongs to this text
        // alone.
        SystemLog::Capture log;
        MessageBoxProbe boxes;
        EXPECT_FALSE(XMLData::CreateFromString(text, false).Exists()) << text;
        ASSERT_EQ(log.lines().size(), 1) << text;
        EXPECT_TRUE(boxes.shown.isEmpty());
        const QString line = log.lines().first();
        EXPECT_TRUE(
            line.startsWith("The string could not be parsed as XML.\n\nDefaults will be used if applicable.\n\n"
                            "Error Code: "))
            << line.toStdString();
        bool numeric = false;
        // Everything after the mark must be the number: toInt clears the flag if other text
        // follows.
        line.section("Error Code: ", 1).toInt(&numeric);
        EXPECT_TRUE(numeric) << line.toStdString();
    }
}

TEST(XMLDataParsing, MalformedTextShownWhenAsked)
{
    SystemLog::Capture log;
    MessageBoxProbe boxes;
    // With the flag set the message goes to the box instead of the log, not to both.
    EXPECT_FALSE(XMLData::CreateFromString("<a><b></a>", true).Exists());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown.first().startsWith("The string could not be parsed as XML."));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(XMLDataParsing, DeclaredEncodingOfDecodedTextIsIgnored)
{
    // The text is already characters; a Latin-1 declaration must not re-read them.
    const XMLData data = XMLData::CreateFromString(
        QString::fromUtf8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><b>\xC3\xA9t\xC3\xA9</b></a>"), false);
    // The expected text has three characters. Read again as Latin-1, its five UTF-8 bytes would
    // have become five.
    EXPECT_EQ(data.GetRawString("b", ""), QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
}

TEST(XMLDataParsing, ExternalEntitiesAreNeverExpanded)
{
    fixtures::TempHome home;
    // The file exists and is readable, so its absence from the result cannot come from a wrong
    // path.
    const QString secret = home.writeFile("secret.txt", "TOPSECRET");
    const QString text =
        "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secret + "\">]><a><b>&x;</b></a>";
    const XMLData data = XMLData::CreateFromString(text, false);
    // The test leaves open whether the parse fails or the entity is merely dropped; an empty
    // reader gives the default "" and passes too.
    EXPECT_FALSE(data.GetRawString("b", "").contains("TOPSECRET"));
}

TEST(XMLDataParsing, Files)
{
    fixtures::TempHome home;
    // The capture and the probe cover the whole test, so the counts below add up over the calls
    // and depend on their order.
    SystemLog::Capture log;
    MessageBoxProbe boxes;

    EXPECT_FALSE(XMLData::CreateFromFile(FolderItem(), false).Exists());
    // A missing file is not an error worth a report, even with the message box asked for.
    EXPECT_FALSE(XMLData::CreateFromFile(FolderItem(home.path() + "/missing.xml"), true).Exists());
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(boxes.shown.isEmpty());

    const QString good = home.writeFile("good.xml", "<root><v>1</v></root>");
    const XMLData data = XMLData::CreateFromFile(FolderItem(good), false);
    ASSERT_TRUE(data.Exists());
    EXPECT_EQ(data.GetInteger("v", 0), 1);

    // The blank in the name shows that the message quotes the file name as it is, without the
    // folder.
    const QString bad = home.writeFile("bad name.xml", "<root><v>1</root>");
    EXPECT_FALSE(XMLData::CreateFromFile(FolderItem(bad), false).Exists());
    ASSERT_EQ(log.lines().size(), 1);
    const QString line = log.lines().first();
    EXPECT_TRUE(
        line.startsWith("The file \"bad name.xml\" could not be read.\n\nThe current user may not have "
                        "permissions to read this file, or the XML syntax could be invalid. Defaults will "
                        "be used if applicable.\n\nError Code:"))
        << line.toStdString();
    // The message has several lines; section with -1 takes the part after the last line break,
    // where the error code stands.
    const QString lastLine = line.section('\n', -1);
    ASSERT_TRUE(lastLine.startsWith("Error Code:"));
    bool numeric = false;
    lastLine.mid(QStringLiteral("Error Code:").size()).toInt(&numeric);
    EXPECT_TRUE(numeric) << "no blank before the number: " << lastLine.toStdString();

    EXPECT_FALSE(XMLData::CreateFromFile(FolderItem(bad), true).Exists());
    // This one box comes from the call above; the missing file, also asked for with true, added
    // none.
    EXPECT_EQ(boxes.shown.size(), 1);

    // A folder or a pipe is reported, never read (a pipe would never end).
    const QString fifo = home.path() + "/pipe.xml";
    // Mode 0600 lets the owner read the pipe, so the refusal comes from the kind of file and not
    // from its permissions.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& odd : {fifo, home.makeDir("folder.xml")}) {
        SystemLog::Capture oddLog;
        EXPECT_FALSE(XMLData::CreateFromFile(FolderItem(odd), false).Exists());
        EXPECT_EQ(oddLog.lines().size(), 1) << odd.toStdString();
    }
}

TEST(XMLExtensionSetString, AppendsTextElements)
{
    const XMLNodeRef document = XMLNodeRef::NewDocument();
    // Given the document itself, SetString makes the root element, which the calls below then
    // fill.
    XMLExtension::SetString(document, "ref", "", false);
    // first_child gives a bare node; InSameDocument makes it a handle tied to the document again,
    // as the reader needs.
    const XMLData root(document.InSameDocument(document.node().first_child()));
    ASSERT_TRUE(root.Exists());
    XMLExtension::SetString(root.node(), "plain", "a b&c", false);
    XMLExtension::SetString(root.node(), "coded", QString::fromUtf8("a b&c/\xC3\xA9"), true);
    XMLExtension::SetString(root.node(), "empty", "", true);
    EXPECT_EQ(root.GetRawString("plain", ""), "a b&c");
    // Blank, ampersand and slash become %20, %26 and %2F, and the accented letter becomes its two
    // UTF-8 bytes, %C3%A9.
    EXPECT_EQ(root.GetRawString("coded", ""), "a%20b%26c%2F%C3%A9");
    EXPECT_EQ(root.GetURLDecodedString("coded", "", false), QString::fromUtf8("a b&c/\xC3\xA9"));
    // The empty value still makes the element and its (empty) text node.
    EXPECT_TRUE(root.HasValue("empty"));
    // Contrast the blank element of the feed, which has no child node and therefore gives the
    // default.
    EXPECT_EQ(root.GetRawString("empty", "dflt"), "");
    // Elements go last, in order, and the text survives a round trip through the text form.
    const XMLData again = XMLData::CreateFromString(XMLData(document).ToString(), false);
    EXPECT_EQ(again.GetArray("", "plain", false, false), QStringList{"a b&c"});
    EXPECT_EQ(again.GetRawString("coded", ""), "a%20b%26c%2F%C3%A9");
    XMLExtension::SetString(XMLNodeRef(), "x", "y", false);  // a nil node takes nothing
}

// A date given as a number far past the seconds a calendar can hold ("-1e30")
// stays a calendar date at the end of the range, not an overflowed one.
TEST(XMLDataGetters, DateOfAHugeNumberStaysACalendarDate)
{
    // The path is built from a macro that the build must define as the source folder, so the test
    // does not depend on the working directory.
    QFile f(QStringLiteral(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/P3-getdate-int64-min.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const XMLData data = XMLData::CreateFromString(QString::fromUtf8(f.readAll()), false);
    ASSERT_TRUE(data.Exists());
    const FWDate date = data.GetDate("item", FWDate());
    // Only bounds are checked: a year far in the past, and an hour and second that a clock can
    // show, which an overflow while splitting the seconds could break.
    EXPECT_LT(date.Year(), -1000000);
    EXPECT_GE(date.Hour(), 0);
    EXPECT_LE(date.Hour(), 23);
    EXPECT_GE(date.Second(), 0);
    EXPECT_LE(date.Second(), 59);
}
