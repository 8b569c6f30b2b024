#pragma once
#include <QString>

#include <cstdint>

#include "ui/window/WindowBRX.h"

class QFrame;
class QLabel;
class QPushButton;
class HTMLViewerBRX;

// One announcement from the maker's server, and the user's answer to it: Done and
// Ignore record the notice's id in their list, Remind Later stores nothing, Never
// Show These switches the announcement check off. Escape means Remind Later.
class wndWebNotice : public WindowBRX {
    Q_OBJECT
public:
    wndWebNotice();

    int32_t ThisUUID = 0;
    bool assigning_values = false;

    QPushButton* btnDone() const { return m_done; }
    QPushButton* btnRemindMeLater() const { return m_later; }
    QPushButton* btnIgnore() const { return m_ignore; }
    QLabel* lblBigInfo() const { return m_info; }
    QFrame* Rectangle1() const { return m_rect; }
    HTMLViewerBRX* htmlMessage() const { return m_viewer; }
    QPushButton* btnNeverShowThese() const { return m_never; }

    void btnDone_Action();
    void btnRemindMeLater_Action();
    void btnIgnore_Action();
    HTMLViewerBRX* htmlMessage_NewWindow();
    void btnNeverShowThese_Action();

    // Adds the id to the comma-separated list under key unless it is there.
    static void RecordAnswer(const QString& key, int32_t id);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* m_done;
    QPushButton* m_later;
    QPushButton* m_ignore;
    QLabel* m_info;
    QFrame* m_rect;
    HTMLViewerBRX* m_viewer;
    QPushButton* m_never;
};
