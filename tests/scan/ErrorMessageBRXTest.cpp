/*
 * Checks how an error record turns into log text, a level name and a status picture. Text and
 * names are compared with tables that include levels outside the known -1 to 1. Pictures are
 * looked up in a resources folder that applies to the whole process, so each test that sets it
 * also clears it. Drawn squares in a temporary folder test the lookup itself, and the
 * application's own folder then shows that the real artwork is there.
 */
#include "scan/ErrorMessageBRX.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <thread>

#include "ui/graphics/PictureBRX.h"
#include "ui/graphics/ProjectPictures.h"

namespace {

struct LogCase {
    int32_t level;
    QString message;
    QString details;
    int32_t code;
    QString expected;
};

TEST(ErrorMessageBRX, LogFileTextHasTwoToFourLines)
{
    // The code and level lines stand in every block, while Message and Details appear only when
    // not empty. That gives two lines for the second row and four for the fourth.
    const std::vector<LogCase> cases = {
        {0, "abc", "", -1, "Error Code: -1\nError Level: Informational\nMessage: abc"},
        {0, "", "", -1, "Error Code: -1\nError Level: Informational"},
        {1, "", "abc", 7, "Error Code: 7\nError Level: Minor Error\nDetails: abc"},
        {-1, "File deleted.", "/x", 0, "Error Code: 0\nError Level: Success\nMessage: File deleted.\nDetails: /x"},
        {2, "m", "", -1, "Error Code: -1\nError Level: Unknown\nMessage: m"},
        {-2, "", "", 3, "Error Code: 3\nError Level: Unknown"},
        // A message with line ends spans several lines of the block, unchanged.
        {1, "one\ntwo", "", -1, "Error Code: -1\nError Level: Minor Error\nMessage: one\ntwo"},
    };
    for (const LogCase& c : cases) {
        const ErrorMessageBRX record(c.level, c.message, c.details, c.code);
        EXPECT_EQ(record.GetLineForLogFile(), c.expected) << c.level << " " << c.message.toStdString();
        // Building the log text must leave the record as it was, and an unknown level keeps its
        // number although its name is "Unknown".
        EXPECT_EQ(record.ErrorLevel, c.level);
        EXPECT_EQ(record.ErrorMessage, c.message);
        EXPECT_EQ(record.ErrorDetails, c.details);
        EXPECT_EQ(record.ErrorCode, c.code);
    }
}

TEST(ErrorMessageBRX, LevelNamesAndPictureNamesNeedNoRecord)
{
    // The extreme value makes sure that a level far out of range is handled like any other unknown
    // one.
    const std::vector<std::tuple<int32_t, QString, QString>> cases = {
        {-1, "Success", "imgErrorMessageStatusSuccess"},
        {0, "Informational", "imgErrorMessageStatusNotice"},
        {1, "Minor Error", "imgErrorMessageStatusMinorError"},
        {2, "Unknown", ""},
        {-2, "Unknown", ""},
        {INT32_MIN, "Unknown", ""},
    };
    for (const auto& [level, name, picture] : cases) {
        EXPECT_EQ(ErrorMessageBRX::Level2English(level), name) << level;
        EXPECT_EQ(ErrorMessageBRX::StatusPictureName(level), picture) << level;
    }
}

// A resources folder with the status pictures drawn as plain squares.
class StatusPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Only two of the three pictures are drawn. The minor-error one is left out on purpose,
        // since a test below needs a level whose file is missing.
        for (const char* name : {"imgErrorMessageStatusSuccess", "imgErrorMessageStatusNotice"}) {
            QImage one(32, 32, QImage::Format_ARGB32);
            one.fill(Qt::green);
            ASSERT_TRUE(one.save(m_dir.filePath(QString(name) + ".png")));
            // The double-size picture is found by the "@2x" suffix and has twice the side length,
            // 64 against 32.
            QImage two(64, 64, QImage::Format_ARGB32);
            two.fill(Qt::green);
            ASSERT_TRUE(two.save(m_dir.filePath(QString(name) + "@2x.png")));
        }
        ProjectPictures::SetResourcesFolder(m_dir.path());
    }
    // Runs before m_dir is destroyed, so the shared setting does not outlive the folder it names.
    void TearDown() override { ProjectPictures::SetResourcesFolder({}); }
    QTemporaryDir m_dir;
};

TEST_F(StatusPictures, EachLevelGetsANewPairOfItsPicture)
{
    const ErrorMessageBRX notice(0, "n", "", -1);
    const auto first = notice.GetIcon32px();
    const auto second = notice.GetIcon32px();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->Pic && first->Pic2x);
    EXPECT_EQ(first->Pic->Width(), 32);
    EXPECT_EQ(first->Pic2x->Width(), 64);
    // Each call makes a new pair, so a caller can change its own without affecting another.
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(ErrorMessageBRX(-1, "", "", -1).GetIcon32px());
}

TEST_F(StatusPictures, NoPictureForOtherLevelsMissingFilesOrOtherThreads)
{
    EXPECT_FALSE(ErrorMessageBRX(2, "", "", -1).GetIcon32px());
    EXPECT_FALSE(ErrorMessageBRX(-2, "", "", -1).GetIcon32px());
    // The minor-error picture has no file in this folder: no picture, no failure.
    EXPECT_FALSE(ErrorMessageBRX(1, "", "", -1).GetIcon32px());
    // Starts as a real object so that the null expected below can only have come from the thread.
    // Level 0 has its file in this folder, so the thread is the sole reason for getting no
    // picture.
    std::shared_ptr<PictureBRX> offThread = std::make_shared<PictureBRX>(nullptr, nullptr);
    // Joining before the check makes the write through the captured reference visible and
    // complete.
    std::thread([&] { offThread = ErrorMessageBRX(0, "", "", -1).GetIcon32px(); }).join();
    EXPECT_FALSE(offThread);
}

}  // namespace

// The bundle's own artwork: every level that has a picture finds both files.
TEST(StatusPicturesInTheBundle, EveryLevelHasItsArtwork)
{
    // Points at the application's own resources instead of drawn squares, so a missing or wrongly
    // sized file shows up here.
    ProjectPictures::SetResourcesFolder(QStringLiteral(PURGELANE_APP_DIR) + "/Contents/Resources");
    for (int level : {-1, 0, 1}) {
        const auto pair = ErrorMessageBRX(level, "m", "", -1).GetIcon32px();
        // Stops the test before the null pair would be used.
        ASSERT_TRUE(pair) << level;
        ASSERT_TRUE(pair->Pic && pair->Pic2x) << level;
        EXPECT_EQ(pair->Pic->Width(), 32) << level;
        EXPECT_EQ(pair->Pic2x->Width(), 64) << level;
    }
    ProjectPictures::SetResourcesFolder({});
}
