/*
 * Gives tests a scratch folder, a way to run the built tool, and builders for both its input and
 * the output they expect. A test joins CommandDict and CommandFileXML into a command file, stores
 * it with writeFile, passes the path to Start and compares the captured bytes with a stream
 * assembled from Launched and Msg. Paths handed out stay good only while the harness object lives,
 * since its destructor deletes the folder.
 */
#include "tests/opsrunner/OpsrunnerHarness.h"

#include "records/HelperPayload.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdlib>

OpsrunnerHarness::OpsrunnerHarness()
{
    QByteArray pattern = "/tmp/pl-ops-XXXXXX";
    // mkdtemp replaces the X's inside the buffer itself, so the pattern holds the real folder name
    // afterwards. On failure m_dir stays empty.
    if (::mkdtemp(pattern.data())) m_dir = QString::fromUtf8(pattern);
    ::chmod(pattern.constData(), 0755);
    // Items to erase live here, where "nobody" may remove them too.
    makeDir("items", RunningAsRoot() ? kNobody : 0);
}

OpsrunnerHarness::~OpsrunnerHarness()
{
    // An empty path makes QDir mean the current directory, so without this check a failed mkdtemp
    // would end in wiping that one.
    if (!m_dir.isEmpty()) QDir(m_dir).removeRecursively();
}

QString OpsrunnerHarness::OpsrunnerPath()
{
    return QStringLiteral(PURGELANE_APP_DIR) + "/Contents/Resources/Tools/opsrunner/opsrunner";
}

bool OpsrunnerHarness::RunningAsRoot()
{
    return ::geteuid() == 0;
}

QString OpsrunnerHarness::writeFile(const QString& relative, const QByteArray& bytes, mode_t mode) const
{
    const QString full = m_dir + "/" + relative;
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
    // Closing flushes the bytes before anything reads the file; the chmod that follows sets the
    // exact mode, whatever the umask took away at creation.
    f.close();
    ::chmod(QFile::encodeName(full).constData(), mode);
    return full;
}

QString OpsrunnerHarness::makeDir(const QString& relative, uid_t owner) const
{
    const QString full = m_dir + "/" + relative;
    QDir().mkpath(full);
    const QByteArray native = QFile::encodeName(full);
    ::chmod(native.constData(), 0755);
    // Owner 0 means no chown, so the folder keeps its creator. Otherwise the uid serves as the
    // group id too.
    if (owner != 0) (void)!::chown(native.constData(), owner, owner);
    return full;
}

QString OpsrunnerHarness::writeScript(const QString& relative, const QByteArray& body) const
{
    return writeFile(relative, "#!/bin/sh\n" + body + "\n", 0755);
}

OpsrunnerHarness::Run OpsrunnerHarness::Start(const QList<QByteArray>& arguments, bool asNobody,
                                              const QStringList& extraEnv, const QString& workingDirectory)
{
    QProcess process;
    QStringList args;
    QString program = OpsrunnerPath();
    if (asNobody && RunningAsRoot()) {
        // The tool's path must join the arguments before program is replaced by setpriv below,
        // which then executes it.
        args << "--reuid=65534"
             << "--regid=65534"
             << "--clear-groups" << program;
        program = "/usr/bin/setpriv";
    }
    for (const QByteArray& a : arguments) args << QString::fromUtf8(a);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited value must not reach the tool; extraEnv is applied afterwards, so a test can
    // still set one.
    env.remove("PKEXEC_UID");
    // Only the first '=' splits: "A=b=c" sets A to "b=c".
    for (const QString& e : extraEnv) env.insert(e.section('=', 0, 0), e.section('=', 1));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, args);
    Run run;
    if (!process.waitForStarted(60000)) return run;
    // The child sees end of file on standard input instead of waiting for data.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // After a crash exitCode keeps its -1.
    if (process.exitStatus() == QProcess::NormalExit) run.exitCode = process.exitCode();
    return run;
}

QByteArray Msg(const char* kind, const QByteArray& payload)
{
    return QByteArray(kind) + "[BRX_NOTICEDEL]" + HelperPayload::Escape(payload) + "[BRX_ENDOFMSGDEL]";
}

QByteArray Launched(const QList<QByteArray>& reportedArguments)
{
    // One reported argument gives three messages in all, the count ItemNamesCannotForgeMessages
    // relies on.
    QByteArray out = Msg("GUIStatusUpdate", "Helper tool launched.") + Msg("GUIProgress", "0/0");
    for (const QByteArray& a : reportedArguments) out += Msg("DebugMessage", "Argument Processed: " + a);
    return out;
}

QByteArray XmlEscape(const QByteArray& text)
{
    QByteArray out = text;
    // The ampersand goes first; replaced last, it would turn "&lt;" into "&amp;lt;".
    out.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    return out;
}

QByteArray CommandFileXML(const QList<QByteArray>& commandDicts, const QByteArray& rootKey)
{
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n\t<key>" +
        rootKey + "</key>\n\t<array>\n";
    // Dictionaries go in unescaped, so callers can plant raw bytes or broken references.
    for (const QByteArray& d : commandDicts) xml += "\t\t<dict>\n" + d + "\t\t</dict>\n";
    xml += "\t</array>\n</dict>\n</plist>\n";
    return xml;
}

QByteArray CommandDict(const QByteArray& name, const QByteArray& toolPath, const QList<QByteArray>& arguments,
                       bool fatal, bool returnResult, bool returnToolCode, bool onlyIfError)
{
    auto flag = [](const char* key, bool value) {
        return QByteArray("\t\t\t<key>") + key + "</key>" + (value ? "<true/>" : "<false/>") + "\n";
    };
    QByteArray d = flag("FatallyFailOnError", fatal);
    // Name, tool path and arguments are escaped here, which is why EraseXml passes placeholders
    // and swaps in its raw text afterwards.
    d += "\t\t\t<key>Name</key><string>" + XmlEscape(name) + "</string>\n";
    d += flag("OnFatalErrorReturnToolErrorCodeInstead", returnToolCode);
    d += flag("ReturnResultOnlyIfError", onlyIfError);
    d += flag("ReturnResultString", returnResult);
    d += "\t\t\t<key>ToolPath</key><string>" + XmlEscape(toolPath) + "</string>\n";
    d += "\t\t\t<key>Arguments</key><array>";
    for (const QByteArray& a : arguments) d += "<string>" + XmlEscape(a) + "</string>";
    d += "</array>\n";
    return d;
}

QByteArray ToBinaryPlist(const QByteArray& xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &root);
    // XML that doesn't parse leaves root null and yields an empty array.
    if (!root) return {};
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    plist_free(root);
    // Copies the bytes, so the library's buffer can be freed next.
    QByteArray out(bin, static_cast<qsizetype>(length));
    free(bin);
    return out;
}
