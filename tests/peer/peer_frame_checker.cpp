/*
 * Validates client chat frames by scanning their text by hand, because the layout itself is
 * checked and not only the parsed values. ScanEnvelope walks the outer object member by member
 * with ScanString and rejects blanks, stray bytes and trailing text. Check then compares the
 * members with kEnvelope's order and types, the fixed values and the id forms, and hands the
 * content to CheckContent. Content of the kinds in ContentKeys goes through ScanContent, which
 * enforces the indented writer's one-line form, then the key list and per-kind value rules. Every
 * problem is appended through a Report as one prefixed line.
 */
#include "peer/peer_frame_checker.h"

#include <json/json.h>

#include <cctype>
#include <map>
#include <memory>
#include <regex>
#include <set>

#include "framework/base/string_util.h"

namespace peer {

namespace {

// Only two value kinds are told apart: anything not opening with a quote is scanned as a number.
enum class Type { kString, kNumber };

// One expected envelope member; its place in kEnvelope is its required position.
struct Field {
  const char* key;
  Type type;
};

// The envelope's members in the order the service reads them.
const Field kEnvelope[] = {
    {"msgId", Type::kString},      {"fromId", Type::kNumber},   {"fromType", Type::kNumber},
    {"destId", Type::kNumber},     {"content", Type::kString},  {"messageType", Type::kNumber},
    {"sendTime", Type::kNumber},   {"receiveTime", Type::kNumber}, {"version", Type::kNumber},
    {"sync", Type::kNumber},       {"mapId", Type::kNumber},    {"mobile", Type::kString},
    {"bizType", Type::kNumber},    {"label", Type::kNumber},
};

// Content keys of each kind the client writes, in order.
const std::map<int, std::vector<std::string>>& ContentKeys() {
  // Kinds missing here skip the key check; 33, 999 and 28 are handled before this map is
  // consulted.
  static const std::map<int, std::vector<std::string>> keys = {
      {34, {"imageIconUrl", "msgString", "fromName", "storeId"}},
      {3, {"imageIconUrl", "msgString", "fromName", "storeId", "fileUrl"}},
      {4, {"imageIconUrl", "fromName", "fileName", "fileSize", "storeId", "fileUrl"}},
      {30, {"imageIconUrl", "msgString", "fromName", "getVedioBitmapUrl", "vedioSize", "vedioUrl", "storeId",
            "fileUrl"}},
      {803, {"fromName", "goodTitle", "orderNo", "goodImg", "storeId", "orderStatus", "imageIconUrl", "msgString",
             "orderAmount"}},
  };
  return keys;
}

// One scanned envelope member, its key stored decoded.
struct Member {
  std::string key;
  Type type = Type::kString;
  std::string text;  // a number as written, a string decoded
  std::string raw;   // a string as written, between its quotes
};

// A JSON string from its opening quote at `at`; moves `at` past the closing
// one. False on a malformed string.
bool ScanString(const std::string& text, std::size_t& at, std::string* decoded, std::string* raw) {
  if (at >= text.size() || text[at] != '"') return false;
  // `start` is the byte after the opening quote; raw is cut from there to the closing quote with
  // escapes kept.
  const std::size_t start = ++at;
  decoded->clear();
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      *raw = text.substr(start, at - start);
      ++at;
      return true;
    }
    // Raw control bytes below 0x20 are invalid inside a JSON string.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') {
      *decoded += c;
      ++at;
      continue;
    }
    // A backslash as the last byte cannot begin an escape.
    if (at + 1 >= text.size()) return false;
    const char e = text[at + 1];
    at += 2;
    switch (e) {
      case '"': *decoded += '"'; break;
      case '\\': *decoded += '\\'; break;
      case '/': *decoded += '/'; break;
      case 'b': *decoded += '\b'; break;
      case 'f': *decoded += '\f'; break;
      case 'n': *decoded += '\n'; break;
      case 'r': *decoded += '\r'; break;
      case 't': *decoded += '\t'; break;
      case 'u': {
        if (at + 4 > text.size()) return false;
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
          const char h = text[at + i];
          code <<= 4;
          if (h >= '0' && h <= '9') code |= h - '0';
          else if (h >= 'a' && h <= 'f') code |= h - 'a' + 10;
          else if (h >= 'A' && h <= 'F') code |= h - 'A' + 10;
          else return false;
        }
        at += 4;
        nbase::AppendUtf8(*decoded, code);
        break;
      }
      default:
        return false;
    }
  }
  // Running off the end before a closing quote is malformed.
  return false;
}

