// The built opsrunner against command files written by hand: the exact byte
// stream and exit code for each shape of command line and command file. Every
// case runs as root (the CI user, with the privileged rules) and as "nobody".
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/opsrunner/OpsrunnerHarness.h"

namespace {

// Runs the built helper on command files made for each case and compares its standard output,
// standard error and exit code with what is expected. Each Case has a function that writes the
// files it needs through the harness and returns an Expected with the arguments, bytes and code;
// the Conformance test calls it, starts the helper and compares. The small builders above the
// table hold the message sequences that many cases share. FlagReading does the same for boolean
// flags, using an rm that fails.
std::string S(const QByteArray& b)
{
    return b.toStdString();
}

// What a run must produce.
struct Expected {
    QList<QByteArray> arguments;
    // The complete output, compared byte for byte, so a message added, dropped or moved in the
    // helper shows up here.
    QByteArray out;
    int exitCode;
};

struct Case {
    const char* name;
    // Called while the test runs and not when the table is built, because the expected bytes
    // contain paths in that test's own temporary folder.
    std::function<Expected(const OpsrunnerHarness&)> make;
};

// Stands with exit code 153 in the cases below: a file that cannot be read or holds the wrong
// types. kNoCommands stands with 152: a readable file with nothing to run.
const QByteArray kFormat = Msg("ErrorMessage", "Command info file format was invalid or could not be read.");
const QByteArray kNoCommands = Msg("ErrorMessage", "No commands were specified.");

// One rm command with the GUI's flags on a file that exists; its expected messages.
QByteArray RmCommand(const OpsrunnerHarness& h, const QByteArray& name)
{
    // The file has to exist before the run. The name serves as both file name and command name, so
    // two commands in one case need different names.
    const QString file = h.writeFile("items/" + QString::fromUtf8(name), "data");
    return CommandDict(name, "/bin/rm", {"-r", "-f", file.toUtf8()});
}

QByteArray OneCommandRun(const QByteArray& name)
{
    // Progress counts from 0 up to the number of commands less one, so a single command shows 0/0
    // both while it runs and at the end.
    return Msg("GUIStatusUpdate", "Begin:" + name) + Msg("GUIProgress", "0/0") +
           Msg("GUIStatusUpdate", "End: " + name) + Msg("GUIProgress", "0/0") + Msg("GUIStatusUpdate", "Success.");
}

// Writes the bytes as the command file and expects the launch message for its path, followed by
// the given messages. It suits the cases whose single argument is the path of a file that exists.
Expected WithFile(const OpsrunnerHarness& h, const QByteArray& bytes, const QByteArray& after, int code)
{
    const QByteArray path = h.writeFile("cmd.plist", bytes).toUtf8();
    return {{path}, Launched({path}) + after, code};
}

// The exit codes fall as the run gets further: 155 no argument, 154 bad path, 153 bad file, 152 no
// commands, 151 no tool path, 150 tool not found. The last two arise only when the command is
// marked as fatal. A new row is picked up by itself, but its name becomes part of a test name and
// must be unique, with letters, digits and underscores only.
const Case kCases[] = {
    {"NoArguments",
     [](const OpsrunnerHarness&) {
         return Expected{{}, Launched({}) + Msg("ErrorMessage", "No arguments were specified."), 155};
     }},
    {"OnlyBlankArguments",
     [](const OpsrunnerHarness&) {
         // Blank arguments are dropped before the launch message is written, so they do not appear
         // in it and the result equals that of no arguments.
         return Expected{{"   ", "\t", ""}, Launched({}) + Msg("ErrorMessage", "No arguments were specified."), 155};
     }},
    {"BlankArgumentBeforePathIsSkipped",
     [](const OpsrunnerHarness& h) {
         const QByteArray path = h.writeFile("cmd.plist", CommandFileXML({RmCommand(h, "one")})).toUtf8();
         return Expected{{"   ", path}, Launched({path}) + OneCommandRun("one"), 0};
     }},
    {"SecondArgumentIsReportedButUnused",
     [](const OpsrunnerHarness& h) {
         const QByteArray path = h.writeFile("cmd.plist", CommandFileXML({RmCommand(h, "one")})).toUtf8();
         // The second path does not exist and still causes no error: it is listed in the launch
         // message and then left alone.
         return Expected{{path, "/no/such/file"}, Launched({path, "/no/such/file"}) + OneCommandRun("one"), 0};
     }},
    {"ArgumentIsReportedUntrimmed",
     [](const OpsrunnerHarness& h) {
         const QByteArray path = h.writeFile("cmd.plist", CommandFileXML({RmCommand(h, "one")})).toUtf8();
         // The padded text is no path of an item: reported as given, then invalid.
         return Expected{
             {" " + path}, Launched({" " + path}) + Msg("ErrorMessage", "Command info path was invalid."), 154};
     }},
    {"PathOfNothing",
     [](const OpsrunnerHarness& h) {
         const QByteArray path = (h.dir() + "/nothing.plist").toUtf8();
         return Expected{{path}, Launched({path}) + Msg("ErrorMessage", "Command info path was invalid."), 154};
     }},
    {"PathOfFolder",
     [](const OpsrunnerHarness& h) {
         const QByteArray path = h.makeDir("folder.plist").toUtf8();
         // A folder passes the check that the path exists and fails only when it is read, hence
         // 153 and not 154.
         return Expected{{path}, Launched({path}) + kFormat, 153};
     }},
    {"NotAPropertyList", [](const OpsrunnerHarness& h) { return WithFile(h, "hello, world\n", kFormat, 153); }},
    {"EmptyFile", [](const OpsrunnerHarness& h) { return WithFile(h, "", kFormat, 153); }},
    {"RootIsAnArray",
     [](const OpsrunnerHarness& h) {
         return WithFile(
             h, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array><dict/></array></plist>",
             kFormat, 153);
     }},
    {"NoCommandsEntry",
     [](const OpsrunnerHarness& h) {
         // A missing Commands entry counts as an empty list and gives 152. An entry of the wrong
         // type, as in the cases further down, makes the whole file invalid and gives 153.
         return WithFile(h,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Other</key>"
                         "<array><dict/></array></dict></plist>",
                         kNoCommands, 152);
     }},
    {"EmptyCommandArray", [](const OpsrunnerHarness& h) { return WithFile(h, CommandFileXML({}), kNoCommands, 152); }},
    {"CommandsIsNotAnArray",
     [](const OpsrunnerHarness& h) {
         return WithFile(h,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Commands</key>"
                         "<string>rm</string></dict></plist>",
                         kFormat, 153);
     }},
    {"CommandIsNotADictionary",
     [](const OpsrunnerHarness& h) {
         return WithFile(h,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Commands</key>"
                         "<array><string>rm</string></array></dict></plist>",
                         kFormat, 153);
     }},
    {"ArgumentsIsNotAnArrayRunsNothing",
     [](const OpsrunnerHarness& h) {
         const QString file = h.writeFile("items/keep", "data");
         QByteArray bad =
             "<key>ToolPath</key><string>/bin/rm</string><key>Arguments</key><string>" + file.toUtf8() + "</string>";
         // The sound first command must not run either: the file is read whole first.
         return WithFile(h, CommandFileXML({RmCommand(h, "first"), bad}), kFormat, 153);
     }},
    {"LowerCaseKeys",
     [](const OpsrunnerHarness& h) {
         // Key names are matched without regard to case, for the outer list and for the entries of
         // a command alike.
         const QString file = h.writeFile("items/one", "data");
         const QByteArray d =
             "<key>name</key><string>one</string><key>toolpath</key><string>/bin/rm</string>"
             "<key>arguments</key><array><string>-r</string><string>-f</string><string>" +
             file.toUtf8() +
             "</string></array><key>returnresultstring</key><true/>"
             "<key>returnresultonlyiferror</key><true/>";
         return WithFile(h, CommandFileXML({d}, "commands"), OneCommandRun("one"), 0);
     }},
    {"LastCommandsEntryWins",
     [](const OpsrunnerHarness& h) {
         // Both keys are the same once case is ignored. If the first, an empty array, were kept,
         // the run would end with 152 instead of erasing the file.
         const QByteArray xml =
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
             "<key>Commands</key><array/><key>COMMANDS</key><array><dict>" +
             RmCommand(h, "one") + "</dict></array></dict></plist>";
         return WithFile(h, xml, OneCommandRun("one"), 0);
     }},
    {"BinaryCommandFile",
     [](const OpsrunnerHarness& h) {
         return WithFile(h, ToBinaryPlist(CommandFileXML({RmCommand(h, "one")})), OneCommandRun("one"), 0);
     }},
    {"ByteOrderMarkBeforeXML",
     [](const OpsrunnerHarness& h) {
         // The three bytes EF BB BF are the UTF-8 byte order mark. They stand before the XML
         // declaration and have to be skipped for the file to be recognized.
         return WithFile(h, "\xEF\xBB\xBF" + CommandFileXML({RmCommand(h, "one")}), OneCommandRun("one"), 0);
     }},
    {"UnknownKeysAreIgnored",
     [](const OpsrunnerHarness& h) {
         // ToolPathX shows that a key must match as a whole: taken for ToolPath it would run
         // /bin/false in place of rm. The nested dictionary, the data and the real number must be
         // read past without disturbing their neighbours.
         const QByteArray extra =
             "<key>Colour</key><dict><key>a</key><integer>1</integer></dict>"
             "<key>ToolPathX</key><string>/bin/false</string><key>Blob</key><data>AAEC</data>";
         const QByteArray xml =
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
             "<key>Version</key><real>2.5</real><key>Commands</key><array><dict>" +
             RmCommand(h, "one") + extra + "</dict></array></dict></plist>";
         return WithFile(h, xml, OneCommandRun("one"), 0);
     }},
    {"TwoCommandsProgress",
     [](const OpsrunnerHarness& h) {
         // With two commands the maximum is 2 - 1 = 1: the first shows 0/1, the second 1/1. The
         // closing 1/1 comes once, after the last command, and not after each.
         const QByteArray after = Msg("GUIStatusUpdate", "Begin:a") + Msg("GUIProgress", "0/1") +
                                  Msg("GUIStatusUpdate", "End: a") + Msg("GUIStatusUpdate", "Begin:b") +
                                  Msg("GUIProgress", "1/1") + Msg("GUIStatusUpdate", "End: b") +
                                  Msg("GUIProgress", "1/1") + Msg("GUIStatusUpdate", "Success.");
         return WithFile(h, CommandFileXML({RmCommand(h, "a"), RmCommand(h, "b")}), after, 0);
     }},
    {"EmptyToolPathGoesOn",
     [](const OpsrunnerHarness& h) {
         // The error takes the place of the "End:" message for x. The run then goes on with b and
         // still closes with "Success." and exit code 0, so a failed command shows only through
         // its ErrorMessage.
         const QByteArray after = Msg("GUIStatusUpdate", "Begin:x") + Msg("GUIProgress", "0/1") +
                                  Msg("ErrorMessage", "Helper tool path not specified.") +
                                  Msg("GUIStatusUpdate", "Begin:b") + Msg("GUIProgress", "1/1") +
                                  Msg("GUIStatusUpdate", "End: b") + Msg("GUIProgress", "1/1") +
                                  Msg("GUIStatusUpdate", "Success.");
         return WithFile(h, CommandFileXML({CommandDict("x", "", {"/tmp/whatever"}), RmCommand(h, "b")}), after, 0);
     }},
    {"EmptyToolPathFatal",
     [](const OpsrunnerHarness& h) {
         // The last argument marks the command as fatal. The output stops right after the error: b
         // is not begun, and neither the closing progress nor "Success." is sent.
         const QByteArray after = Msg("GUIStatusUpdate", "Begin:x") + Msg("GUIProgress", "0/1") +
                                  Msg("ErrorMessage", "Helper tool path not specified.");
         return WithFile(h, CommandFileXML({CommandDict("x", "", {}, true), RmCommand(h, "b")}), after, 151);
     }},
    {"CommandWithoutKeysHasDefaults",
     [](const OpsrunnerHarness& h) {
         // An empty dictionary is still a command. Its name and tool path read as empty and it is
         // not fatal, so the run reports the missing tool path and closes normally.
         const QByteArray after = Msg("GUIStatusUpdate", "Begin:") + Msg("GUIProgress", "0/0") +
                                  Msg("ErrorMessage", "Helper tool path not specified.") + Msg("GUIProgress", "0/0") +
                                  Msg("GUIStatusUpdate", "Success.");
         return WithFile(h, CommandFileXML({""}), after, 0);
     }},
    {"MissingToolGoesOn",
     [](const OpsrunnerHarness& h) {
         // The tool is looked for before it is started, and the message gives the path exactly as
         // the command file had it.
         const QByteArray after =
             Msg("GUIStatusUpdate", "Begin:x") + Msg("GUIProgress", "0/0") +
             Msg("ErrorMessage", "Helper tool '/no/such/tool' could not be found on this system.") +
             Msg("GUIProgress", "0/0") + Msg("GUIStatusUpdate", "Success.");
         return WithFile(h, CommandFileXML({CommandDict("x", "/no/such/tool", {})}), after, 0);
     }},
    {"MissingToolFatal",
     [](const OpsrunnerHarness& h) {
         const QByteArray after = Msg("GUIStatusUpdate", "Begin:x") + Msg("GUIProgress", "0/0") +
                                  Msg("ErrorMessage", "Helper tool '/no/such/tool' could not be found on this system.");
         return WithFile(h, CommandFileXML({CommandDict("x", "/no/such/tool", {}, true)}), after, 150);
     }},
    {"NameGivenAsNumberAndBoolean",
     [](const OpsrunnerHarness& h) {
         const QString f1 = h.writeFile("items/n1", "d");
         const QString f2 = h.writeFile("items/n2", "d");
         auto cmd = [](const QByteArray& nameXml, const QString& file) {
             return "<key>Name</key>" + nameXml +
                    "<key>ToolPath</key><string>/bin/rm</string><key>Arguments</key><array><string>-f</string>"
                    "<string>" +
                    file.toUtf8() + "</string></array>";
         };
         // An integer name is shown by its digits and a true value as "Yes", so names need not be
         // strings in the file.
         const QByteArray after = Msg("GUIStatusUpdate", "Begin:3") + Msg("GUIProgress", "0/1") +
                                  Msg("GUIStatusUpdate", "End: 3") + Msg("GUIStatusUpdate", "Begin:Yes") +
                                  Msg("GUIProgress", "1/1") + Msg("GUIStatusUpdate", "End: Yes") +
                                  Msg("GUIProgress", "1/1") + Msg("GUIStatusUpdate", "Success.");
         return WithFile(h, CommandFileXML({cmd("<integer>3</integer>", f1), cmd("<true/>", f2)}), after, 0);
     }},
    {"NameAsRealKeepsFourDecimals",
     [](const OpsrunnerHarness& h) {
         // The helper's own number text: up to four decimals (the GUI keeps two), with a
         // point in every locale: a command's name is data, not a number for the user.
         const QByteArray d = "<key>Name</key><real>3.14159</real><key>ToolPath</key><string></string>";
         // 3.14159 is rounded and not cut off: four decimals give 3.1416, where cutting would give
         // 3.1415.
         const QByteArray name = "Begin:3.1416";
         const QByteArray after = Msg("GUIStatusUpdate", name) + Msg("GUIProgress", "0/0") +
                                  Msg("ErrorMessage", "Helper tool path not specified.") + Msg("GUIProgress", "0/0") +
                                  Msg("GUIStatusUpdate", "Success.");
         return WithFile(h, CommandFileXML({d}), after, 0);
     }},
    {"FailingEraseShowsRealPath",
     [](const OpsrunnerHarness& h) {
         // rm without -f on an item that is not there fails and names it.
         const QByteArray missing = (h.makeDir("items") + "/gone").toUtf8();
         // The payload is rm's own line with its line feed kept. As the command failed, no "End:"
         // message follows.
         const QByteArray after =
             Msg("GUIStatusUpdate", "Begin:gone") + Msg("GUIProgress", "0/0") +
             Msg("ErrorMessage", "rm: cannot remove '" + missing + "': No such file or directory\n") +
             Msg("GUIProgress", "0/0") + Msg("GUIStatusUpdate", "Success.");
         return WithFile(h, CommandFileXML({CommandDict("gone", "/bin/rm", {"-r", missing})}), after, 0);
     }},
};

// The parameters are an index into kCases and whether the helper runs as nobody.
class Conformance : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(Conformance, StreamAndExitCode)
{
    const Case& c = kCases[std::get<0>(GetParam())];
    const bool asNobody = std::get<1>(GetParam());
    // Only root can switch to another user, so without root this half of the runs is skipped and
    // the other half still counts.
    if (asNobody && !OpsrunnerHarness::RunningAsRoot()) GTEST_SKIP() << "needs root to switch to nobody";
    OpsrunnerHarness h;
    // Must come before the start, since this call writes the command file and the items the helper
    // will work on.
    const Expected e = c.make(h);
    const OpsrunnerHarness::Run run = OpsrunnerHarness::Start(e.arguments, asNobody);
    EXPECT_EQ(S(run.out), S(e.out)) << c.name;
    EXPECT_EQ(run.exitCode, e.exitCode) << c.name;
    // Whatever the helper has to say belongs in the message stream, so its standard error must
    // stay empty, in failing cases too.
    EXPECT_EQ(S(run.err), "") << c.name;
}

// Each row is run twice, once for each value of the flag. The range takes its end from the size of
// the table.
INSTANTIATE_TEST_SUITE_P(Opsrunner, Conformance,
                         ::testing::Combine(::testing::Range(0, int(std::size(kCases))), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(kCases[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "_AsNobody" : "_AsCaller");
                         });

// Flags given in other property-list types: a failing rm shows its output only when
// ReturnResultString reads as true, and ends the run only when FatallyFailOnError does.
struct FlagCase {
    const char* name;
    const char* xml;
    // How the helper must read the value given in xml.
    bool truth;
};

class FlagReading : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagReading, ReadsLikeCBool)
{
    OpsrunnerHarness h;
    const QByteArray missing = (h.makeDir("items") + "/gone").toUtf8();
    // The same value goes into both flags, so one run tests both. rm gets no -f and a path that
    // does not exist, which makes it fail for certain.
    const QByteArray cmd =
        "<key>Name</key><string>n</string><key>ToolPath</key><string>/bin/rm</string>"
        "<key>Arguments</key><array><string>" +
        missing + "</string></array><key>ReturnResultString</key>" + GetParam().xml + "<key>FatallyFailOnError</key>" +
        GetParam().xml;
    const QByteArray path = h.writeFile("cmd.plist", CommandFileXML({cmd})).toUtf8();
    const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path});
    QByteArray expected = Launched({path}) + Msg("GUIStatusUpdate", "Begin:n") + Msg("GUIProgress", "0/0");
    // Read as true, the flags show rm's text and end the run at once with 149. Read as false, the
    // failure leaves no trace: no error message, then the closing progress, "Success." and exit
    // code 0.
    if (GetParam().truth) {
        expected += Msg("ErrorMessage", "rm: cannot remove '" + missing + "': No such file or directory\n");
        EXPECT_EQ(run.exitCode, 149);
    } else {
        expected += Msg("GUIProgress", "0/0") + Msg("GUIStatusUpdate", "Success.");
        EXPECT_EQ(run.exitCode, 0);
    }
    EXPECT_EQ(S(run.out), S(expected)) << GetParam().xml;
}

