/*
 * Builds the world the pane tests run in and drives the widgets in it. PanesWorld redirects
 * process-wide state (home directory, application bundle, beep hook) to its fixtures and puts it
 * back when destroyed, so it must outlive the panes' work. TestHost holds the panes and switches
 * between them, while the free functions send them synthetic mouse and drop events, run the event
 * loop and read back rows, painted texts and files. RunAsUnprivileged restarts the test binary for
 * a single test when the process is root, and an environment variable tells the child which side
 * it is on.
 */
#include "tests/panes/PanesTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>
#include <QUrl>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "core/files/FolderItemExtension.h"
#include "core/process/ThreadBRX.h"
#include "panes/ccApps.h"
#include "panes/ccLeftovers.h"
#include "panes/ccUninstall.h"
#include "platform/core/values/PlatformHooks.h"
#include "scan/SharedEngine.h"
#include "tests/fixtures/DraggedUriList.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/msgbox/ccMsgBox.h"

namespace {
// Only its presence counts, not its value: RunAsUnprivileged sets it for the child, and finding it
// there stops the child from starting another one.
constexpr const char* kChildVariable = "PURGELANE_PANES_TEST_CHILD";

// A paint device that keeps the texts drawn on it and draws nothing else: what a
// widget says is read as the text it drew, whatever font and colour it drew it in.
// Qt hands one drawn text to the engine in pieces wherever the font's faces take
// turns (in Japanese the system face draws the Latin words and another the spaces
// between them), each piece starting where the one before ended; such a piece is
// kept as the rest of the text before it.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
            case PdmWidth:
                return m_size.width();
            case PdmHeight:
                return m_size.height();
            case PdmWidthMM:
                // Pixels to millimetres at the 96 dpi reported below: 96 pixels are 25.4 mm, so
                // 960 are 254. A width of 600 gives 158 in whole numbers.
                return m_size.width() * 254 / 960;
            case PdmHeightMM:
                return m_size.height() * 254 / 960;
            case PdmNumColors:
                return INT_MAX;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        // Claiming all features keeps QPainter from emulating any of them on its own before it
        // calls the engine.
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override
        {
            const QTransform transform = state->transform();
            // Positions are in the painter's own coordinates, so the transform must match too;
            // otherwise texts of two child widgets could seem to touch. With an end at x 42, a
            // piece at 42.3 on the same baseline joins, and one at 43 starts a new text.
            const bool continues = !texts.isEmpty() && transform == m_lastTransform &&
                                   std::abs(at.y() - m_lastEnd.y()) < 0.5 && std::abs(at.x() - m_lastEnd.x()) < 0.5;
            if (continues)
                texts.last() += item.text();
            else
                texts << item.text();
            // Moved on after a joined piece as well, so a third piece is measured against the
            // second.
            m_lastEnd = QPointF(at.x() + item.width(), at.y());
            m_lastTransform = transform;
        }
        Type type() const override { return QPaintEngine::User; }
        QStringList texts;

    private:
        QPointF m_lastEnd;
        QTransform m_lastTransform;
    };

    QSize m_size;
    // Mutable because paintEngine() is const yet has to hand out a pointer through which the
    // engine gets changed.
    mutable Engine m_engine;
};
}  // namespace

PanesWorld::PanesWorld()
    : root({QStringLiteral("/tmp"), {}}),
      home({QStringLiteral("/tmp"),
            true,
            {"Library/Containers", "Library/LaunchAgents", "Library/Saved Application State", "Library/Logs"}}),
      appDir("PURGELANE_APP_DIR", PURGELANE_APP_DIR),
      boxes([this](WindowBRX& w) {
          // The text has to be read before the window is closed. A window without a ccMsgBox in it
          // is closed and leaves no message.
          if (auto* box = w.findChild<ccMsgBox*>()) messages << box->property(ccMsgBox::kMessageProperty).toString();
          w.close();
      })
{
    SharedEngine::HomeDirectory() = FolderItem(home.path());
    FolderItemExtension::SetApplicationBundleOverride(QStringLiteral(PURGELANE_APP_DIR));
    PlatformHooks::SetBeep([this] { ++beeps; });
}

PanesWorld::~PanesWorld()
{
    // The hook captures this object and would outlive it, so it is cleared first. The members, and
    // with them the home and root folders, are destroyed only after this body has waited for the
    // workers.
    PlatformHooks::SetBeep(nullptr);
    FolderItemExtension::SetApplicationBundleOverride({});
    SharedEngine::HomeDirectory() = FolderItem();
    // Workers stopped by a test unwind on their own threads; let them end before
    // their files go.
    ThreadBRX::WaitForWorkersToEnd(30000);
}

