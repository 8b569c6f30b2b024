#pragma once
#include <QCheckBox>

#include <functional>

// The forms' check box: Action reaches the owner exactly once for every change,
// whether the user clicked or code set the value, the state or the mixed state,
// so an owner can keep a preference in step from its Action handler alone.
class CheckboxBRX : public QCheckBox {
    Q_OBJECT
public:
    enum CheckedStates { Unchecked = 0, Checked = 1, Indeterminate = 2 };

    explicit CheckboxBRX(QWidget* parent = nullptr);
    CheckboxBRX(const QString& caption, QWidget* parent);

    struct Events {
        std::function<void()> Action;
    } events;

    // True exactly when checked; unchecked and indeterminate read false.
    bool Value() const;
    // Checked or unchecked, then Action once (also when nothing changed).
    void SetValue(bool value);
    CheckedStates State() const;
    // The given state, then Action once.
    void SetState(CheckedStates state);
    // The mixed state, then Action once.
    void SetIndeterminate();

protected:
    // A user's click never leads into the mixed state: it only checks or unchecks.
    void nextCheckState() override;

private:
    void FrameworkAction();
    void SetStateAndRaise(Qt::CheckState state);

    bool ActionPaused = false;
};
