/*
 * Tests HttpClient::POST_upLoad against scripted RawServer replies and against the local peer
 * host. They check the exact multipart request, how the upload name keeps a file's extension,
 * which replies count as failures, local errors that never connect, cancelling an upload under
 * way, and a large file stored unchanged. HttpUploadTest writes its files into a per-process
 * temporary folder, which TearDown removes. Each test points client_.port at a fresh server's port
 * before calling the upload.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "connection/http_client.h"
#include "connection/file_test_util.h"
#include "connection/http_test_util.h"
#include "framework/base/string_util.h"

namespace {

using http_test::RawReply;
using http_test::RawServer;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The fixed seed 42 makes equal sizes give equal bytes. The bytes cover all 256 values, CR, LF and
// zero among them, so the body has to pass through unchanged.
std::string RandomBytes(std::size_t size) {
  std::mt19937 random(42);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Content-Length always matches the body, so OkReply("[]") carries Content-Length: 2. The reason
// phrase is just X; only the status code varies.
std::string OkReply(const std::string& body, int status = 200) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

class HttpUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps separate test processes apart. dir.with.dot gives a folder
    // whose name has dots, for the extension cases.
    folder_ = fs::temp_directory_path() / ("http_upload_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_ / "dir.with.dot");
    client_.host = "127.0.0.1";
    client_.SetTimeouts(2000ms, 2000ms);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string MakeFile(const std::string& name, const std::string& bytes) {
    fs::path path = folder_ / name;
    // The temporary ofstream is flushed and closed at the end of this statement, before the path
    // is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  fs::path folder_;
  HttpClient client_;
};

TEST_F(HttpUploadTest, SendsTheMultipartRequest) {
  RawServer server(RawReply{{OkReply("{\"code\":1,\"data\":[\"/upload/1.png\"]}")}});
  client_.port = static_cast<uint16_t>(server.port());
  // 2 * 16384 + 100 bytes spans two whole 16384-byte blocks and part of a third.
  std::string content = RandomBytes(2 * 16384 + 100);
  EXPECT_EQ(client_.POST_upLoad(MakeFile("photo.png", content)), L"/upload/1.png");

  std::string request = server.LastRequest();
  // The request is split at the first blank line. The head is compared whole, and its
  // Content-Length must equal the length of the body the server received.
  std::size_t head_end = request.find("\r\n\r\n") + 4;
  std::string head = request.substr(0, head_end);
  std::string body = request.substr(head_end);
  EXPECT_EQ(head,
            "POST /lumora/chat/uploadImage HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAccept: */*\r\n"
            "Pragma: no-cache\r\nContent-Type: multipart/form-data; boundary=71b23e4066ed\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n");
  std::smatch name;
  // The name is digits, optionally followed by .png. Group 2 must be .png, and group 1, read as
  // milliseconds, must be above the constant.
  ASSERT_TRUE(std::regex_search(body, name, std::regex("filename=\"([0-9]+)(\\.png)?\"")));
  EXPECT_EQ(name[2].str(), ".png");
  EXPECT_GT(std::stoll(name[1].str()), 1600000000000LL);  // milliseconds since 1970
  // rfind with position 0 returns 0 only when the body starts with the cache field part.
  EXPECT_EQ(body.rfind("--71b23e4066ed\r\nContent-Disposition: form-data; name=\"cache\"\r\n"
                       "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n1\r\n",
                       0),
            0u);
  // The file part must carry content unchanged and end with the closing boundary.
  EXPECT_NE(body.find("\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--71b23e4066ed--\r\n"),
            std::string::npos);
}

