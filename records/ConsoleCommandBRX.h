#pragma once
#include <QString>
#include <QStringList>

#include "platform/core/values/CFObject.h"

// One command for the helper tool: a tool, its arguments and how its failure is
// treated. The GUI builds and serialises it into the command file; opsrunner
// reads it back with the same class.
class ConsoleCommandBRX {
public:
    QString ToolPath;
    QStringList Arguments;  // without the tool itself as argument zero
    bool FatallyFailOnError = false;
    bool ReturnResultString = false;
    bool OnFatalErrorReturnToolErrorCodeInstead = false;
    bool ReturnResultOnlyIfError = false;
    QString Name;

    // A new mutable dictionary holding the record: the six scalar keys, then
    // "Arguments" as an array of strings. The record is not changed.
    CFObject GetDictionary() const;

    // Replaces the whole record by the dictionary's content. Keys are matched
    // without regard to letter case; unknown keys are ignored; a missing key leaves
    // its default. Anything that is not a dictionary leaves the defaults.
    void SetDictionary(const CFObject& dictionary);

    // The dictionary's keys, in the order GetDictionary adds them.
    static constexpr const char* kFatallyFailOnError = "FatallyFailOnError";
    static constexpr const char* kName = "Name";
    static constexpr const char* kOnFatalErrorReturnToolErrorCodeInstead = "OnFatalErrorReturnToolErrorCodeInstead";
    static constexpr const char* kReturnResultOnlyIfError = "ReturnResultOnlyIfError";
    static constexpr const char* kReturnResultString = "ReturnResultString";
    static constexpr const char* kToolPath = "ToolPath";
    static constexpr const char* kArguments = "Arguments";
};
