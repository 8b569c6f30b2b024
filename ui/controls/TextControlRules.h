#pragma once
#include <QString>

#include <functional>
#include <optional>

// The rules the undo-capable text controls apply alike: which keys a number or
// currency entry types, what such an entry is normalised to when it is left,
// the line end a single-line entry never keeps, the press that makes a double
// click, and replacing found text.
namespace TextControlRules {

// What a control's entry modes allow. Currency takes precedence over number.
struct NumberEntry {
    bool currency = false;
    bool number = false;
    bool allowNegative = false;
    bool allowDecimal = false;
    bool allowEmpty = false;
    bool allowFirstPlus = false;
};

// True when the key (the framework's key text) is not typed. selStart counts
// from 0. Keys in an entry with neither mode are always typed.
bool RefusesKey(const QString& key, const NumberEntry& entry, const QString& text, int selStart);

// The text a currency ("0.00") or number entry shows once it is left; nothing
// for an entry with neither mode.
std::optional<QString> NormalisedText(const QString& text, const NumberEntry& entry);

// The length of the line end the text ends with: 2 for CR LF, 1 for CR or LF
// alone, else 0.
int TrailingLineEnd(const QString& text);

// A press: remembers it in lastPressTicks on the framework's tick clock and asks
// the owner (true: the owner handled it, nothing more happens). The second of
// two presses at most 60 ticks apart raises doubleClick and sets lastPressTicks
// to -1, so a third quick press is not another double click.
bool Press(double& lastPressTicks, int x, int y, const std::function<bool(int, int)>& ownerMouseDown,
           const std::function<void(int, int)>& doubleClick);

// Replaces the first occurrence of find (letter case ignored), or with all every
// one, searching on behind each inserted replacement so it is never searched
// again. replaceAt selects the found text at the position (from 0) and puts the
// replacement in its place through the control's own editing.
void Replace(const QString& find, const QString& replacement, bool all, const std::function<QString()>& text,
             const std::function<void(qsizetype at, qsizetype length)>& replaceAt);

}  // namespace TextControlRules
