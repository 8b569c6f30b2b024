#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/FolderItemExtension.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/SystemLog.h"
#include "tests/fixtures/TempHome.h"

using namespace FolderItemExtension;
using Encoding = EncodedText::Encoding;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList tempLeftovers(const QString& folder)
{
    return QDir(folder).entryList({"BRXTemp-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Collects what would have been shown in the plain message box.
class BoxCapture {
public:
    BoxCapture()
    {
        PlatformHooks::SetPlainMessageBox([this](const QString& t) { shown << t; });
    }
    ~BoxCapture() { PlatformHooks::SetPlainMessageBox(nullptr); }
    QStringList shown;
};

QByteArray dictPlist(bool binary)
{
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "Commands", plist_new_string("rm"));
    char* out = nullptr;
    uint32_t len = 0;
    if (binary)
        plist_to_bin(dict, &out, &len);
    else
        plist_to_xml(dict, &out, &len);
    QByteArray bytes(out, len);
    free(out);
    plist_free(dict);
    return bytes;
}

}  // namespace

TEST(EncodingBits, WrittenMarks)
{
    struct Case {
        std::optional<Encoding> encoding;
        QByteArray mark;
    } cases[] = {
        {std::nullopt, {}},
        {Encoding::Utf8, {}},
        {Encoding::Utf16BE, QByteArray("\xFE\xFF", 2)},
        {Encoding::Utf16LE, QByteArray("\xFF\xFE", 2)},
        {Encoding::Utf16, QByteArray("\xFF\xFE", 2)},
        {Encoding::Utf32BE, QByteArray("\x00\x00\xFE\xFF", 4)},
        {Encoding::Utf32LE, QByteArray("\xFF\xFE\x00\x00", 4)},
        {Encoding::Latin1, {}},
    };
    for (const Case& c : cases) {
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        EncodedText text("x");
        text.DefineEncoding(c.encoding);
        WriteEncodingBitsBRX(buf, text);
        EXPECT_EQ(out.toHex(), c.mark.toHex()) << (c.encoding ? int(*c.encoding) : -1);
    }
}

TEST(EncodingBits, ReadMarksAndGuesses)
{
    struct Case {
        QByteArray bytes;
        std::optional<Encoding> encoding;
        qint64 position;
    } cases[] = {
        {QByteArray("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8), Encoding::Utf32LE, 4},
        {QByteArray("\x00\x00\xFE\xFF", 4), Encoding::Utf32BE, 4},
        {QByteArray("\xFF\xFE\x41\x00", 4), Encoding::Utf16LE, 2},
        {QByteArray("\xFF\xFE", 2), Encoding::Utf16LE, 2},
        {QByteArray("\xFE\xFF\x00\x41", 4), Encoding::Utf16BE, 2},
        {QByteArray("\xEF\xBB\xBF"
                    "abc"),
         Encoding::Utf8, 3},
        {QByteArray("\x00\x41", 2), Encoding::Utf16BE, 0},
        {QByteArray("\x00", 1), Encoding::Utf16BE, 0},
        {QByteArray("\x41\x00", 2), Encoding::Utf16LE, 0},
        {QByteArray("AB"), std::nullopt, 0},
        {QByteArray("A"), std::nullopt, 0},
        {QByteArray(), std::nullopt, 0},
        {QByteArray("\xEF\xBB", 2), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        QByteArray data = c.bytes;
        QBuffer buf(&data);
        buf.open(QIODevice::ReadOnly);
        buf.seek(data.size());  // the reader goes back to the start itself
        EXPECT_EQ(ReadEncodingBitsBRX(buf), c.encoding) << c.bytes.toHex().constData();
        EXPECT_EQ(buf.pos(), c.position) << c.bytes.toHex().constData();
        const EncodedText rest = ReadRemainderBRX(buf, c.encoding);
        EXPECT_EQ(rest.Bytes(), c.bytes.mid(c.position));
        EXPECT_EQ(rest.DeclaredEncoding(), c.encoding);
    }
}

TEST(FileErrorTexts, KnownAndUnknownCodes)
{
    EXPECT_EQ(RetrieveFolderItemErrMsg(101, true), "FileNotFound (Code 101).");
    EXPECT_EQ(RetrieveFolderItemErrMsg(101, false), "FileNotFound (Code 101).\n\nThe file was not found.");
    EXPECT_EQ(RetrieveFolderItemErrMsg(-5000, true), "Access denied (-5000).");
    EXPECT_EQ(RetrieveFolderItemErrMsg(-34, false),
              "No space left on disk (Code -34).\n\nThe destination disk was full.");
    EXPECT_EQ(RetrieveFolderItemErrMsg(105, false), "InvalidName (Code 105).\n\nInvalid name specified.");
    EXPECT_EQ(RetrieveFolderItemErrMsg(7, false), "Unknown File System Error (Code 7).");
    EXPECT_EQ(RetrieveFolderItemErrMsg(31, true), "Unknown File System Error (Code 31).");
}

class SaveInfo : public ::testing::Test {
protected:
    fixtures::TempHome home;
    QString logs() const { return home.path() + "/Library/Logs"; }
};

TEST_F(SaveInfo, ReplacesAnExistingFileKeepingModeOwnerAndGroup)
{
    const QString path = home.writeFile("Library/Logs/com.brellix.Purgelane.log", "old content that is longer");
    ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0600), 0);
    const bool root = ::geteuid() == 0;
    if (root) {  // another owner, so that keeping it is seen
        ASSERT_EQ(::chown(path.toLocal8Bit().constData(), 65534, 65534), 0);
    }
    struct stat before;
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &before), 0);

    FolderItem dest(path);
    ASSERT_TRUE(SaveInfoToFileBRX(dest, QString("new"), false));
    EXPECT_EQ(readAll(path), "new");
    struct stat after;
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino) << "written beside and swapped in, not rewritten in place";
    EXPECT_EQ(dest.path(), path);
    EXPECT_TRUE(tempLeftovers(logs()).isEmpty());

    // Other modes are kept as they were too.
    ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0644), 0);
    ASSERT_TRUE(SaveInfoToFileBRX(dest, QString("newer"), true));
    EXPECT_EQ(FolderItem(path).permissions(), 0644);
}