// Text is false when it is empty, a zero such as "0" or "0.0", or one of no, false and off;
// "FALSE" and "oFF" show that case does not matter. Other text is true, even " false", because the
// leading blank is not trimmed. Numbers are true unless 0. Arrays and dictionaries are false
// whatever they hold, as the array with a true value in it shows.
INSTANTIATE_TEST_SUITE_P(
    Opsrunner, FlagReading,
    ::testing::Values(FlagCase{"EmptyString", "<string></string>", false}, FlagCase{"No", "<string>no</string>", false},
                      FlagCase{"FALSE", "<string>FALSE</string>", false},
                      FlagCase{"oFF", "<string>oFF</string>", false}, FlagCase{"ZeroText", "<string>0</string>", false},
                      FlagCase{"ZeroPointZeroText", "<string>0.0</string>", false},
                      FlagCase{"Yes", "<string>yes</string>", true}, FlagCase{"OneText", "<string>1</string>", true},
                      FlagCase{"OtherText", "<string>abc</string>", true},
                      FlagCase{"FalseAfterBlank", "<string> false</string>", true},
                      FlagCase{"IntegerZero", "<integer>0</integer>", false},
                      FlagCase{"IntegerSeven", "<integer>7</integer>", true}, FlagCase{"True", "<true/>", true},
                      FlagCase{"False", "<false/>", false}, FlagCase{"Array", "<array><true/></array>", false},
                      FlagCase{"Dictionary", "<dict/>", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
