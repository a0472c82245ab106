#include "receiver/datagram_intake.h"

#include <gtest/gtest.h>

#include "ais/sentence.h"
#include "app/controls.h"
#include "receiver/sentence_handler.h"
#include "support/trace_capture.h"

namespace brenlow {
namespace {

// "!" + body + "*" + its checksum.
std::string sentence(const std::string& body) {
    const std::string unchecked = "!" + body + "*00";
    return "!" + body + "*" + modAIS::NMEA_CHECKSUM(unchecked);
}

const std::string kSentence = sentence("AIVDM,1,1,,B,15MgK45P3@G?fl0E`JbR0OwT0@MS,0");
const std::string kStamp = "14/12/2024 12:00:50.000 ";

struct DatagramIntakeTest : TraceCapture, ::testing::Test {
    TextPane TBLog;
    std::string payload, channel;

    // The intake as Form1 runs it: the raw line shown first.
    int16_t take(std::string_view datagram) {
        TBLog.addLine(rawPaneLine(datagram));
        return takeDatagram(datagram, trace, payload, channel);
    }
    const std::string& traceText() { return fs.files[trace.tracePath()]; }
    // The stamped trace file of these texts, each followed by CR LF.
    static std::string traced(std::initializer_list<std::string> texts) {
        std::string out;
        for (const auto& t : texts) {
            out += kStamp + t + "\r\n";
        }
        return out;
    }
};

TEST_F(DatagramIntakeTest, SentenceReachesTheHandlerFromBangToChecksum) {
    for (const std::string& end :
         {std::string("\r\n"), std::string("\r\n\0", 3), std::string("\r\n\"")}) {
        fs.files.clear();
        TBLog.setText("");
        payload.clear();
        EXPECT_EQ(take(kSentence + end), kSentenceComplete);
        EXPECT_EQ(payload, "15MgK45P3@G?fl0E`JbR0OwT0@MS");
        EXPECT_EQ(channel, "B");
        EXPECT_EQ(traceText(),
                  traced({kSentence, "  Entra en HANDLE_MESSAGE", "  Sale de HANDLE_MESSAGE"}));
        // The pane drops the last two characters, three after a NUL: a quote leaves CR.
        EXPECT_EQ(TBLog.text(), "\r\n" + kSentence + (end == "\r\n\"" ? "\r" : ""));
    }
}

TEST_F(DatagramIntakeTest, WhatStandsInFrontOfTheSentenceIsCutAway) {
    for (const std::string& front :
         {std::string("$GPGGA,1,2*33"), std::string("\\s:c:1700000000*4A\\"), std::string("  ")}) {
        EXPECT_EQ(take(front + kSentence + "\r\n"), kSentenceComplete) << front;
        EXPECT_EQ(TBLog.text().substr(TBLog.text().rfind("\r\n") + 2), front + kSentence);
    }
}

TEST_F(DatagramIntakeTest, NotSinglePartAivdmLeavesOneTraceLineWithItsLineEnd) {
    struct Case {
        std::string datagram;
        std::string traceText;
    } cases[] = {
        {sentence("AIVDO,1,1,,A,15MgK45P3@G?fl0E`JbR0OwT0@MS,0") + "\r\n", ""},
        {sentence("AIVDM,2,1,3,A,55MgK45P3@G?fl0E`JbR0OwT0@MS,0") + "\r\n", ""},
        {"!aivdm,1,1,,A,15MgK45P3@G?fl0E`JbR0OwT0@MS,0*00\r\n", ""},
        {"", ""},
        {"X", ""},
    };
    for (const auto& c : cases) {
        fs.files.clear();
        TBLog.setText("");
        EXPECT_EQ(take(c.datagram), kNotSinglePartAivdm);
        EXPECT_EQ(traceText(), kStamp + "** Not AIVDM unfragmented (" + c.datagram + ")\r\n");
        // A datagram shorter than its line end leaves an empty line.
        EXPECT_EQ(TBLog.text(),
                  "\r\n" + c.datagram.substr(0, c.datagram.size() < 2 ? 0 : c.datagram.size() - 2));
    }
}

TEST_F(DatagramIntakeTest, FailedSentencesAreTracedWithTheirCode) {
    const std::string cut = kSentence.substr(0, kSentence.size() - 2);
    struct Case {
        const char* what;
        std::string datagram;
        std::string sentence;  // as handed on
        int16_t code;
    } cases[] = {
        {"no line end: the checksum digits go", kSentence, cut, kSentenceBadChecksum},
        {"two sentences are one", kSentence + kSentence + "\r\n", kSentence + kSentence,
         kSentenceBadChecksum},
    };
    for (const auto& c : cases) {
        fs.files.clear();
        EXPECT_EQ(take(c.datagram), c.code) << c.what;
        const std::string& text = traceText();
        EXPECT_TRUE(text.starts_with(kStamp + c.sentence + "\r\n")) << c.what;
        EXPECT_TRUE(text.ends_with(kStamp + "** Error " + std::to_string(c.code) +
                                   " in HANDLE_MESSAGE (" + c.sentence + ")\r\n"))
            << c.what;
    }
}

TEST_F(DatagramIntakeTest, FirstPartOfTwoLeavesNoErrorLine) {
    // The first "!AIVDM" is a first part; the single-part one behind it only lets it in.
    const std::string d = "!AIVDM,2,1,3,A,55MgK45P3@G?fl0E`JbR0OwT0@MS,0*00" + kSentence + "\r\n";
    EXPECT_EQ(take(d), kSentenceFirstPart);
    EXPECT_EQ(traceText().find("** Error"), std::string::npos);
}

TEST_F(DatagramIntakeTest, EndlessSecondPartsCannotGrowThePayloadWithoutBound) {
    // A second part let in by a single-part marker hidden in its id field, as any host on the
    // network can send it, over and over.
    const std::string chunk = "1" + std::string(60, 'P');
    const std::string second = sentence("AIVDM,2,2,3!AIVDM,1," + chunk + ",0") + "\r\n";
    ASSERT_EQ(take(kSentence + "\r\n"), kSentenceComplete);
    ASSERT_EQ(take(second), kSentenceComplete);  // joined like any second part
    EXPECT_EQ(payload, "15MgK45P3@G?fl0E`JbR0OwT0@MS" + chunk);
    trace.setEnabled(false);
    for (int i = 0; i < 5000; ++i) {
        take(second);
    }
    EXPECT_LE(payload.size(), kMaxJoinedPayload);
    // A single-part sentence starts afresh.
    EXPECT_EQ(take(kSentence + "\r\n"), kSentenceComplete);
    EXPECT_EQ(payload, "15MgK45P3@G?fl0E`JbR0OwT0@MS");
}

TEST_F(DatagramIntakeTest, RawPaneEmptiedOnlyPastTwentyThousandCharacters) {
    for (const std::size_t before : {20000u, 20001u}) {
        TBLog.setText(std::string(before, 'x'));
        take(kSentence + "\r\n");
        EXPECT_EQ(TBLog.text(),
                  (before == 20000 ? std::string(before, 'x') : "") + "\r\n" + kSentence);
        EXPECT_EQ(TBLog.caret(), TBLog.text().size());
    }
}

TEST_F(DatagramIntakeTest, NothingTracedWhileTracingIsOff) {
    trace.setEnabled(false);
    take("junk\r\n");
    take(kSentence);
    take(kSentence + "\r\n");
    EXPECT_TRUE(fs.files.empty());
}

}  // namespace
}  // namespace brenlow
