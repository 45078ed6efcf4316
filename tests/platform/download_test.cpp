/*
 * Tests DownloadFile against two local servers. One is an https host whose certificate only its
 * own CA file vouches for; the other is a plain-http host that serves whatever status, body or raw
 * reply a test sets. Each test scripts the server first, calls DownloadFile, then checks the
 * DownloadResult and what is left on disk. A failed, refused or cancelled transfer must leave an
 * existing target byte for byte and add no file, which RegularFiles counts. EndTransfers holds
 * back every later transfer until ResumeTransfers, so the test that calls it resumes again from a
 * destructor.
 */
#include "platform/download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/file_size_limit_test_util.h"
#include "peer/peer_host.h"
#include "peer/peer_update_host.h"
#include "platform/local_name.h"
#include "platform/temp_folder_test_util.h"

namespace {

namespace fs = std::filesystem;
using platform::DownloadFile;
using platform::DownloadOptions;
using platform::DownloadResult;
using platform_test::ReadBytes;
using platform_test::WriteBytes;

// Counts only the entries directly in the folder that are regular files, without descending. After
// a failed transfer a leftover temporary part would raise the count, so tests compare it with 0 or
// with the one file they wrote themselves.
int RegularFiles(const fs::path& folder) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  return files;
}

// Media over https from the local service host, whose certificate only the
// CA file it writes vouches for.
class DownloadHttpsTest : public ::testing::Test {
 protected:
  // Fails the test in SetUp if the host cannot start, so no test runs against a dead server;
  // options_ carries the CA file so every https call in this fixture can verify the host.
  void SetUp() override {
    ASSERT_TRUE(peer_.Start(peer::PeerOptions{}));
    options_.ca_file = peer_.ca_file().string();
    media_ = peer_.media_base_url();
    rest_ = "http://127.0.0.1:" + std::to_string(peer_.rest_port());
    // Takes the first agent's avatar path, so the host state needs at least one agent; its first
    // character is dropped to join it under the media folder.
    avatar_ = peer_.state().Agents().front().avatar;
    // expected_ is the served file read straight from disk; the assertion below rules out a
    // download comparing equal to an empty file.
    expected_ = ReadBytes(peer_.data_dir() / "media" / avatar_.substr(1));
    ASSERT_FALSE(expected_.empty());
  }
  void TearDown() override { peer_.Stop(); }

  // media picks which side of the host the fault hits, the https media side or the http rest side;
  // raw is the literal reply used by kRaw.
  void AddFault(peer::ReplyFault kind, bool media, const std::string& raw = std::string()) {
    peer::ScriptedFault fault;
    fault.fault = kind;
    fault.media = media;
    fault.raw_reply = raw;
    // Only a trickle gets 100 ms between pieces, slow enough that a cancel set from another thread
    // lands while the body is still arriving.
    fault.delay_ms = kind == peer::ReplyFault::kTrickle ? 100 : 0;
    peer_.state().AddFault(fault);
  }

  peer::PeerHost peer_;
  platform_test::TempFolder folder_;
  DownloadOptions options_;
  std::string media_, rest_, avatar_, expected_;
};

// A good transfer gives status 200, an empty reason and the exact bytes, and the host saw the
// client's User-Agent on its last request.
TEST_F(DownloadHttpsTest, FetchesFromAServerTheCaFileVouchesFor) {
  auto outcome = DownloadFile(media_ + avatar_, folder_.path() / "a.png", options_);
  ASSERT_TRUE(outcome.ok()) << outcome.reason;
  EXPECT_EQ(outcome.http_status, 200);
  EXPECT_TRUE(outcome.reason.empty());
  EXPECT_EQ(ReadBytes(folder_.path() / "a.png"), expected_);
  auto seen = peer_.state().Requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().Header("User-Agent"), "DiduVO/1.0");
}

TEST_F(DownloadHttpsTest, RefusesAServerWhoseCertificateIsNotTrusted) {
  // With no CA file the host's certificate has nothing to vouch for it, so the handshake fails and
  // this counts as a network error, not an HTTP status.
  options_.ca_file.clear();
  auto outcome = DownloadFile(media_ + avatar_, folder_.path() / "a.png", options_);
  EXPECT_EQ(outcome.result, DownloadResult::kNetworkError);
  EXPECT_FALSE(outcome.reason.empty());
  EXPECT_FALSE(fs::exists(folder_.path() / "a.png"));
  // Zero files shows the refused connection left no temporary part either.
  EXPECT_EQ(RegularFiles(folder_.path()), 0);
}

