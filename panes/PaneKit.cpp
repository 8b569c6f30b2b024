#include "panes/PaneKit.h"

#include <sys/stat.h>

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QVariant>

#include <cerrno>

#include "panes/PaneHost.h"
#include "panes/ccUninstall.h"
#include "platform/core/values/PlatformHooks.h"
#include "scan/InstalledApplicationBRX.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/controls/GlassBevelBar.h"
#include "ui/graphics/Graphics.h"
#include "ui/graphics/ProjectPictures.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/msgbox/MsgBoxBRX.h"

namespace PaneKit {
namespace {

constexpr const char* kAnchors = "paneAnchors";
constexpr const char* kDesign = "paneDesign";
const QSize kPaneDesign(600, 500);

std::function<bool()>& optionProbe()
{
    static std::function<bool()> probe;
    return probe;
}

void place(QWidget* control, const QRect& frame, const char* anchors)
{
    control->setGeometry(frame);
    control->setProperty(kDesign, frame);
    control->setProperty(kAnchors, QString::fromLatin1(anchors));
}

}  // namespace

void SetAnchors(QWidget* control, const char* anchors)
{
    place(control, control->geometry(), anchors);
}

QLabel* MakeLabel(QWidget* parent, const QRect& frame, const QString& text, double size, const QColor& color)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setWordWrap(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = label->font();
    if (size > 0) font.setPixelSize(static_cast<int>(size));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    place(label, frame, "ltr");
    return label;
}

GlassBevelBar* MakeBar(QWidget* parent, const QRect& frame)
{
    auto* bar = new GlassBevelBar(parent);
    place(bar, frame, "lrb");
    return bar;
}

ButtonCanvasBRX* MakeButton(GlassBevelBar* bar, const QRect& frame, const QString& pictureName, bool isDefault,
                            std::function<void()> action)
{
    auto* button = new ButtonCanvasBRX(bar);
    // The frame is the page's; the button lives on the bar.
    const QRect onBar = frame.translated(-bar->property(kDesign).toRect().topLeft());
    const bool right = frame.left() > 300;
    place(button, onBar, right ? "rb" : "lb");
    button->setObjectName(QStringLiteral("btn") + pictureName);
    button->buttonEvents.AskForIcons = [button, pictureName, isDefault] {
        button->Icon = ProjectPictures::GetPair(QStringLiteral("picToolband%1Normal").arg(pictureName));
        button->IconPressed = ProjectPictures::GetPair(QStringLiteral("picToolband%1Selected").arg(pictureName));
        if (isDefault) {
            button->SetDefault(true);
            button->SetDefaultLooksPressed(true);
        }
    };
    button->buttonEvents.Action = [action = std::move(action)](int, int) {
        if (action) action();
    };
    return button;
}

DarkListboxBRX* MakeList(QWidget* parent, const QRect& frame, bool hierarchical)
{
    auto* list = new DarkListboxBRX(parent);
    list->SetColumnCount(1);
    list->SetColumnWidths(QStringLiteral("*"));
    list->HasHeading = false;
    list->SetHierarchical(hierarchical);
    list->SetRowHeight(40);
    list->SetBackgroundStyle(8);
    list->SetHasRightBorder(false);
    list->ColumnsResizable = true;
    list->SearchOnKeydown = true;
    list->DefaultSearchColumn = 0;
    list->CustomRowPictureColumn = -1;
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->events.Open = [list] { list->SetShowGridLines(true); };
    place(list, frame, "ltrb");
    // The list opens with its pane, before any row: opening later would drop the
    // records of rows added while its page was hidden.
    list->Open();
    return list;
}

void ApplyAnchors(QWidget* page)
{
    const QVariant designOfPage = page->property(kDesign);
    const QSize design = designOfPage.isValid() ? designOfPage.toRect().size() : kPaneDesign;
    const int dw = page->width() - design.width();
    const int dh = page->height() - design.height();
    for (QObject* object : page->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child) continue;
        const QVariant frameValue = child->property(kDesign);
        if (frameValue.isValid()) {
            const QRect frame = frameValue.toRect();
            const QString anchors = child->property(kAnchors).toString();
            const bool l = anchors.contains(u'l'), r = anchors.contains(u'r');
            const bool t = anchors.contains(u't'), b = anchors.contains(u'b');
            QRect now = frame;
            if (l && r)
                now.setWidth(frame.width() + dw);
            else if (r)
                now.moveLeft(frame.left() + dw);
            if (t && b)
                now.setHeight(frame.height() + dh);
            else if (b)
                now.moveTop(frame.top() + dh);
            child->setGeometry(now);
        }
        ApplyAnchors(child);
    }
}

void PaintEmptyListText(DarkListboxBRX* list, Graphics& g, const QString& text)
{
    g.SetForeColor(QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    const int y = static_cast<int>((list->RowHeight() - g.TextHeight()) / 2.0 + g.TextAscent());
    g.DrawString(text, 4, y);
}

bool OptionKeyDown()
{
    if (optionProbe()) return optionProbe()();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

void SetOptionKeyProbe(std::function<bool()> probe)
{
    optionProbe() = std::move(probe);
}

bool IsGone(const FolderItem& file)
{
    struct stat st;
    if (::lstat(QFile::encodeName(file.path()).constData(), &st) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

void RemoveRowsOfVanishedItems(DarkListboxBRX* list)
{
    for (int32_t row = list->ListCount() - 1; row >= 0; --row) {
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(list->RowTag(row));
        if (!item || !item->SourceFile || item->SourceFile->Source.isNull()) continue;
        if (IsGone(item->SourceFile->Source)) list->RemoveRow(row);
    }
}

void SendCheckedApplicationsToUninstall(QWidget* pane, DarkListboxBRX* list)
{
    PaneHost* host = PaneHost::Of(pane);
    ccUninstall* uninstall = host ? host->ctnUninstall() : nullptr;
    if (!uninstall) {
        PlatformHooks::DoBeep();
        return;
    }
    if (uninstall->HasActiveThread()) {
        CoreBasicUI::MsgBoxBRX(QStringLiteral("The uninstaller is already busy scanning for related items for another "
                                              "app.\n\nPlease wait and try again after it has finished."),
                               false, true, false, nullptr);
        return;
    }
    std::vector<InstalledApplicationBRXPtr> apps;
    for (int32_t row = 0; row < list->ListCount(); ++row) {
        if (!list->CellCheck(row, 0)) continue;
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(list->RowTag(row));
        if (item)
            if (auto app = item->Tag.ObjectAs<InstalledApplicationBRX>()) apps.push_back(app);
    }
    if (apps.empty()) {
        PlatformHooks::DoBeep();
        return;
    }
    host->ChangeTitle(0, true, false);
    uninstall->BeginRelatedScanForItems(apps);
}

}  // namespace PaneKit
