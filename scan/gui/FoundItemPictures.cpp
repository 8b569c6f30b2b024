#include "scan/gui/FoundItemPictures.h"

#include <QCoreApplication>
#include <QThread>

#include "scan/ErrorMessageBRX.h"
#include "scan/RemovalRuleHooks.h"
#include "scan/TRFoundItem.h"
#include "scan/TRFound_FileInfo.h"
#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/ProjectPictures.h"

namespace FoundItemPictures {

bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

PictureBRXPtr BuiltInPair(const QString& name)
{
    return ProjectPictures::GetPair(name);
}

}  // namespace FoundItemPictures

namespace {

// The icon of a file record at one size, made once: a record whose file was missing
// at the first request keeps the generic picture, one whose file goes away later
// keeps its own icon.
PictureBRXPtr cachedIcon(const FolderItem& source, int size, const char* genericName, PictureBRXPtr& cache)
{
    if (cache) return cache;
    // Pictures belong to the main thread; elsewhere nothing is made.
    if (!FoundItemPictures::OnMainThread()) return nullptr;
    const PictureBRXPtr generic = FoundItemPictures::BuiltInPair(QString::fromLatin1(genericName));
    PictureBRXPtr made;
    if (source.isNull() || !source.exists())
        made = generic;
    else
        made = ExtensionGraphics::IconRetinaBRX(source, size, generic, false, -1);
    if (made) cache = made;
    return cache;
}

}  // namespace

std::shared_ptr<PictureBRX> TRFound_FileInfo::Get16pxIcon()
{
    return cachedIcon(Source, 16, "picIconSmallFile16px", CachedIcon16);
}

std::shared_ptr<PictureBRX> TRFound_FileInfo::Get32pxIcon()
{
    return cachedIcon(Source, 32, "picIconSmallFile32px", CachedIcon32);
}

std::shared_ptr<PictureBRX> TRFoundItem::GetActual16pxIcon() const
{
    switch (Type) {
        case kPrefsKey:
        case kExternalScript:
        case kCustomOperation: {
            const auto icon = RemovalRuleHooks::Installed().Get16pxIcon;
            return icon ? icon(Type) : nullptr;
        }
        case kFile:
            return SourceFile ? SourceFile->Get16pxIcon() : nullptr;
        default:
            return nullptr;
    }
}

std::shared_ptr<PictureBRX> ErrorMessageBRX::GetIcon32px() const
{
    const QString name = StatusPictureName(ErrorLevel);
    if (name.isEmpty() || !FoundItemPictures::OnMainThread()) return nullptr;
    return FoundItemPictures::BuiltInPair(name);
}
