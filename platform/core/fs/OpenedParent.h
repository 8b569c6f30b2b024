#pragma once
#include <QByteArray>
#include <QList>

// An item to erase, reached through its parent folder opened from "/" one
// component at a time without following symbolic links (except links that only
// root, or the user we run as, can have made) and never through the proc file
// system, whose folders are other ones in every process. The tool is then handed
// "/proc/self/fd/<n>/<name>": the kernel takes that path straight to the folder we
// opened, so a parent swapped for a link to another tree after the scan (or after
// we opened it) cannot redirect the erase. The item itself is never followed:
// both erase tools remove a link, not what it points to. The console helper and the
// removal rules of the GUI erase through it alike.
class OpenedParent {
public:
    // Opens the parent of an absolute path. Check Ok() / Errno() afterwards.
    explicit OpenedParent(const QByteArray& absolutePath);
    // The same, taking a copy of the descriptor of an earlier item's parent instead
    // of walking from "/" again when that parent has the same path and the path
    // still names the very folder that was opened.
    OpenedParent(const QByteArray& absolutePath, const OpenedParent& sibling);
    ~OpenedParent();
    OpenedParent(const OpenedParent&) = delete;
    OpenedParent& operator=(const OpenedParent&) = delete;
    OpenedParent(OpenedParent&& other) noexcept;
    OpenedParent& operator=(OpenedParent&&) = delete;

    bool Ok() const { return m_fd >= 0; }
    // errno of the step that failed: ENOENT when a folder on the way is missing,
    // ELOOP when one is a link that anybody but root (or we) could have made, ENOTDIR when
    // one is no folder, EINVAL for a path we do not erase ("/", relative, or with
    // "." or ".." in it), EXDEV when one lies on the proc file system (/proc/self/cwd,
    // /dev/fd/N): there the tool, or this process, would reach another folder than
    // the one the path named where it was written, as from a relative path.
    int Errno() const { return m_errno; }
    // The opened folder's descriptor (closed on exec unless handed to the child).
    int Fd() const { return m_fd; }

    const QByteArray& Path() const { return m_path; }
    // The parent's path as given ("/" for an item directly below the root).
    const QByteArray& ParentPath() const { return m_parentPath; }
    const QByteArray& Name() const { return m_name; }

    // What the tool gets in place of the item's path, when it inherits Fd().
    QByteArray ToolArgument() const;
    // The same for a tool that does not inherit the descriptor but runs as our
    // user (or as root): "/proc/<our pid>/fd/<n>/<name>" reaches the folder we
    // opened just as well, so long as we hold it open while the tool runs.
    QByteArray ToolArgumentOutsideUs() const;
    // Puts the item's real folder back into a tool's messages, which name the
    // item by the argument it was given.
    QByteArray ShowRealPaths(const QByteArray& toolOutput) const;
    // Why the item is left alone, for the log: its parent could not be opened
    // safely, or this system cannot hand a tool the folder that was opened.
    QByteArray NotReachedSafely() const;

    // True when this system lets a path reach an open descriptor (/proc is mounted).
    // Asked once per run.
    static bool Available();

private:
    // Splits the path into parent and name; false (with m_errno set) for a path we
    // do not erase.
    bool Parse(QList<QByteArray>& parentParts);
    QByteArray ProcPrefix() const;
    QByteArray ProcPrefixOutsideUs() const;
    // Opens the folder at the end of these components, starting at "/"; -1 with
    // error set when it cannot be reached safely.
    static int WalkFromRoot(const QList<QByteArray>& components, int& error);

    QByteArray m_path;
    QByteArray m_parentPath;
    QByteArray m_name;
    int m_fd = -1;
    int m_errno = 0;
};
