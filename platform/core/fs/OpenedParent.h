#pragma once
#include <QByteArray>
#include <QList>

// An item to erase, reached through its parent folder opened from "/" one
// component at a time without following symbolic links (except links that only
// root, or the user we run as, can have made) and never through the proc file
// system, whose folders are other ones in every process. Neither the item nor a
// folder on its way may lie on a file system of the kernel's own (/proc, /sys and
// what is mounted below them, wherever they are mounted): their files are the
// kernel's settings, which an overwriting erase would set. The tool is then handed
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
    // the one the path named where it was written, as from a relative path. EPERM
    // when the item itself (a link as itself: it lies where the link lies), or a
    // folder on the way that is not on /proc, lies on a file system of the kernel's
    // own (ReachedFolder::KernelFileSystem; /proc for the item "/proc"), named in
    // NotReachedSafely. An item that is missing is none of these: its parent is
    // opened, and the tool finds nothing to erase.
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
    // error set when it cannot be reached safely. kernelFileSystem names the last of
    // the kernel's own file systems met on the way (nullptr: none): a walk that fails
    // past one fails with EPERM, and a folder reached past one is handed back all the
    // same, for RefuseAKernelItem to refuse the item in the name of the one nearest it.
    static int WalkFromRoot(const QList<QByteArray>& components, int& error, const char*& kernelFileSystem);
    // Gives up the opened parent (EPERM) when the item in it, or a folder on the way
    // (m_kernelFileSystem set by the walk), lies on a file system of the kernel's own.
    void RefuseAKernelItem();

    QByteArray m_path;
    QByteArray m_parentPath;
    QByteArray m_name;
    int m_fd = -1;
    int m_errno = 0;
    // The kernel's own file system nearest the item, which is why it is refused.
    const char* m_kernelFileSystem = nullptr;
};
