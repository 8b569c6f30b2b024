// What a start that stops says, and where. The box on a real display is driven in
// tests/app/StartRefusalBoxTest.cpp; here the parts that need none.
#include "app/shell/StartRefusal.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "platform/core/values/SystemLog.h"
#include "tests/fixtures/ScopedEnv.h"

namespace {

// The reason goes to the system log as well, as a failure later in the start does:
// a program started from a desktop's menu has no terminal, and the box may not come.
TEST(StartRefusal, TheReasonIsWrittenToTheSystemLog)
{
    const fixtures::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    const SystemLog::Capture log;
    const QString why =
        QStringLiteral("HOME names no folder that can be reached (\"/gone\": No such file or directory)");
    StartRefusal::Tell(why);
    EXPECT_EQ(log.lines(), QStringList{why});
}

}  // namespace
