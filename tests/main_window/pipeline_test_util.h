#pragma once
// The main window's message pipeline against the local service host: the
// agent kefu01 (10001) signed in, customers who write through the host's
// chat socket, and what the client sent back as the host saw it.

#include <boost/property_tree/ptree.hpp>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/records.h"
#include "framework/base/sanitizer_slowdown.h"
#include "main_window/main_wnd_test_util.h"
#include "peer/peer_chat_envelope.h"

namespace ui {
class BubbleFile;
}

namespace pipeline_test {

constexpr const char* kAgent = "10001";
constexpr const char* kAvatar = "/head/customer.png";

// How the agent ends the client: its quit command (退出), or the end of the
// desktop session.
enum class EndWay { kQuitCommand, kEndOfSession };

class PipelineTest : public main_wnd_test::MainWndTest {
 protected:
  // Signs in with `contacts` stored customers (20001...) and waits for the
  // chat link.
  void SignInWith(int contacts);
  // Signs out with 退出 and signs in again; the start's work, the day's
  // chat flags among it, is done when it returns.
  void SignInAgain();
  void TearDown() override;

  // The head of a customer's message to the agent.
  static peer::EnvelopeHead From(const std::string& customer, const std::string& msg_id = "");
  // A read receipt of customer 20001 for the agent, or for another agent.
  static std::string ReadReceipt(const std::string& read_id, const std::string& agent = kAgent);
  // Pushes texts and waits until the window has taken each and its work
  // on them has settled.
  void Push(const std::vector<std::string>& texts);
  void Push(const std::string& text) { Push(std::vector<std::string>{text}); }
  // The same, for helpers that cannot assert: false when the host had no
  // link to push to or the window did not take them all.
  bool PushAndSettle(const std::vector<std::string>& texts);
  // Waits until nothing is queued and no road of the window is at work.
  // The limit only tells a hang from a busy machine.
  bool Settle(std::chrono::milliseconds limit = std::chrono::milliseconds(60000 * nbase::kSanitizerSlowdown));

  // The client's frames as the host saw them, parsed; and those of a kind.
  std::vector<boost::property_tree::ptree> Frames();
  std::vector<boost::property_tree::ptree> FramesOf(int message_type);
  // The message ids the client's receipts named, in the order they left:
  // client receipts (999) and read receipts (33).
  std::vector<std::string> ReceiptIds();
  std::vector<std::string> ReadReceiptIds();
  // The messages whose read receipts the service acknowledged (998): what
  // it has processed, not what its socket took. Each once.
  std::set<std::string> AcknowledgedReadIds();
  // The messages the user database file holds as read, through a
  // connection of its own.
  static std::set<std::string> ReadInFile(const std::string& file);
  // Those of them whose read receipt the service never acknowledged.
  std::vector<std::string> ReadWithoutAcknowledgedReceipt(const std::string& file);
  struct Ended {
    std::chrono::milliseconds took{0};
    // The user database file.
    std::string file;
    // The read marks the service had acknowledged by the end: nothing it
    // acknowledges later can have reached the client.
    std::set<std::string> acknowledged;
    // Messages the file holds as read whose receipt is not among them.
    [[nodiscard]] std::vector<std::string> ReadWithoutReceipt() const;
  };
  // Ends the client that way, behind whatever is queued, and runs the end
  // to its close; the window is gone afterwards.
  Ended EndClient(EndWay way);
  // Waits until the host has seen that many frames of the kind.
  bool WaitForFrames(int message_type, std::size_t count,
                     std::chrono::milliseconds limit = main_wnd_test::kHangGuard);

  static bool Stored(const std::string& msg_id, ui::RecordRow* row);
  // Stores the automatic-reply rule 1: keyword answered with reply.
  static void StoreAutoReply(const std::wstring& keyword, const std::wstring& reply);
  // That many unread texts from customer, named prefix and their number,
  // oldest first, stored before the sign-in reads them.
  static std::vector<std::string> StoreWaiting(const std::string& customer, int count,
                                               const std::string& prefix = "waiting-");
  // A customer's file message as an earlier run stored it: kept at place,
  // fetched from address (a media address of the host), stored read.
  static void StoreReceivedFile(const std::string& customer, const std::string& msg_id, const std::string& file_name,
                                const std::filesystem::path& place, const std::string& address);
  // A file 20001 sent in an earlier run whose download failed: stored at
  // place (set here), not there, body published at its address; then its
  // chat opened. Its card, or null.
  ui::BubbleFile* OpenAReceivedFileNotAtItsPlace(const std::string& body, std::filesystem::path* place);
  // Opens the customer's chat as a click on its row would.
  void Open(const std::wstring& customer);
  // The same click, with nothing run after it.
  void ClickRow(const std::wstring& customer);
  std::wstring Badge(const std::wstring& customer);
  std::wstring Preview(const std::wstring& customer);
  // Writes a file under the host's media folder; returns its address.
  std::string Publish(const std::string& address, const std::string& bytes);
  // Hands the open chat's customer to the agent as the 转接 list does; the
  // service's answer is handled when the loop next runs.
  void StartHandOver(const std::wstring& agent);
  // The same, waiting until the answer has been handled.
  void HandOverTo(const std::wstring& agent);

 private:
  // Notes every text the window takes from the chat link, then hands it
  // to the window's own handler.
  void WatchTakenTexts();
  // Whether the window has taken each of the texts since taken_[from].
  bool Took(const std::vector<std::string>& texts, std::size_t from) const;

  HWND watched_ = nullptr;
  std::vector<std::wstring> taken_;
};

// The parsed `content` of a client frame.
boost::property_tree::ptree ContentOf(const boost::property_tree::ptree& frame);

}  // namespace pipeline_test
