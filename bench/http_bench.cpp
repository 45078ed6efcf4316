// REST round trips and the 20 MB upload on loopback against the local
// service host, each beside the same transfer made with libcurl in the same
// run. One connection per request on both sides, as the client makes them.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "connection/http_client.h"
#include "core/app_context.h"
#include "core/digest_util.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "peer/peer_host.h"

namespace {

// Twenty MiB (20,971,520 bytes); it sets the size of the generated file and the bytes reported for
// both upload benchmarks.
constexpr std::size_t kUploadBytes = 20 * 1024 * 1024;
// The same boundary closes every part of upload_body and is named in the Content-Type header of
// the libcurl upload, so the two must stay in step.
constexpr const char* kBoundary = "71b23e4066ed";

// State shared by all benchmarks: the running host, its REST base address, a login token, the file
// that HttpClient uploads and the same upload prebuilt in memory for libcurl.
struct Bench {
  peer::PeerHost peer;
  std::string rest;  // "http://127.0.0.1:port"
  std::string token;
  std::filesystem::path upload_file;
  std::string upload_body;  // the same multipart body the client sends

  // Runs once, before the first timed request: it starts the host, logs in, then builds the
  // upload. Each step depends on the one before it.
  Bench() {
    nbase::Logger::Instance().SetLogLevel(nbase::LV_ERR);
    if (!peer.Start(peer::PeerOptions{})) std::abort();
    rest = "http://127.0.0.1:" + std::to_string(peer.rest_port());
    HttpClient client;
    client.host = "127.0.0.1";
    client.port = static_cast<uint16_t>(peer.rest_port());
    // Any result other than 1 ends the process, because every benchmark needs a live host and a
    // token. The token is read from AppContext only after this login has filled it.
    if (client.Login("kefu01", "123456") != 1) std::abort();
    token = nbase::UTF16ToUTF8(AppContext::Instance().userInfo->token);

    std::string content(kUploadBytes, '\0');
    // Fills the content with varied bytes instead of zeros; the cast keeps bits 24 to 31 of the
    // product. For example, i = 1 gives 2654435761 >> 24 = 158.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 2654435761u >> 24);
    upload_file = peer.data_dir() / "bench_upload.mp4";
    // The temporary stream writes the whole buffer and closes the file at the end of this
    // statement, before the file is uploaded.
    std::ofstream(upload_file, std::ios::binary) << content;
    // Two parts: a "cache" field holding 1, then the file as "1.mp4". The closing boundary ends
    // with "--".
    upload_body = std::string("--") + kBoundary +
                  "\r\nContent-Disposition: form-data; name=\"cache\"\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                  "Content-Transfer-Encoding: 8bit\r\n\r\n1\r\n--" +
                  kBoundary +
                  "\r\nContent-Disposition: form-data; name=\"uploadfile\"; filename=\"1.mp4\"\r\n"
                  "Content-Type: application/octet-stream\r\n\r\n" +
                  content + "\r\n--" + kBoundary + "--\r\n";
  }
  // The host is stopped when the static Bench is destroyed at program exit.
  ~Bench() { peer.Stop(); }

  // A single HttpClient is reused by every call; its host and port are set again each time.
  HttpClient& Client() {
    static HttpClient client;
    client.host = "127.0.0.1";
    client.port = static_cast<uint16_t>(peer.rest_port());
    return client;
  }
};

// Built on first use, so the host starts only when a benchmark that calls this runs.
Bench& Shared() {
  static Bench bench;
  return bench;
}

// Counts the reply by appending one space per byte, so CurlRequest can test for a non-empty body
// without keeping it. Returning less than size * count would make libcurl abort the transfer.
std::size_t Discard(char*, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(size * count, ' ');
  return size * count;
}

// One request on a fresh connection, as the client does it.
bool CurlRequest(const std::string& url, const std::vector<std::string>& headers, const std::string* body) {
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  // Together with CURLOPT_FORBID_REUSE, this gives one connection per request, matching how
  // HttpClient is used.
  list = curl_slist_append(list, "Connection: close");
  std::string sink;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  if (body != nullptr) {
    // libcurl does not copy POSTFIELDS, so the body must outlive curl_easy_perform, which it does
    // here. The explicit size lets binary content with zero bytes be sent in full.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  // A request counts as a success only on a completed transfer, status 200 and at least one byte
  // of reply.
  return result == CURLE_OK && status == 200 && !sink.empty();
}

void BM_Login_HttpClient(benchmark::State& state) {
  Bench& b = Shared();
  for (auto _ : state) {
    if (b.Client().Login("kefu01", "123456") != 1) state.SkipWithError("login failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Login_HttpClient)->UseRealTime()->MinTime(1.0);

void BM_Login_Curl(benchmark::State& state) {
  Bench& b = Shared();
  // The password is sent as lowercase hex MD5 in a form-encoded body.
  std::string body = "loginName=kefu01&passwd=" + Md5HexLower("123456");
  for (auto _ : state) {
    if (!CurlRequest(b.rest + "/lumora/mall/kefu/login",
                     {"Content-Type: application/x-www-form-urlencoded"}, &body))
      state.SkipWithError("login failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Login_Curl)->UseRealTime()->MinTime(1.0);

void BM_GetGoods_HttpClient(benchmark::State& state) {
  Bench& b = Shared();
  for (auto _ : state) {
    if (b.Client().GetWithToken("127.0.0.1", HttpClient::kGoodsListTarget).empty())
      state.SkipWithError("getGoods failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetGoods_HttpClient)->UseRealTime()->MinTime(1.0);

void BM_GetGoods_Curl(benchmark::State& state) {
  Bench& b = Shared();
  for (auto _ : state) {
    if (!CurlRequest(b.rest + HttpClient::kGoodsListTarget, {"X-Token: " + b.token}, nullptr))
      state.SkipWithError("getGoods failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetGoods_Curl)->UseRealTime()->MinTime(1.0);

void BM_Upload20MB_HttpClient(benchmark::State& state) {
  Bench& b = Shared();
  for (auto _ : state) {
    std::wstring address = b.Client().POST_upLoad(b.upload_file.string());
    // This tests for an "ERROR:" prefix: rfind starting at position 0 can only match at the start.
    if (address.rfind(L"ERROR:", 0) == 0) state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kUploadBytes));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Upload20MB_HttpClient)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Upload20MB_Curl(benchmark::State& state) {
  Bench& b = Shared();
  // An empty "Expect:" header is also passed, which stops libcurl from waiting for a 100-continue
  // reply before it sends the large body.
  std::string type = std::string("Content-Type: multipart/form-data; boundary=") + kBoundary;
  for (auto _ : state) {
    // The body is built once beforehand: libcurl is spared the file read the
    // client makes on every upload.
    if (!CurlRequest(b.rest + "/lumora/chat/uploadImage", {type, "Expect:"}, &b.upload_body))
      state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kUploadBytes));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Upload20MB_Curl)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// The usual table, then each of ours as a share of libcurl's rate.
int main(int argc, char** argv) {
  // Must run before any curl_easy_init, and the benchmarks run inside RunBenchmarks below.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  return bench_util::RunBenchmarks(argc, argv, [](const bench_util::RatioReporter& runs) {
    // Each subject names a pair of benchmarks, "BM_<subject>_HttpClient" and "BM_<subject>_Curl",
    // whose rates are printed as a ratio.
    for (const std::string subject : {"Login", "GetGoods", "Upload20MB"}) {
      bench_util::PrintRateRatio(runs, subject + " HttpClient / libcurl (per second)", "BM_" + subject + "_HttpClient",
                                 "BM_" + subject + "_Curl", 1);
    }
  });
}
