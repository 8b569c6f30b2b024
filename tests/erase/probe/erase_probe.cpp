// Runs an erase (or the pre-authorization) the way the application does, as
// whoever starts it: the erase tests start it as the unprivileged user 65534,
// since as root every file can be erased and permission cases would prove nothing.
//   erase_probe erase <path>...   one erase command per path, as the current user
//   erase_probe preauth           obtains and proves administrator rights
// Prints "uid <n>", "box <message>" for each message box, then "record <level>\t<message>\t<details>" per log record
// (line ends written as \n) and "finished <0|1>", or "status <n>".
#include <unistd.h>

#include <QApplication>
#include <cstdio>

#include "core/files/FolderItemExtension.h"
#include "erase/gui/GlobalAuthorization.h"
#include "tests/erase/EraseDriver.h"
#include "ui/msgbox/ccMsgBox.h"
#include "ui/window/WindowBRX.h"

namespace {

QByteArray Escaped(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('\\', "\\\\").replace('\n', "\\n").replace('\t', "\\t");
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::printf("uid %u\n", static_cast<unsigned>(::getuid()));
    // A message box must never wait for a click here: it is printed and closed.
    WindowBRX::SetModalRunner([](WindowBRX& w) {
        if (auto* box = w.findChild<ccMsgBox*>())
            std::printf("box %s\n", Escaped(box->property(ccMsgBox::kMessageProperty).toString()).constData());
        w.close();
    });
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == "preauth") {
        std::printf("status %d\n", GlobalAuthorization::GetStandardPreAuthorization());
        return 0;
    }
    if (args.value(0) != "erase") return 2;
    FolderItemExtension::SetApplicationBundleOverride(qEnvironmentVariable("PURGELANE_APP_DIR"));
    auto worker = MakeEraseWorker(args.mid(1));
    EraseDriver driver;
    const bool ended = driver.Run(worker, false);
    for (const ErrorMessageBRX& r : worker->ErrorMessages)
        std::printf("record %d\t%s\t%s\n", r.ErrorLevel, Escaped(r.ErrorMessage).constData(),
                    Escaped(r.ErrorDetails).constData());
    std::printf("finished %d\n", ended && worker->Finished ? 1 : 0);
    return 0;
}
