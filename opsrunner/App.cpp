#include "opsrunner/App.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <plist/plist.h>

#include <memory>
#include <vector>

#include "core/files/FolderItemExtension.h"
#include "opsrunner/RootGuard.h"
#include "opsrunner/ToolProcess.h"
#include "platform/core/fs/OpenedParent.h"
#include "platform/core/process/ToolPaths.h"
#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/Utf8Name.h"

namespace {

// The tools of the three erasure modes, as the command file names them.
const char* const kEraseToolPaths[] = {"/bin/rm", "/usr/bin/srm"};

QByteArray Native(const QString& path)
{
    return path.toUtf8();
}

// Whether every string and key of the tree is strict UTF-8 as its bytes stand. The
// reading keeps a string's bytes, and a command reads them as text with U+FFFD in
// place of what is not UTF-8 (a lone surrogate, an overlong form, a code point past
// U+10FFFF), so that a name handed on would be another item's or none. Walked over
// one copy of the nodes: reading each item through the object copies its whole
// subtree at every level.
bool AllTextIsUtf8(const CFObject& root)
{
    const std::unique_ptr<void, void (*)(plist_t)> tree(root.CopyNode(), &plist_free);
    if (!tree) return false;
    std::vector<plist_t> pending{tree.get()};
    while (!pending.empty()) {
        const plist_t node = pending.back();
        pending.pop_back();
        bool sound = true;
        switch (plist_get_node_type(node)) {
            case PLIST_STRING: {
                uint64_t length = 0;
                const char* text = plist_get_string_ptr(node, &length);
                sound = IsUtf8Name(QByteArray(text, static_cast<qsizetype>(length)));
                break;
            }
            case PLIST_ARRAY:
                PlistGuard::ForEachNodeItem(node, [&](plist_t item) {
                    pending.push_back(item);
                    return true;
                });
                break;
            case PLIST_DICT:
                PlistGuard::ForEachNodePair(node, [&](const char* key, plist_t value) {
                    sound = IsUtf8Name(QByteArray(key));
                    pending.push_back(value);
                    return sound;
                });
                break;
            default:
                break;
        }
        if (!sound) return false;
    }
    return true;
}

QByteArray AbsoluteNative(const QByteArray& path)
{
    if (path.startsWith('/')) return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return {};
    QByteArray full(cwd);
    if (!full.endsWith('/')) full += '/';
    return full + path;
}

bool ItemExists(const QByteArray& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(path.constData(), &st) == 0;
}

QString RealPath(const QString& path)
{
    char buffer[PATH_MAX];
    if (path.isEmpty() || !::realpath(Native(path).constData(), buffer)) return {};
    return QString::fromUtf8(buffer);
}

// A tool's text: every line end becomes the platform's ("\n").
QByteArray NormaliseLineEnds(const QByteArray& bytes)
{
    if (!bytes.contains('\r')) return bytes;
    QByteArray text = bytes;
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    return text;
}

QByteArray LaunchFailure(int err)
{
    QByteArray reason;
    switch (err) {
        case ENOENT:
        case EACCES:
        case ENOTDIR:
        case ELOOP:
        case EPERM:
        case ENAMETOOLONG:
            reason = "launch path not accessible";
            break;
        default:
            reason = "Couldn't posix_spawn: error " + QByteArray::number(err);
            break;
    }
    return "Cannot launch NSTask: " + reason + " (NSInvalidArgumentException)";
}

}  // namespace

App::App() : m_asRoot(RootGuard::RunningAsRoot())
{
    for (const char* tool : kEraseToolPaths) {
        const QString real = RealPath(ToolPaths::LocalToolPath(QString::fromLatin1(tool)));
        if (real.isEmpty()) continue;
        m_eraseTools.append(real);
        if (QByteArray(tool) == "/usr/bin/srm") m_secureEraseTool = real;
    }
}

App::~App() = default;

void App::Progress(qsizetype index, qsizetype last) const
{
    xOut.Write("GUIProgress", QByteArray::number(index) + "/" + QByteArray::number(last));
}

