#include "app/shell/wndAbout.h"

#include <QDate>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>

#include "buildinfo/BuildInfo.h"
#include "core/files/FolderItemExtension.h"
#include "platform/core/values/InfoPlistFile.h"
#include "ui/controls/ApplicationIconCanvas.h"
#include "ui/window/ExtensionRectControl.h"
#include "ui/window/GlobalLocalization.h"

const QString wndAbout::kLocal_Version = QStringLiteral("Version ^0");
const QString wndAbout::kCopyrightTemplate =
    QStringLiteral("\u00A9 2009-[THIS_YEAR] Brellix Software.\nAll rights reserved.");

namespace {

// The design: the window's size and its column of labels below the icon.
constexpr QSize kDesignSize(284, 226);
constexpr QRect kNameFrame(24, 83, 236, 22);
constexpr QRect kVersionFrame(24, 110, 236, 13);
constexpr QRect kInfoFrame(24, 131, 236, 42);
constexpr QRect kCopyrightFrame(24, 180, 236, 30);

QLabel* makeLabel(QWidget* parent, const char* name, QRect frame, qreal pointSize, bool bold, bool wrap)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setWordWrap(wrap);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont f = l->font();
    if (pointSize > 0) f.setPointSizeF(pointSize);
    f.setBold(bold);
    l->setFont(f);
    l->setGeometry(frame);
    return l;
}

}  // namespace

wndAbout::wndAbout() : WindowBRX(DocumentWindow)
{
    setObjectName(QStringLiteral("wndAbout"));
    setWindowTitle(QString());
    SetHasMinimizeBoxBRX(false);
    SetHasMaximizeBoxBRX(false);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    setCentralWidget(content);
    m_icon = new ApplicationIconCanvas(content);
    m_icon->setObjectName(QStringLiteral("cvsAppIcon"));
    m_icon->setGeometry(110, 8, 64, 64);
    m_icon->setFocusPolicy(Qt::NoFocus);
    // A little taller than designed: the desktop's bold face needs the room.
    m_name = makeLabel(content, "lblAppName", kNameFrame, 14, true, false);
    m_version = makeLabel(content, "lblAppVersion", kVersionFrame, 10, false, false);
    const qreal small = font().pointSizeF() > 0 ? font().pointSizeF() * 11.0 / 13.0 : 0;
    m_info = makeLabel(content, "lblAppInfo", kInfoFrame, small, false, true);
    m_copyright = makeLabel(content, "lblCopyright", kCopyrightFrame, 10, false, true);
    // Laid out with its texts before anything places the window by its size (its
    // maker centres it at once); opening it reads the Info.plist no second time.
    fillTexts();
    layOutColumn();
}

void wndAbout::layOutColumn()
{
    // Each label at its design's frame, as tall as its text needs in the face it
    // gets: it grows into the room below it, and moves down only as far as the label
    // above now reaches. The notice keeps at least half the design's margin below it,
    // the window growing where it does not.
    const struct {
        QLabel* label;
        QRect frame;
    } column[] = {
        {m_name, kNameFrame}, {m_version, kVersionFrame}, {m_info, kInfoFrame}, {m_copyright, kCopyrightFrame}};
    int reached = 0;
    for (const auto& row : column) {
        row.label->setGeometry(row.frame);
        const int height = std::max(row.frame.height(), ExtensionRectControl::GetBestHeightBRX(row.label));
        row.label->setGeometry(row.frame.left(), std::max(row.frame.top(), reached), row.frame.width(), height);
        reached = row.label->geometry().bottom() + 1;
    }
    const int margin = (kDesignSize.height() - (kCopyrightFrame.bottom() + 1)) / 2;
    const QSize size(kDesignSize.width(), std::max(kDesignSize.height(), reached + margin));
    // The user cannot resize it: its fixed size is set anew.
    SetResizeableBRX(true);
    SetMinimumSizeBRX(size.width(), size.height());
    SetMaximumSizeBRX(size.width(), size.height());
    resize(size);
    SetResizeableBRX(false);
}

QString wndAbout::ShortVersion()
{
    const FolderItem bundle = FolderItemExtension::ApplicationBundle();
    if (bundle) {
        // By the one rule of every reader of an Info.plist: a regular file of at most
        // 16 MiB, a pipe in its place never waited for.
        const CFObject info = CFObject::AdoptNode(
            InfoPlistFile::ReadDictionary((bundle.nativePath() + "/Contents/Info.plist").constData()));
        const CFObject v = info.Value(QStringLiteral("CFBundleShortVersionString"));
        if (v.GetKind() == CFObject::Kind::String && !v.StringValue().isEmpty()) return v.StringValue();
    }
    return QStringLiteral(PURGELANE_VERSION);
}

void wndAbout::Event_Open()
{
    WindowBRX::Event_Open();
    IncludeInWindowMenu = false;
    // The texts and the column were laid out when the window was made: its maker
    // centres it by the size they give, before it opens.
}

void wndAbout::fillTexts()
{
    const QDate today = QDate::currentDate();
    m_version->setText(GlobalLocalization::LocalizeBRX(kLocal_Version, QStringList{ShortVersion()}));
    m_name->setText(QStringLiteral("Purgelane"));
    QString notice = kCopyrightTemplate;
    m_copyright->setText(
        notice.replace(QLatin1String("[THIS_YEAR]"), QStringLiteral("%1").arg(today.year(), 4, 10, QLatin1Char('0'))));
    m_info->setText(QStringLiteral("Thoroughly uninstall unwanted apps and the files they leave behind!"));
}

void wndAbout::keyPressEvent(QKeyEvent* event)
{
    const bool escape =
        event->key() == Qt::Key_Escape || (!event->text().isEmpty() && event->text().at(0).unicode() == 27);
    if (escape) {
        close();
        event->accept();
        return;
    }
    WindowBRX::keyPressEvent(event);
}