TEST_F(SaveInfo, NewFilesAndMarks)
{
    const QString folder = home.makeDir("Reports");
    FolderItem plain(folder + "/plain.txt");
    ASSERT_TRUE(SaveInfoToFileBRX(plain, QString("h\u00e9llo"), false));
    EXPECT_EQ(readAll(folder + "/plain.txt"), QByteArray("h\xc3\xa9llo"));
    EXPECT_EQ(FolderItem(folder + "/plain.txt").permissions(), 0600);

    FolderItem utf16(folder + "/utf16.txt");
    ASSERT_TRUE(SaveInfoToFileBRX(utf16, EncodedText(QByteArray("h\0i\0", 4), Encoding::Utf16LE), false));
    EXPECT_EQ(readAll(folder + "/utf16.txt"), QByteArray("\xFF\xFEh\0i\0", 6));

    FolderItem raw(folder + "/raw.bin");
    ASSERT_TRUE(SaveInfoToFileBRX(raw, EncodedText(QByteArray("\xFF\xFE", 2)), false));
    EXPECT_EQ(readAll(folder + "/raw.bin"), QByteArray("\xFF\xFE", 2));
    EXPECT_TRUE(tempLeftovers(folder).isEmpty());
}

TEST_F(SaveInfo, ALinkInTheDestinationsPlaceIsReplacedNotWrittenThrough)
{
    const QString target = home.writeFile("Documents/precious", "precious");
    const QString link = logs() + "/report.txt";
    ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    FolderItem dest(link);
    ASSERT_TRUE(SaveInfoToFileBRX(dest, QString("report"), false));
    EXPECT_EQ(readAll(target), "precious");
    EXPECT_FALSE(FolderItem(link).isAlias());
    EXPECT_EQ(readAll(link), "report");
    EXPECT_EQ(FolderItem(link).permissions(), 0600);
}

