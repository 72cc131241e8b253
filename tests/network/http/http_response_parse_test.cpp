/*
 * Checks how CHttpClient::ParseResponse turns the raw bytes of a connection into a vessel's
 * status, header table, Set-Cookie list and body, and what it leaves in the raw buffer. Each parse
 * call reads the whole raw buffer, removes what it has turned into body or head, and returns
 * kParseMore, kParseDone or kParseMalformed. Partial state lives in the vessel (m_state,
 * m_announcedLength, m_body), so bytes may arrive in any split. A vessel must be in
 * kVesselAwaitingResponse before the first call. The last test ties in-memory bodies to an
 * application's AppLedger charge.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/core/app_ledger.h"
#include "network/http/http_client.h"
#include "network/pipe/base_cmd.h"

namespace {
// A vessel whose request went out, and the raw bytes of its connection.
class ParseTest : public ::testing::Test {
protected:
    // ParseResponse refuses a vessel in any other state, as the idle case in
    // MalformedResponsesAreRefused shows, so every fixture test starts here.
    void SetUp() override { vessel_.m_state = kVesselAwaitingResponse; }

    // Appends to the same raw_ and parses the whole buffer again, so bytes an earlier call left
    // unconsumed are joined with the new ones. Successive calls therefore act as successive reads
    // from one connection.
    int Feed(const std::string& bytes) {
        raw_.Append(bytes.data(), static_cast<int64_t>(bytes.size()));
        return CHttpClient::ParseResponse(&vessel_, &raw_);
    }
    // Feeds the bytes one at a time, as the slowest network would; the
    // results of every call.
    std::vector<int> FeedBytewise(const std::string& bytes) {
        // One Feed per byte; the last element is the result after the final byte.
        std::vector<int> results;
        for (char c : bytes) results.push_back(Feed(std::string(1, c)));
        return results;
    }
    // Copies by length rather than as a C string, so a body with zero bytes compares whole.
    std::string Body() const {
        return std::string(reinterpret_cast<const char*>(vessel_.m_body.GetData()),
                           static_cast<size_t>(vessel_.m_body.GetLength()));
    }
    std::string Raw() const {
        return std::string(reinterpret_cast<const char*>(raw_.GetData()),
                           static_cast<size_t>(raw_.GetLength()));
    }

    // Outlives every Feed of a test, carrying the parse state from one call to the next.
    CHttpVessel vessel_;
    // Tests append far more than 1024 bytes to such buffers (up to about 6 MB below), so the
    // number is not a limit on what Feed may add.
    CByteBuffer raw_{1024};
};
}  // namespace

// The interim 100 head is passed over, and the final head replaces the vessel's header table. That
// is why the request header set here is gone and the status reads 200 rather than 100.
TEST_F(ParseTest, InterimContinueHeadLeavesNoTrace) {
    vessel_.SetHeader("X-Request", "1");
    EXPECT_EQ(Feed("HTTP/1.1 100 Continue\r\n\r\n"
                   "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
              kParseDone);
    EXPECT_EQ(vessel_.m_status, 200);
    EXPECT_EQ(Body(), "ok");
    EXPECT_EQ(vessel_.GetHeader("X-Request"), nullptr);  // the request's headers are gone
    EXPECT_EQ(vessel_.m_state, kVesselComplete);
}

// No blank line follows the status line. A line opening with markup ends the head, becomes the
// body, and the response is done with the bytes at hand.
TEST_F(ParseTest, MarkupEndsAHeadWithoutItsBlankLine) {
    EXPECT_EQ(Feed("HTTP/1.0 200\r\n<html>"), kParseDone);
    EXPECT_EQ(vessel_.m_status, 200);
    EXPECT_EQ(Body(), "<html>");
}

// Three of the five announced bytes give kParseMore in the counted state; the next two complete
// it.
TEST_F(ParseTest, CountedBodyWaitsForItsLength) {
    EXPECT_EQ(Feed("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc"), kParseMore);
    EXPECT_EQ(vessel_.m_state, kVesselCounted);
    EXPECT_EQ(vessel_.m_announcedLength, 5);
    EXPECT_EQ(Feed("de"), kParseDone);
    EXPECT_EQ(Body(), "abcde");
}

// The chunk extension after ";" is ignored. Once decoded, the response looks counted:
// Transfer-Encoding is dropped, Content-Length gives the decoded 5, and the terminating
// "0\r\n\r\n" is consumed too.
TEST_F(ParseTest, ChunkedBodyBecomesACountedOne) {
    EXPECT_EQ(Feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "5;ext=1\r\nhello\r\n0\r\n\r\n"),
              kParseDone);
    EXPECT_EQ(Body(), "hello");
    EXPECT_EQ(vessel_.GetHeader("Transfer-Encoding"), nullptr);
    EXPECT_STREQ(vessel_.GetHeader("Content-Length"), "5");
    EXPECT_EQ(Raw(), "");
}

// "A" is hexadecimal for 10 bytes. Each chunk's closing line break is awaited byte by byte, and
// the state stays chunked until the zero chunk and the final blank line.
TEST_F(ParseTest, ChunkWaitsForItsClosingLineBreak) {
    EXPECT_EQ(Feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\nA\r\n01234"),
              kParseMore);
    // The chunk's data goes to the body as it arrives.
    EXPECT_EQ(Body(), "01234");
    EXPECT_EQ(Raw(), "");
    EXPECT_EQ(Feed("56789"), kParseMore);
    EXPECT_EQ(Body(), "0123456789");
    EXPECT_EQ(Feed("\r"), kParseMore);
    EXPECT_EQ(Feed("\n"), kParseMore);
    EXPECT_EQ(vessel_.m_state, kVesselChunked);
    EXPECT_EQ(Feed("0\r\n"), kParseMore);
    EXPECT_EQ(Feed("\r\n"), kParseDone);
    EXPECT_EQ(Body(), "0123456789");
}

// Every proper prefix must give kParseMore and only the last byte kParseDone. In the first case
// "10" is hex for the 16-byte chunk "0123456789abcdef"; the third splits through an interim 100
// head.
TEST_F(ParseTest, EveryResponseSplitAtEveryByteParsesTheSame) {
    struct Case {
        std::string response;
        std::string body;
        int64_t status;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3\r\nabc\r\n10\r\n0123456789abcdef\r\n0\r\n\r\n",
         "abc0123456789abcdef", 200},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", "nope", 404},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nx", "x", 201},
    };
    for (const Case& c : cases) {
        CHttpVessel vessel;
        vessel.m_state = kVesselAwaitingResponse;
        CByteBuffer raw(1024);
        int last = 0;
        // One byte per call into the same raw buffer, which is the hardest split for the state
        // kept between calls.
        for (size_t i = 0; i < c.response.size(); ++i) {
            raw.Append(&c.response[i], 1);
            last = CHttpClient::ParseResponse(&vessel, &raw);
            if (i + 1 < c.response.size()) {
                ASSERT_EQ(last, kParseMore) << c.response << " at " << i;
            }
        }
        EXPECT_EQ(last, kParseDone);
        EXPECT_EQ(vessel.m_status, c.status);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(vessel.m_body.GetData()),
                              static_cast<size_t>(vessel.m_body.GetLength())),
                  c.body);
    }
}

// With neither a length, chunking nor a close, an HTTP/1.1 body ends with the bytes already there.
// "Connection: Close" matches in any case and switches to reading until the connection closes.
// There each call moves everything to the body and returns kParseMore, because the close never
// comes here.
TEST_F(ParseTest, UndelimitedBodyEndsWithTheHeadOrAtTheClose) {
    EXPECT_EQ(Feed("HTTP/1.1 200 OK\r\nX: y\r\n\r\nfirst"), kParseDone);
    EXPECT_EQ(Body(), "first");

    CHttpVessel untilClose;
    untilClose.m_state = kVesselAwaitingResponse;
    CByteBuffer raw(1024);
    raw.AppendString("HTTP/1.0 200 OK\r\nConnection: Close\r\n\r\nab");
    EXPECT_EQ(CHttpClient::ParseResponse(&untilClose, &raw), kParseMore);
    EXPECT_EQ(untilClose.m_state, kVesselReadUntilClose);
    raw.AppendString("cd");
    EXPECT_EQ(CHttpClient::ParseResponse(&untilClose, &raw), kParseMore);
    EXPECT_EQ(untilClose.m_body.GetLength(), 4);
    EXPECT_EQ(raw.GetLength(), 0);
}

// Leading blanks of names and values are trimmed, but a blank before the colon stays in the name
// ("Name "). A line without a colon is dropped, and a bare line feed ends a line, so "Injected"
// stands as a header of its own. An empty value is kept as "".
TEST_F(ParseTest, HeaderLinesKeepBlanksBeforeTheColonAndStopAtLineBreaks) {
    EXPECT_EQ(Feed("HTTP/1.1 200 OK\r\n"
                   "Name : value one\r\n"
                   "   Indented:   v2\r\n"
                   "no colon here\r\n"
                   "Set-Cookie: a=1\r\n"
                   "Set-Cookie: b=2\nInjected: 1\r\n"
                   "Empty:\r\n"
                   "\r\n"),
              kParseDone);
    EXPECT_STREQ(vessel_.GetHeader("Name "), "value one");
    EXPECT_EQ(vessel_.GetHeader("Name"), nullptr);
    EXPECT_STREQ(vessel_.GetHeader("Indented"), "v2");
    EXPECT_STREQ(vessel_.GetHeader("Set-Cookie"), "b=2");  // one value per name: the last
    EXPECT_STREQ(vessel_.GetHeader("Injected"), "1");
    EXPECT_STREQ(vessel_.GetHeader("Empty"), "");
}

// The table holds twenty names, so H0 to H19 are kept and H20 onward are dropped, while the head
// still parses.
TEST_F(ParseTest, MoreThanTwentyHeaderNamesKeepTheFirstTwenty) {
    std::string head = "HTTP/1.1 204 No Content\r\n";
    for (int i = 0; i < 30; ++i) head += "H" + std::to_string(i) + ": v\r\n";
    EXPECT_EQ(Feed(head + "\r\n"), kParseDone);
    EXPECT_STREQ(vessel_.GetHeader("H19"), "v");
    EXPECT_EQ(vessel_.GetHeader("H20"), nullptr);
}

// 67108865 and hex 4000001 are both 2^26 + 1, so the in-memory bound is at most 67108864 bytes.
// Sixteen F digits overflow a signed 64-bit size. An empty, non-numeric or negative Content-Length
// and an unknown transfer coding are all refused.
TEST(HttpResponseParse, MalformedResponsesAreRefused) {
    const char* cases[] = {
        "HTTP 200\r\n\r\n",                             // head under 14 bytes
        "HTTX/1.1 200 OK\r\n\r\n",                      // not HTTP
        "<html>",                                       // markup before any head
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n",  // a negative length means nothing
        "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\n",  // past the in-memory bound
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4000001\r\n",
    };
    // A fresh vessel and buffer for each case, so nothing one case leaves shapes the next.
    for (const char* text : cases) {
        CHttpVessel vessel;
        vessel.m_state = kVesselAwaitingResponse;
        CByteBuffer raw(1024);
        raw.AppendString(text);
        EXPECT_EQ(CHttpClient::ParseResponse(&vessel, &raw), kParseMalformed) << text;
    }
    // Nothing was asked on a vessel that is not waiting for an answer.
    CHttpVessel idle;
    CByteBuffer raw(1024);
    raw.AppendString("HTTP/1.1 200 OK\r\n\r\n");
    EXPECT_EQ(CHttpClient::ParseResponse(&idle, &raw), kParseMalformed);
}

TEST(HttpResponseParse, OversizedHeadsAndChunkLinesAreRefused) {
    // A head that never ends.
    CHttpVessel vessel;
    vessel.m_state = kVesselAwaitingResponse;
    CByteBuffer raw(1024);
    raw.AppendString("HTTP/1.1 200 OK\r\nX-Long: ");
    std::string filler(4096, 'a');
    int result = kParseMore;
    // Adds 4096 bytes at a time to a header value that never ends. The loop also stops once the
    // buffer has passed kHttpMaxHeadBytes + 4096, so the test ends even if the parser keeps
    // waiting; the expectation after it then fails.
    while (result == kParseMore && raw.GetLength() <= kHttpMaxHeadBytes + 4096) {
        raw.Append(filler.data(), static_cast<int64_t>(filler.size()));
        result = CHttpClient::ParseResponse(&vessel, &raw);
    }
    EXPECT_EQ(result, kParseMalformed);
    // A complete head that is too long.
    CHttpVessel complete;
    complete.m_state = kVesselAwaitingResponse;
    CByteBuffer head(1024);
    // This head is complete, but one line alone is kHttpMaxHeadBytes long, so the bound applies to
    // the head's size and not only to waiting.
    head.AppendString(("HTTP/1.1 200 OK\r\nX: " + std::string(kHttpMaxHeadBytes, 'b') + "\r\n\r\n").c_str());
    EXPECT_EQ(CHttpClient::ParseResponse(&complete, &head), kParseMalformed);
    // A chunk-size line that never ends.
    CHttpVessel chunked;
    chunked.m_state = kVesselAwaitingResponse;
    CByteBuffer chunks(1024);
    // "1;" opens a chunk-size line with an extension, which is fine until the line runs to
    // kHttpMaxChunkLine bytes without a break.
    chunks.AppendString("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;");
    EXPECT_EQ(CHttpClient::ParseResponse(&chunked, &chunks), kParseMore);
    chunks.AppendString(std::string(kHttpMaxChunkLine, 'e').c_str());
    EXPECT_EQ(CHttpClient::ParseResponse(&chunked, &chunks), kParseMalformed);
}

// A user-download owner may announce 100000000 bytes, past the in-memory bound. The body holds
// only the current block, and the test plays the owner by counting the block as delivered and
// emptying it.
TEST(HttpResponseParse, DownloadBodiesMoveOutAsTheyArrive) {
    CBaseCmd download;
    download.m_kind = kCmdUserDownload;
    CHttpVessel vessel;
    vessel.m_state = kVesselAwaitingResponse;
    vessel.SetOwner(&download);
    CByteBuffer raw(1024);
    // Larger than a body held in memory may be: fine for a download.
    raw.AppendString("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n12345");
    EXPECT_EQ(CHttpClient::ParseResponse(&vessel, &raw), kParseMore);
    EXPECT_EQ(vessel.m_body.GetLength(), 5);
    EXPECT_EQ(raw.GetLength(), 0);
    // The owner hands the block out.
    vessel.m_deliveredCount += vessel.m_body.GetLength();
    vessel.m_body.Reset();
    vessel.m_announcedLength = 8;  // as if the length had been 8
    raw.AppendString("678");
    // With 5 delivered, the three bytes "678" bring the total to the 8 set above, and the parse
    // reports done.
    EXPECT_EQ(CHttpClient::ParseResponse(&vessel, &raw), kParseDone);
    EXPECT_EQ(vessel.m_body.GetLength(), 3);

    // Any other owner keeps the bytes in the body as they come (charged as
    // they arrive); bytes past the announced length are no part of it.
    CHttpVessel page;
    page.m_state = kVesselAwaitingResponse;
    CByteBuffer pageRaw(1024);
    pageRaw.AppendString("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nab");
    EXPECT_EQ(CHttpClient::ParseResponse(&page, &pageRaw), kParseMore);
    EXPECT_EQ(page.m_body.GetLength(), 2);
    EXPECT_EQ(pageRaw.GetLength(), 0);
    pageRaw.AppendString("cde");
    EXPECT_EQ(CHttpClient::ParseResponse(&page, &pageRaw), kParseDone);
    EXPECT_EQ(page.m_body.GetLength(), 3);
    EXPECT_EQ(pageRaw.GetLength(), 2);
}

// Framing a hostile or broken server can send: each is damage (or, past
// the announced length, the end of this response), never a whole body.
TEST(HttpResponseParse, FramingFaultsAreNeverTakenForAWholeBody) {
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* what;
        // Zero leaves the vessel without an owner; any other kind is set on one.
        int64_t kind;  // the owner's kind (0: none)
        std::string response;
        int result;
        std::string body;
        std::string left;  // raw bytes left after the response
    } cases[] = {
        {"a head cut just after markup in a header value", 0, "HTTP/1.1 200 OK\r\nX-Tag: a<",
         kParseMore, "", "HTTP/1.1 200 OK\r\nX-Tag: a<"},
        {"chunk data not followed by its line break", 0, chunked + "3\r\nabcXY0\r\n\r\n",
         kParseMalformed, "", ""},
        {"a chunk-size line without digits", 0, chunked + "zz\r\n\r\n", kParseMalformed, "", ""},
        {"an empty chunk-size line", 0, chunked + "\r\n\r\n", kParseMalformed, "", ""},
        {"bytes past Content-Length", 0, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA",
         kParseDone, "ok", "EXTRA"},
        {"bytes past Content-Length of a download", kCmdUserDownload,
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", kParseDone, "ok", "EXTRA"},
        {"bytes after the last chunk", 0, chunked + "2\r\nok\r\n0\r\n\r\nEXTRA", kParseDone, "ok",
         "EXTRA"},
        {"trailer lines end at the empty line", 0, chunked + "2\r\nok\r\n0\r\nX-Sum: 1\r\n\r\n",
         kParseDone, "ok", ""},
    };
    for (const Case& c : cases) {
        CBaseCmd owner;
        owner.m_kind = c.kind;
        CHttpVessel vessel;
        vessel.m_state = kVesselAwaitingResponse;
        if (c.kind) vessel.SetOwner(&owner);
        CByteBuffer raw(1024);
        raw.Append(c.response.data(), static_cast<int64_t>(c.response.size()));
        EXPECT_EQ(CHttpClient::ParseResponse(&vessel, &raw), c.result) << c.what;
        // Refused cases leave body and raw buffer unchecked.
        if (c.result == kParseMalformed) continue;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(vessel.m_body.GetData()),
                              static_cast<size_t>(vessel.m_body.GetLength())),
                  c.body)
            << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.GetData()),
                              static_cast<size_t>(raw.GetLength())),
                  c.left)
            << c.what;
    }
}

// A "<" inside a header value does not end the head as markup at a line start does. The parser
// waits, and the value is joined across reads as "a<b>".
TEST_F(ParseTest, MarkupInAHeaderValueWaitsForTheRestOfTheHead) {
    EXPECT_EQ(Feed("HTTP/1.1 200 OK\r\nX-Tag: a<"), kParseMore);
    EXPECT_EQ(Feed("b>\r\nContent-Length: 2\r\n\r\nok"), kParseDone);
    EXPECT_STREQ(vessel_.GetHeader("X-Tag"), "a<b>");
    EXPECT_EQ(Body(), "ok");
}

// A body of one-byte chunks costs time in proportion to its size, whether
// it comes in one piece or in reads of a few kilobytes.
TEST(HttpResponseParse, ManyTinyChunksParseInOnePass) {
    // 2^20 one-byte chunks, each "1\r\nX\r\n" of 6 bytes, which gives the reserve of 6 per body
    // byte plus room for head and end.
    constexpr int64_t kBodyBytes = int64_t{1} << 20;
    std::string response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    response.reserve(static_cast<size_t>(kBodyBytes) * 6 + 100);
    for (int64_t i = 0; i < kBodyBytes; ++i) {
        response += "1\r\n";
        response += static_cast<char>('a' + i % 26);
        response += "\r\n";
    }
    response += "0\r\n\r\n";
    // Once as a single read of the whole response, once in 4096-byte reads.
    for (int64_t piece : {static_cast<int64_t>(response.size()), int64_t{4096}}) {
        CHttpVessel vessel;
        vessel.m_state = kVesselAwaitingResponse;
        CByteBuffer raw(1024);
        int result = kParseMore;
        // Stops feeding as soon as the result leaves kParseMore.
        for (size_t at = 0; at < response.size() && result == kParseMore; at += piece) {
            size_t n = std::min(static_cast<size_t>(piece), response.size() - at);
            raw.Append(response.data() + at, static_cast<int64_t>(n));
            result = CHttpClient::ParseResponse(&vessel, &raw);
        }
        ASSERT_EQ(result, kParseDone) << piece;
        EXPECT_EQ(vessel.m_body.GetLength(), kBodyBytes);
        // The last index is 1048575, and 1048575 % 26 is 21, so the final byte must be 'v'.
        EXPECT_EQ(vessel.m_body.GetData()[kBodyBytes - 1], 'a' + (kBodyBytes - 1) % 26);
    }
}

// Names match in any case. Each Set-Cookie value is appended to m_setCookies with a trailing line
// feed, while the header table keeps only the last.
TEST_F(ParseTest, EverySetCookieOfTheHeadIsKept) {
    EXPECT_EQ(Feed("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nset-cookie: b=2\r\n"
                   "Content-Length: 0\r\n\r\n"),
              kParseDone);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vessel_.m_setCookies.GetData()),
                          static_cast<size_t>(vessel_.m_setCookies.GetLength())),
              "a=1; Path=/\nb=2\n");
    EXPECT_STREQ(vessel_.GetHeader("Set-Cookie"), "b=2");  // the table keeps the last
}

// A body held in memory is the application's that asked for it: charged as
// its bytes arrive (the block that holds them), whatever its framing, and
// refused as soon as it would pass the ceiling, with no more of it kept
// than fitted; a body of announced length is charged whole as its head
// arrives, so one that cannot fit is refused before any of it is held. The
// charge goes back with the body.
TEST(HttpResponseParse, ABodyHeldInMemoryIsChargedAsItArrivesAndRefusedAtTheCeiling) {
    // The ceiling is saved here and restored at the end, since it is shared by every test that
    // uses the ledger.
    const uint64_t ceiling = AppLedger_Ceiling();
    // Leaves 256 KiB above the reserve. With 100 KiB pieces, 1000000 announced is refused at once,
    // 200 KiB announced fits in two pieces, and unannounced bodies pass it on the third (300 KiB).
    AppLedger_SetCeiling(kAppLedgerReserve + (uint64_t{256} << 10));
    AppLedger_SetCurrent("body-charge");
    const int32_t app = AppLedger_Current();
    const uint64_t before = AppLedger_Bytes(app);
    const std::string piece(100 << 10, 'p');
    // hex(1000000) gives "f4240" and hex(102400) gives "19000", as chunk-size lines are written.
    auto hex = [](size_t n) {
        char text[24];
        snprintf(text, sizeof text, "%zx", n);
        return std::string(text);
    };
    struct Case {
        const char* name;
        std::string head;
        std::string framed;  // one piece as the framing sends it
        int pieces;          // the piece the answer ends at
        int result;
    } cases[] = {
        {"announced past the ceiling", "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n",
         piece, 1, kParseMalformed},
        {"announced within it",
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(2 * piece.size()) + "\r\n\r\n",
         piece, 2, kParseDone},
        {"one large chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                hex(1000000) + "\r\n",
         piece, 3, kParseMalformed},
        {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
         hex(piece.size()) + "\r\n" + piece + "\r\n", 3, kParseMalformed},
        {"until the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", piece, 3,
         kParseMalformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBaseCmd owner;
        owner.m_kind = kCmdResource;
        // Ties the owner's charge to this application, so the body's block is counted against it.
        ASSERT_TRUE(owner.m_charge.SetFor(app, 0));
        CHttpVessel vessel;
        vessel.m_state = kVesselAwaitingResponse;
        vessel.SetOwner(&owner);
        CByteBuffer raw(1024);
        raw.Append(c.head.data(), static_cast<int64_t>(c.head.size()));
        int result = kParseMore;
        int fed = 0;
        // At most ten pieces, one framed piece appended and parsed per turn.
        while (result == kParseMore && fed < 10) {
            raw.Append(c.framed.data(), static_cast<int64_t>(c.framed.size()));
            result = CHttpClient::ParseResponse(&vessel, &raw);
            ++fed;
            if (result != kParseMalformed) {
                EXPECT_GE(vessel.m_body.GetCapacity(), vessel.m_body.GetLength());
                // After each accepted piece the application's growth equals the body's block
                // capacity, and the raw buffer keeps under 64 bytes, so nearly everything received
                // is already in the charged body.
                EXPECT_EQ(AppLedger_Bytes(app) - before,
                          static_cast<uint64_t>(vessel.m_body.GetCapacity()))
                    << "the body's block charged as it arrived, piece " << fed;
                EXPECT_LT(raw.GetLength(), 64) << "nothing waits uncharged";
            }
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(fed, c.pieces);
        // Even when refused, no more than 256 KiB was ever allocated for the body.
        EXPECT_LE(vessel.m_body.GetCapacity(), int64_t{256} << 10);
        // Resetting the vessel frees the body, and the ledger must return to its starting count.
        vessel.Reset();
        EXPECT_EQ(AppLedger_Bytes(app), before) << "the charge went back with the body";
    }
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}
