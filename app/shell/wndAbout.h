#pragma once
#include "ui/window/WindowBRX.h"

class ApplicationIconCanvas;
class QLabel;

// The About box: the application's icon, name, version, a one-line description
// and the copyright notice, in a small fixed window that Escape closes. The window
// is as tall as its texts need in the face they get.
class wndAbout : public WindowBRX {
    Q_OBJECT
public:
    wndAbout();

    // The localisable template of the version line.
    static const QString kLocal_Version;
    // The notice before its year is filled in.
    static const QString kCopyrightTemplate;

    ApplicationIconCanvas* cvsAppIcon() const { return m_icon; }
    QLabel* lblAppName() const { return m_name; }
    QLabel* lblAppVersion() const { return m_version; }
    QLabel* lblAppInfo() const { return m_info; }
    QLabel* lblCopyright() const { return m_copyright; }

    // The version the bundle names (CFBundleShortVersionString), else the built-in one.
    static QString ShortVersion();

    void Event_Open() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillTexts();
    void layOutColumn();

    ApplicationIconCanvas* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_info = nullptr;
    QLabel* m_copyright = nullptr;
};
