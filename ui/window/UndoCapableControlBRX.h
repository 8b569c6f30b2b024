#pragma once

// A text control with an undo history of its own. The window's and the
// container's ResetUndo restart the history of every such control after code
// has filled a form.
class UndoCapableControlBRX {
public:
    virtual ~UndoCapableControlBRX() = default;
    // Empties the history; the current text becomes its only entry.
    virtual void ResetHistory() = 0;
    // Records a text change the control has not reported yet (combo boxes);
    // nothing for the others.
    virtual void ForceCheckTextChanged() {}
};
