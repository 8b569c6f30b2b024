// The command record and its dictionary form: what the GUI writes into the
// command file and what opsrunner reads back.
#include <gtest/gtest.h>

#include <string>

#include "records/ConsoleCommandBRX.h"

namespace {

// Converts to UTF-8 std::string so that gtest prints readable text when a check fails. A null and
// an empty QString both give "", so checks made through it do not tell the two apart.
std::string S(const QString& s)
{
    return s.toStdString();
}

// Wraps bare key and value elements in a plist whose root is one dictionary; an empty innerXml
// gives an empty dictionary. The text is inserted unescaped, so callers must pass well-formed
// elements.
CFObject ParseDict(const QByteArray& innerXml)
{
    return CFObject::FromXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + innerXml +
                             "</dict></plist>");
}

// Reads into a fresh record, so a field whose key is absent from innerXml shows the record's own
// default.
ConsoleCommandBRX Read(const QByteArray& innerXml)
{
    ConsoleCommandBRX c;
    c.SetDictionary(ParseDict(innerXml));
    return c;
}

// Uses EXPECT throughout, so one run reports every differing field. A field added to the record
// must be added here as well, or the round-trip tests pass without looking at it.
void ExpectSame(const ConsoleCommandBRX& a, const ConsoleCommandBRX& b)
{
    EXPECT_EQ(S(a.ToolPath), S(b.ToolPath));
    EXPECT_EQ(a.Arguments, b.Arguments);
    EXPECT_EQ(a.FatallyFailOnError, b.FatallyFailOnError);
    EXPECT_EQ(a.ReturnResultString, b.ReturnResultString);
    EXPECT_EQ(a.OnFatalErrorReturnToolErrorCodeInstead, b.OnFatalErrorReturnToolErrorCodeInstead);
    EXPECT_EQ(a.ReturnResultOnlyIfError, b.ReturnResultOnlyIfError);
    EXPECT_EQ(S(a.Name), S(b.Name));
}

// Stands for the expected result wherever a read should leave nothing set;
// NewRecordHoldsTheDefaults pins what these values are.
ConsoleCommandBRX Defaults()
{
    return ConsoleCommandBRX();
}

// Fills each field with something a careless writer or reader would lose: non-ASCII text, quotes,
// XML markup characters, line breaks and an empty last argument. The flags are mixed, two true and
// two false, so a read that gives all of them one value fails.
ConsoleCommandBRX Sample()
{
    ConsoleCommandBRX c;
    // \xC3\xA9 is the UTF-8 form of one accented letter. The space after it matters: a hex escape
    // swallows every hex digit that follows.
    c.Name = QString::fromUtf8("Caf\xC3\xA9 \"quoted\" <x> & [y]\nline");
    c.ToolPath = "/usr/bin/srm";
    c.Arguments = {"-r", "-f", "-s", QString::fromUtf8("/Users/me/Library/Caf\xC3\xA9 'it'\n[1]"), ""};
    c.FatallyFailOnError = true;
    c.ReturnResultString = false;
    c.OnFatalErrorReturnToolErrorCodeInstead = true;
    c.ReturnResultOnlyIfError = false;
    return c;
}

TEST(ConsoleCommandBRX, NewRecordHoldsTheDefaults)
{
    const ConsoleCommandBRX c;
    EXPECT_TRUE(c.ToolPath.isEmpty());
    EXPECT_TRUE(c.Arguments.isEmpty());
    EXPECT_FALSE(c.FatallyFailOnError);
    EXPECT_FALSE(c.ReturnResultString);
    EXPECT_FALSE(c.OnFatalErrorReturnToolErrorCodeInstead);
    EXPECT_FALSE(c.ReturnResultOnlyIfError);
    EXPECT_TRUE(c.Name.isEmpty());
}

