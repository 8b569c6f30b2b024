#pragma once
#include <QString>

#include <cstdint>
#include <memory>

class PictureBRX;

// One record of an operation's log: the outcome of one step of an erase (or of an
// in-process removal), with a level, a message, details and a code. A plain value:
// the erase worker keeps its records in a list that the erase pane takes over.
//
// Levels: -1 success, 0 informational, 1 minor error. Nothing is validated; any
// other level is kept as it is, named "Unknown" and has no status picture.
class ErrorMessageBRX {
public:
    ErrorMessageBRX(int32_t level, const QString& message, const QString& details, int32_t code);

    int32_t ErrorLevel;
    QString ErrorMessage;
    QString ErrorDetails;
    int32_t ErrorCode;

    // The status picture of the level as a new 1x/2x pair; nullptr for a level
    // without one, or when the picture files are missing. Made on the main thread
    // only: defined in the scan's GUI library (pl_scan_gui).
    std::shared_ptr<PictureBRX> GetIcon32px() const;

    // The record's block for the operation log file: two to four lines joined by
    // the platform line end, without one after the last.
    QString GetLineForLogFile() const;

    // "Success", "Informational", "Minor Error" or "Unknown".
    static QString Level2English(int32_t level);

    // The built-in picture of a level ("imgErrorMessageStatusNotice"), whose 2x form
    // carries "2x" after the name; empty for a level without a picture.
    static QString StatusPictureName(int32_t level);

private:
    ErrorMessageBRX() = delete;
};