CFObject App::ReadCommandFile(const QByteArray& path) const
{
    // Taken by its place first (O_PATH): a pipe or device in the file's place is
    // never opened, since opening one can hold us or act on the device; only a
    // regular file is read. With administrator rights a link is refused outright
    // and the file must come from the user who asked for the rights.
    int flags = O_PATH | O_CLOEXEC;
    if (m_asRoot) flags |= O_NOFOLLOW;
    const int place = ::open(path.constData(), flags);
    if (place < 0) return {};
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0) ::close(fd);
        }
    } placeCloser{place};
    struct stat st;
    if (::fstat(place, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    if (m_asRoot && !RootGuard::CommandFileAcceptable(place, RootGuard::InvokingUser())) return {};

    // A command is run as its file states it or not at all: a file of which the
    // reading left a value out (an argument no list can hold), or that holds a string
    // or key whose bytes are not UTF-8 (no text names what they name), is no command
    // file. The application never writes one; the helper does not count on that.
    const auto read = [](const QByteArray& native) -> CFObject {
        PlistGuard::ReadNotes notes;
        CFObject root = FolderItemExtension::ReadCFFileBRX(FolderItem::FromNativePath(native), &notes);
        if (notes.dropped > 0 || root.IsNil() || !AllTextIsUtf8(root)) return {};
        return root;
    };
    if (!OpenedParent::Available()) {
        if (m_asRoot) return {};
        return read(path);
    }
    // The shared reader reads the very file we checked, opened for reading through
    // its descriptor, so that a name swapped in the meantime cannot feed it another.
    const int fd = ::open(("/proc/self/fd/" + QByteArray::number(place)).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    Closer closer{fd};
    return read("/proc/self/fd/" + QByteArray::number(fd));
}

App::ToolCheck App::CheckTool(const QString& toolPath, QString& executable) const
{
    executable = ToolPaths::LocalToolPath(toolPath);
    // A stand-in of a bundle that cannot be found has no path here at all; an
    // empty path would otherwise read as the working folder.
    if (executable.isEmpty()) return ToolCheck::Missing;
    const QByteArray absolute = AbsoluteNative(Native(executable));
    if (!ItemExists(absolute)) return ToolCheck::Missing;
    executable = QString::fromUtf8(absolute);
    const QString real = RealPath(executable);
    const bool eraseTool = !real.isEmpty() && m_eraseTools.contains(real);
    if (m_asRoot) {
        // With administrator rights nothing but the erase tools runs, and it runs
        // from the path we checked.
        if (!eraseTool) return ToolCheck::Missing;
        executable = real;
    }
    return eraseTool ? ToolCheck::EraseTool : ToolCheck::Runnable;
}

App::ToolCheck App::CheckToolOnce(const QString& toolPath, QString& executable)
{
    // Thousands of commands name the same tool: finding it and its real path once
    // spares each of them the lookups.
    if (const auto found = m_toolChecks.constFind(toolPath); found != m_toolChecks.cend()) {
        executable = found->second;
        return found->first;
    }
    const ToolCheck check = CheckTool(toolPath, executable);
    m_toolChecks.insert(toolPath, {check, executable});
    return check;
}

int32_t App::DoCommand(const QString& toolPath, const QStringList& arguments, QByteArray& output,
                       bool eraseThroughParents)
{
    return RunCommand(toolPath, arguments, output, eraseThroughParents, nullptr);
}

int32_t App::RunCommand(const QString& toolPath, const QStringList& arguments, QByteArray& output,
                        bool eraseThroughParents, std::unique_ptr<OpenedParent>* lastParent)
{
    output.clear();

    QList<QByteArray> argv;
    std::vector<std::unique_ptr<OpenedParent>> parents;
    std::vector<int> keep;
    bool anyItem = false;
    for (const QString& argument : arguments) {
        const QByteArray bytes = Native(argument);
        if (!eraseThroughParents || !bytes.startsWith('/')) {
            argv.append(bytes);
            continue;
        }
        anyItem = true;
        // Items of one folder, one after the other, share the walk to it.
        auto item = lastParent && *lastParent ? std::make_unique<OpenedParent>(bytes, **lastParent)
                                              : std::make_unique<OpenedParent>(bytes);
        if (!item->Ok()) {
            if (item->Errno() == ENOENT) continue;  // its folder is gone, so is the item: nothing to erase
            output = item->NotReachedSafely();
            return 1;
        }
        if (!OpenedParent::Available()) {
            output = item->NotReachedSafely();
            return 1;
        }
        argv.append(item->ToolArgument());
        keep.push_back(item->Fd());
        parents.push_back(std::move(item));
    }
    if (anyItem && parents.empty()) return 0;  // every item was already gone

    // The erase tools' messages reach the records in the C locale's words, which the
    // erase reads for "Permission denied"; with administrator rights they get nothing
    // of the invoking user's environment.
    const QList<QByteArray> environment = ToolPaths::ToolEnvironment();
    const ToolProcess::Result run = ToolProcess::Run(Native(toolPath), argv, keep, STDOUT_FILENO, &environment);
    if (!run.launched) {
        output = LaunchFailure(run.launchErrno);
        return -1;
    }
    const QByteArray errorText = NormaliseLineEnds(run.standardError);
    output = !errorText.isEmpty() ? errorText : NormaliseLineEnds(run.standardOutput);
    for (const auto& parent : parents) output = parent->ShowRealPaths(output);
    if (lastParent && !parents.empty()) *lastParent = std::move(parents.back());
    return run.status;
}

int32_t App::Event_Run(const QList<QByteArray>& arguments)
{
    xOut = MessageStream(STDOUT_FILENO);
    Status("Helper tool launched.");
    Progress(0, 0);

    QList<QByteArray> kept;
    for (const QByteArray& argument : arguments) {
        if (QString::fromUtf8(argument).trimmed().isEmpty()) continue;
        xOut.Write("DebugMessage", "Argument Processed: " + argument);
        kept.append(argument);
    }
    if (kept.isEmpty()) {
        Error("No arguments were specified.");
        return kNoArguments;
    }

    const QByteArray path = AbsoluteNative(kept.first());
    if (!ItemExists(path)) {
        Error("Command info path was invalid.");
        return kInvalidPath;
    }
    const CFObject root = ReadCommandFile(path);
    if (root.IsNil()) {
        Error("Command info file format was invalid or could not be read.");
        return kInvalidFormat;
    }

    CFObject commands;
    for (const auto& [key, value] : root.Entries()) {
        if (key.compare(QLatin1String("Commands"), Qt::CaseInsensitive) == 0) commands = value;  // the last one wins
    }
    if (commands.IsNil()) {
        Error("No commands were specified.");
        return kNoCommands;
    }
    if (commands.GetKind() != CFObject::Kind::Array) {
        Error("Command info file format was invalid or could not be read.");
        return kInvalidFormat;
    }
    if (commands.Count() == 0) {
        Error("No commands were specified.");
        return kNoCommands;
    }

    // Every command is read, and the file found sound, before the first one runs.
    const int commandCount = commands.Count();
    for (int i = 0; i < commandCount; ++i) {
        const CFObject entry = commands.ItemAt(i);
        bool sound = entry.GetKind() == CFObject::Kind::Dictionary;
        if (sound) {
            for (const auto& [key, value] : entry.Entries()) {
                if (key.compare(QLatin1String(ConsoleCommandBRX::kArguments), Qt::CaseInsensitive) == 0 &&
                    value.GetKind() != CFObject::Kind::Array)
                    sound = false;
            }
        }
        if (!sound) {
            xFinalCommands.clear();
            Error("Command info file format was invalid or could not be read.");
            return kInvalidFormat;
        }
        ConsoleCommandBRX command;
        command.SetDictionary(entry);
        xFinalCommands.push_back(std::move(command));
    }

    const qsizetype last = static_cast<qsizetype>(xFinalCommands.size()) - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const ConsoleCommandBRX& c = xFinalCommands[static_cast<size_t>(i)];
        Status("Begin:" + c.Name.toUtf8());
        Progress(i, last);

        if (c.ToolPath.isEmpty()) {
            Error("Helper tool path not specified.");
            if (c.FatallyFailOnError) return kNoToolPath;
            continue;
        }
        QString executable;
        const ToolCheck check = CheckToolOnce(c.ToolPath, executable);
        if (check == ToolCheck::Missing) {
            Error("Helper tool '" + c.ToolPath.toUtf8() + "' could not be found on this system.");
            if (c.FatallyFailOnError) return kToolNotFound;
            continue;
        }

        QStringList arguments = c.Arguments;
        if (m_asRoot) {
            // With administrator rights a tool gets its own option words and full
            // item paths, nothing else: a relative path would be taken from our
            // working folder, past the walk through opened parents.
            QByteArray why;
            if (!RootGuard::VetEraseArguments(executable == m_secureEraseTool, c.Arguments, arguments, why)) {
                Error(why);
                if (c.FatallyFailOnError) return kToolFailed;
                continue;
            }
        }
        QByteArray output;
        const int32_t status = RunCommand(executable, arguments, output, check == ToolCheck::EraseTool, &m_lastParent);
        if (status == 0) {
            if (c.ReturnResultString && !c.ReturnResultOnlyIfError) xOut.Write("CommandResultMessage", output);
            Status("End: " + c.Name.toUtf8());
            continue;
        }
        if (c.ReturnResultString) Error(output);
        if (c.FatallyFailOnError) return c.OnFatalErrorReturnToolErrorCodeInstead ? status : kToolFailed;
    }

    Progress(last, last);
    Status("Success.");
    return kSuccess;
}