// The envelope's members; an empty text when the frame is laid out as
// the service expects, else what is wrong.
std::string ScanEnvelope(const std::string& frame, std::vector<Member>* members) {
  std::size_t at = 0;
  // No leading blank is allowed: the first byte must be the brace.
  if (frame.empty() || frame[0] != '{') return "does not open with \"{\"";
  ++at;
  while (true) {
    Member member;
    std::string raw;
    if (!ScanString(frame, at, &member.key, &raw)) return "has a malformed key at byte " + std::to_string(at);
    if (at >= frame.size() || frame[at] != ':') return "has no \":\" right after key " + member.key;
    ++at;
    // Only the byte after the colon is tested here; a blank before the colon already fails the ':'
    // test above.
    if (at < frame.size() && std::isspace(static_cast<unsigned char>(frame[at]))) {
      return "has a blank or line end outside the content, after " + member.key;
    }
    if (at < frame.size() && frame[at] == '"') {
      member.type = Type::kString;
      if (!ScanString(frame, at, &member.text, &member.raw)) return "has a malformed string in " + member.key;
    } else {
      member.type = Type::kNumber;
      // A number runs to the next ',' or '}'; its form is judged later by IsPlainInteger, so only
      // embedded blanks are rejected here.
      const std::size_t start = at;
      while (at < frame.size() && frame[at] != ',' && frame[at] != '}') ++at;
      member.text = frame.substr(start, at - start);
      if (member.text.find_first_of(" \t\r\n") != std::string::npos) {
        return "has a blank or line end outside the content, in " + member.key;
      }
    }
    members->push_back(std::move(member));
    // Reaching the end after a value means the closing brace never came.
    if (at >= frame.size()) return "ends inside the object";
    if (frame[at] == '}') {
      ++at;
      break;
    }
    if (frame[at] != ',') return "has \"" + std::string(1, frame[at]) + "\" where \",\" belongs";
    ++at;
  }
  // Nothing may follow the brace, not even a line end.
  if (at != frame.size()) return "goes on after its closing \"}\" (a line end or blank?)";
  return {};
}

bool IsPlainInteger(const std::string& text) {
  // Optional minus, no leading zeros, at most 19 digits: "0" and "-42" match, while "007", "+5"
  // and "1.0" do not.
  static const std::regex form("-?(0|[1-9][0-9]{0,18})");
  return std::regex_match(text, form);
}

bool IsPositiveId(const std::string& text) {
  // Like IsPlainInteger but with no sign and no zero.
  static const std::regex form("[1-9][0-9]{0,18}");
  return std::regex_match(text, form);
}

bool IsUuid(const std::string& text) {
  // Lower-case hex with version digit 4 and variant 8, 9, a or b, the random UUID form.
  static const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(text, form);
}

bool IsFailedUpload(const std::string& address) {
  // An empty address, or one starting with "ERROR:", counts as a failed upload.
  return address.empty() || address.rfind("ERROR:", 0) == 0;
}

// The content of the sent kinds in the indented writer's one-line form:
// "{", then members "\"key\": \"value\"" separated by ",    ", each opened
// by four blanks, then "}".
std::string ScanContent(const std::string& text, std::vector<std::pair<std::string, std::string>>* pairs) {
  std::size_t at = 0;
  // On a text shorter than five bytes, compare sees fewer bytes and reports a mismatch.
  if (text.compare(0, 5, "{    ") != 0) return "does not open with \"{\" and four blanks";
  at = 5;
  while (true) {
    std::string key, value, raw_key, raw_value;
    if (!ScanString(text, at, &key, &raw_key)) return "has a malformed key at byte " + std::to_string(at);
    if (text.compare(at, 2, ": ") != 0) return "lacks \": \" after " + key;
    at += 2;
    if (!ScanString(text, at, &value, &raw_value)) return "has a value of " + key + " that is no string";
    // Walks the raw value: a backslash skips the byte after it, so "\/" passes while a bare "/"
    // fails.
    for (std::size_t i = 0; i < raw_value.size(); ++i) {
      if (raw_value[i] == '\\') {
        ++i;
      } else if (raw_value[i] == '/') {
        return "writes \"/\" in " + key + " without its backslash";
      }
    }
    for (std::size_t u = raw_value.find("\\u"); u != std::string::npos; u = raw_value.find("\\u", u + 2)) {
      if (raw_value.compare(u + 2, 2, "00") != 0 || raw_value[u + 4] > '1') {
        return "escapes a printable character in " + key + " (UTF-8 travels as it is)";
      }
    }
    pairs->emplace_back(key, value);
    // After a value comes either the closing brace or exactly ",    ".
    if (at < text.size() && text[at] == '}') {
      ++at;
      break;
    }
    if (text.compare(at, 5, ",    ") != 0) return "lacks \",\" and four blanks after " + key;
    at += 5;
  }
  if (at != text.size()) return "goes on after its closing \"}\"";
  return {};
}

