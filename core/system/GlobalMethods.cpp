#include "core/system/GlobalMethods.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdlib>

#include "core/convert/CoreFoundationExtension.h"
#include "core/convert/UniversalExtension.h"
#include "core/prefs/CorePreferences.h"
#include "core/system/EmulatedSystemVersion.h"
#include "platform/core/values/InfoPlistFile.h"

namespace GlobalMethods {

namespace {

// The main bundle's Info.plist: the program runs as <bundle>/Contents/MacOS/<name>.
QString MainBundleInfoPlist()
{
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QDir macOS(folder);
    if (macOS.dirName() != u"MacOS") return QString();
    const QString contents = QFileInfo(folder).path();
    if (QFileInfo(contents).fileName() != u"Contents") return QString();
    return contents + QStringLiteral("/Info.plist");
}

}  // namespace

std::shared_ptr<QRandomGenerator>& MasterRandom()
{
    static std::shared_ptr<QRandomGenerator> random;
    return random;
}

bool IsAtLeastOS(int32_t code)
{
    return EmulatedSystemVersion::GestaltSystemVersion() >= code;
}

bool DebuggingEnabledBRX()
{
    // The lookup needs a defaults table; the store puts its own in place on Load.
    CorePreferences::EnsurePreferenceDefaults();
    return CorePreferences::GetPrefsBoolValue(QStringLiteral("ShowDebugMenu"), QString());
}

int32_t CompareVersions(const QString& versionA, const QString& versionB)
{
    QList<int32_t> a = UniversalExtension::SplitIntegerArrayBRX(versionA, QStringLiteral("."));
    QList<int32_t> b = UniversalExtension::SplitIntegerArrayBRX(versionB, QStringLiteral("."));
    a.resize(3, 0);
    b.resize(3, 0);
    for (int i = 0; i < 3; ++i) {
        if (b[i] < a[i]) return 1;
        if (a[i] < b[i]) return -1;
    }
    return 0;
}

QString GetBundleName()
{
    const QString infoPath = MainBundleInfoPlist();
    if (!infoPath.isEmpty()) {
        // By the one rule of every reader of an Info.plist: a regular file of at most
        // 16 MiB, a pipe in its place never waited for, a longer one never cut short.
        const CFObject info =
            CFObject::AdoptNode(InfoPlistFile::ReadDictionary(QFile::encodeName(infoPath).constData()));
        if (info.GetKind() == CFObject::Kind::Dictionary && info.HasKey(QStringLiteral("CFBundleName")))
            return CoreFoundationExtension::ToStringBRX(info.Value(QStringLiteral("CFBundleName")), QString(), false,
                                                        false);
    }
    return QStringLiteral("Purgelane");
}

int32_t GetMenuBarHeight()
{
    return 0;
}

void ForceQuit()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        std::exit(0);
    }
    // Queued, so the quit sequence runs from the event loop even when the caller is
    // still inside a start-up stage, and also when the loop has not started yet.
    QTimer::singleShot(0, app, &QCoreApplication::quit);
}

bool ExecuteAppleScript(const QString& source, QString& resultText)
{
    Q_UNUSED(source);
    resultText = QStringLiteral("AppleScript is not available on this system.");
    return false;
}

QString PluralizeBRX(int32_t count, const QString& singular, const QString& plural)
{
    return count == 1 ? singular : plural;
}

int32_t Win32FixFontSize(const QString& fontName, int32_t size)
{
    Q_UNUSED(fontName);
    return size;
}

}  // namespace GlobalMethods