// QStringList comparison respects order, so this fixes the sequence of the keys as well as their
// names: six scalar keys in alphabetical order, then Arguments at the end.
TEST(ConsoleCommandBRX, GetDictionaryWritesTheSevenKeysInOrder)
{
    const ConsoleCommandBRX c = Sample();
    const CFObject d = c.GetDictionary();
    ASSERT_EQ(d.GetKind(), CFObject::Kind::Dictionary);
    const QStringList expectedKeys{"FatallyFailOnError",
                                   "Name",
                                   "OnFatalErrorReturnToolErrorCodeInstead",
                                   "ReturnResultOnlyIfError",
                                   "ReturnResultString",
                                   "ToolPath",
                                   "Arguments"};
    EXPECT_EQ(d.Keys(), expectedKeys);
    EXPECT_EQ(d.Value("FatallyFailOnError").GetKind(), CFObject::Kind::Boolean);
    EXPECT_TRUE(d.Value("FatallyFailOnError").BooleanValue());
    EXPECT_FALSE(d.Value("ReturnResultString").BooleanValue());
    EXPECT_TRUE(d.Value("OnFatalErrorReturnToolErrorCodeInstead").BooleanValue());
    EXPECT_FALSE(d.Value("ReturnResultOnlyIfError").BooleanValue());
    EXPECT_EQ(d.Value("Name").GetKind(), CFObject::Kind::String);
    EXPECT_EQ(S(d.Value("Name").StringValue()), S(c.Name));
    EXPECT_EQ(S(d.Value("ToolPath").StringValue()), "/usr/bin/srm");
    const CFObject args = d.Value("Arguments");
    ASSERT_EQ(args.GetKind(), CFObject::Kind::Array);
    // Must be an ASSERT: the loop below indexes c.Arguments by the array's count and would run
    // past the end if the counts differed.
    ASSERT_EQ(args.Count(), c.Arguments.size());
    for (int i = 0; i < args.Count(); ++i) {
        EXPECT_EQ(args.ItemAt(i).GetKind(), CFObject::Kind::String);
        EXPECT_EQ(S(args.ItemAt(i).StringValue()), S(c.Arguments[i]));
    }
    ExpectSame(c, Sample());  // the record is not changed
}

// Sample proves that values are carried over; the default record adds the empty strings, the false
// flags and the empty array.
TEST(ConsoleCommandBRX, RoundTripsThroughDictionaryXmlAndBinary)
{
    for (const ConsoleCommandBRX& original : {Sample(), Defaults()}) {
        ConsoleCommandBRX direct;
        direct.SetDictionary(original.GetDictionary());
        ExpectSame(direct, original);

        // As the command file carries it: inside the root dictionary's array.
        CFObject commands = CFObject::NewMutableArray();
        ASSERT_TRUE(commands.Append(original.GetDictionary()));
        CFObject root = CFObject::NewMutableDictionary();
        ASSERT_TRUE(root.Set("Commands", commands));
        // FromData gets both encodings with no hint which one it holds, so it has to recognise XML
        // and binary from the bytes themselves.
        for (const QByteArray& bytes : {root.XML(), root.Binary()}) {
            const CFObject back = CFObject::FromData(bytes);
            ConsoleCommandBRX read;
            read.SetDictionary(back.Value("Commands").ItemAt(0));
            ExpectSame(read, original);
        }
    }
}

TEST(ConsoleCommandBRX, NoArgumentsIsAnEmptyArrayBothWays)
{
    ConsoleCommandBRX c;
    c.ToolPath = "/bin/rm";
    const CFObject args = c.GetDictionary().Value("Arguments");
    EXPECT_EQ(args.GetKind(), CFObject::Kind::Array);
    EXPECT_EQ(args.Count(), 0);
    // Starts with Sample's five arguments, so an empty list afterwards shows that reading replaces
    // the old arguments instead of adding to them.
    ConsoleCommandBRX read = Sample();
    read.SetDictionary(c.GetDictionary());
    EXPECT_TRUE(read.Arguments.isEmpty());
}