TEST_F(SaveInfo, AFolderReachedThroughALinkIsWrittenInto)
{
    const QString real = home.makeDir("Elsewhere/Logs");
    ASSERT_EQ(::symlink(real.toLocal8Bit().constData(), (home.path() + "/LinkedLogs").toLocal8Bit().constData()), 0);
    FolderItem dest(home.path() + "/LinkedLogs/op.log");
    ASSERT_TRUE(SaveInfoToFileBRX(dest, QString("logged"), false));
    EXPECT_EQ(readAll(real + "/op.log"), "logged");
    EXPECT_TRUE(tempLeftovers(real).isEmpty());
}

TEST_F(SaveInfo, FailuresAreReportedAndChangeNothing)
{
    struct Case {
        const char* name;
        FolderItem destination;
        const char* message;
    } cases[] = {
        {"nil", FolderItem(), "The destination location could not be found."},
        {"missing folder", FolderItem(home.path() + "/missing/file.txt"),
         "The destination location could not be found."},
        {"a folder", FolderItem(home.path() + "/Documents"), "Failed to delete pre-existing destination file."},
    };
    home.writeFile("Documents/keep", "x");
    for (Case& c : cases) {
        {
            SystemLog::Capture log;
            BoxCapture box;
            EXPECT_FALSE(SaveInfoToFileBRX(c.destination, QString("content"), false)) << c.name;
            EXPECT_TRUE(log.contains(c.message)) << c.name << ": " << log.lines().join('|').toStdString();
            EXPECT_TRUE(box.shown.isEmpty()) << c.name;
        }
        {
            SystemLog::Capture log;
            BoxCapture box;
            EXPECT_FALSE(SaveInfoToFileBRX(c.destination, QString("content"), true)) << c.name;
            ASSERT_EQ(box.shown.size(), 1) << c.name;
            EXPECT_TRUE(box.shown.first().startsWith(c.message)) << c.name;
        }
    }
    EXPECT_EQ(readAll(home.path() + "/Documents/keep"), "x");
    EXPECT_TRUE(tempLeftovers(home.path() + "/Documents").isEmpty());
    EXPECT_TRUE(tempLeftovers(home.path()).isEmpty());
}

