/*
 * Feeds whole raw replies to ParseHttpReply with a flag that says whether the peer has closed.
 * Each test checks the returned state and, on kComplete, the status, decoded body and head. A
 * reply is incomplete while more bytes could still finish it and malformed when none could. A body
 * with neither a length nor chunking ends only at close. Interim 1xx heads other than 101 are
 * skipped, so head and status belong to the final answer, and FindHeader searches that head
 * ignoring case.
 */
#include "connection/http_reply.h"

#include <gtest/gtest.h>

namespace {

using net::HttpReplyState;

// Status and body are checked only when the expected state is kComplete.
struct ReplyCase {
  const char* name;
  std::string raw;
  bool closed;
  HttpReplyState state;
  int status;
  std::string body;
};

TEST(HttpReplyTest, FramingCases) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  // Worked framings: Content-Length 2 over "hello" keeps "he" and ignores the rest; chunk size 1a
  // or 1A is hex 26, the length of the alphabet; a chunk declared as 2 but followed by "abc" is
  // malformed because its data must end in CRLF; a folded ordinary header is accepted but a folded
  // Content-Length is malformed; a four-digit status fails; and chunking wins over a
  // Content-Length sent with it.
  const ReplyCase cases[] = {
      {"content length exact", ok + "Content-Length: 5\r\n\r\nhello", false, HttpReplyState::kComplete, 200, "hello"},
      {"content length, extra bytes ignored", ok + "Content-Length: 2\r\n\r\nhello", false,
       HttpReplyState::kComplete, 200, "he"},
      {"content length not reached yet", ok + "Content-Length: 9\r\n\r\nhello", false,
       HttpReplyState::kIncomplete, 0, ""},
      {"content length cut by close", ok + "Content-Length: 9\r\n\r\nhello", true, HttpReplyState::kIncomplete, 0,
       ""},
      {"bad content length", ok + "Content-Length: 5x\r\n\r\nhello", true, HttpReplyState::kMalformed, 0, ""},
      {"header name in other case", ok + "content-length: 3\r\n\r\nabcdef", false, HttpReplyState::kComplete, 200,
       "abc"},
      {"chunked lower case", ok + "Transfer-Encoding: chunked\r\n\r\n1a\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n",
       false, HttpReplyState::kComplete, 200, "abcdefghijklmnopqrstuvwxyz"},
      {"chunked upper case sizes",
       ok + "Transfer-Encoding: chunked\r\n\r\n1A\r\nabcdefghijklmnopqrstuvwxyz\r\nB\r\n{\"code\":1}\n\r\n0\r\n\r\n", false,
       HttpReplyState::kComplete, 200, "abcdefghijklmnopqrstuvwxyz{\"code\":1}\n"},
      {"chunk data that looks like a size line survives",
       ok + "Transfer-Encoding: chunked\r\n\r\n6\r\n\r\nab\r\n\r\n0\r\n\r\n", false, HttpReplyState::kComplete, 200,
       "\r\nab\r\n"},
      {"chunk extension and trailer", ok + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nT: 1\r\n\r\n",
       false, HttpReplyState::kComplete, 200, "abc"},
      {"chunked without the last chunk", ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", true,
       HttpReplyState::kIncomplete, 0, ""},
      {"chunk size not hex", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", true,
       HttpReplyState::kMalformed, 0, ""},
      {"chunk longer than announced", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", true,
       HttpReplyState::kMalformed, 0, ""},
      {"body until close", ok + "Server: x\r\n\r\n{\"a\":1}", true, HttpReplyState::kComplete, 200, "{\"a\":1}"},
      {"body until close, still open", ok + "Server: x\r\n\r\n{\"a\":1}", false, HttpReplyState::kIncomplete, 0, ""},
      {"status 500 with json", "HTTP/1.1 500 Internal\r\nContent-Length: 10\r\n\r\n{\"code\":0}", false,
       HttpReplyState::kComplete, 500, "{\"code\":0}"},
      {"no reason phrase", "HTTP/1.0 404\r\nContent-Length: 0\r\n\r\n", false, HttpReplyState::kComplete, 404, ""},
      {"status with four digits", "HTTP/1.1 2000 OK\r\n\r\n", true, HttpReplyState::kMalformed, 0, ""},
      {"status 200 only inside the reason", "HTTP/1.1 401 not 200\r\nContent-Length: 0\r\n\r\n", false,
       HttpReplyState::kComplete, 401, ""},
      {"not http at all", "{\"code\":1,\"data\":{}}", true, HttpReplyState::kMalformed, 0, ""},
      {"header line without colon", ok + "garbage\r\n\r\n", true, HttpReplyState::kMalformed, 0, ""},
      {"headers not finished", ok + "Content-Length: 2\r\n", true, HttpReplyState::kIncomplete, 0, ""},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, HttpReplyState::kComplete, 204, ""},
      {"interim 103 before the answer",
       "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n" + ok + "Content-Length: 2\r\n\r\n{}", false,
       HttpReplyState::kComplete, 200, "{}"},
      {"two interim heads", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n" + ok + "\r\nab", true,
       HttpReplyState::kComplete, 200, "ab"},
      {"only an interim head so far", "HTTP/1.1 100 Continue\r\n\r\n", false, HttpReplyState::kIncomplete, 0, ""},
      {"only an interim head, then close", "HTTP/1.1 103 Early Hints\r\n\r\n", true, HttpReplyState::kIncomplete, 0,
       ""},
      {"interim head then garbage", "HTTP/1.1 100 Continue\r\n\r\n{\"code\":1}\r\n\r\n", true,
       HttpReplyState::kMalformed, 0, ""},
      // Nothing here asks to switch protocols: a 101 is the answer, not a step.
      {"switch nobody asked for", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n" + ok + "\r\nab", true,
       HttpReplyState::kComplete, 101, ""},
      {"chunked wins over content length",
       ok + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", false,
       HttpReplyState::kComplete, 200, "hello"},
      {"folded header line", ok + "X-A: one\r\n\t two\r\nContent-Length: 2\r\n\r\n{}", false,
       HttpReplyState::kComplete, 200, "{}"},
      {"folded content length", ok + "Content-Length: 1\r\n 0\r\n\r\n0123456789", true, HttpReplyState::kMalformed,
       0, ""},
      {"fold right after the status line", ok + " X-A: 1\r\nContent-Length: 2\r\n\r\n{}", true,
       HttpReplyState::kMalformed, 0, ""},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh HttpReply for each case, so fields set by one case cannot satisfy the checks of a
    // later one.
    net::HttpReply reply;
    HttpReplyState state = net::ParseHttpReply(c.raw, c.closed, &reply);
    EXPECT_EQ(state, c.state);
    if (state == HttpReplyState::kComplete) {
      EXPECT_EQ(reply.status, c.status);
      EXPECT_EQ(reply.body, c.body);
      // Every complete head must end with the blank line, even after interim heads were skipped or
      // folded lines were joined.
      EXPECT_EQ(reply.head.substr(reply.head.size() - 4), "\r\n\r\n");
    }
  }
}

