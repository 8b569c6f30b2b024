#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

// Keeps controls at their designed distance from the edges they are anchored to
// when their container is resized: the design's frames in points at the design
// size, and for each control the edges it keeps.
class AnchoredFrames : public QObject {
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };

    // The container's size in the design.
    AnchoredFrames(QWidget* container, QSize designSize);

    // Places the control at the frame (left, top, width, height) and keeps it anchored.
    void Add(QWidget* control, const QRect& frame, int edges);
    // Re-places every control for the container's current size.
    void Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> control;
        QRect frame;
        int edges;
    };
    QWidget* m_container;
    QSize m_design;
    QList<Entry> m_entries;
};
