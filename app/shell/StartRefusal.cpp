#include "app/shell/StartRefusal.h"

#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QList>
#include <QMessageBox>

#include <cstdio>

namespace StartRefusal {

QByteArray PlatformsForBox(const QByteArray& platform, const QByteArray& display, const QByteArray& waylandDisplay)
{
    // Qt's own choice where none is asked for.
    const QList<QByteArray> asked = platform.isEmpty() ? QList<QByteArray>{"xcb"} : platform.split(';');
    QList<QByteArray> usable;
    for (const QByteArray& name : asked) {
        const bool named = (name == "xcb" && !display.isEmpty()) || (name == "wayland" && !waylandDisplay.isEmpty());
        if (named && !usable.contains(name)) usable << name;
    }
    return usable.join(';');
}

void Tell(const QString& why)
{
    std::fprintf(stderr, "Purgelane: %s\n", why.toUtf8().constData());
    std::fflush(stderr);
    const QByteArray platforms =
        PlatformsForBox(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
    if (platforms.isEmpty()) return;
    // Set before the application object, which would otherwise add the program's own
    // folder to them.
    QCoreApplication::setLibraryPaths({QLibraryInfo::path(QLibraryInfo::PluginsPath)});
    // Qt reads its configuration (qt.conf) beside the program, and from the working
    // folder, whoever's that is, where it cannot name the program's folder; "/" is
    // the system's. Nothing relative is read after this.
    if (::chdir("/") != 0) return;
    // A display that cannot be reached gives the offscreen platform, and no box,
    // rather than Qt's abort; what Qt says of it adds nothing to the line above.
    qputenv("QT_QPA_PLATFORM", platforms + ";offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int argc = 1;
    char name[] = "Purgelane";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    qInstallMessageHandler(nullptr);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Purgelane"), QString::fromLatin1(kHeadline),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(why);
    // The reason may quote a path, which must read as it is, never as markup.
    for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    if (auto* headline = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = headline->font();
        bold.setBold(true);
        headline->setFont(bold);
    }
    box.exec();
}

}  // namespace StartRefusal
