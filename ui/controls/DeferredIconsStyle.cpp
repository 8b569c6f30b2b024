#include "ui/controls/DeferredIconsStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace {

// Stands for a standard icon of a style and asks the style for it on first use.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(const QStyle* style, QStyle::StandardPixmap which) : m_style(style), m_which(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    // Sizes reach an engine in device pixels; the style's icon is asked for the same
    // pixels, not scaled by the screen a second time.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // QIcon wants a logical size here: 64 x 64 device pixels at scale 2 are requested as 32 x
        // 32 with ratio 2, which is 64 pixels again.
        if (!(scale > 1.0)) return pixmap(size, mode, state);
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override
    {
        // The flag and the icon are copied together; the flag alone would leave the copy blank for
        // good.
        auto* copy = new DeferredIconEngine(m_style, m_which);
        copy->m_icon = m_icon;
        copy->m_made = m_made;
        return copy;
    }
    // Answers without fetching, so that a mere null check does not trigger the load.
    bool isNull() override { return false; }

private:
    const QIcon& Icon()
    {
        // The flag is set whether or not an icon results, so the style is asked at most once and a
        // vanished style leaves an empty icon.
        if (!m_made) {
            m_made = true;
            if (m_style) m_icon = m_style->standardIcon(m_which);
        }
        return m_icon;
    }

    // Guarded because an icon can outlive the style it came from.
    QPointer<const QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
    bool m_made = false;
};

}  // namespace

DeferredIconsStyle::DeferredIconsStyle(const QString& baseStyleName) : QProxyStyle(baseStyleName) {}

QIcon DeferredIconsStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                       const QWidget* widget) const
{
    // The engine gets the base style: asking this one would return another deferred icon, and the
    // fetch would never end.
    if (standardIcon == SP_ToolBarHorizontalExtensionButton || standardIcon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new DeferredIconEngine(baseStyle(), standardIcon));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