// Only the file name's own extension is kept, with its case intact as in .JPG. A dot in the
// folder, a quote, an 11-letter extension or a leading-dot name all give no extension.
TEST_F(HttpUploadTest, UploadNameTakesOnlyAPlainExtensionOfTheFileName) {
  struct Case {
    const char* name;
    std::string file;
    std::string extension;
  } cases[] = {
      {"plain", "a.JPG", ".JPG"},
      {"dot in the folder only", "dir.with.dot/noext", ""},
      {"odd extension", "a.p\"ng", ""},
      {"long extension", "a.abcdefghijk", ""},
      {"hidden file", ".profile", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh server, so LastRequest holds only that case's request.
    RawServer server(RawReply{{OkReply("[\"/upload/x\"]")}});
    client_.port = static_cast<uint16_t>(server.port());
    ASSERT_EQ(client_.POST_upLoad(MakeFile(c.file, "data")), L"/upload/x");
    std::smatch name;
    std::string request = server.LastRequest();
    // The group takes everything after the digits up to the closing quote, so an empty group means
    // no extension was added.
    ASSERT_TRUE(std::regex_search(request, name, std::regex("filename=\"[0-9]+([^\"]*)\"")));
    EXPECT_EQ(name[1].str(), c.extension);
  }
}

// Only the first two cases yield an address. The other shapes, a 500 status, a body shorter than
// its Content-Length and brackets found only in a header give the format error. No reply at all,
// or silence, gives ERROR:-1.
TEST_F(HttpUploadTest, RepliesWithoutAnAddressAreFailures) {
  struct Case {
    const char* name;
    RawReply reply;
    std::wstring expected;
  } cases[] = {
      {"object with array", RawReply{{OkReply("{\"code\":1,\"data\":[\"/upload/a.png\"]}")}}, L"/upload/a.png"},
      {"bare array", RawReply{{OkReply("[\"/upload/b.png\"]")}}, L"/upload/b.png"},
      {"empty array", RawReply{{OkReply("[]")}}, L"ERROR: Invalid response format"},
      {"one character", RawReply{{OkReply("[x]")}}, L"ERROR: Invalid response format"},
      {"empty address", RawReply{{OkReply("[\"\"]")}}, L"ERROR: Invalid response format"},
      {"number", RawReply{{OkReply("{\"data\":[1]}")}}, L"ERROR: Invalid response format"},
      {"object without array", RawReply{{OkReply("{\"code\":0,\"msg\":\"no\"}")}}, L"ERROR: Invalid response format"},
      {"status 500", RawReply{{OkReply("[\"/upload/c.png\"]", 500)}}, L"ERROR: Invalid response format"},
      {"cut reply", RawReply{{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n[\"/up"}}, L"ERROR: Invalid response format"},
      {"bracket in a header", RawReply{{"HTTP/1.1 200 OK\r\nX-A: [\"h\"]\r\nContent-Length: 2\r\n\r\n{}"}},
       L"ERROR: Invalid response format"},
      {"nothing", RawReply{{}}, L"ERROR:-1"},
      {"silence past the time-out", RawReply{{}, 0ms, true}, L"ERROR:-1"},
      // The same limit on the whole reply as every other exchange.
      {"a byte now and then, past the reply limit", http_test::Dribble(OkReply("[\"/upload/d.png\"]")),
       L"ERROR: Reply timed out"},
  };
  // The Dribble reply is 74 bytes sent 100 ms apart, about 7.3 s in all. Each gap stays under the
  // 300 ms limit, but the whole reply runs past 1000 ms.
  client_.SetTimeouts(2000ms, 300ms, 1000ms);
  std::string file = MakeFile("a.png", "png bytes");
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // RawServer takes its reply by value, so c.reply is copied and the cases array is left as it
    // was.
    RawServer server(c.reply);
    client_.port = static_cast<uint16_t>(server.port());
    EXPECT_EQ(client_.POST_upLoad(file), c.expected);
  }
}

TEST_F(HttpUploadTest, LocalFailuresNeedNoConnection) {
  RawServer server(RawReply{{OkReply("[\"/upload/x\"]")}});
  client_.port = static_cast<uint16_t>(server.port());
  // The missing file, the empty file, the folder and the FIFO below must all fail before any
  // connection, which connections() == 0 confirms afterwards.
  EXPECT_EQ(client_.POST_upLoad((folder_ / "missing.png").string()), L"ERROR: Failed to open file");
  EXPECT_EQ(client_.POST_upLoad(MakeFile("empty.png", "")), L"ERROR: Invalid file size");
  EXPECT_EQ(client_.POST_upLoad(folder_.string()), L"ERROR: Failed to open file");
  // A named pipe with no writer once made the upload wait forever.
  std::string fifo = (folder_ / "pipe.png").string();
  // A blocking open of a FIFO for reading waits for a writer, so getting an answer here at all
  // shows the upload does not wait on it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(client_.POST_upLoad(fifo), L"ERROR: Failed to open file");
  EXPECT_EQ(server.connections(), 0);

  client_.port = static_cast<uint16_t>(http_test::UnusedPort());
  // A refused connection only has to give some text starting with ERROR:; the exact code is not
  // fixed.
  std::wstring refused = client_.POST_upLoad(MakeFile("a.png", "x"));
  EXPECT_EQ(refused.rfind(L"ERROR:", 0), 0u);
}

// A send of the window's upload road ends within a moment of its cancel
// flag, whether the service holds back its reply or reads nothing of the
// body.
TEST_F(HttpUploadTest, ACancelEndsTheUploadUnderWay) {
  // In "reply held back", the server reads the 100-byte request and then stays silent, so the
  // client is waiting for a reply. In "body never read", 16 << 20 bytes (16 MiB) fill both
  // sockets' buffers, so the client is blocked while sending.
  struct Case {
    const char* name;
    RawReply reply;
    std::size_t file_size;
  } cases[] = {
      {"reply held back", RawReply{{}, 0ms, true}, 100},
      // Larger than the socket buffers.
      {"body never read", RawReply{{}, 0ms, false, true}, 16 << 20},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.reply);
    client_.port = static_cast<uint16_t>(server.port());
    const std::string file = MakeFile("up.bin", RandomBytes(c.file_size));
    std::atomic<bool> cancel{false};
    // The client keeps a pointer to cancel, which lives only for this loop pass.
    client_.SetCancel(&cancel);
    std::wstring answer;
    {
      // The flag is raised once the server has recorded the request, or for never_read once it has
      // accepted the connection. The scope ends after POST_upLoad returns, so the flag thread is
      // joined before the next case.
      http_test::SetFlagWhen exit(
          [&server, &c] { return c.reply.never_read ? server.connections() > 0 : !server.LastRequest().empty(); },
          &cancel);
      answer = client_.POST_upLoad(file);
    }
    EXPECT_EQ(answer, L"ERROR: Cancelled");
  }
}