TEST_F(SaveInfo, ApplyTempFileFromTheTemporaryFolder)
{
    FolderItem temp = GetTempFolderItemBRX(true, "");
    ASSERT_FALSE(temp.isNull());
    {
        QFile f(temp.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("from temp");
    }
    const QString destPath = home.writeFile("Documents/target.txt", "before");
    ASSERT_EQ(::chmod(destPath.toLocal8Bit().constData(), 0640), 0);
    FolderItem dest(destPath);
    ASSERT_TRUE(ApplyTempFile(temp, dest, true));
    EXPECT_EQ(readAll(destPath), "from temp");
    EXPECT_EQ(FolderItem(destPath).permissions(), 0640);
    EXPECT_FALSE(temp.exists());
    EXPECT_TRUE(tempLeftovers(home.path() + "/Documents").isEmpty());

    SystemLog::Capture log;
    FolderItem nil;
    EXPECT_FALSE(ApplyTempFile(nil, dest, true));
    EXPECT_TRUE(log.contains("The source file could not be found."));
    FolderItem gone(home.path() + "/gone");
    EXPECT_FALSE(ApplyTempFile(gone, nil, true));
    EXPECT_TRUE(log.contains("The destination location could not be found."));
}

class ReadContents : public ::testing::Test {
protected:
    fixtures::TempHome home;
};

TEST_F(ReadContents, MissingFolderAndReadableFiles)
{
    {
        SystemLog::Capture log;
        BoxCapture box;
        EncodedText text("stale");
        EXPECT_FALSE(
            ReadContentsSmartBRX(FolderItem(home.path() + "/missing"), text, std::nullopt, false, false, false));
        EXPECT_TRUE(text.IsEmpty());
        EXPECT_TRUE(
            log.contains("The chosen file cannot be read.\n\nReadContentsSmartBRX() failed as the file was not "
                         "found or readable."));
        EXPECT_TRUE(box.shown.isEmpty());
        EXPECT_FALSE(ReadContentsSmartBRX(FolderItem(), text, std::nullopt, true, false, false));
        EXPECT_EQ(box.shown.size(), 1);
    }
    {
        SystemLog::Capture log;
        EncodedText text;
        EXPECT_FALSE(
            ReadContentsSmartBRX(FolderItem(home.path() + "/Documents"), text, std::nullopt, false, false, false));
        EXPECT_TRUE(log.contains("Please ensure you have adequate permissions to access this file."));
    }
    {
        // A pipe (or a device) in a file's place is refused at once instead of
        // blocking the caller for ever; so is a link to one.
        const QString fifo = home.path() + "/Library/Preferences/com.example.pipe.plist";
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString link = home.path() + "/link-to-pipe.plist";
        ASSERT_EQ(::symlink(QFile::encodeName(fifo).constData(), QFile::encodeName(link).constData()), 0);
        for (const QString& path : {fifo, link}) {
            SystemLog::Capture log;
            EncodedText text("stale");
            EXPECT_FALSE(ReadContentsSmartBRX(FolderItem(path), text, std::nullopt, false, false, false));
            EXPECT_TRUE(text.IsEmpty());
            EXPECT_TRUE(log.contains("Please ensure you have adequate permissions to access this file."));
            EXPECT_TRUE(ReadCFFileBRX(FolderItem(path)).IsNil());
        }
        EncodedText endless;
        EXPECT_FALSE(ReadContentsSmartBRX(FolderItem("/dev/zero"), endless, std::nullopt, false, false, false));
    }
}

TEST_F(ReadContents, MarksLineEndsAndUtf8)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool normalise;
        bool utf8;
        QByteArray expected;
        std::optional<Encoding> encoding;
    } cases[] = {
        {"utf8 mark",
         "\xEF\xBB\xBF"
         "caf\xc3\xa9",
         false, false, "caf\xc3\xa9", Encoding::Utf8},
        {"no mark", "plain", false, false, "plain", std::nullopt},
        {"line ends", "a\r\nb\rc\nd", true, false, "a\nb\nc\nd", std::nullopt},
        {"line ends kept", "a\r\nb", false, false, "a\r\nb", std::nullopt},
        {"utf16 line ends",
         QByteArray("\xFF\xFE"
                    "a\0\r\0\n\0b\0\r\0",
                    12),
         true, false, QByteArray("a\0\n\0b\0\n\0", 8), Encoding::Utf16LE},
        {"utf16 to utf8",
         QByteArray("\xFF\xFE"
                    "h\0\xe9\0",
                    6),
         false, true, "h\xc3\xa9", Encoding::Utf8},
        {"utf32be",
         QByteArray("\x00\x00\xFE\xFF\x00\x00\x00"
                    "A",
                    8),
         false, true, "A", Encoding::Utf8},
    };
    for (const Case& c : cases) {
        const QString path = home.writeFile(QString("in/%1").arg(c.name), c.bytes);
        EncodedText text;
        ASSERT_TRUE(ReadContentsSmartBRX(FolderItem(path), text, std::nullopt, false, c.normalise, c.utf8)) << c.name;
        EXPECT_EQ(text.Bytes().toHex(), c.expected.toHex()) << c.name;
        EXPECT_EQ(text.DeclaredEncoding(), c.encoding) << c.name;
    }
    // An encoding to apply takes the place of the one the mark gave.
    const QString path = home.writeFile("in/latin",
                                        "\xEF\xBB\xBF"
                                        "abc");
    EncodedText text;
    ASSERT_TRUE(ReadContentsSmartBRX(FolderItem(path), text, Encoding::Latin1, false, false, false));
    EXPECT_EQ(text.Bytes(), "abc");
    EXPECT_EQ(text.DeclaredEncoding(), Encoding::Latin1);
}