TEST(HttpReplyTest, TheHeadIsTheAnswersOwnWithFoldedLinesJoined) {
  net::HttpReply reply;
  // The 103 head is dropped and the folded "\t two" line is joined to X-A, so the stored head
  // differs from the bytes received.
  ASSERT_EQ(net::ParseHttpReply("HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
                                "HTTP/1.1 200 OK\r\nX-A: one\r\n\t two\r\nContent-Length: 2\r\n\r\n{}",
                                false, &reply),
            HttpReplyState::kComplete);
  // The line break and leading whitespace of the fold become a single space.
  EXPECT_EQ(reply.head, "HTTP/1.1 200 OK\r\nX-A: one two\r\nContent-Length: 2\r\n\r\n");
  EXPECT_EQ(net::FindHeader(reply.head, "X-A"), "one two");
}

TEST(HttpReplyTest, FindsHeadersByNameIgnoringCase) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type:  text/plain \r\nX-A: 1\r\n\r\n";
  // Lookup ignores case and strips the spaces on both sides of the value.
  EXPECT_EQ(net::FindHeader(head, "content-type"), "text/plain");
  EXPECT_EQ(net::FindHeader(head, "X-A"), "1");
  // An absent header gives empty text, the same as a header whose value is empty.
  EXPECT_EQ(net::FindHeader(head, "X-B"), "");
}

}  // namespace