// Prefixes every line with the frame index: index 2 gives "frame 2: ...".
class Report {
 public:
  Report(std::size_t index, std::vector<std::string>* out) : prefix_("frame " + std::to_string(index) + ": "), out_(out) {}
  void Add(const std::string& what) { out_->push_back(prefix_ + what); }

 private:
  std::string prefix_;
  std::vector<std::string>* out_;
};

void CheckContent(int kind, const std::string& content, Report& report) {
  // A read receipt is a one-element array holding one id object, with no blanks.
  if (kind == 33) {
    static const std::regex receipt(R"re(\[\{"id":"(([^"\\]|\\.)+)"\}\])re");
    if (!std::regex_match(content, receipt)) report.Add("read receipt content is not [{\"id\":\"...\"}]: " + content);
    return;
  }
  if (kind == 999) {
    // A client receipt uses the indented one-line form with a single msgId.
    static const std::regex receipt(R"re(\{    "msgId": "(([^"\\]|\\.)+)"\})re");
    if (!std::regex_match(content, receipt)) report.Add("client receipt content is not {    \"msgId\": \"...\"}: " + content);
    return;
  }
  // Card content only has to parse as a JSON object; its members are not checked.
  if (kind == 28) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(content.data(), content.data() + content.size(), &root, &errors) || !root.isObject()) {
      report.Add("card content is not a JSON object");
    }
    return;
  }
  auto expected = ContentKeys().find(kind);
  // Other kinds, such as 16, have no content rules.
  if (expected == ContentKeys().end()) return;
  std::vector<std::pair<std::string, std::string>> pairs;
  const std::string layout = ScanContent(content, &pairs);
  if (!layout.empty()) {
    report.Add("content " + layout);
    return;
  }
  std::vector<std::string> keys;
  std::map<std::string, std::string> values;
  for (const auto& [key, value] : pairs) {
    keys.push_back(key);
    values[key] = value;
  }
  // Keys must match in both membership and order; any difference reports both lists and skips the
  // value checks.
  if (keys != expected->second) {
    std::string got, want;
    for (const auto& k : keys) got += k + " ";
    for (const auto& k : expected->second) want += k + " ";
    report.Add("content keys of kind " + std::to_string(kind) + " are [" + got + "], expected [" + want + "]");
    return;
  }
  static const std::regex digits("[0-9]+");
  if (!std::regex_match(values["storeId"], digits)) report.Add("storeId is not decimal: " + values["storeId"]);
  // Kinds 3, 30 and 803 must carry their fixed label as msgString; other kinds' msgString is not
  // compared.
  const std::map<int, std::string> labels = {{3, "[图片]"}, {30, "[视频]"}, {803, "[订单]"}};
  auto label = labels.find(kind);
  if (label != labels.end() && values["msgString"] != label->second) {
    report.Add("msgString of kind " + std::to_string(kind) + " is \"" + values["msgString"] + "\"");
  }
  switch (kind) {
    case 3:
      if (IsFailedUpload(values["fileUrl"])) report.Add("picture sent without an address: " + values["fileUrl"]);
      break;
    case 4: {
      // Two decimals, then the unit: "1.50MB" and "820.00KB" pass, "1.5MB" fails.
      static const std::regex size("[0-9]+\\.[0-9]{2}(MB|KB)");
      if (!std::regex_match(values["fileSize"], size)) report.Add("fileSize is not \"%.2fMB\"/\"%.2fKB\": " + values["fileSize"]);
      if (values["fileName"].empty() || values["fileName"].find('/') != std::string::npos) {
        report.Add("fileName is not a last path component: " + values["fileName"]);
      }
      if (IsFailedUpload(values["fileUrl"])) report.Add("file sent without an address: " + values["fileUrl"]);
      break;
    }
    case 30:
      if (!std::regex_match(values["vedioSize"], digits)) report.Add("vedioSize is not milliseconds: " + values["vedioSize"]);
      if (IsFailedUpload(values["vedioUrl"])) report.Add("video sent without an address: " + values["vedioUrl"]);
      if (IsFailedUpload(values["getVedioBitmapUrl"])) {
        report.Add("video sent without a thumbnail address: " + values["getVedioBitmapUrl"]);
      }
      // The video address must also appear as fileUrl.
      if (values["fileUrl"] != values["vedioUrl"]) report.Add("video fileUrl differs from vedioUrl");
      break;
    case 803:
      if (values["orderNo"].empty()) report.Add("order card without orderNo");
      break;
    default:
      break;
  }
}

}  // namespace

