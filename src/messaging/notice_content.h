#pragma once
// The contents of the notices about messages already exchanged: read
// receipts (33), withdraw notices (32) and the service's acknowledgements
// (998), and what they say of the agent's sent messages.

#include <string>
#include <vector>

// The message ids a read receipt names, in order, empty ids left out. Every
// backslash of the content text is read as a double quote first, as the
// service writes its receipts; a text that is then no JSON array gives none.
std::vector<std::string> ReadReceiptIds(const std::string& content_text);

// The withdrawn message's id: `msgId`, else `msgid`; empty when the content
// is no JSON object or names none.
std::string WithdrawnMessageId(const std::string& content_text);

// The message a server acknowledgement names: `msgId` of its content; empty
// when the content is no JSON object or names none.
std::string AcknowledgedMessageId(const std::string& content_text);

// The agent's messages that a received envelope of this kind, to this
// addressee, with this content, says the service has: the one an
// acknowledgement names, or every one a read receipt to the agent names;
// none for any other kind. The chat client's watch and the main window both
// read the service's word by this, so no watch gives up on a message the
// window takes as delivered, and none is spared the mark by a word the
// window does not take.
std::vector<std::string> DeliveredMessageIds(int message_type, const std::string& dest_id,
                                             const std::string& content_text, const std::string& agent_id);

// The same, read from a received text exactly as the main window reads it
// (ReadIncomingEnvelope), for the chat client's watch on its network thread.
// Writes no log lines: the window reports what it cannot read. False when
// the text is no envelope.
bool ReadDeliveredMessageIds(const std::wstring& received_text, const std::string& agent_id,
                             std::vector<std::string>* msg_ids);