class HttpUploadPeerTest : public http_test::PeerClientTest {};

TEST_F(HttpUploadPeerTest, ALargeFileIsStoredByteForByte) {
  // 20 MiB of seeded bytes go into the peer's data folder and are uploaded through the real
  // service.
  fs::path source = peer_.data_dir() / "big_upload.mp4";
  std::string content = RandomBytes(20 * 1024 * 1024);
  std::ofstream(source, std::ios::binary) << content;

  std::wstring address = client_.POST_upLoad(source.string());
  ASSERT_EQ(address.rfind(L"/upload/", 0), 0u) << nbase::UTF16ToUTF8(address);
  // substr(1) drops the address's leading slash, so /upload/x.mp4 is read from
  // data_dir/media/upload/x.mp4.
  fs::path stored = peer_.data_dir() / "media" / nbase::UTF16ToUTF8(address).substr(1);
  EXPECT_EQ(fs::file_size(stored), content.size());
  EXPECT_TRUE(connection_test::ReadWholeFile(stored) == content);
  EXPECT_EQ(fs::path(nbase::UTF16ToUTF8(address)).extension(), ".mp4");
}

TEST_F(HttpUploadPeerTest, AnEmptyArrayFromTheServiceIsAFailure) {
  peer::ScriptedFault fault;
  // kRaw on the upload path makes the peer answer with raw_reply, here a 200 reply carrying an
  // empty array.
  fault.fault = peer::ReplyFault::kRaw;
  fault.path_prefix = "/lumora/chat/uploadImage";
  fault.raw_reply = OkReply("[]");
  peer_.state().AddFault(fault);
  fs::path source = peer_.data_dir() / "a.png";
  std::ofstream(source, std::ios::binary) << "png";
  EXPECT_EQ(client_.POST_upLoad(source.string()), L"ERROR: Invalid response format");
}

}  // namespace