TEST_F(DownloadHttpsTest, FailedTransfersNeverBecomeAFile) {
  const std::string page = "<html>not found</html>";
  // Each case names the server fault, whether it hits the media side, the raw reply, the address
  // and the result every failed call must give.
  struct Case {
    const char* name;
    peer::ReplyFault fault;
    bool media;
    std::string raw;
    std::string url;
    DownloadResult expected;
  } cases[] = {
      {"error page over https", peer::ReplyFault::kRaw, true,
       "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page,
       media_ + avatar_, DownloadResult::kHttpStatus},
      {"body cut off over https", peer::ReplyFault::kCutReply, true, "", media_ + avatar_,
       DownloadResult::kNetworkError},
      {"status 500 over http", peer::ReplyFault::kStatus500Json, false, "", rest_ + "/lumora/mall/kefu/getGoods?",
       DownloadResult::kHttpStatus},
      {"no reply over http", peer::ReplyFault::kNoReply, false, "", rest_ + "/lumora/x.png",
       DownloadResult::kNetworkError},
      {"missing file", peer::ReplyFault::kNone, true, "", media_ + "/images/none.png", DownloadResult::kHttpStatus},
      {"not a web address", peer::ReplyFault::kNone, false, "", "file:///etc/passwd", DownloadResult::kBadUrl},
      {"relative address", peer::ReplyFault::kNone, false, "", avatar_, DownloadResult::kBadUrl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults stay on the host state, so each case clears the previous one before adding its own;
    // kNone cases run against the unscripted server.
    peer_.state().ClearFaults();
    if (c.fault != peer::ReplyFault::kNone) AddFault(c.fault, c.media, c.raw);
    // An older good copy is kept rather than replaced by a broken one.
    WriteBytes(folder_.path() / "keep.png", "old");
    // The same failing address is tried over an existing keep.png, which must still read "old",
    // and then to a fresh name, which must not appear.
    EXPECT_EQ(DownloadFile(c.url, folder_.path() / "keep.png", options_).result, c.expected);
    EXPECT_EQ(ReadBytes(folder_.path() / "keep.png"), "old");
    EXPECT_EQ(DownloadFile(c.url, folder_.path() / "new.png", options_).result, c.expected);
    EXPECT_FALSE(fs::exists(folder_.path() / "new.png"));
  }
  // No temporary files are left behind either.
  EXPECT_EQ(RegularFiles(folder_.path()), 1);
}

// The exit of a window sets the cancel flag of the transfers on its roads
// from another thread: the one under way ends while the server is still
// sending, and leaves no file behind.
TEST_F(DownloadHttpsTest, ACancelEndsATransferUnderWay) {
  // The trickle keeps the server sending, so the transfer is still under way when the flag is set.
  AddFault(peer::ReplyFault::kTrickle, true);
  std::atomic<bool> cancel{false};
  options_.cancel = &cancel;
  // This thread spins until the host reports a trickle has begun and only then sets the flag, so
  // the cancel comes mid-body rather than before the connection.
  std::thread exit([this, &cancel] {
    while (peer_.state().TricklesBegun() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cancel = true;
  });
  auto outcome = DownloadFile(media_ + avatar_, folder_.path() / "a.png", options_);
  exit.join();
  EXPECT_EQ(outcome.result, DownloadResult::kCancelled);
  // No finished trickle means the client stopped reading before the server had sent everything.
  EXPECT_EQ(peer_.state().TricklesFinished(), 0u);
  EXPECT_EQ(RegularFiles(folder_.path()), 0);
}

// The program's end: a transfer nobody cancelled ends while the server is
// still sending, and none starts afterwards, until transfers resume.
TEST_F(DownloadHttpsTest, TheProgramsEndEndsEveryTransfer) {
  // The destructor calls ResumeTransfers on any exit from the test, so a failed check cannot leave
  // transfers ended for later tests in the process.
  struct Resume {
    ~Resume() { platform::ResumeTransfers(); }
  } resume;
  AddFault(peer::ReplyFault::kTrickle, true);
  platform::DownloadOutcome held;
  // The transfer runs on its own thread because EndTransfers is called from this one while that
  // transfer is still receiving.
  std::thread road([this, &held] { held = DownloadFile(media_ + avatar_, folder_.path() / "a.png", options_); });
  while (peer_.state().TricklesBegun() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // Called with a bound of 30 seconds; the test expects true once the held transfer has ended, and
  // joins that thread only afterwards.
  EXPECT_TRUE(platform::EndTransfers(std::chrono::seconds(30)));
  road.join();
  EXPECT_EQ(held.result, DownloadResult::kCancelled);
  EXPECT_EQ(peer_.state().TricklesFinished(), 0u);
  // The media request count is taken before the next call to prove that, after EndTransfers, a new
  // download is cancelled without asking the server at all.
  const std::size_t asked = peer_.state().CountMediaRequests(avatar_);
  EXPECT_EQ(DownloadFile(media_ + avatar_, folder_.path() / "b.png", options_).result, DownloadResult::kCancelled);
  EXPECT_EQ(peer_.state().CountMediaRequests(avatar_), asked);
  EXPECT_EQ(RegularFiles(folder_.path()), 0);

  // Resuming and dropping the trickle fault lets an ordinary download succeed again, so ending
  // transfers does not last beyond ResumeTransfers.
  platform::ResumeTransfers();
  peer_.state().ClearFaults();
  EXPECT_TRUE(DownloadFile(media_ + avatar_, folder_.path() / "c.png", options_).ok());
}

// Plain http from the update host, which serves whatever status, size or
// breakage a test sets.
class DownloadHttpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.Start()); }
  void TearDown() override { host_.Stop(); }

  // Every request goes to the loopback address on the host's own port, over plain http.
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(host_.port()) + path; }

  peer::PeerUpdateHost host_;
  platform_test::TempFolder folder_;
};

