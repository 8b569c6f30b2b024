#pragma once
#include "services/HTTPSocketBRX.h"

// The announcement checker's socket: shows the maker's current notice in a
// notice window unless the user has answered it for good or it is on screen.
// Silent: failures reach the system log only, and only with debugging on.
class WebNotices : public HTTPSocketBRX {
    Q_OBJECT
public:
    explicit WebNotices(QObject* parent = nullptr);

    // A check ends at the latest this long after it started: while one runs the
    // next is skipped, and a server sending a byte now and then never falls silent.
    static constexpr double kDeadlineSeconds = 60;

protected:
    void Event_Connected() override;
    void Event_HeadersReceived(const Headers& headers, int32_t status) override;
    void Event_DownloadComplete(const QString& url, int32_t status, const Headers& headers,
                                const FolderItem& file) override;
    void Event_Error(int32_t code) override;
    void Event_PageReceived(const QString& url, int32_t status, const Headers& headers,
                            const QString& content) override;
};
