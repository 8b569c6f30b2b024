#pragma once
#include <QApplication>

// The framework's application object of the program: every event goes through
// notify, so an exception that no handler caught ends in the application
// object's crash handling instead of terminating the process unannounced.
class PurgelaneApplication : public QApplication {
    Q_OBJECT
public:
    PurgelaneApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
