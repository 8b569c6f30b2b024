/*
 * While a capture lives, windows given to the modal runner are recorded and closed at once:
 * message boxes by their text, others by class name.
 */
#include "ui/msgbox/MessageBoxCapture.h"

#include "ui/msgbox/MessageBoxWindowBRX.h"
#include "ui/msgbox/ccMsgBox.h"

struct MessageBoxCapture::State {
    QStringList messages;
    QStringList others;
};

MessageBoxCapture::MessageBoxCapture() : m_state(std::make_shared<State>())
{
    // Holding the state weakly lets a copy of the runner outlive the capture; it then records
    // nothing but still closes the window.
    std::weak_ptr<State> weak = m_state;
    m_previous = WindowBRX::SetModalRunner([weak](WindowBRX& window) {
        if (auto state = weak.lock()) {
            if (auto* box = qobject_cast<MessageBoxWindowBRX*>(&window))
                state->messages << box->ctnMsgBox()->property(ccMsgBox::kMessageProperty).toString();
            else
                state->others << QString::fromLatin1(window.metaObject()->className());
        }
        window.EnsureOpenBRX();
        window.close();
    });
}

MessageBoxCapture::~MessageBoxCapture()
{
    // Captures that overlap must end in reverse order, as each puts back the runner it found.
    WindowBRX::SetModalRunner(std::move(m_previous));
}

QStringList MessageBoxCapture::messages() const
{
    return m_state->messages;
}

bool MessageBoxCapture::contains(const QString& fragment) const
{
    for (const QString& m : m_state->messages)
        if (m.contains(fragment)) return true;
    return false;
}

QStringList MessageBoxCapture::otherWindows() const
{
    return m_state->others;
}