// Each case sets /file on the host and downloads it over a target reset to "old". Only a kOk
// result may replace it with the 1000-byte body; any other result must leave "old" and no second
// file.
TEST_F(DownloadHttpTest, SuccessStatusCapAndRedirectRules) {
  const std::string body(1000, 'x');
  auto with_status = [&body](int status) {
    peer::UpdateResource resource;
    resource.status = status;
    resource.body = body;
    return resource;
  };
  auto raw = [](const std::string& reply) {
    peer::UpdateResource resource;
    resource.raw_reply = reply;
    return resource;
  };
  // Builds options with only max_bytes set. The 1000-byte body passes at a cap of 1000 and fails
  // at 999, so the cap admits a body exactly its size.
  auto cap = [](std::uint64_t bytes) {
    DownloadOptions options;
    options.max_bytes = bytes;
    return options;
  };
  DownloadOptions only_200;
  only_200.require_status_200 = true;
  DownloadOptions no_redirects;
  // max_redirects 0 turns a 302 that would be followed into a kHttpStatus result.
  no_redirects.max_redirects = 0;
  // Without Content-Length the cap can only be enforced while the body arrives.
  const std::string unsized = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
  struct Case {
    const char* name;
    peer::UpdateResource resource;
    DownloadOptions options;
    DownloadResult expected;
  } cases[] = {
      {"200", with_status(200), {}, DownloadResult::kOk},
      {"201 is a success", with_status(201), {}, DownloadResult::kOk},
      {"201 when only 200 will do", with_status(201), only_200, DownloadResult::kHttpStatus},
      {"302 without a place to go", with_status(302), {}, DownloadResult::kHttpStatus},
      {"exactly at the cap", with_status(200), cap(1000), DownloadResult::kOk},
      {"announced over the cap", with_status(200), cap(999), DownloadResult::kTooLarge},
      {"streamed over the cap", raw(unsized), cap(999), DownloadResult::kTooLarge},
      {"streamed under the cap", raw(unsized), cap(4096), DownloadResult::kOk},
      {"redirect within http", raw("HTTP/1.1 302 Found\r\nLocation: /body\r\nContent-Length: 0\r\n\r\n"), {},
       DownloadResult::kOk},
      {"redirect to a local file",
       raw("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n"), {},
       DownloadResult::kNetworkError},
      {"redirect when none are followed", raw("HTTP/1.1 302 Found\r\nLocation: /body\r\nContent-Length: 0\r\n\r\n"),
       no_redirects, DownloadResult::kHttpStatus},
  };
  // /body is the place the redirect cases point to, and it serves the same 1000-byte body, so a
  // followed redirect still gives kOk and the expected bytes.
  host_.SetResource("/body", with_status(200));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.SetResource("/file", c.resource);
    fs::path target = folder_.path() / "file.bin";
    WriteBytes(target, "old");
    auto outcome = DownloadFile(Url("/file"), target, c.options);
    EXPECT_EQ(outcome.result, c.expected) << outcome.reason;
    // The file holds the body only on kOk; every other result must have left the "old" content in
    // place.
    EXPECT_EQ(ReadBytes(target), c.expected == DownloadResult::kOk ? body : "old");
    EXPECT_EQ(RegularFiles(folder_.path()), 1);
  }
}

