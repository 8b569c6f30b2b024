#pragma once
#include <QLabel>

class QTextDocument;

// A selectable, plain-text, multi-line label that wraps between words and, where
// a run of text has no break opportunity (a long file name, a digest, a token in
// a server reply), anywhere inside that run, so no text runs past the label's
// right edge. Measuring (heightForWidth) follows the same wrapping.
//
// QLabel offers only word wrapping; its selectable form lays its text out in a
// private text document whose wrap mode it resets whenever the text, font or size
// changes. This label lets QLabel finish that layout first and then switches the
// document to wrapping anywhere, before every paint, mouse event and measurement.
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
    QTextDocument* layoutDocument() const;
};
