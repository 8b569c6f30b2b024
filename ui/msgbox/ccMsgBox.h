#pragma once
#include <QWidget>

#include <functional>

class ApplicationIconCanvas;
class QLabel;
class QPushButton;

// The content of every message window: the application icon at the left, a bold
// header and a description beside it, one OK button under them. The message-box
// service fills and sizes it (CoreBasicUI::MsgBoxBRX_Setup). A plain container,
// not a ContainerBRX.
//
// Labels show their text as plain text and wrap at their designed width, inside
// a long run without spaces too; both can be selected and copied. Return presses OK; Escape does nothing.
class ccMsgBox : public QWidget {
    Q_OBJECT
public:
    explicit ccMsgBox(QWidget* parent = nullptr);

    // The message the service filled the box with, as the caller passed it.
    static constexpr const char* kMessageProperty = "brxMessage";

    struct Events {
        std::function<void()> Open;
    } events;

    ApplicationIconCanvas* cvsAppIcon() const { return m_icon; }
    QLabel* lblHeader() const { return m_header; }
    QLabel* lblDescription() const { return m_description; }
    QPushButton* btnDismiss() const { return m_dismiss; }

    // Closes the window that holds the container.
    void btnDismiss_Action();
    // The framework's Open of the container: takes its window out of the Window
    // menu, then raises Open. Runs once.
    void OpenBRX();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    ApplicationIconCanvas* m_icon;
    QLabel* m_header;
    QLabel* m_description;
    QPushButton* m_dismiss;
    bool m_opened = false;
};