// One key is written in capitals among the lower-case ones, so the match has to ignore case in
// both directions.
TEST(ConsoleCommandBRX, LowerCaseKeysReadLikeTheTableKeys)
{
    const ConsoleCommandBRX c = Read(
        "<key>fatallyfailonerror</key><true/><key>name</key><string>n</string>"
        "<key>onfatalerrorreturntoolerrorcodeinstead</key><true/><key>returnresultonlyiferror</key><true/>"
        "<key>RETURNRESULTSTRING</key><true/><key>toolpath</key><string>/bin/rm</string>"
        "<key>arguments</key><array><string>-f</string><string>/x</string></array>");
    EXPECT_TRUE(c.FatallyFailOnError);
    EXPECT_TRUE(c.OnFatalErrorReturnToolErrorCodeInstead);
    EXPECT_TRUE(c.ReturnResultOnlyIfError);
    EXPECT_TRUE(c.ReturnResultString);
    EXPECT_EQ(S(c.Name), "n");
    EXPECT_EQ(S(c.ToolPath), "/bin/rm");
    EXPECT_EQ(c.Arguments, QStringList({"-f", "/x"}));
}

TEST(ConsoleCommandBRX, MissingKeysKeepTheirDefaults)
{
    ConsoleCommandBRX c = Read("<key>Name</key><string>n</string><key>FatallyFailOnError</key><true/>");
    EXPECT_FALSE(c.ReturnResultString);
    EXPECT_TRUE(c.FatallyFailOnError);
    // Reading replaces the whole record, also what an earlier reading had set.
    c.SetDictionary(ParseDict(""));
    // c still held the name "n" and a true flag from the first read. An empty dictionary has no
    // key to overwrite them, so only a reset within SetDictionary lets this pass.
    ExpectSame(c, Defaults());
    // Anything but a dictionary leaves the defaults too.
    c = Sample();
    c.SetDictionary(CFObject::NewString("Commands"));
    ExpectSame(c, Defaults());
    // The record is filled again because the read before has just cleared it; without this the
    // last check would hold even if SetDictionary did nothing.
    c = Sample();
    c.SetDictionary(CFObject());
    ExpectSame(c, Defaults());
}

// A text is false when it is empty, is "false", "no" or "off" in any case, or is a number equal to
// zero; other texts are true. Blanks are not trimmed, so " false" counts as true. Numbers are
// false only at zero, and arrays, dictionaries, data and dates are false whatever they hold.
TEST(ConsoleCommandBRX, FlagsReadAsTruthValues)
{
    const struct {
        const char* xml;
        bool truth;
    } cases[] = {
        {"<string></string>", false},
        {"<string>false</string>", false},
        {"<string>FALSE</string>", false},
        {"<string>No</string>", false},
        {"<string>oFF</string>", false},
        {"<string>0</string>", false},
        {"<string>-0</string>", false},
        {"<string>0.0</string>", false},
        {"<string>yes</string>", true},
        {"<string>1</string>", true},
        {"<string>-3</string>", true},
        {"<string>abc</string>", true},
        {"<string> false</string>", true},
        {"<integer>0</integer>", false},
        {"<integer>-2</integer>", true},
        {"<real>0.0</real>", false},
        {"<real>0.5</real>", true},
        {"<true/>", true},
        {"<false/>", false},
        {"<array><true/></array>", false},
        {"<dict/>", false},
        {"<data>AQ==</data>", false},
        {"<date>2020-01-01T00:00:00Z</date>", false},
    };
    for (const auto& c : cases) {
        for (const char* key : {"FatallyFailOnError", "ReturnResultString", "OnFatalErrorReturnToolErrorCodeInstead",
                                "ReturnResultOnlyIfError"}) {
            // Just one key is present per read, so the other three flags keep their false default
            // and the OR below equals the flag under test. With "-3" under ReturnResultString it
            // is false || true || false || false, which is true.
            const ConsoleCommandBRX r = Read(QByteArray("<key>") + key + "</key>" + c.xml);
            const bool read = r.FatallyFailOnError || r.ReturnResultString ||
                              r.OnFatalErrorReturnToolErrorCodeInstead || r.ReturnResultOnlyIfError;
            EXPECT_EQ(read, c.truth) << key << " = " << c.xml;
        }
    }
}

