#pragma once
#include "ui/lists/QuickLookBRX.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

// The application's one preview window, a stand-in for the system's preview
// panel. It reads its items from its data source and shows one at a time: an
// image through Qt's image readers, the first 64 KB of a text file, or else the
// file's icon, name, kind and size. It only ever reads a regular file's bytes,
// through one opening that neither blocks nor follows a link; it never runs a file
// or hands it to another program.
class QuickLookPanel : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Nothing, Image, Text, Info, Missing };

    // The shared panel, made on first use.
    static QuickLookPanel& Shared();
    // Whether the shared panel has been made (tests).
    static bool Exists();

    void SetDataSource(QuickLookBRXPtr source);
    QuickLookBRXPtr DataSource() const { return m_source; }
    // Shows the panel in front, on its first item. A panel that was hidden comes up
    // beside the window that has the keyboard (the one whose list asked for it), on
    // that window's screen and wholly on it.
    void ShowPanel();
    // Reads the items again; stays hidden when hidden.
    void ReloadData();

    int32_t CurrentIndex() const { return m_index; }
    void SetCurrentIndex(int32_t index);
    Kind CurrentKind() const { return m_kind; }
    // What the panel shows as text: the text preview or the information lines.
    QString ShownText() const;

    static constexpr qint64 kTextPreviewBytes = 64 * 1024;
    // A larger picture file is described, not read.
    static constexpr qint64 kImagePreviewBytes = 32 * 1024 * 1024;

    // The window the panel was last opened from; it gets the keyboard back when the
    // panel is closed from the keyboard.
    QWidget* Opener() const { return m_opener; }
    // The room left between the panel and its window, in points.
    static constexpr int kGap = 8;
    // The narrowest the panel becomes to stand beside its window rather than on it.
    static constexpr int kMinimumWidth = 320;
    static constexpr QSize kDesignSize{560, 460};

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit QuickLookPanel(QWidget* parent = nullptr);
    void showItem();
    void showInfo(const FolderItem& file, bool missing);
    void placeBeside(const QWidget* opener);
    void closeFromKeyboard();

    QuickLookBRXPtr m_source;
    int32_t m_index = 0;
    Kind m_kind = Kind::Nothing;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_image = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_info = nullptr;
    QLabel* m_position = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QPointer<QWidget> m_opener;
    QSize m_wantedSize = kDesignSize;
    bool m_placing = false;
};
