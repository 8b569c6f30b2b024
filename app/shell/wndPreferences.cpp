#include "app/shell/wndPreferences.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>

#include <algorithm>

#include "core/prefs/CorePreferences.h"
#include "services/ccBrellixWideSettings.h"
#include "ui/controls/CanvasBRX.h"
#include "ui/controls/CrossToolbarBRX.h"
#include "ui/controls/FWToolbarBRX.h"
#include "ui/controls/PopupMenuBRX.h"
#include "ui/graphics/ProjectPictures.h"
#include "ui/window/ContainerBRX.h"
#include "ui/window/CoreBasicUI.h"

namespace {

const QString kRecord = QStringLiteral("WindowPreferences");
const QString kErasureMode = QStringLiteral("EraserErasureMode");

}  // namespace

wndPreferences::wndPreferences() : WindowBRX(DocumentWindow)
{
    setObjectName(QStringLiteral("wndPreferences"));
    setWindowTitle(QString());
    SetMinimumSizeBRX(64, 64);
    SetMaximumSizeBRX(32000, 32000);
    SetHasMinimizeBoxBRX(false);
    SetHasMaximizeBoxBRX(false);

    m_toolbar = new CrossToolbarBRX(this);
    m_toolbar->setObjectName(QStringLiteral("xToolbar"));
    m_toolbar->events.Action = [this](const CrossToolbarItemBRXPtr& item) {
        if (item) ToolbarHandleClickBRX(item->Identifier);
    };
    m_winToolbar = new FWToolbarBRX(this);
    m_winToolbar->setObjectName(QStringLiteral("xWinToolbar"));
    m_winToolbar->setGeometry(-44, -58, 32, 32);
    m_winToolbar->hide();

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    setCentralWidget(content);
    m_panMain = new QStackedWidget(content);
    m_panMain->setObjectName(QStringLiteral("panMain"));
    m_panMain->setGeometry(0, 0, kDesignWidth, kDesignHeight);
    for (int i = 0; i < 4; ++i) m_panMain->addWidget(new QWidget);
    QWidget* general = m_panMain->widget(0);

    m_brellixWide = new ccBrellixWideSettings(general);
    m_brellixWide->setObjectName(QStringLiteral("ctnBrellixWideSettings"));
    m_brellixWide->setGeometry(16, 10, 449, 62);
    m_brellixWide->setFocusPolicy(Qt::NoFocus);

    m_info = new CanvasBRX(general);
    m_info->setObjectName(QStringLiteral("cvsInfo"));
    m_info->setGeometry(125, 128, 17, 16);
    m_info->events.Open = [this] {
        m_info->SetBackdropBRX(ProjectPictures::GetPair(QStringLiteral("picModernAlert16px")));
    };

    m_label1 = new QLabel(QStringLiteral("Erasure Mode:"), general);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setTextFormat(Qt::PlainText);
    m_label1->setGeometry(20, 101, 90, 17);

    m_erasureMode = new PopupMenuBRX(general);
    m_erasureMode->setObjectName(QStringLiteral("popErasureMode"));
    m_erasureMode->setGeometry(122, 96, 339, 24);
    // The desktop's system face runs wider than the design's: the small one keeps
    // the longest mode readable in the designed width.
    QFont popupFont = m_erasureMode->font();
    popupFont.setPointSizeF(popupFont.pointSizeF() * 11.0 / 13.0);
    m_erasureMode->setFont(popupFont);
    connect(m_erasureMode, &QComboBox::currentIndexChanged, this, [this] { popErasureMode_Change(); });

    m_secureModes = new QLabel(QStringLiteral("Securer modes will substantially increase erasure times."), general);
    m_secureModes->setObjectName(QStringLiteral("lblSecureModes"));
    m_secureModes->setTextFormat(Qt::PlainText);
    QFont small = m_secureModes->font();
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    m_secureModes->setFont(small);
    m_secureModes->setGeometry(149, 129, 305, 14);

    m_separator = new QFrame(general);
    m_separator->setObjectName(QStringLiteral("Separator1"));
    m_separator->setFrameShape(QFrame::HLine);
    m_separator->setFrameShadow(QFrame::Sunken);
    m_separator->setGeometry(20, 84, 441, 2);

    SetContentSize(kDesignWidth, kDesignHeight);
    SetResizeableBRX(false);
}

int wndPreferences::ContentHeight() const
{
    return centralWidget()->height();
}

int wndPreferences::ContentWidth() const
{
    return centralWidget()->width();
}

