#pragma once
// Shared pieces of the list tests: an owner that records every event it hears,
// found items made in memory, and check-box pictures of known size and colour.
#include "scan/TRFoundItem.h"
#include "ui/graphics/ProjectPictures.h"
#include "ui/lists/SidebarListbox.h"

#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace liststest {

// Records the list's events as short texts ("Change", "CellAction 2,0").
struct RecordingOwner {
    QStringList log;
    bool keyDownAnswer = false;

    void attach(SidebarListbox& list)
    {
        auto& e = list.events;
        e.Change = [this] { log << QStringLiteral("Change"); };
        e.CellAction = [this](int r, int c) { log << QStringLiteral("CellAction %1,%2").arg(r).arg(c); };
        e.KeyDown = [this](const QString& key) {
            log << QStringLiteral("KeyDown %1").arg(int(key.isEmpty() ? 0 : key.at(0).unicode()));
            return keyDownAnswer;
        };
        e.ExpandRow = [this](int r) { log << QStringLiteral("ExpandRow %1").arg(r); };
        e.CollapseRow = [this](int r) { log << QStringLiteral("CollapseRow %1").arg(r); };
        e.UpdateScrollbar = [this] { log << QStringLiteral("UpdateScrollbar"); };
        e.Open = [this] { log << QStringLiteral("Open"); };
        e.CellClick = [this](int r, int c, int, int) {
            log << QStringLiteral("CellClick %1,%2").arg(r).arg(c);
            return false;
        };
    }
    // The log without the scroll-bar updates, which come with nearly everything.
    QStringList events() const
    {
        QStringList out;
        for (const QString& s : log)
            if (s != QLatin1String("UpdateScrollbar")) out << s;
        return out;
    }
};

// A list 300 × 200 without scroll bars, its two columns of 150 under a heading
// ("Name", "Size"), its rows rowHeight high.
inline void headedTwoColumns(SidebarListbox& list, int rowHeight)
{
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.resize(300, 200);
    list.SetRowHeight(rowHeight);
    list.SetColumnCount(2);
    list.SetColumnWidths("150,150");
    list.HasHeading = true;
    list.SetHeading(0, "Name");
    list.SetHeading(1, "Size");
}

// A found file item made in memory (no file behind it unless path exists).
inline TRFoundItemPtr fileItem(const QString& name, const QString& displayName = {}, const QString& kind = {},
                               uint64_t size = 0, const QString& path = {})
{
    auto item = std::make_shared<TRFoundItem>();
    item->Type = TRFoundItem::kFile;
    item->SourceFile = std::make_shared<TRFound_FileInfo>();
    item->SourceFile->Name = name;
    item->SourceFile->DisplayName = displayName.isEmpty() ? name : displayName;
    item->SourceFile->DisplayKind = kind.isEmpty() ? QStringLiteral("Folder") : kind;
    item->SourceFile->Size = size;
    const QString p = path.isEmpty() ? QStringLiteral("/nonexistent/") + name : path;
    item->SourceFile->Source = FolderItem(p);
    item->SourceFile->CachedUnixPath = p;
    return item;
}

// Check-box pictures 14 × 14 (28 × 28 at 2x): unchecked light grey, checked green,
// in a resources folder of their own for as long as the object lives.
class CheckboxPictures {
public:
    static constexpr int kSize = 14;
    static QRgb offColour() { return qRgb(0xC0, 0xC0, 0xC0); }
    static QRgb onColour() { return qRgb(0x20, 0xA0, 0x40); }

    CheckboxPictures()
    {
        write(QStringLiteral("picFlatCheckboxOff"), offColour());
        write(QStringLiteral("picFlatCheckboxOn"), onColour());
        write(QStringLiteral("imgDarkCheckboxUnCheckedNormal"), offColour());
        write(QStringLiteral("imgDarkCheckboxCheckedNormal"), onColour());
        ProjectPictures::SetResourcesFolder(m_dir.path());
    }
    ~CheckboxPictures() { ProjectPictures::SetResourcesFolder(QString()); }

private:
    void write(const QString& name, QRgb colour)
    {
        QImage one(kSize, kSize, QImage::Format_RGB32);
        one.fill(colour);
        one.save(m_dir.filePath(name + QStringLiteral(".png")));
        QImage two(kSize * 2, kSize * 2, QImage::Format_RGB32);
        two.fill(colour);
        two.save(m_dir.filePath(name + QStringLiteral("@2x.png")));
    }
    QTemporaryDir m_dir;
};

}  // namespace liststest
