// Opening an address: the opener is asked only in a trusted start. Started with
// administrator rights, the program hands no address to the desktop, whose opener
// and browser would run as root; the caller's "not opened" runs instead, so that
// the user is told the address to open himself.
#include "platform/core/values/PlatformHooks.h"

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QCoreApplication>

#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/SystemLog.h"
#include "tests/fixtures/ScopedUrlOpener.h"

namespace {

using fixtures::ScopedUrlOpener;

TEST(PlatformHooks, OpenURLHandsTheAddressToTheDesktopOnlyInATrustedStart)
{
    const QString address = QStringLiteral("https://www.brellix.example/products/purgelane/manual.html?x=%20y");
    const struct {
        const char* name;
        bool trusted;
        ScopedUrlOpener::Answer answer;
        bool asked;
        bool notOpened;
    } cases[] = {
        {"trusted, opened", true, ScopedUrlOpener::Answer::Opened, true, false},
        {"trusted, refused", true, ScopedUrlOpener::Answer::NotOpened, true, true},
        {"trusted, refused later", true, ScopedUrlOpener::Answer::NotOpenedLater, true, true},
        {"untrusted, would have opened", false, ScopedUrlOpener::Answer::Opened, false, true},
        {"untrusted, would have refused", false, ScopedUrlOpener::Answer::NotOpened, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedUrlOpener opener(c.answer);
        const SystemLog::Capture log;
        int notOpened = 0;
        EnvironmentTrust::TrustForTesting(c.trusted);
        PlatformHooks::OpenURL(address, [&] { ++notOpened; });
        EnvironmentTrust::TrustForTesting(true);
        if (c.notOpened) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return notOpened > 0; }, 60000));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(opener.asked, c.asked ? QStringList{address} : QStringList{});
        EXPECT_EQ(notOpened, c.notOpened ? 1 : 0);
        EXPECT_EQ(log.contains(address), c.notOpened) << log.lines().join('\n').toStdString();
    }
}

// A caller that gives no "not opened" has nothing run, and the address is logged.
TEST(PlatformHooks, OpenURLInAnUntrustedStartWithoutNotOpenedOnlyLogs)
{
    ScopedUrlOpener opener(ScopedUrlOpener::Answer::Opened);
    const SystemLog::Capture log;
    EnvironmentTrust::TrustForTesting(false);
    PlatformHooks::OpenURL(QStringLiteral("mailto:support@brellix.example"));
    EnvironmentTrust::TrustForTesting(true);
    EXPECT_TRUE(opener.asked.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("mailto:support@brellix.example")));
}

// The message for an address that did not open: it tells of a failure only where
// opening was tried; with administrator rights nothing was, and it only asks.
TEST(PlatformHooks, TheAddressMessageTellsOfAFailureOnlyWhereOpeningWasTried)
{
    const QString address = QStringLiteral("https://www.brellix.example/products/purgelane/manual.html");
    const struct {
        const char* name;
        bool trusted;
        QString message;
    } cases[] = {
        {"trusted", true,
         "The address could not be opened.\n\nPlease open this address in your web browser:\n" + address},
        {"untrusted", false, "Please open this address in your web browser:\n" + address},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentTrust::TrustForTesting(c.trusted);
        const QString message = PlatformHooks::NotOpenedMessage(address);
        EnvironmentTrust::TrustForTesting(true);
        EXPECT_EQ(message.toStdString(), c.message.toStdString());
    }
}

}  // namespace