void wndPreferences::SetContentSize(int width, int height)
{
    // The content area takes exactly the wanted size; the window grows around it by
    // whatever the toolbar needs.
    centralWidget()->setFixedSize(width, height);
    m_panMain->setGeometry(0, 0, std::max(width, kDesignWidth), std::max(height, kDesignHeight));
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (layout()) layout()->invalidate();
    adjustSize();
    const QRect frame = geometry();
    SetWidth(frame.width());
    SetHeight(frame.height());
}

void wndPreferences::Event_Open()
{
    WindowBRX::Event_Open();
    IncludeInWindowMenu = false;
}

void wndPreferences::ToolbarInitialize()
{
    const WindowPrefs record = CoreBasicUI::GetPrefsWindowValue(kRecord);
    std::vector<CrossToolbarItemBRXPtr> items;
    auto space = [] {
        return CrossToolbarItemBRX::Make(QString(), QString(), Variant(), PictureBRXPtr(), PictureBRXPtr(),
                                         int32_t(CrossToolbarItemBRX::FlexibleSpace), true, false);
    };
    items.push_back(space());
    items.push_back(CrossToolbarItemBRX::Make(QStringLiteral("btnGeneral"), QStringLiteral("General"), Variant(),
                                              ProjectPictures::GetPair(QStringLiteral("picToolbarGeneralNormal")),
                                              ProjectPictures::GetPair(QStringLiteral("picToolbarGeneralSelected")),
                                              int32_t(CrossToolbarItemBRX::PushButton), true, false));
    items.push_back(space());
    m_toolbar->CreateToolbar(m_winToolbar, QStringLiteral("wndPreferences"), false, false, record.ToolbarViewMode,
                             record.ToolbarViewSize, true, items);
    m_winToolbar = nullptr;  // closed by the facade
}

void wndPreferences::ConfigureControls()
{
    const bool old = assigning_values;
    assigning_values = true;
    m_erasureMode->clear();
    m_erasureMode->AddRowWithTagBRX(QStringLiteral("Normal erasure (recovery difficult but not impossible)"),
                                    Variant(int32_t(0)), nullptr, false);
    m_erasureMode->AddRowWithTagBRX(QStringLiteral("Secure erasure (recovery very unlikely)"), Variant(int32_t(1)),
                                    nullptr, false);
    m_erasureMode->AddRowWithTagBRX(QStringLiteral("Military grade erasure (recovery impossible)"), Variant(int32_t(2)),
                                    nullptr, false);
    m_erasureMode->SetPopupSelectionBRX(Variant(CorePreferences::GetPrefsNumberValue(kErasureMode)), true,
                                        Variant(int32_t(0)), true);
    ResetUndo();
    assigning_values = old;
}

void wndPreferences::popErasureMode_Change()
{
    if (assigning_values) return;
    const int row = m_erasureMode->currentIndex();
    if (row < 0) return;
    const int32_t mode = m_erasureMode->RowTag(row).Int32Value();
    CorePreferences::SetPrefsValue(kErasureMode, double(mode), false);
}

void wndPreferences::ChangeTitle(int32_t pane, bool animate, bool flag)
{
    Q_UNUSED(flag);
    // General is the only pane; a stored index from elsewhere shows it rather than
    // an empty, squeezed window.
    Q_UNUSED(pane);
    const int wantedWidth = ContentWidth();
    const int wantedHeight = m_secureModes->y() + m_secureModes->height() + 20;
    setWindowTitle(QStringLiteral("General"));
    m_toolbar->SetButtonHighlighted(QStringLiteral("btnGeneral"), true);
    if (animate && m_panMain->currentIndex() == 0) return;
    if (wantedHeight != ContentHeight() || wantedWidth != ContentWidth()) SetContentSize(wantedWidth, wantedHeight);
    m_panMain->setCurrentIndex(0);
    // Placed once it has its size, centred like the design's placement.
    if (!isVisible()) SetWindowCenterBRX();
}

int32_t wndPreferences::PageCount()
{
    return m_panMain->count();
}

void wndPreferences::RefreshPages()
{
    m_panMain->update();
}

void wndPreferences::ToolbarHandleClickBRX(const QString& identifier)
{
    if (identifier.compare(QLatin1String("btnGeneral"), Qt::CaseInsensitive) == 0) ChangeTitle(0, true, false);
}

bool wndPreferences::ViewHideShowToolbar()
{
    m_toolbar->SetVisible(!m_toolbar->Visible());
    return true;
}

void wndPreferences::Event_Close()
{
    CoreBasicUI::SetPrefsValue(this, kRecord, m_panMain->currentIndex());
    WindowBRX::Event_Close();
}
