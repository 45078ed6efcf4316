#pragma once
// Message ids and the decimal ids of agents and customers.

#include <cstdint>
#include <string>

// A new random (version 4) UUID from a per-thread generator seeded from the
// system's random source, in its 36-character lower-case text form.
std::string NewMessageId();

// An id text as a 64-bit number: leading blanks skipped, an optional sign,
// then decimal digits up to the first other character; 0 without digits.
std::int64_t ReadId(const std::string& text);
std::int64_t ReadId(const std::wstring& text);

// True for a text of decimal digits alone that fits in 64 bits: the only ids
// a received message may name, so that no reply goes to an id read as 0.
bool IsDecimalId(const std::string& text);