// A layout error ends the check at once, since the member list is incomplete after one; otherwise
// every member is compared by position, then by value.
std::vector<std::string> ClientFrameChecker::Check(const std::string& frame, std::size_t index) const {
  std::vector<std::string> out;
  Report report(index, &out);
  std::vector<Member> members;
  const std::string layout = ScanEnvelope(frame, &members);
  if (!layout.empty()) {
    report.Add(layout);
    return out;
  }
  // A count mismatch is reported once here; the loop still reports each misplaced or extra member.
  if (members.size() != std::size(kEnvelope)) {
    report.Add("has " + std::to_string(members.size()) + " members, expected " + std::to_string(std::size(kEnvelope)));
  }
  std::map<std::string, const Member*> by_key;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& member = members[i];
    // by_key is filled for every member, so for a duplicate key the last occurrence is the one the
    // value checks see.
    by_key[member.key] = &member;
    if (i >= std::size(kEnvelope)) {
      report.Add("has an extra member " + member.key);
      continue;
    }
    const Field& field = kEnvelope[i];
    if (member.key != field.key) {
      report.Add("member " + std::to_string(i + 1) + " is " + member.key + ", expected " + field.key);
      // A wrong key at a position skips its type check, which would compare it with another
      // field's type.
      continue;
    }
    if (member.type != field.type) {
      report.Add(member.key + (field.type == Type::kNumber ? " is a string, expected a number"
                                                           : " is a number, expected a string"));
    } else if (field.type == Type::kNumber && !IsPlainInteger(member.text)) {
      report.Add(member.key + " is not a plain decimal number: " + member.text);
    }
  }
  // text() gives an empty string for a missing member, which the id and time checks then report.
  auto text = [&](const char* key) { return by_key.count(key) ? by_key[key]->text : std::string(); };
  auto expect = [&](const char* key, const std::string& value) {
    // expect() stays silent when the key is absent; the position checks already report that.
    if (by_key.count(key) && by_key[key]->text != value) {
      report.Add(std::string(key) + " is " + by_key[key]->text + ", expected " + value);
    }
  };
  // The raw form is tested, so an escaped character in the id also fails.
  if (by_key.count("msgId") && !IsUuid(by_key["msgId"]->raw)) report.Add("msgId is no lower-case UUID: " + by_key["msgId"]->raw);
  expect("receiveTime", "0");
  expect("version", "2");
  expect("sync", "0");
  expect("bizType", "1");
  expect("label", "0");
  if (by_key.count("mobile") && !by_key["mobile"]->raw.empty()) report.Add("mobile is not empty");
  if (!IsPositiveId(text("fromId"))) report.Add("fromId is not an agent id: " + text("fromId"));
  if (!agent_id_.empty()) expect("fromId", agent_id_);
  const std::string& send_time = text("sendTime");
  // Thirteen digits covers millisecond times from late 2001 to 2286.
  if (!IsPlainInteger(send_time) || send_time.size() != 13) report.Add("sendTime is not milliseconds since 1970: " + send_time);
  // A missing or non-numeric messageType becomes 0, which is not in the sent set and so is
  // reported.
  const int kind = IsPlainInteger(text("messageType")) ? std::stoi(text("messageType")) : 0;
  static const std::set<int> sent = {3, 4, 16, 28, 30, 33, 34, 803, 999};
  if (!sent.count(kind)) report.Add("kind " + text("messageType") + " is never handed to the link");
  // Client receipts (999) go from type 4 to destination 0; every other kind goes from type 1 to a
  // customer id.
  if (kind == 999) {
    expect("fromType", "4");
    expect("destId", "0");
  } else {
    expect("fromType", "1");
    if (!IsPositiveId(text("destId"))) report.Add("destId is not a customer id: " + text("destId"));
  }
  // Content is checked in its decoded text, by the kind taken from messageType.
  if (by_key.count("content")) CheckContent(kind, by_key["content"]->text, report);
  return out;
}

// Runs Check on each frame, then parses each one with JsonCpp only to collect msgIds; frames that
// do not parse or lack a string msgId are left out of the duplicate test. A repeat names the first
// user: frames 0 and 3 sharing an id give "frame 3: repeats the msgId of frame 0".
std::vector<std::string> ClientFrameChecker::CheckAll(const std::vector<std::string>& frames) const {
  std::vector<std::string> out;
  std::map<std::string, std::size_t> first_use;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::vector<std::string> one = Check(frames[i], i);
    out.insert(out.end(), one.begin(), one.end());
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(frames[i].data(), frames[i].data() + frames[i].size(), &root, &errors) || !root.isObject() ||
        !root["msgId"].isString()) {
      continue;
    }
    auto [at, fresh] = first_use.emplace(root["msgId"].asString(), i);
    if (!fresh) out.push_back("frame " + std::to_string(i) + ": repeats the msgId of frame " + std::to_string(at->second));
  }
  return out;
}

// Each line ends with a line end, the last included; no deviations give an empty string.
std::string JoinDeviations(const std::vector<std::string>& deviations) {
  std::string text;
  for (const std::string& line : deviations) text += line + "\n";
  return text;
}

}  // namespace peer
