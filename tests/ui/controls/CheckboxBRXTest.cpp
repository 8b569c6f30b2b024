#include "ui/controls/CheckboxBRX.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Case {
    const char* name;
    CheckboxBRX::CheckedStates start;
    std::function<void(CheckboxBRX&)> act;
    int actions;
    CheckboxBRX::CheckedStates end;
};

}  // namespace

// Action reaches the owner once per change, whoever made it, and once per setter
// call even when the state stays as it was.
TEST(Checkbox, OneActionPerChange)
{
    using S = CheckboxBRX::CheckedStates;
    const Case cases[] = {
        {"a user's click", S::Unchecked, [](CheckboxBRX& b) { b.click(); }, 1, S::Checked},
        {"a click on a checked box", S::Checked, [](CheckboxBRX& b) { b.click(); }, 1, S::Unchecked},
        {"a click on a mixed box checks it", S::Indeterminate, [](CheckboxBRX& b) { b.click(); }, 1, S::Checked},
        {"Value to the value it has", S::Unchecked, [](CheckboxBRX& b) { b.SetValue(false); }, 1, S::Unchecked},
        {"Value true from mixed", S::Indeterminate, [](CheckboxBRX& b) { b.SetValue(true); }, 1, S::Checked},
        {"SetIndeterminate on a checked box", S::Checked, [](CheckboxBRX& b) { b.SetIndeterminate(); }, 1,
         S::Indeterminate},
        {"State to mixed", S::Checked, [](CheckboxBRX& b) { b.SetState(S::Indeterminate); }, 1, S::Indeterminate},
        {"State to checked", S::Unchecked, [](CheckboxBRX& b) { b.SetState(S::Checked); }, 1, S::Checked},
        {"a setter, then a click", S::Unchecked,
         [](CheckboxBRX& b) {
             b.SetValue(true);
             b.click();
         },
         2, S::Unchecked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckboxBRX box(QStringLiteral("Check for updates automatically"), nullptr);
        box.SetState(c.start);
        int actions = 0;
        box.events.Action = [&] { ++actions; };
        c.act(box);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(box.State(), c.end);
        EXPECT_EQ(box.Value(), c.end == S::Checked);
    }
}

// A setter called from inside the owner's Action handler keeps the outer
// setter's pause: a change the framework reports after it, still inside the outer
// setter, does not reach the owner.
TEST(Checkbox, SetterInsideTheOwnersHandlerKeepsTheOuterPause)
{
    CheckboxBRX box;
    int actions = 0;
    bool nested = false;
    box.events.Action = [&] {
        ++actions;
        if (nested) return;
        nested = true;
        box.SetValue(false);             // raises once more
        box.setCheckState(Qt::Checked);  // the framework's own change: dropped
    };
    box.SetValue(true);
    EXPECT_EQ(actions, 2);
    EXPECT_TRUE(box.Value());
    nested = true;
    box.click();  // the pause ended with the outer setter
    EXPECT_EQ(actions, 3);
}
