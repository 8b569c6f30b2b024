#include "ui/graphics/FileIcons.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include "core/files/FolderItemExtension.h"
#include "platform/core/values/CFObject.h"
#include "platform/core/values/InfoPlistFile.h"
#include "platform/core/values/Utf8Name.h"

namespace {

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The picture scaled to fit size x size, centred on a transparent square.
QImage fitted(const QImage& source, int size)
{
    if (source.isNull()) return {};
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&out);
    p.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    return out;
}

// Of the images in the file (an .icns holds several sizes), the smallest that is
// at least size pixels wide, else the largest.
QImage readBestImage(const QString& path, int size)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage best;
    int bestEdge = 0;
    for (int i = 0; i < 64; ++i) {
        const QImage img = reader.read();
        if (!img.isNull()) {
            const int edge = std::max(img.width(), img.height());
            const bool better = best.isNull() || (bestEdge < size && edge > bestEdge) ||
                                (bestEdge >= size && edge >= size && edge < bestEdge);
            if (better) {
                best = img;
                bestEdge = edge;
            }
        }
        if (!reader.jumpToNextImage()) break;
    }
    return best;
}

// Contents/Resources/<CFBundleIconFile> of a bundle; the name comes from the
// bundle's own Info.plist, so it is only ever taken as one name inside Resources.
// The Info.plist is read by the one rule of every reader of it, by the path's bytes:
// a regular file of at most 16 MiB, so that a list shown with icons is never held up
// by an Info.plist of gigabytes or by a pipe or a device in its place. The picture
// itself is read by the path as text, so a bundle whose path is not text shows none:
// it would show its neighbour's, whose name reads the same with U+FFFD.
QImage bundleIcon(const FolderItem& bundle, int size)
{
    if (!IsUtf8Name(bundle.nativePath())) return {};
    const FolderItem contents = bundle.child("Contents");
    const CFObject info =
        CFObject::AdoptNode(InfoPlistFile::ReadDictionary((bundle.nativePath() + "/Contents/Info.plist").constData()));
    if (info.GetKind() != CFObject::Kind::Dictionary) return {};
    const QString iconFile = info.Value("CFBundleIconFile").StringValue();
    if (iconFile.isEmpty()) return {};
    const FolderItem resources = contents.child("Resources");
    QStringList names{iconFile};
    if (FolderItemExtension::FileExtension(iconFile).isEmpty())
        names = QStringList{iconFile + ".icns", iconFile + ".png", iconFile};
    for (const QString& name : names) {
        const FolderItem file = resources.child(name);
        if (file.isNull() || !file.exists() || file.isFolder()) continue;
        const QImage img = readBestImage(file.path(), size);
        if (!img.isNull()) return fitted(img, size);
    }
    return {};
}

QImage providerIcon(const FolderItem& item, int size)
{
    QFileIconProvider provider;
    const QIcon icon = provider.icon(QFileInfo(item.path()));
    if (icon.isNull()) return {};
    return fitted(icon.pixmap(QSize(size, size)).toImage(), size);
}

QImage workspaceIcon(const FolderItem& item, int size)
{
    if (FolderItemExtension::IsBundleBRX(item)) {
        const QImage img = bundleIcon(item, size);
        if (!img.isNull()) return img;
    }
    const QImage img = providerIcon(item, size);
    if (!img.isNull()) return img;
    return FileIcons::GenericIcon(size, item.isFolder());
}

// A preview of an image file (recognised by its content, never opened any other
// way); nil for anything else.
QImage previewThumbnail(const FolderItem& item, int size)
{
    if (item.isFolder()) return {};
    QImageReader reader(item.path());
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return {};
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > size || full.height() > size))
        reader.setScaledSize(full.scaled(size, size, Qt::KeepAspectRatio));
    return fitted(reader.read(), size);
}

}  // namespace

namespace FolderItemExtension {

QImage IconBRX(const FolderItem& item, int32_t size, bool flag, int32_t method)
{
    if (!onMainThread() || size <= 0 || item.isNull() || !item.exists()) return {};
    if (method == 4) {
        const QImage thumb = previewThumbnail(item, size);
        if (!thumb.isNull()) return thumb;
        return IconBRX(item, size, flag, 3);
    }
    return workspaceIcon(item, size);
}

}  // namespace FolderItemExtension

namespace FileIcons {

IconPair IconPairBRX(const FolderItem& item, int32_t size)
{
    IconPair pair;
    pair.image1x = FolderItemExtension::IconBRX(item, size);
    if (!pair.image1x.isNull()) pair.image2x = FolderItemExtension::IconBRX(item, size * 2);
    return pair;
}

QImage GenericIcon(int32_t size, bool folder)
{
    if (size <= 0) return {};
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(QPen(QColor(120, 120, 120), std::max(1.0, s / 32)));
    if (folder) {
        QPainterPath tab;
        tab.addRoundedRect(QRectF(s * 0.08, s * 0.2, s * 0.38, s * 0.2), s * 0.04, s * 0.04);
        p.setBrush(QColor(110, 160, 220));
        p.drawPath(tab);
        p.drawRoundedRect(QRectF(s * 0.08, s * 0.3, s * 0.84, s * 0.56), s * 0.05, s * 0.05);
    } else {
        const qreal fold = s * 0.22;
        QPainterPath page;
        page.moveTo(s * 0.2, s * 0.08);
        page.lineTo(s * 0.8 - fold, s * 0.08);
        page.lineTo(s * 0.8, s * 0.08 + fold);
        page.lineTo(s * 0.8, s * 0.92);
        page.lineTo(s * 0.2, s * 0.92);
        page.closeSubpath();
        p.setBrush(QColor(250, 250, 250));
        p.drawPath(page);
        QPainterPath corner;
        corner.moveTo(s * 0.8 - fold, s * 0.08);
        corner.lineTo(s * 0.8 - fold, s * 0.08 + fold);
        corner.lineTo(s * 0.8, s * 0.08 + fold);
        p.setBrush(QColor(220, 220, 220));
        p.drawPath(corner);
    }
    return out;
}

}  // namespace FileIcons
