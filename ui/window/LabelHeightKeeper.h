#pragma once
#include <QObject>

class QEvent;
class QLabel;
class QWidget;

// Keeps every label of a window that stands at the design's numbers (no layout
// places it) as tall as its text needs in the font it gets. The design's heights
// hold the lines of the default face; the face fontconfig gives another language
// (Thai, Japanese) draws the same lines taller, and a label that keeps the design's
// height cuts them. A label whose text fits keeps its frame. One whose text does
// not grows: downwards when its text sits at its top, upwards when at its bottom,
// and otherwise by as much above as below, so that it stays level with the field
// or picture it names; where the control above or below it (or the edge of what
// holds it) leaves less room on that side, it grows into the other. A label never
// shrinks below the frame it was given, and a layout engine that places it again
// (the window resized) has it fitted again.
//
// A label is fitted when the window (or the container that holds it) is shown,
// when the label is shown, resized or given another font or style, and when its
// text changes (which asks its parent to lay its children out again). A label
// made after its window or container was last shown is kept from their next show.
class LabelHeightKeeper : public QObject {
public:
    // Keeps the labels below the widget (a window, or a container of controls that
    // may come into its window after the window was shown) from the widget's next
    // show on; once per widget.
    static void Keep(QWidget* root);
    // Fits the label now.
    static void Fit(QLabel* label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit LabelHeightKeeper(QWidget* root);
    void watchLabels();
    void fitLabelsOf(QObject* parent);

    QWidget* m_root;
};