TEST_F(ReadContents, PropertyListFiles)
{
    const QString xml = home.writeFile("p/xml.plist", dictPlist(false));
    const QString bin = home.writeFile("p/bin.plist", dictPlist(true));
    const QString marked = home.writeFile("p/marked.plist", "\xEF\xBB\xBF" + dictPlist(false));
    QByteArray utf16("\xFF\xFE", 2);
    const QString xmlText = QString::fromUtf8(dictPlist(false)).replace("UTF-8", "UTF-16");
    utf16.append(reinterpret_cast<const char*>(xmlText.utf16()), xmlText.size() * 2);
    const QString wide = home.writeFile("p/utf16.plist", utf16);
    for (const QString& p : {xml, bin, marked, wide}) {
        const CFObject dict = ReadCFFileBRX(FolderItem(p));
        ASSERT_EQ(dict.GetKind(), CFObject::Kind::Dictionary) << p.toStdString();
        EXPECT_EQ(dict.Value("Commands").StringValue(), "rm") << p.toStdString();
    }

    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_string("x"));
    char* out = nullptr;
    uint32_t len = 0;
    plist_to_xml(array, &out, &len);
    const QString arrayPath = home.writeFile("p/array.plist", QByteArray(out, len));
    free(out);
    plist_free(array);
    SystemLog::Capture log;
    for (const QString& p : {arrayPath, home.writeFile("p/text.plist", "not a property list"), home.path() + "/p",
                             home.path() + "/p/missing.plist", home.writeFile("p/empty.plist", "")})
        EXPECT_TRUE(ReadCFFileBRX(FolderItem(p)).IsNil()) << p.toStdString();
    EXPECT_TRUE(ReadCFFileBRX(FolderItem()).IsNil());
}

