#pragma once
#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/values/CFObject.h"

// The preference files of this machine, as the preferences service keeps them:
// one property-list file per domain, user and host, cached in memory.
//
//  - A read sees the file as it is now: the cache is checked against the file's
//    device, inode, size and modification time at every access (and re-read by
//    content for a moment after a change, when a timestamp alone cannot tell two
//    quick edits apart), so a change made by another process counts at once.
//  - Changes wait in memory until Synchronize, which merges them key by key over
//    what is on disk now and replaces the file atomically: a temporary file in the
//    same folder, fsync, rename, fsync of the folder. A failed write leaves the old
//    file as it was and keeps the changes waiting, so nothing is lost and no
//    reader ever sees half a file. Writers of several processes take turns through
//    an advisory lock on the folder.
//  - After a write the cache holds what the file holds: the tree written when its
//    form carries every value as it is, else what the written bytes read as. A
//    binary file that cannot be written back exactly (a string or key that is not
//    UTF-8) is not written at all: the change is refused and keeps waiting.
//  - A file that is no property list, or whose top level is not a dictionary, is
//    reported to the system log once and reads as empty. Our own domain's file is
//    then replaced at the next write, a copy of it kept beside it as
//    "<file>.corrupt"; another application's file is never replaced (changes to it
//    are refused and keep waiting), as a file that cannot be read at all.
//  - A file holding a value that cannot be read (an integer out of range, a number
//    whose text is no number) is reported once and reads without that value. Our
//    own domain's file loses the value at its next write, with a line in the system
//    log; another application's file is never replaced, as a damaged one.
//
// Files are written as XML property lists (people and scripts edit these by hand);
// XML and binary files are both read, and a binary file (another application's
// domain) stays binary when it is written back.
//
// Thread-safe: one lock guards the whole cache.
class PreferenceStore {
public:
    static PreferenceStore& Instance();

    // The file of a domain ("" when the domain, user or host cannot be served):
    // current user: $HOME/Library/Preferences; any user: /Library/Preferences below
    // $PURGELANE_SYSTEM_ROOT; current host: ByHost/<domain>.<host id>.plist; the
    // global domain ("NSGlobalDomain" or the any-application constant):
    // .GlobalPreferences. A domain that could name a file elsewhere (empty, "." or
    // "..", holding "/" or NUL) is refused.
    static QString FilePathFor(const QString& domain, const QString& user, const QString& host);
    // This machine's host identifier in the ByHost file names.
    static QString HostIdentifier();

    // The stored value (a copy), nil when not stored. Waiting changes count.
    CFObject CopyValue(const QString& path, const QString& key);
    // The whole dictionary with the waiting changes applied (a copy); nil when the
    // file does not exist or cannot be read as a dictionary.
    CFObject CopyDictionary(const QString& path);
    // Records a change; a nil value removes the key.
    void SetValue(const QString& path, const QString& key, const CFObject& value);
    // The keys, as their bytes, in the file's order with the waiting changes applied
    // (no value is copied); nullopt where CopyDictionary gives nil.
    std::optional<std::vector<QByteArray>> CopyKeyBytes(const QString& path);
    // Writes waiting changes (after re-reading the file when it changed). True when
    // the file and memory agree afterwards.
    bool Synchronize(const QString& path);

    // Those of the keys that the file holds now, waiting changes not counted: what a
    // removal checks once it has written. The file is read again only when it
    // changed since it was last read or written. None when there is no file;
    // nullopt when it cannot be read or does not read as a dictionary.
    std::optional<QStringList> KeysOnDisk(const QString& path, const QStringList& keys);
    // Takes back the waiting changes of the keys: a removal that could not be written
    // must not stay behind to be written by whatever synchronises the domain next,
    // nor hide the key from every read until then.
    void WithdrawChanges(const QString& path, const QStringList& keys);

    // Forgets every cached domain and waiting change (tests).
    void ResetForTesting();

private:
    PreferenceStore() = default;

    struct FileSignature {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        qint64 ctimeNs = 0;
        bool operator==(const FileSignature&) const = default;
    };

    struct Domain {
        QString path;
        bool loaded = false;
        FileSignature signature;
        QByteArray bytes;   // the file's content as last read or written
        bool racy = false;  // timestamps too recent to trust; compare content
        // Ok also stands for "no file yet". Corrupt: readable but no property list
        // with a dictionary at the top. Unreadable: the file cannot be read at all,
        // so it must not be replaced either (its content is unknown).
        enum class State { Ok, Corrupt, Unreadable } state = State::Ok;
        CFObject values;  // the dictionary on disk
        // Ok, but the reading left values out (what and where, for the log): the
        // tree is not the whole file.
        QString leftOut;
        // Waiting changes by key; a nil value removes the key.
        QMap<QString, CFObject> pending;
    };

    Domain& DomainFor(const QString& path);
    // Brings the cache up to date with the file; lines for the system log are
    // collected in report and written once the lock is released.
    void Refresh(Domain& domain, QStringList& report);
    // Takes bytes read from or written to the file as its content: parses them and
    // sets the state, values and what was left out.
    static void TakeContent(Domain& domain, const QByteArray& bytes, QStringList& report);
    bool SynchronizeLocked(const QString& path, QStringList& report);
    static void WriteReport(const QStringList& report);
    static bool WriteFileAtomically(const QString& path, const QByteArray& bytes, int mode);
    static FileSignature Stat(const QString& path);
    // Whether the file is one of this application's own domain (any host or this one).
    static bool IsOwnDomainFile(const QString& path);
    static bool IsRacy(const FileSignature& signature);

    std::mutex m_mutex;
    QHash<QString, Domain> m_domains;
};
