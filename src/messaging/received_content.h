#pragma once
// What a received chat message becomes: where its picture or file is
// written, the content text its record keeps (and its bubble reads), the
// stored kind, and the record row itself.

#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/records.h"

// Where a received picture or file is fetched from and written to.
struct ReceivedPlace {
  std::string url;             // the address to fetch
  std::filesystem::path path;  // a free name inside Image/ or File/; empty: nothing to fetch
};

// A received picture: "Image" in the agent's data folder, named by the
// envelope's sendTime when it is all digits, a digest of the download
// address and the extension of the address's last segment when it is 1 to
// 8 letters or digits (none otherwise). The name never depends on what is
// on disk, so a failed download leaves it to no other address. The folder
// is made when missing.
ReceivedPlace PlaceReceivedPicture(const std::filesystem::path& user_data, const std::string& send_time,
                                   const std::string& file_url);
// A received file: "File" in the agent's data folder, named by the
// content's fileName (its unsafe parts left out), a digest of the message
// id and the address, and the name's extension when that is safe: one file
// per message.
ReceivedPlace PlaceReceivedFile(const std::filesystem::path& user_data, const std::string& file_name,
                                const std::string& file_url, const std::string& msg_id);
// A picture of a fetched history: "Image", named by a digest of its whole
// download address (platform::LocalNameFromAddress), so two addresses
// never share a file and the same address finds its file again.
ReceivedPlace PlaceHistoryPicture(const std::filesystem::path& user_data, const std::string& file_url);

struct StoredContent {
  std::string text;  // UTF-8, the record's content
  int msgType = -1;  // MsgType
};

// The stored content of a received chat kind (MessageType) from its content
// as the chat's JSON reader gives it (received_json.h); pictures and files name the place they were written to.
// Members are written in the kind's order by the indented JSON writer
// (every value a string, "/" escaped), as the bubbles read them. A kind
// without a record gives msgType -1 and no text.
StoredContent ReceivedStoredContent(int message_type, const Json::Value& content,
                                    const ReceivedPlace& place = {});

// The fixed preview of a kind's session row ("[图片]", "[文件]"...); empty
// for a text and for kinds without a record.
std::wstring ReceivedPreviewLabel(int message_type);

// The envelope's receiveTime in milliseconds: a whole number (a text of
// digits too, 0 included) as it is, else now.
std::int64_t ReadReceiveTime(const Json::Value& envelope, std::int64_t now_ms);

// True when the content's aiteId is an object with a member named exactly
// the agent's id; values are never read, arrays and texts never mention.
bool MentionsAgent(const Json::Value& content, const std::string& agent_id);

// The text of a received text message: msgString with every CR as LF.
std::string ReceivedText(const Json::Value& content);

// The row a received chat message is stored as: unread, sent when the
// sender is the agent, dated by its receive time.
struct ReceivedRecordFields {
  std::string fromId, destId, msgId;
  std::string fromName;  // the sender's nickname, or its remark when that is empty
  std::string remark;
  std::string agentId;
  StoredContent content;
  std::int64_t receiveTime = 0;
};
ui::RecordRow ReceivedRecordRow(const ReceivedRecordFields& fields);