// Every outside property list goes through the one guarded reader: an Info.plist of
// 156 bytes that refers to one object many times is refused, not expanded, and a
// file holding a key twice reads as the last copy.
TEST(ReadCFFileHostile, SharedReferencesAndKeysHeldTwice)
{
    fixtures::TempHome home;
    const QString fixtures = QStringLiteral(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/");
    auto copy = [&](const char* name) {
        QFile f(fixtures + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return home.writeFile(QStringLiteral("Applications/Bomb.app/Contents/") + name, f.readAll());
    };
    EXPECT_TRUE(ReadCFFileBRX(FolderItem(copy("P1-Info.plist-shared-refs-2pow24.bplist"))).IsNil());
    const CFObject twice = ReadCFFileBRX(FolderItem(copy("P4-duplicate-key.bplist")));
    EXPECT_EQ(twice.Count(), 1);
    EXPECT_EQ(twice.Value("FuzzWritten").StringValue(), "old");
}

// A file is read one way: the file reader and the reader of bytes already read hand
// the bytes on as they stand, so that each gives the tree and the notes that
// CFObject::FromData gives on the same bytes. The file reader took a mark off and
// decoded UTF-16 first, so that a UTF-16 file declared ISO-8859-1 was decoded a
// second time ("café" became "cafÃ©") and a lone surrogate became "?".
TEST(ReadCFFileHostile, EveryReaderReadsAFileAsItsBytesRead)
{
    fixtures::TempHome home;
    const QString fixtures = QStringLiteral(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/");
    const auto fixture = [&](const char* name) {
        QFile f(fixtures + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    const auto utf16 = [](const QString& text) {
        QByteArray out("\xFF\xFE");
        for (const QChar c : text) out += char(c.unicode() & 0xFF), out += char(c.unicode() >> 8);
        return out;
    };
    const QString latin1Declared = QString::fromUtf8(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist version=\"1.0\"><dict><key>Name</key>"
        "<string>caf\xC3\xA9</string></dict></plist>");
    const QByteArray binary = [] {
        CFObject dict = CFObject::NewMutableDictionary();
        dict.Set("Name", CFObject::NewString(QStringLiteral("caf\u00e9")));
        return dict.Binary();
    }();
    const struct {
        const char* what;
        QByteArray bytes;
        const char* name;  // what "Name" reads as; nullptr: no dictionary
        uint64_t dropped;
    } cases[] = {
        {"UTF-16 with a mark, declared Latin-1", utf16(latin1Declared), "caf\xC3\xA9", 0},
        // A mark before a binary list is passed over as before a text.
        {"a binary list after a UTF-8 mark", "\xEF\xBB\xBF" + binary, "caf\xC3\xA9", 0},
        {"a binary list after a UTF-16 mark", "\xFE\xFF" + binary, "caf\xC3\xA9", 0},
        {"a binary list after a UTF-32 mark", QByteArray("\xFF\xFE\0\0", 4) + binary, "caf\xC3\xA9", 0},
        {"UTF-8 with a mark, declared Latin-1", "\xEF\xBB\xBF" + latin1Declared.toUtf8(), "caf\xC3\xA9", 0},
        {"a lone surrogate after a UTF-16 mark", utf16(QString(latin1Declared).replace(QChar(0xE9), QChar(0xDC00))),
         nullptr, 0},
        {"P19-latin1-declared.xml", fixture("P19-latin1-declared.xml"), nullptr, 1},
        {"P20-utf16-bom-latin1-declared.xml", fixture("P20-utf16-bom-latin1-declared.xml"), "caf\xC3\xA9", 1},
        {"P21-large-dict-keys-twice.xml", fixture("P21-large-dict-keys-twice.xml"), nullptr, 1},
        {"P22-large-dicts-learnt-late.xml", fixture("P22-large-dicts-learnt-late.xml"), nullptr, 0},
        {"P18-int128-negative-and-past-range.bplist", fixture("P18-int128-negative-and-past-range.bplist"), nullptr, 1},
        {"P23-uid-wider-than-8-bytes.bplist", fixture("P23-uid-wider-than-8-bytes.bplist"), nullptr, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = home.writeFile("Library/Preferences/one.reading.plist", c.bytes);
        PlistGuard::ReadNotes fromFile, fromFileBytes, fromBytes;
        const CFObject read = ReadCFFileBRX(FolderItem(path), &fromFile);
        const CFObject given = CFDictionaryFromFileBytes(c.bytes, &fromFileBytes);
        const CFObject parsed = CFObject::FromData(c.bytes, &fromBytes);
        EXPECT_TRUE(read.Equals(parsed)) << read.XML().constData();
        EXPECT_TRUE(given.Equals(parsed));
        for (const PlistGuard::ReadNotes* notes : {&fromFile, &fromFileBytes}) {
            EXPECT_EQ(notes->dropped, fromBytes.dropped);
            EXPECT_EQ(notes->firstDropped, fromBytes.firstDropped);
        }
        EXPECT_EQ(fromBytes.dropped, c.dropped);
        if (c.name) {
            EXPECT_EQ(read.Value("Name").StringValue(), QString::fromUtf8(c.name));
        }
    }
    // The large dictionary: each key once, the last copy deciding.
    const CFObject large =
        ReadCFFileBRX(FolderItem(home.writeFile("large.plist", fixture("P21-large-dict-keys-twice.xml"))));
    ASSERT_EQ(large.Count(), 304);
    EXPECT_EQ(large.Keys().first(), "twice");
    EXPECT_EQ(large.Value("twice").ItemAt(0).StringValue(), "last");
    EXPECT_FALSE(large.HasKey("lost"));
    EXPECT_EQ(large.Value("blob").DataValue(), QByteArray("010"));
}
