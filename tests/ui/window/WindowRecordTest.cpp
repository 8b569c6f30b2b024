// Window records in the preferences, across two real processes.
#include <gtest/gtest.h>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include "core/prefs/CorePreferences.h"
#include "platform/core/values/Dictionary.h"
#include "ui/window/CoreBasicUI.h"
#include "ui/window/WindowBRX.h"
#include "ui/window/WindowToolbarBRX.h"

namespace {

// Marks the preferences as initialised for one scope and puts the former state back at the end.
// This also covers a test that clears the flag halfway and one that leaves early.
class PrefsOn {
public:
    // The old value is read in the initialiser list, before the body overwrites the flag.
    PrefsOn() : m_was(CorePreferences::HasInitialized().load()) { CorePreferences::HasInitialized() = true; }
    ~PrefsOn() { CorePreferences::HasInitialized() = m_was; }

private:
    bool m_was;
};

// A toolbar with fixed answers. Size 2 and mode 3 differ from the default of 1 that a missing
// record gives, so reading them back proves that they were stored. Being a child of the window is
// all that connects it.
class FakeToolbar : public QWidget, public WindowToolbarBRX {
public:
    using QWidget::QWidget;
    bool visible = true;
    bool customizable = false;
    int customizations = 0;
    bool ToolbarVisibleBRX() const override { return visible; }
    void SetToolbarVisibleBRX(bool v) override { visible = v; }
    bool ToolbarIsCustomizableBRX() const override { return customizable; }
    void ShowToolbarCustomizationBRX() override { ++customizations; }
    int32_t ToolbarViewSizeBRX() const override { return 2; }
    int32_t ToolbarViewModeBRX() const override { return 3; }
};

// Runs the demo to its end and returns what it printed. The checks are EXPECTs because an ASSERT
// cannot be used in a function that returns a value; after a failure the caller still gets the
// output and goes on.
QString runDemo(const QStringList& args)
{
    QProcess demo;
    demo.setProgram(QStringLiteral(WINDOW_DEMO_PATH));
    demo.setArguments(args);
    demo.start();
    EXPECT_TRUE(demo.waitForFinished(120000)) << "demo did not finish";
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    return QString::fromUtf8(demo.readAllStandardOutput());
}

TEST(WindowRecord, StoredFrameReopensInASecondProcessAndCompletesOnce)
{
    PrefsOn prefs;
    // An empty optional removes the record, so one left by an earlier run cannot satisfy the
    // checks. The demo's numbers below are top, left, width and height, in that order.
    CorePreferences::SetPrefsDictionaryValue(QStringLiteral("WindowMain"), std::nullopt);
    const QString stored = runDemo({QStringLiteral("--store"), QStringLiteral("120,220,700,500")});
    EXPECT_TRUE(stored.contains(QStringLiteral("closing 120 220 700 500"))) << stored.toStdString();

    // Read in this process although the demo wrote it, so the record must have reached the store
    // that both share.
    const std::optional<Dictionary> record = CorePreferences::GetPrefsDictionaryValue(QStringLiteral("WindowMain"));
    ASSERT_TRUE(record.has_value());
    // Frame values are texts, not numbers.
    EXPECT_TRUE(record->Value(QStringLiteral("Top")).IsString());
    EXPECT_EQ(record->Value(QStringLiteral("Top")).StringValue(), QStringLiteral("120"));
    EXPECT_EQ(record->Value(QStringLiteral("Left")).StringValue(), QStringLiteral("220"));
    EXPECT_EQ(record->Value(QStringLiteral("Width")).StringValue(), QStringLiteral("700"));
    EXPECT_EQ(record->Value(QStringLiteral("Height")).StringValue(), QStringLiteral("500"));
    // Unlike the frame, the panel is stored as a number.
    EXPECT_EQ(record->Value(QStringLiteral("LastPanel")).Int32Value(), 2);
    EXPECT_FALSE(record->HasKey(QStringLiteral("ToolbarVisible")));  // no toolbar

    const QString restored = runDemo({QStringLiteral("--restore")});
    // The line must occur exactly once: a placement that completed twice in the second process
    // would print it twice.
    EXPECT_EQ(restored.count(QStringLiteral("complete ")), 1) << restored.toStdString();
    EXPECT_TRUE(restored.contains(QStringLiteral("complete 120 220 700 500"))) << restored.toStdString();
    EXPECT_TRUE(restored.contains(QStringLiteral("total 1"))) << restored.toStdString();
}

// A minimised window has no useful frame, so the four texts stay empty, but the rest of the record
// is still written: the panel is 2 as usual.
TEST(WindowRecord, MinimisedWindowStoresNoFrame)
{
    PrefsOn prefs;
    CorePreferences::SetPrefsDictionaryValue(QStringLiteral("WindowMain"), std::nullopt);
    runDemo({QStringLiteral("--store-minimized")});
    const WindowPrefs record = CoreBasicUI::GetPrefsWindowValue(QStringLiteral("WindowMain"));
    EXPECT_TRUE(record.Top.isEmpty());
    EXPECT_TRUE(record.Left.isEmpty());
    EXPECT_TRUE(record.Width.isEmpty());
    EXPECT_TRUE(record.Height.isEmpty());
    EXPECT_EQ(record.LastPanel, 2);

    // The next run keeps the designed frame and still completes.
    const QString restored = runDemo({QStringLiteral("--restore")});
    EXPECT_TRUE(restored.contains(QStringLiteral("complete 100 100 640 480"))) << restored.toStdString();
}

TEST(WindowRecord, InProcessRecordWithToolbarAndFirstPage)
{
    PrefsOn prefs;
    auto* w = new WindowBRX();
    auto* toolbar = new FakeToolbar(w);
    // Differs from the default of true, so a record without the toolbar's state would be noticed.
    toolbar->visible = false;
    w->setGeometry(40, 60, 500, 400);
    CoreBasicUI::SetPrefsValue(w, QStringLiteral("WindowPreferences"), 0);
    const std::optional<Dictionary> d = CorePreferences::GetPrefsDictionaryValue(QStringLiteral("WindowPreferences"));
    ASSERT_TRUE(d.has_value());
    // Panel 0 is not written at all. Reading the record gives 0 for the missing key, so nothing is
    // lost.
    EXPECT_FALSE(d->HasKey(QStringLiteral("LastPanel")));
    EXPECT_EQ(d->Value(QStringLiteral("ToolbarViewSize")).Int32Value(), 2);
    EXPECT_EQ(d->Value(QStringLiteral("ToolbarViewMode")).Int32Value(), 3);
    EXPECT_FALSE(d->Value(QStringLiteral("ToolbarVisible")).BooleanValue());
    // Keys go in the documented order.
    EXPECT_EQ(d->Key(0).StringValue(), QStringLiteral("Width"));
    EXPECT_EQ(d->Key(3).StringValue(), QStringLiteral("Left"));

    const WindowPrefs r = CoreBasicUI::GetPrefsWindowValue(QStringLiteral("WindowPreferences"));
    // setGeometry takes x before y, so 40 comes back as Left and 60 as Top.
    EXPECT_EQ(r.Top, QStringLiteral("60"));
    EXPECT_EQ(r.Left, QStringLiteral("40"));
    EXPECT_FALSE(r.ToolbarVisible);
    EXPECT_EQ(r.ToolbarViewMode, 3);
    EXPECT_EQ(r.ToolbarViewSize, 2);
    EXPECT_EQ(r.LastPanel, 0);

    // With no window the earlier record must stay as it is; if this call wrote anything, the panel
    // would read 3.
    CoreBasicUI::SetPrefsValue(nullptr, QStringLiteral("WindowPreferences"), 3);  // stores nothing
    EXPECT_EQ(CoreBasicUI::GetPrefsWindowValue(QStringLiteral("WindowPreferences")).LastPanel, 0);
    delete w;
}

TEST(MessageBoxIcon, MissingIconIsLoggedOnceAndBoxesStillShow)
{
    // The demo runs outside the bundle: no resources, no bundle icon. Two boxes,
    // each painted more than once, give one line about the missing picture.
    const QString out = runDemo({QStringLiteral("--two-boxes")});
    // The first check wants one line about the picture, where logging per box would give two. The
    // second makes sure that nothing else was logged in the run.
    const QStringList lines = out.split(QLatin1Char('\n')).filter(QStringLiteral("log: "));
    EXPECT_EQ(lines.filter(QStringLiteral("picAppIcon")).size(), 1) << out.toStdString();
    EXPECT_EQ(lines.size(), 1) << out.toStdString();
}

// Reading must not fail on a record that is absent, is a text instead of a dictionary, or holds
// numbers where texts are expected. The first two give the full set of defaults.
TEST(WindowRecord, MissingOrForeignRecordsGiveDefaults)
{
    PrefsOn prefs;
    CorePreferences::SetPrefsDictionaryValue(QStringLiteral("WindowNone"), std::nullopt);
    CorePreferences::SetPrefsValue(QStringLiteral("WindowText"), QStringLiteral("not a dictionary"));
    Dictionary numbers;
    // Numbers are turned into texts on reading: the integer 100 gives "100" and the double 200.0
    // gives "200" without decimals. Width is not in the record and stays empty.
    numbers.SetValue(QStringLiteral("Top"), int32_t(100));
    numbers.SetValue(QStringLiteral("Left"), 200.0);
    CorePreferences::SetPrefsDictionaryValue(QStringLiteral("WindowNumbers"), numbers);

    for (const char* key : {"WindowNone", "WindowText"}) {
        SCOPED_TRACE(key);
        const WindowPrefs r = CoreBasicUI::GetPrefsWindowValue(QLatin1String(key));
        EXPECT_TRUE(r.Top.isEmpty() && r.Left.isEmpty() && r.Width.isEmpty() && r.Height.isEmpty());
        EXPECT_TRUE(r.ToolbarVisible);
        EXPECT_EQ(r.ToolbarViewMode, 1);
        EXPECT_EQ(r.ToolbarViewSize, 1);
        EXPECT_EQ(r.LastPanel, 0);
    }
    const WindowPrefs n = CoreBasicUI::GetPrefsWindowValue(QStringLiteral("WindowNumbers"));
    EXPECT_EQ(n.Top, QStringLiteral("100"));
    EXPECT_EQ(n.Left, QStringLiteral("200"));
    EXPECT_TRUE(n.Width.isEmpty());

    // The same key gave "100" a moment ago, so the empty result comes from the flag and not from
    // the store. The guard puts the flag back when the test ends.
    CorePreferences::HasInitialized() = false;  // before the store is set up
    EXPECT_TRUE(CoreBasicUI::GetPrefsWindowValue(QStringLiteral("WindowNumbers")).Top.isEmpty());
}

}  // namespace