QString PanesWorld::File(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A short write counts as a failure too. The failure is not fatal: the test is marked failed
    // and the path is still returned.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

TestHost::TestHost()
{
    resize(600, 500);
    stack = new QStackedWidget(this);
    stack->setGeometry(0, 0, 600, 500);
    uninstall = new ccUninstall;
    apps = new ccApps;
    leftovers = new ccLeftovers;
    // The order of adding sets the page numbers 0, 1 and 2 that ChangeTitle takes as its pane
    // argument.
    stack->addWidget(uninstall);
    stack->addWidget(apps);
    stack->addWidget(leftovers);
}

void TestHost::ChangeTitle(int pane, bool, bool)
{
    titles << pane;
    stack->setCurrentIndex(pane);
    // Showing a pane starts its scan only while it has no result yet, so coming back to it later
    // keeps what was found.
    if (pane == 1 && !apps->HasApps) apps->StartScanningForApps();
    if (pane == 2 && !leftovers->HasScanned) leftovers->StartScanning();
}

void Click(ButtonCanvasBRX* button)
{
    // A failed assertion leaves only this function; the calling test carries on without the click.
    ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString() << " is not on screen";
    const QPoint centre(button->width() / 2, button->height() / 2);
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, centre);
}

void DropFiles(QWidget* target, const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    DropUrls(target, urls);
}

namespace {

// Both events are delivered before sendEvent returns, so the callers can keep the data on their
// stack. The drop is sent whether or not the enter event was accepted.
void Drop(QWidget* target, QMimeData& data)
{
    const QPoint centre(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

}  // namespace

void DropUrls(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    Drop(target, data);
}

void DropUriList(QWidget* target, const QByteArray& list)
{
    fixtures::DraggedUriList data(list);
    Drop(target, data);
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    return QTest::qWaitFor(pred, timeoutMs);
}

int RowOfPath(DarkListboxBRX* list, const QString& path, int from)
{
    for (int row = from; row < list->ListCount(); ++row) {
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(list->RowTag(row));
        // Rows without an item or source file are passed over. A group's row can carry the same
        // path as an item beneath it, so callers pass 1 as the start to skip the first row.
        if (item && item->SourceFile && item->SourceFile->UnixPath() == path) return row;
    }
    return -1;
}

QStringList PathsListed(DarkListboxBRX* list)
{
    QStringList paths;
    for (int row = 0; row < list->ListCount(); ++row) {
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(list->RowTag(row));
        // A row without a file adds an empty string, so that an index in the result stays equal to
        // the row number.
        paths << (item && item->SourceFile ? item->SourceFile->UnixPath() : QString());
    }
    return paths;
}

bool Exists(const QString& path)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is gone still counts as
    // existing.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QStringList TextsPainted(QWidget* widget)
{
    TextRecorder recorder(widget->size());
    widget->render(&recorder);
    return recorder.texts();
}

bool IsUnprivilegedChild()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

void RunAsUnprivileged(const std::function<void()>& body, const QStringList& env)
{
    if (::geteuid() != 0 || IsUnprivilegedChild()) {
        // Holds the variables in place until body has returned. The child skips this, having
        // received them in its process environment.
        std::vector<std::unique_ptr<fixtures::ScopedEnv>> scoped;
        if (!IsUnprivilegedChild())
            for (const QString& entry : env) {
                // Splits at the first equals sign, so "A=b=c" sets A to "b=c". Each entry needs
                // one.
                const int eq = entry.indexOf(u'=');
                const QByteArray name = entry.left(eq).toLocal8Bit();
                scoped.push_back(
                    std::make_unique<fixtures::ScopedEnv>(name.constData(), entry.mid(eq + 1).toLocal8Bit()));
            }
        body();
        return;
    }
    // As root every file is writable: the case means something only as another user.
    QTemporaryDir scratch(QStringLiteral("/tmp/panes-nobody-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    // The child could not use a folder owned by root as its home, so it is handed over before the
    // start.
    ASSERT_EQ(::chown(QFile::encodeName(scratch.path()).constData(), 65534, 65534), 0);
    ::chmod(QFile::encodeName(scratch.path()).constData(), 0700);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("%1.%2").arg(info->test_suite_name(), info->name());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildVariable, "1");
    environment.insert("HOME", scratch.path());
    environment.insert("TMPDIR", scratch.path());
    environment.insert("XDG_RUNTIME_DIR", scratch.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Inserted last, so an entry of the caller wins over the values set above, HOME included.
    for (const QString& entry : env) {
        const int eq = entry.indexOf(u'=');
        environment.insert(entry.left(eq), entry.mid(eq + 1));
    }
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setWorkingDirectory("/");
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                 QCoreApplication::applicationFilePath(), "--gtest_filter=" + filter});
    ASSERT_TRUE(p.waitForFinished(240000));
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    // The exit code alone is not enough, since a run in which the test was skipped also ends with
    // 0. The summary must show that one test really passed.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}
