// The helper-output parser: messages split anywhere between polls, the five kinds,
// and payloads that hold the delimiters themselves.
#include <gtest/gtest.h>

#include "erase/ThreadUniversalOperation.h"
#include "records/HelperPayload.h"

namespace {

// Feeds hand-made helper output to ThreadUniversalOperation and checks what the parser does to the
// status, the progress and the error records. Msg builds one message as kind, notice delimiter,
// payload and end delimiter; Feed appends bytes to CachedToolResponse and parses, as one poll
// would. The parser takes whole messages off the front of that buffer and leaves an unfinished
// rest for the next call, so most tests also look at what remains in it. No helper process is
// started.
QByteArray Msg(const QByteArray& kind, const QByteArray& payload)
{
    return kind + "[BRX_NOTICEDEL]" + payload + "[BRX_ENDOFMSGDEL]";
}

struct Record {
    int32_t level;
    QString message;
};

// Reduces the worker's records to level and message, and checks on the way that each has code -1
// and no details, as records made from helper messages should.
std::vector<Record> Records(const ThreadUniversalOperation& w)
{
    std::vector<Record> out;
    for (const ErrorMessageBRX& r : w.ErrorMessages) {
        EXPECT_EQ(r.ErrorCode, -1);
        EXPECT_TRUE(r.ErrorDetails.isEmpty());
        out.push_back({r.ErrorLevel, r.ErrorMessage});
    }
    return out;
}

void Feed(ThreadUniversalOperation& w, const QByteArray& chunk)
{
    w.CachedToolResponse += chunk;
    w.ProcessCachedText();
}

TEST(ProcessCachedText, MessageCompletedAtTheNextPollIsAppliedThen)
{
    ThreadUniversalOperation w;
    w.LastMajorStatus = "Erasing...";
    // Without an end delimiter nothing may be applied, and the bytes must stay in the buffer
    // unchanged.
    Feed(w, "GUIStatusUpdate[BRX_NOTICEDEL]Begin:");
    EXPECT_EQ(w.LastMajorStatus, "Erasing...");
    EXPECT_EQ(w.CachedToolResponse, "GUIStatusUpdate[BRX_NOTICEDEL]Begin:");
    Feed(w, "Old App.app[BRX_ENDOFMSGDEL]");
    EXPECT_EQ(w.LastMajorStatus, "Old App.app");
    EXPECT_TRUE(w.CachedToolResponse.isEmpty());
}

TEST(ProcessCachedText, EveryWayOfCuttingTheStreamGivesTheSameResult)
{
    const QByteArray stream = Msg("GUIStatusUpdate", "Helper tool launched.") + Msg("GUIProgress", "0/0") +
                              Msg("GUIStatusUpdate", "Begin:Caf\xc3\xa9 Data") + Msg("GUIProgress", "1/4") +
                              Msg("ErrorMessage", "rm: cannot remove 'x': Permission denied\n") +
                              Msg("CommandResultMessage", "done") + Msg("GUIStatusUpdate", "End: Caf\xc3\xa9 Data");
    // Two cuts give three chunks, some of them empty. The first cut moves by 3 and the second by
    // 17; as 17 is no multiple of 3, the second reaches the places the first skips, so from byte
    // 34 on each position is cut at least once. That includes the insides of delimiters and the
    // gap between the two bytes of "é".
    for (qsizetype cut1 = 0; cut1 <= stream.size(); cut1 += 3) {
        for (qsizetype cut2 = cut1; cut2 <= stream.size(); cut2 += 17) {
            ThreadUniversalOperation w;
            Feed(w, stream.left(cut1));
            Feed(w, stream.mid(cut1, cut2 - cut1));
            Feed(w, stream.mid(cut2));
            // The later "End:" message must not replace the name set by "Begin:", and progress 1/4
            // must have replaced 0/0.
            ASSERT_EQ(w.LastMajorStatus, QString::fromUtf8("Caf\xc3\xa9 Data")) << cut1 << " " << cut2;
            ASSERT_EQ(w.ProgressValue, 1);
            ASSERT_EQ(w.ProgressMaximum, 4);
            const auto records = Records(w);
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[0].level, 1);
            EXPECT_EQ(records[0].message, "rm: cannot remove 'x': Permission denied\n");
            EXPECT_EQ(records[1].level, 0);
            EXPECT_EQ(records[1].message, "done");
            EXPECT_TRUE(w.CachedToolResponse.isEmpty());
        }
    }
}

