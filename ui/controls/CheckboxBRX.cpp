#include "ui/controls/CheckboxBRX.h"

CheckboxBRX::CheckboxBRX(QWidget* parent) : CheckboxBRX(QString(), parent) {}

CheckboxBRX::CheckboxBRX(const QString& caption, QWidget* parent) : QCheckBox(caption, parent)
{
    // Every change of state, by a click or by code, is the framework's Action.
    connect(this, &QCheckBox::stateChanged, this, [this](int) { FrameworkAction(); });
}

void CheckboxBRX::FrameworkAction()
{
    if (ActionPaused) return;
    if (events.Action) events.Action();
}

void CheckboxBRX::SetStateAndRaise(Qt::CheckState state)
{
    // A setter called from inside an owner's Action handler must leave the outer
    // setter's pause in force, so the pause is put back, not cleared.
    const bool wasPaused = ActionPaused;
    ActionPaused = true;
    setCheckState(state);
    if (events.Action) events.Action();
    ActionPaused = wasPaused;
}

bool CheckboxBRX::Value() const
{
    return checkState() == Qt::Checked;
}

void CheckboxBRX::SetValue(bool value)
{
    SetStateAndRaise(value ? Qt::Checked : Qt::Unchecked);
}

CheckboxBRX::CheckedStates CheckboxBRX::State() const
{
    switch (checkState()) {
        case Qt::Checked:
            return Checked;
        case Qt::PartiallyChecked:
            return Indeterminate;
        default:
            return Unchecked;
    }
}

void CheckboxBRX::SetState(CheckedStates state)
{
    SetStateAndRaise(state == Checked ? Qt::Checked : state == Indeterminate ? Qt::PartiallyChecked : Qt::Unchecked);
}

void CheckboxBRX::SetIndeterminate()
{
    SetStateAndRaise(Qt::PartiallyChecked);
}

void CheckboxBRX::nextCheckState()
{
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}
