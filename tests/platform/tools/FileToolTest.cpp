// The file-type stand-in must print exactly the lines the architecture reader
// parses, and survive headers that lie about their contents.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/fixtures/ExecutableImage.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/fixtures/StandInTools.h"

namespace {

using fixtures::ExecutableImage;
using fixtures::Leftovers;
using fixtures::StandInTools;
using Cpu = ExecutableImage::Cpu;

// The reading rules of the architecture reader, applied to the tool's output, so a
// change of format that would break the reader shows up here.
QStringList ArchitecturesAsParsed(const QByteArray& output)
{
    QStringList archs;
    // Trimming drops the tool's final newline, so the split yields no empty last line. Empty
    // output still gives one empty line, which matches neither pattern below and adds nothing.
    const QStringList lines = QString::fromUtf8(output).trimmed().split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Only the first line can be the universal heading, as in "with 2 architectures", so later
        // lines are read even when they hold the word. The match covers the whole line, path
        // included.
        if (i == 0 && line.contains("with", Qt::CaseInsensitive)) continue;
        QString entry;
        // Slice lines are tried first because the name in brackets is there even when the slice
        // itself reads as "data". From "(for architecture i386):" the index moves past the prefix
        // to the "i", and the text up to ")" gives "i386".
        if (int at = line.indexOf("(for architecture ", 0, Qt::CaseInsensitive); at >= 0) {
            at += int(strlen("(for architecture "));
            entry = line.mid(at, line.indexOf(')', at) - at).trimmed();
        } else if (int at2 = line.indexOf(" executable ", 0, Qt::CaseInsensitive); at2 >= 0) {
            // Thin files: in "Mach-O 64-bit executable x86_64" the rest of the line is the
            // architecture. The pattern needs a space after "executable", so script and PEF lines,
            // which end in that word, yield nothing.
            at2 += int(strlen(" executable "));
            // A second " executable " would end the entry; without one, the length -1 makes mid()
            // take everything to the end of the line.
            const int end = line.indexOf(" executable ", at2, Qt::CaseInsensitive);
            entry = line.mid(at2, end < 0 ? -1 : end - at2).trimmed();
        }
        if (!entry.isEmpty()) archs << entry;
    }
    return archs;
}

// GoogleTest builds a new fixture object for each test, so every test has a folder of its own and
// names such as "link" can be used again without clashing.
class FileToolTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        return Leftovers::file(dir.path() + "/" + name, bytes);
    }

    // Runs `file -h <path>` and returns its stdout; expects exit status 0.
    QByteArray describe(const QString& path, const QString& option = "-h")
    {
        // The checks are EXPECT and not ASSERT because a fatal assertion returns without a value,
        // which a function returning bytes cannot do. After a failure the caller still gets
        // whatever was printed.
        const auto r = StandInTools::run("file", {option, path});
        EXPECT_FALSE(r.crashed) << path.toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out;
    }

    // Deletes the folder and its contents when the fixture is destroyed.
    QTemporaryDir dir;
};

struct FormatCase {
    // Serves as the trace text and as the file's name in the temporary folder, so it has to be
    // unique in the table and free of slashes.
    const char* label;
    QByteArray bytes;
    QStringList expected;  // "%p" stands for the path
    QStringList archs;     // what the architecture reader takes from it
};