TEST(ProcessCachedText, ThreeWholeMessagesAndHalfAFourth)
{
    ThreadUniversalOperation w;
    const QByteArray half = "ErrorMessage[BRX_NOTICEDEL]second fai";
    // The fourth message has no end delimiter yet, so it makes no record and stays in the buffer
    // byte for byte.
    Feed(w, Msg("ErrorMessage", "first") + Msg("GUIProgress", "2/3") + Msg("ErrorMessage", "") + half);
    const auto records = Records(w);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "first");
    EXPECT_EQ(records[1].message, "");  // an empty payload still makes a record
    EXPECT_EQ(w.ProgressValue, 2);
    EXPECT_EQ(w.CachedToolResponse, half);
}

TEST(ProcessCachedText, EndDelimiterSplitAcrossPolls)
{
    ThreadUniversalOperation w;
    // Neither chunk holds a whole end delimiter. It is found only if the search runs over the
    // joined buffer and not over the new bytes alone.
    Feed(w, "ErrorMessage[BRX_NOTICEDEL]boom[BRX_ENDOF");
    EXPECT_TRUE(w.ErrorMessages.empty());
    Feed(w, "MSGDEL]");
    ASSERT_EQ(w.ErrorMessages.size(), 1u);
    EXPECT_EQ(w.ErrorMessages[0].ErrorMessage, "boom");
}

