#pragma once
#include <QProxyStyle>

// The application's style with one difference: the icons of the tool bars' overflow
// buttons are read when they first show, not when a tool bar is made. Every tool bar
// makes its overflow button at once, and the style's icon reader would load all the
// image-format plugins of the system for it while the first window is still being
// built, for a button that shows only when the window is too narrow for its items.
class DeferredIconsStyle : public QProxyStyle {
public:
    // Over a new instance of the style named (QStyle::name()); an empty name takes
    // the desktop's.
    explicit DeferredIconsStyle(const QString& baseStyleName = QString());

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