TEST_F(FileToolTest, PrintsTheLineFormatsOfEachKindOfFile)
{
    // Libraries and bundles expect no architectures because their lines lack " executable ". The
    // binary case passes its length, 6, since its first byte is zero and would end a C string. The
    // UTF-8 literal is split before "e", which the hex escape would otherwise take as another
    // digit.
    const QList<FormatCase> cases = {
        {"thin_i386", ExecutableImage::machO(Cpu::I386), {"%p: Mach-O executable i386"}, {"i386"}},
        {"thin_x86_64", ExecutableImage::machO(Cpu::X86_64), {"%p: Mach-O 64-bit executable x86_64"}, {"x86_64"}},
        {"thin_ppc", ExecutableImage::machO(Cpu::PPC), {"%p: Mach-O executable ppc"}, {"ppc"}},
        {"thin_ppc64", ExecutableImage::machO(Cpu::PPC64), {"%p: Mach-O 64-bit executable ppc64"}, {"ppc64"}},
        {"thin_arm64", ExecutableImage::machO(Cpu::ARM64), {"%p: Mach-O 64-bit executable arm64"}, {"arm64"}},
        {"thin_arm", ExecutableImage::machO(Cpu::ARM), {"%p: Mach-O executable armv7"}, {"armv7"}},
        {"thin_ppc7400",
         ExecutableImage::machORaw(18, 10, ExecutableImage::kExecute, false, true),
         {"%p: Mach-O executable ppc7400"},
         {"ppc7400"}},
        {"i386_big_endian_header",
         ExecutableImage::machORaw(7, 3, ExecutableImage::kExecute, false, true),
         {"%p: Mach-O executable i386"},
         {"i386"}},
        {"dylib",
         ExecutableImage::machO(Cpu::X86_64, ExecutableImage::kDylib),
         {"%p: Mach-O 64-bit dynamically linked shared library x86_64"},
         {}},
        {"bundle", ExecutableImage::machO(Cpu::I386, ExecutableImage::kBundle), {"%p: Mach-O bundle i386"}, {}},
        {"fat_i386_ppc",
         ExecutableImage::fat({Cpu::I386, Cpu::PPC}),
         {"%p: Mach-O universal binary with 2 architectures", "%p (for architecture i386):\tMach-O executable i386",
          "%p (for architecture ppc):\tMach-O executable ppc"},
         {"i386", "ppc"}},
        {"fat_x86_64_arm64",
         ExecutableImage::fat({Cpu::X86_64, Cpu::ARM64}),
         {"%p: Mach-O universal binary with 2 architectures",
          "%p (for architecture x86_64):\tMach-O 64-bit executable x86_64",
          "%p (for architecture arm64):\tMach-O 64-bit executable arm64"},
         {"x86_64", "arm64"}},
        {"fat64_x86_64_arm64",
         ExecutableImage::fat({Cpu::X86_64, Cpu::ARM64}, true),
         {"%p: Mach-O universal binary with 2 architectures",
          "%p (for architecture x86_64):\tMach-O 64-bit executable x86_64",
          "%p (for architecture arm64):\tMach-O 64-bit executable arm64"},
         {"x86_64", "arm64"}},
        {"fat_one",
         ExecutableImage::fat({Cpu::PPC}),
         {"%p: Mach-O universal binary with 1 architecture", "%p (for architecture ppc):\tMach-O executable ppc"},
         {"ppc"}},
        {"pef", ExecutableImage::pef(), {"%p: header for PowerPC PEF executable"}, {}},
        {"script.sh", ExecutableImage::shellScript(), {"%p: POSIX shell script text executable"}, {}},
        {"bash_script", "#!/bin/bash\necho hi\n", {"%p: Bourne-Again shell script text executable"}, {}},
        {"env_script", "#!/usr/bin/env python3\nprint(1)\n", {"%p: a /usr/bin/env python3 script text executable"}, {}},
        {"empty", QByteArray(), {"%p: empty"}, {}},
        {"text.txt", "hello\nworld\n", {"%p: ASCII text"}, {}},
        {"utf8.txt",
         "gr\xC3\xBC\xC3\x9F"
         "e\n",
         {"%p: UTF-8 Unicode text"},
         {}},
        {"binary", QByteArray("\x00\x01\x02\x03\xFF\xFE", 6), {"%p: data"}, {}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = write(c.label, c.bytes);
        const QByteArray out = describe(path);
        QStringList expected;
        // The loop variable is a copy because replace() changes the string in place and the case
        // is const.
        for (QString line : c.expected) expected << line.replace("%p", path);
        // Compares the whole output, so an extra line, a missing final newline or a space in place
        // of the tab after a slice's colon fails.
        EXPECT_EQ(QString::fromUtf8(out), expected.join('\n') + '\n');
        EXPECT_EQ(ArchitecturesAsParsed(out), c.archs);
    }
}

TEST_F(FileToolTest, PathWithTheWordWithAndSpacesIsPrintedVerbatim)
{
    QDir(dir.path()).mkpath("Tools with Extras/My App with Plugins");
    const QString thin =
        write("Tools with Extras/My App with Plugins/Helper with spaces", ExecutableImage::machO(Cpu::I386));
    EXPECT_EQ(describe(thin), (thin + ": Mach-O executable i386\n").toUtf8());

    // PPC is put first to show that slices are printed in the order of the table, not sorted.
    const QString fat = write("Tools with Extras/Universal with two", ExecutableImage::fat({Cpu::PPC, Cpu::I386}));
    const QByteArray out = describe(fat);
    EXPECT_EQ(out, (fat + ": Mach-O universal binary with 2 architectures\n" + fat +
                    " (for architecture ppc):\tMach-O executable ppc\n" + fat +
                    " (for architecture i386):\tMach-O executable i386\n")
                       .toUtf8());
    // The path puts "with" on the slice lines too, but only the first line is skipped for it, so
    // both architectures are kept.
    EXPECT_EQ(ArchitecturesAsParsed(out), QStringList({"ppc", "i386"}));
}

// A line end inside a file name must not start a line the reader would take for
// one of the tool's own; control characters are written as octal escapes.
TEST_F(FileToolTest, ControlCharactersInNamesAreEscaped)
{
    // Newline is 10, octal 012, and tab is 9, octal 011. The accented letter is not a control
    // character and stays as it is.
    const QString odd = write("two\nlines\tand caf\u00e9", ExecutableImage::machO(Cpu::PPC));
    EXPECT_EQ(describe(odd), (dir.path() + "/two\\012lines\\011and caf\u00e9: Mach-O executable ppc\n").toUtf8());
    // The target does not exist, so the link has to be described from its own text, which is
    // escaped like a file name.
    const QString link = Leftovers::symlink(dir.path() + "/link", "tar\nget");
    EXPECT_EQ(describe(link), (link + ": symbolic link to tar\\012get\n").toUtf8());
}

TEST_F(FileToolTest, HeadersThatLieNeverCrashOrListArchitectures)
{
    const QByteArray thin = ExecutableImage::machO(Cpu::I386);
    struct Lie {
        const char* label;
        QByteArray bytes;
        QString expected;  // whole output, "%p" for the path
    };
    // In the first case the count 0xFFFFFFFF lies where a class file keeps its minor and major
    // version, 16 bits each, hence 65535.65535. The PEF case keeps only its eight-byte tag, enough
    // to name the format but not the processor.
    const QList<Lie> lies = {
        // A count so large the magic is read as a Java class file, whose version it is.
        {"huge_count", ExecutableImage::fatHeader(0xFFFFFFFF, {}),
         "%p: compiled Java class data, version 65535.65535\n"},
        // A plausible count whose table runs past the end of the file.
        {"truncated_table", ExecutableImage::fatHeader(3, {{7, 3, 4096, 4096}}), "%p: data\n"},
        {"zero_count", ExecutableImage::fatHeader(0, {}), "%p: data\n"},
        {"fat_magic_only", QByteArray("\xCA\xFE\xBA\xBE", 4), "%p: data\n"},
        {"thin_cut_short", thin.left(10), "%p: data\n"},
        {"pef_cut_short", QByteArray("Joy!peff"), "%p: header for PEF executable\n"},
    };
    for (const Lie& l : lies) {
        SCOPED_TRACE(l.label);
        const QString path = write(l.label, l.bytes);
        QString expected = l.expected;
        EXPECT_EQ(QString::fromUtf8(describe(path)), expected.replace("%p", path));
    }

    // Slices that point past the end of the file or are too small to hold a header:
    // the table is listed, each unreadable slice as "data".
    QByteArray outside = ExecutableImage::fatHeader(2, {{7, 3, 0xFFFFF000u, 0xFFFFFFFFu}, {18, 0, 48, 4}});
    // In the standard layout the header takes 8 bytes and each entry 20, so offset 48 is where
    // these appended bytes begin. The second slice thus starts on a real Mach-O header, but its
    // stated size of 4 is too small to hold one.
    outside.append(thin.left(64));
    const QString path = write("slices_outside", outside);
    const QByteArray out = describe(path);
    // The architecture names can only come from the table's entries, since neither slice can be
    // read.
    EXPECT_EQ(QString::fromUtf8(out), path + ": Mach-O universal binary with 2 architectures\n" + path +
                                          " (for architecture i386):\tdata\n" + path +
                                          " (for architecture ppc):\tdata\n");
}

TEST_F(FileToolTest, FoldersLinksAndMissingFiles)
{
    const QString exe = write("real", ExecutableImage::machO(Cpu::X86_64));
    const QString link = Leftovers::symlink(dir.path() + "/link", exe);

    EXPECT_EQ(describe(dir.path()), (dir.path() + ": directory\n").toUtf8());
    // -h names the link itself; -L describes what it points at.
    EXPECT_EQ(describe(link, "-h"), (link + ": symbolic link to " + exe + "\n").toUtf8());
    // The line is still labelled with the link's path; only the description is the target's.
    EXPECT_EQ(describe(link, "-L"), (link + ": Mach-O 64-bit executable x86_64\n").toUtf8());
    EXPECT_TRUE(ArchitecturesAsParsed(describe(link, "-h")).isEmpty());

    const QString missing = dir.path() + "/missing";
    // A missing file is reported on standard output with status 0, which describe() checks, and
    // its path appears twice.
    EXPECT_EQ(describe(missing), (missing + ": cannot open `" + missing + "' (No such file or directory)\n").toUtf8());
}

TEST_F(FileToolTest, SeveralOperandsAndUsageErrors)
{
    const QString a = write("a", ExecutableImage::machO(Cpu::I386));
    const QString b = write("b", QByteArray());
    const auto r = StandInTools::run("file", {"-h", a, b});
    EXPECT_EQ(r.exitCode, 0);
    // One line for each operand, in the order given.
    EXPECT_EQ(r.out, (a + ": Mach-O executable i386\n" + b + ": empty\n").toUtf8());

    // No arguments, an option without a file, and an unknown option. The last names a file that
    // exists, so only the option can be the cause of the failure.
    for (const QStringList& args : {QStringList{}, QStringList{"-h"}, QStringList{"-z", a}}) {
        const auto bad = StandInTools::run("file", args);
        EXPECT_NE(bad.exitCode, 0) << args.join(' ').toStdString();
        // The usage text must stay off standard output, where a caller would read it as a
        // description.
        EXPECT_TRUE(bad.out.isEmpty());
        EXPECT_TRUE(bad.err.contains("usage"));
    }
}

}  // namespace
