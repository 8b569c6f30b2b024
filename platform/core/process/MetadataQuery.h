#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Stands in for the metadata (Spotlight) query the system runs to find applications:
// an asynchronous walk of the scope folder, or of the application folders when no
// scope is set, collecting application bundles (folders whose name ends in ".app")
// without entering them. Hidden folders are skipped and symbolic links are never
// followed. The walk goes by the names' bytes, whatever they hold. Only the query
// texts the system uses are understood; any other text gives a query without a
// handle, as a malformed query would.
//
// The walk runs on its own thread and shares nothing with the query object but a
// small state block, so stopping never waits for it: Stop freezes the results at once
// and the walk ends at its next entry.
class MetadataQuery {
public:
    // Spotlight's option for asynchronous gathering with live updates.
    static constexpr int kWantsUpdates = 4;

    explicit MetadataQuery(const QString& queryText);
    ~MetadataQuery();
    MetadataQuery(const MetadataQuery&) = delete;
    MetadataQuery& operator=(const MetadataQuery&) = delete;

    // False when the query text is not one this stand-in understands.
    bool HasHandle() const { return m_understood; }

    // Limits the search to one folder (an absolute path). Without it the walk covers
    // the application folders: Applications and Developer/Applications below
    // $PURGELANE_SYSTEM_ROOT (or "/"), and the user's own ~/Applications.
    void SetSearchScope(const QString& folder);

    // Starts gathering. False when the query has no handle, was already executed, or
    // the walk could not start.
    bool Execute(int flags);

    // Live updates add nothing to a walk that only gathers; kept for the call sequence.
    void EnableUpdates() {}

    bool IsGatheringComplete() const;
    // Ends gathering; the results found so far stay and no more are added.
    void Stop();

    int ResultCount() const;
    // The POSIX path of result i, or an empty text when there is no such result or
    // its path is not UTF-8: no text names such a bundle without naming another.
    QString ResultPath(int index) const;
    // The path of result i as the file system's bytes, whatever they are; empty when
    // there is no such result.
    QByteArray ResultNativePath(int index) const;

    // Test seam: called on the walk thread for every folder the walk looks at, before
    // it is examined. Lets tests hold a walk in mid-gathering. Pass nullptr to remove.
    using EntryHook = std::function<void(const QString& path)>;
    static void SetEntryHookForTesting(EntryHook hook);
    // Number of walks whose thread has not yet ended (for tests).
    static int RunningWalks();

private:
    struct State;
    bool m_understood = false;
    bool m_executed = false;
    QString m_scope;
    std::shared_ptr<State> m_state;
};