// The body waits under a hidden name beside the target (TemporarySibling):
// a received file named as long as a file system holds still arrives.
TEST_F(DownloadHttpTest, ATargetWithTheLongestNameArrivesWhole) {
  // 72 three-byte characters plus "ab" make 218 readable bytes; KeyedLocalName adds "_", 32 digits
  // and ".pdf", 37 bytes, for 255 in all, as the assertion pins. The hidden temporary name beside
  // such a target must still be creatable, so success shows the download coped with the limit.
  const std::string body(1000, 'b');
  peer::UpdateResource resource;
  resource.body = body;
  host_.SetResource("/file", resource);
  std::string han;
  for (int i = 0; i < 72; ++i) han += "文";
  const std::string name = platform::KeyedLocalName(han + "ab", "msg\nhttp://h/f.pdf", "pdf");
  ASSERT_EQ(name.size(), 255u);
  const fs::path target = folder_.path() / fs::u8path(name);
  auto outcome = DownloadFile(Url("/file"), target);
  EXPECT_TRUE(outcome.ok()) << outcome.reason;
  EXPECT_EQ(ReadBytes(target), body);
  EXPECT_EQ(RegularFiles(folder_.path()), 1) << "the temporary file went";
}

TEST_F(DownloadHttpTest, ACancelledTransferLeavesNothing) {
  peer::UpdateResource slow;
  slow.body = "payload";
  slow.delay_ms = 10000;
  host_.SetResource("/slow", slow);
  // The flag is already set before the call, so even the first step of the transfer sees it, and
  // the result is kCancelled with no file.
  std::atomic<bool> cancel{true};
  DownloadOptions options;
  options.cancel = &cancel;
  auto outcome = DownloadFile(Url("/slow"), folder_.path() / "slow.bin", options);
  EXPECT_EQ(outcome.result, DownloadResult::kCancelled);
  EXPECT_EQ(RegularFiles(folder_.path()), 0);
}

TEST_F(DownloadHttpTest, AFolderThatCannotBeWrittenIsAFileError) {
  host_.SetUpdateList("[config]\n");
  // The target's parent folder does not exist, so writing cannot start.
  auto outcome = DownloadFile(Url(peer::PeerUpdateHost::kListPath), folder_.path() / "missing" / "list.ini");
  EXPECT_EQ(outcome.result, DownloadResult::kFileError);
  EXPECT_FALSE(outcome.short_of_space) << "room would not make that folder";
  // A request count of 0 shows the target folder is prepared before the server is asked.
  EXPECT_EQ(host_.CountRequests(peer::PeerUpdateHost::kListPath), 0u);
}

// A disk with no room for the body says so, and leaves no part behind: such
// a download is worth trying again once the disk takes writes.
TEST_F(DownloadHttpTest, ADiskWithoutRoomForTheBodyIsAFileErrorShortOfSpace) {
  peer::UpdateResource resource;
  resource.body = std::string(64 * 1024, 'f');
  host_.SetResource("/file", resource);
  platform::DownloadOutcome outcome;
  {
    // The limit of 1024 bytes holds only inside these braces, against a 64 KiB body; active()
    // guards against the limit not taking effect, which would let the download succeed.
    orv_test::FileSizeLimit disk_full(1024);
    ASSERT_TRUE(disk_full.active());
    outcome = DownloadFile(Url("/file"), folder_.path() / "file.bin");
  }
  EXPECT_EQ(outcome.result, DownloadResult::kFileError);
  // short_of_space separates this failure from the missing-folder case, and zero files shows the
  // partial part was removed.
  EXPECT_TRUE(outcome.short_of_space);
  EXPECT_EQ(RegularFiles(folder_.path()), 0);
}

// The scheme matches in any case. "https:/a", with one slash, a path with no scheme, "ftp" and
// "file" addresses, and the empty string are all refused.
TEST(DownloadAddressTest, OnlyHttpAndHttpsInAnyCase) {
  struct Case {
    const char* url;
    bool web;
  } cases[] = {
      {"http://a/b", true},  {"https://a/b", true}, {"HTTPS://a/b", true}, {"Http://a", true},
      {"ftp://a/b", false},  {"file:///etc/passwd", false}, {"/upload/a.png", false}, {"https:/a", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(platform::IsWebAddress(c.url), c.web);
  }
}

}  // namespace
