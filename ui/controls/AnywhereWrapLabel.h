#pragma once
#include <QLabel>

class QTextDocument;

// A selectable, plain-text, multi-line label that wraps between words and, where
// a run of text has no break opportunity (a long file name, a digest, a token in
// a server reply), anywhere inside that run, so no text runs past the label's
// right edge. Measuring (heightForWidth) follows the same wrapping.
//
// QLabel offers only word wrapping; its selectable form lays its text out in a
// private text document whose wrap mode it resets to word wrapping the next time
// it lays the text out after a change of text, font or size. This label has QLabel
// redo that layout at once and then switches the document to wrapping anywhere:
// when it is measured (the message-box service measures a label after giving it
// its text) and when its size, font or style changes. Never while it paints: each
// change of the document's layout asks for a paint of its own, so a switch made
// in a paint would paint again without end. Should a paint find that QLabel laid
// the text out anew by itself (a text set and never measured), the switch follows
// that paint, once.
// Should a later Qt keep no such document, the label wraps between words only.
// A text holding a run of more than a thousand characters without a break
// opportunity (no word or path is that long; a server's reply can be) wraps
// anywhere throughout, since Qt's search for word boundaries first takes time
// that grows with the square of such a run.
//
// It adds no signals, slots or properties, so it carries no Q_OBJECT: its
// meta-object is QLabel's, and the control size check treats it as a label.
class AnywhereWrapLabel : public QLabel {
public:
    explicit AnywhereWrapLabel(QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* e) override;

private:
    void applyWrapMode() const;
    // Whether QLabel has put its word wrapping back since the last switch.
    bool wordWrapRestored() const;
    QTextDocument* layoutDocument() const;

    // The text the document was last switched for.
    mutable QString m_switchedText;
    bool m_switchPending = false;
};
