#pragma once
// The client's blocking HTTP/1.1 client for the service's REST interface:
// one request per connection, on the caller's thread. Every window that talks
// to the service owns one. Failures travel in the returned text: an "ERROR:"
// text or the empty text, neither of which holds the "{" that callers look
// for when they take the JSON out of a reply.
//
// The exchange is in http_client.cpp, the service's operations in
// http_rest.cpp and the multipart upload in http_upload.cpp.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace net {
class TcpConnection;
struct HttpReply;
}

class HttpClient {
 public:
  // Targets that callers build themselves and send with GetWithToken.
  static constexpr const char* kGoodsListTarget = "/lumora/mall/kefu/getGoods?";
  static constexpr const char* kAgentListTarget = "/lumora/mall/kefu/getUserList";
  // The largest reply taken; a longer one fails the exchange.
  static constexpr std::size_t kRecvBufferSize = 262400;
  // What an exchange or upload returns when its reply did not come whole in time.
  static constexpr const char* kReplyTimedOut = "ERROR: Reply timed out";
  // What an exchange or upload returns when its cancel flag ended it.
  static constexpr const char* kCancelled = "ERROR: Cancelled";

  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // One exchange: the reply's status line and headers, then its body with
  // any chunk framing removed, as text; or an "ERROR:" text.
  std::wstring SendRequest(std::string host, std::string request);

  // Form POST without authorisation; the reply whatever its status.
  std::wstring PostForm(std::string host, std::string path, std::string body);
  // Signed form POST with the agent's token; the reply of a 200, else "".
  std::wstring PostWithToken(std::string host, std::string path, std::string body);
  // GET with the agent's token; the reply of a 200, else "".
  std::wstring GetWithToken(std::string host, std::string path);
  // The same on the object's own host, for targets the caller builds.
  std::wstring GetWithToken(std::string path) { return GetWithToken(host, std::move(path)); }
  // Plain GET; the reply whatever its status.
  std::wstring Get(std::string host, std::string path);

  // --- The service's operations (http_rest.cpp). Values are percent-encoded.
  // Signs in; writes UserInfo. 1 signed in, -1 refused (UserInfo.info holds
  // the reason), 0 unreadable reply, any other code as the service sent it.
  int Login(const std::string& loginName, const std::string& password);
  // The same with the digest a remembered account keeps, sent as it is.
  int LoginWithDigest(const std::string& loginName, const std::string& digest);
  std::wstring SetUserStatus(int roleType, const std::string& status);
  std::wstring KfSwitch(const std::string& mallUserId, const std::string& switchKefuId);
  std::wstring GetMsgs(const std::string& mallUserId, const std::string& kfUserId);
  std::wstring GetGoodInChat(const std::string& spuId);
  std::wstring GetOrderInChat(const std::string& orderNo);
  std::wstring GetUserOrders(const std::string& mallUserId, const std::string& storeId);
  std::wstring VerCheck();

  // --- Upload (http_upload.cpp): the stored file's address, or "ERROR:...".
  std::wstring POST_upLoad(std::string filePath);
  // Sends all of data; a failed send logs its code and gives false.
  static bool SendAll(net::TcpConnection& connection, const char* data, std::size_t length);

  // Time-outs of connecting and of each wait for the peer, and the limit on
  // the whole reply, so a peer that sends a byte now and then cannot hold
  // the calling thread much longer than that.
  void SetTimeouts(std::chrono::milliseconds connect_timeout, std::chrono::milliseconds io_timeout,
                   std::chrono::milliseconds reply_limit = std::chrono::milliseconds(60000));
  // Setting *cancel from another thread ends the exchange or upload under
  // way within a moment, with kCancelled; a set flag keeps new ones from
  // starting. The flag must outlive the client's calls.
  void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

  // Service host (copied from serviceHost at construction; the sign-in window
  // sets it) and the REST port from the service settings.
  std::string host;
  uint16_t port = 19090;

 private:
  // The request line and Host header of a request; empty when a part would
  // break the request's lines.
  std::string BuildStart(const char* method, const std::string& host, const std::string& path) const;
  std::string TokenHeaders(bool with_mcode) const;
  // The reply when the last exchange's status was exactly 200, else "".
  std::wstring OnlyOk(const std::wstring& reply) const;
  // Reads one reply into buffer (at most capacity bytes, slice at a time)
  // within the limit on the whole reply. Null when it came whole, or when
  // the peer closed before sending anything (*used == 0); otherwise the
  // failure's "ERROR:" text.
  const char* ReceiveReply(net::TcpConnection& connection, char* buffer, std::size_t capacity, std::size_t slice,
                           std::size_t* used, net::HttpReply* reply) const;

  std::vector<char> recvBuffer;
  // Status code of the last exchange; 0 when it failed.
  int last_status_ = 0;
  std::chrono::milliseconds connect_timeout_{10000};
  std::chrono::milliseconds io_timeout_{30000};
  std::chrono::milliseconds reply_limit_{60000};
  const std::atomic<bool>* cancel_ = nullptr;
};