struct KindCase {
    const char* name;
    QByteArray message;  // one whole message, delimiters included
    QString status;      // LastMajorStatus afterwards (starts as "before")
    int32_t value, maximum;
    std::vector<std::pair<int32_t, QString>> records;
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class Kinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(Kinds, AreAppliedAsTheyShould)
{
    const KindCase& c = GetParam();
    ThreadUniversalOperation w;
    w.LastMajorStatus = "before";
    // Starting values other than 0 tell "left alone" (7 and 9) apart from "set to 0", which a
    // progress text without numbers causes.
    w.ProgressValue = 7;
    w.ProgressMaximum = 9;
    Feed(w, c.message);
    EXPECT_EQ(w.LastMajorStatus, c.status);
    EXPECT_EQ(w.ProgressValue, c.value);
    EXPECT_EQ(w.ProgressMaximum, c.maximum);
    // ASSERT and not EXPECT, because the loop below indexes ErrorMessages by the expected count.
    ASSERT_EQ(w.ErrorMessages.size(), c.records.size());
    for (size_t i = 0; i < c.records.size(); ++i) {
        EXPECT_EQ(w.ErrorMessages[i].ErrorLevel, c.records[i].first);
        EXPECT_EQ(w.ErrorMessages[i].ErrorMessage, c.records[i].second);
    }
    EXPECT_TRUE(w.CachedToolResponse.isEmpty());
}

// Progress takes the leading number on each side of the slash: " 3abc/12 of them" gives 3 and 12,
// "x/y" gives 0 and 0, and "5" gives 5 and 0. A raw notice delimiter in a payload cuts it after
// "one". A raw end delimiter ends the message there, and the remaining "two" is read as a message
// of an unknown kind, which makes no record.
INSTANTIATE_TEST_SUITE_P(
    ProcessCachedText, Kinds,
    ::testing::Values(
        KindCase{"BeginSetsTheStatus", Msg("GUIStatusUpdate", "Begin:My Item"), "My Item", 7, 9, {}},
        KindCase{"BeginIgnoresCase", Msg("guistatusupdate", "BEGIN:x"), "x", 7, 9, {}},
        KindCase{"EndLeavesTheStatus", Msg("GUIStatusUpdate", "End: My Item"), "before", 7, 9, {}},
        KindCase{"SuccessLeavesTheStatus", Msg("GUIStatusUpdate", "Success."), "before", 7, 9, {}},
        KindCase{"Progress", Msg("GUIProgress", "1/4"), "before", 1, 4, {}},
        KindCase{"ProgressLeadingNumbers", Msg("GUIProgress", " 3abc/12 of them"), "before", 3, 12, {}},
        KindCase{"ProgressWithoutNumbers", Msg("GUIProgress", "x/y"), "before", 0, 0, {}},
        KindCase{"ProgressWithoutSlash", Msg("GUIProgress", "5"), "before", 5, 0, {}},
        KindCase{"DebugMessageDoesNothing", Msg("DebugMessage", "Argument Processed: /tmp/x"), "before", 7, 9, {}},
        KindCase{"UnknownKindDoesNothing", Msg("Surprise", "hello"), "before", 7, 9, {}},
        KindCase{"NoSeparatorKindOnly", "ErrorMessage[BRX_ENDOFMSGDEL]", "before", 7, 9, {{1, ""}}},
        KindCase{"NoSeparatorUnknown", "just text[BRX_ENDOFMSGDEL]", "before", 7, 9, {}},
        KindCase{"ResultIsInformational", Msg("CommandResultMessage", "out"), "before", 7, 9, {{0, "out"}}},
        KindCase{"NoticeDelimiterInPayloadCutsIt",
                 "ErrorMessage[BRX_NOTICEDEL]one[BRX_NOTICEDEL]two[BRX_ENDOFMSGDEL]",
                 "before",
                 7,
                 9,
                 {{1, "one"}}},
        KindCase{"EndDelimiterInPayloadEndsTheMessage",
                 "ErrorMessage[BRX_NOTICEDEL]one[BRX_ENDOFMSGDEL]two[BRX_ENDOFMSGDEL]",
                 "before",
                 7,
                 9,
                 {{1, "one"}}}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// The helper escapes every payload it writes; the parser gives back the text as it
// was, so an item's name shows as it is and never splits or forges a message.
TEST(ProcessCachedText, EscapedPayloadsComeBackAsWritten)
{
    // Texts such as "%25" and "%5B" already look like escapes. They come back unchanged only if
    // the percent sign is escaped as well as the bracket.
    const QByteArray texts[] = {
        "x[BRX_ENDOFMSGDEL]ErrorMessage[BRX_NOTICEDEL]Injected record",
        "[BRX_NOTICEDEL]",
        "50% off [1] %25 %5B %5b %2 %",
        "%",
        "[",
        "plain",
        "",
    };
    for (const QByteArray& text : texts) {
        const QByteArray escaped = HelperPayload::Escape(text);
        // Both delimiters begin with "[", so a payload without that character can contain neither
        // of them.
        EXPECT_FALSE(escaped.contains('[')) << text.toStdString();
        EXPECT_EQ(HelperPayload::Unescape(escaped), text);

        ThreadUniversalOperation w;
        w.LastMajorStatus = "before";
        // Split in the middle of the escapes, as polls may.
        const QByteArray stream = Msg("GUIStatusUpdate", "Begin:" + escaped) + Msg("ErrorMessage", escaped) +
                                  Msg("CommandResultMessage", escaped);
        // Chunks of five bytes are shorter than either delimiter, so no delimiter arrives whole.
        // mid() shortens the last chunk to what is left.
        for (qsizetype at = 0; at < stream.size(); at += 5) Feed(w, stream.mid(at, 5));
        // For the empty text the message is just "Begin:", which has to clear the status; "before"
        // would show that it was ignored.
        EXPECT_EQ(w.LastMajorStatus, QString::fromUtf8(text));
        const std::vector<Record> records = Records(w);
        // Exactly two, even for the first text, whose embedded message would add a record of its
        // own if it were not escaped.
        ASSERT_EQ(records.size(), 2u) << text.toStdString();
        EXPECT_EQ(records[0].level, 1);
        EXPECT_EQ(records[0].message, QString::fromUtf8(text));
        EXPECT_EQ(records[1].level, 0);
        EXPECT_EQ(records[1].message, QString::fromUtf8(text));
        EXPECT_TRUE(w.CachedToolResponse.isEmpty());
    }
}

}  // namespace
