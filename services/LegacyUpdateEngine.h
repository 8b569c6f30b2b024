#pragma once
#include <QString>

#include <cstdint>

#include "services/HTTPSocketBRX.h"

// The own update checker: fetches the maker's version feed, compares it with the
// running version, stores the result and opens the Update Available window when
// the feed offers a newer version that is due.
class LegacyUpdateEngine : public HTTPSocketBRX {
    Q_OBJECT
public:
    explicit LegacyUpdateEngine(QObject* parent = nullptr);

    // A check ends at the latest this long after it started (as an error, like
    // silence): while one runs, the user's checks are refused, and a server
    // sending a byte now and then never falls silent.
    static constexpr double kDeadlineSeconds = 60;

    // The running check was started by the user: its answer shows in a box.
    bool showAllNotices = false;

    // Starts a check of the version feed (the caller has made sure none runs).
    void StartCheck(bool userInitiated);

    // Interprets a feed reply; the result text.
    virtual QString ParsePage(const QString& content);

    // The running version as "major.minor.bug".
    static QString RunningVersion();

protected:
    void Event_Connected() override;
    void Event_Error(int32_t code) override;
    void Event_PageReceived(const QString& url, int32_t status, const Headers& headers,
                            const QString& content) override;
    void Event_ReceiveProgress(int32_t bytesReceived, int32_t totalBytes, const QByteArray& newData) override;

private:
    void Report(const QString& text);

    int32_t iTotalBytesReceived = 0;
    // A page arrived for the running request: a connection closed after it is no error.
    bool m_pageArrived = false;
};
