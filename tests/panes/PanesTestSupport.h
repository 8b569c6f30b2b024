#pragma once
// Shared pieces of the pane tests: a visible system root and home under /tmp with the
// built bundle's helper and tools, a stand-in main window that holds the panes, beeps
// and message boxes caught, and running a test as the unprivileged user.
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

#include "panes/PaneHost.h"
#include "tests/fixtures/ScopedEnv.h"
#include "tests/fixtures/ScopedModalRunner.h"
#include "tests/fixtures/SystemRoot.h"
#include "tests/fixtures/TempHome.h"

class ButtonCanvasBRX;
class ccLeftovers;
class ccUninstall;
class ccApps;
class DarkListboxBRX;
class QWidget;

// A system root and a home below /tmp (the application filter refuses what lies in
// a hidden folder), the built bundle as ours, beeps counted, message boxes recorded
// and closed.
class PanesWorld {
public:
    PanesWorld();
    ~PanesWorld();
    QString applications() const { return root.applications(); }
    QString inHome(const QString& relative) const { return home.path() + "/" + relative; }
    // A file of the given bytes; parents made.
    static QString File(const QString& path, const QByteArray& bytes = "data");

    fixtures::SystemRoot root;
    fixtures::TempHome home;
    fixtures::ScopedEnv appDir;
    fixtures::ScopedModalRunner boxes;
    int beeps = 0;
    QStringList messages;
};

// What the main window is to the panes: the three panes on a page panel.
class TestHost : public QWidget, public PaneHost {
public:
    TestHost();
    void ChangeTitle(int pane, bool animate, bool unused) override;
    ccUninstall* ctnUninstall() override { return uninstall; }
    ccApps* ctnApps() override { return apps; }

    QStackedWidget* stack;
    ccUninstall* uninstall;
    ccApps* apps;
    ccLeftovers* leftovers;
    QList<int> titles;
};

// Presses and releases the mouse in the middle of an image button.
void Click(ButtonCanvasBRX* button);
// Drops the files on the widget as a file manager would.
void DropFiles(QWidget* target, const QStringList& paths);
// The same with the file URLs as they stand (a name that is not text comes as "%E9").
void DropUrls(QWidget* target, const QList<QUrl>& urls);
// The same with a "text/uri-list" of exactly these bytes.
void DropUriList(QWidget* target, const QByteArray& list);
// Runs the event loop until pred holds (at most timeoutMs).
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 120000);
// How long a window may take to come on the screen or forward: only against a hang,
// far beyond what a loaded machine needs.
constexpr int kWindowTimeoutMs = 60000;
// The first row from `from` on whose found item has this path, or -1.
int RowOfPath(DarkListboxBRX* list, const QString& path, int from = 0);
// The paths of the list's rows, in their order.
QStringList PathsListed(DarkListboxBRX* list);
bool Exists(const QString& path);
// The texts the widget and its children draw when painted now, in their order.
QStringList TextsPainted(QWidget* widget);

// Runs body as the unprivileged user 65534: as root, the test binary runs this one
// test again under setpriv (body runs there); otherwise body runs here. env: more
// variables for the run.
void RunAsUnprivileged(const std::function<void()>& body, const QStringList& env = {});
bool IsUnprivilegedChild();
