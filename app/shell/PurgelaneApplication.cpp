#include "app/shell/PurgelaneApplication.h"

#include "app/shell/App.h"

PurgelaneApplication::PurgelaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool PurgelaneApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (App* app = App::Instance()) {
            app->Event_UnhandledException(std::current_exception());
        } else {
            throw;
        }
    }
    return false;
}
