#pragma once
#include <QString>
#include <QStringList>

#include <memory>

#include "ui/window/WindowBRX.h"

// For tests: while alive, every window shown modally (message boxes first of
// all) is closed at once instead of waiting for the user, and the messages are
// kept. Code under test runs on as if the user had pressed OK.
class MessageBoxCapture {
public:
    MessageBoxCapture();
    ~MessageBoxCapture();
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

    // The messages, exactly as they were passed to CoreBasicUI::MsgBoxBRX.
    QStringList messages() const;
    bool contains(const QString& fragment) const;
    // Class names of the other modal windows that were shown and closed.
    QStringList otherWindows() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    WindowBRX::ModalRunner m_previous;
};