// Name, ToolPath and the items of Arguments share one conversion to text. Booleans become "Yes" or
// "No", data becomes upper-case hex pairs with blanks between them, and 3.14159 is cut to two
// decimals, "3.14". Containers have no text and give "".
TEST(ConsoleCommandBRX, TextsOfOtherTypes)
{
    const struct {
        const char* xml;
        const char* text;
    } cases[] = {
        {"<integer>3</integer>", "3"},
        {"<integer>-12</integer>", "-12"},
        {"<true/>", "Yes"},
        {"<false/>", "No"},
        {"<real>2.5</real>", "2.5"},
        {"<data>AAEK/w==</data>", "00 01 0A FF"},
        {"<real>3.14159</real>", "3.14"},
        {"<array><string>x</string></array>", ""},
        {"<dict><key>a</key><string>x</string></dict>", ""},
    };
    for (const auto& c : cases) {
        const ConsoleCommandBRX r = Read(QByteArray("<key>Name</key>") + c.xml + "<key>ToolPath</key>" + c.xml +
                                         "<key>Arguments</key><array>" + c.xml + "</array>");
        // A real is read with its point whatever the locale, and becomes the text of a
        // name, a path or an argument: data, with a point in every locale.
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(r.Name, text) << c.xml;
        EXPECT_EQ(r.ToolPath, text) << c.xml;
        // An item without text still takes its place as an empty argument: an array or dictionary
        // inside Arguments gives a list of one "", not an empty list, so later arguments would
        // keep their positions.
        EXPECT_EQ(r.Arguments, QStringList{text}) << c.xml;
    }
}

// The keys are near misses: a shortened name, names with one character too many, and a real key
// nested one level down. Only whole names at the top level count; a prefix match or a recursive
// search would let /bin/sh through as the tool.
TEST(ConsoleCommandBRX, UnknownKeysAreIgnored)
{
    const ConsoleCommandBRX r = Read(
        "<key>Name</key><string>n</string><key>Tool</key><string>/bin/sh</string>"
        "<key>ToolPathX</key><string>/bin/sh</string><key>Arguments2</key><array><string>x</string></array>"
        "<key>Extra</key><dict><key>ToolPath</key><string>/bin/sh</string></dict>"
        "<key>FatallyFailOnErrors</key><true/>");
    ConsoleCommandBRX expected;
    expected.Name = "n";
    ExpectSame(r, expected);
}

// A plain string is neither split at its blanks nor taken as a single argument.
TEST(ConsoleCommandBRX, ArgumentsThatAreNoArrayGiveNone)
{
    const ConsoleCommandBRX r = Read("<key>Arguments</key><string>-r -f /x</string>");
    EXPECT_TRUE(r.Arguments.isEmpty());
}

// Spellings that differ in case are separate dictionary entries, and each is read in turn. Name is
// set to "first" and then overwritten by "second"; Arguments grows to a, b, gains nothing from the
// string, and then gains c.
TEST(ConsoleCommandBRX, KeysDifferingInCaseLastTextWinsArgumentListsAppend)
{
    const ConsoleCommandBRX r = Read(
        "<key>Name</key><string>first</string><key>NAME</key><string>second</string>"
        "<key>Arguments</key><array><string>a</string><string>b</string></array>"
        "<key>ARGUMENTS</key><string>not a list, adds nothing</string>"
        "<key>arguments</key><array><string>c</string></array>");
    EXPECT_EQ(S(r.Name), "second");
    EXPECT_EQ(r.Arguments, QStringList({"a", "b", "c"}));
}

}  // namespace
