/*
 * Turns a media command's text into a MediaCommand and checks it against a fixed table of verbs.
 * SplitMediaWords cuts the text into words. ParseMediaCommand looks the first word up in Verbs()
 * and takes the second word as the device. It then consumes keywords through MatchKeyword, each
 * followed by its own count of argument words, and finally checks the verb's required keywords.
 * ParseMediaInteger is separate and serves the callers that read numeric arguments.
 */
#include "platform/media_command.h"

#include <cstddef>

#include "framework/base/string_util.h"

namespace platform {

namespace {

// A keyword and how many argument words follow it; "window at" takes four and "notify" none.
struct KeywordSpec {
  const char* word;  // one or more words apart by single blanks
  int arguments;
};

// Each verb with the keywords it takes, and the one of them it cannot do
// without. The device word is required for all of them; a verb gains a
// form by adding a row or a keyword here.
struct VerbSpec {
  const char* word;
  MediaVerb verb;
  std::vector<KeywordSpec> keywords;
  // null: none; "a|b": exactly one of them.
  const char* required;
};

// Never destroyed: the media thread may still parse a command while the
// process ends.
const std::vector<VerbSpec>& Verbs() {
  static const auto* verbs = new std::vector<VerbSpec>{
      {"open", MediaVerb::kOpen, {{"alias", 1}, {"type", 1}, {"parent", 1}, {"style", 1}}, nullptr},
      {"play", MediaVerb::kPlay, {{"notify", 0}}, nullptr},
      {"pause", MediaVerb::kPause, {{"notify", 0}}, nullptr},
      {"stop", MediaVerb::kStop, {{"notify", 0}}, nullptr},
      {"seek", MediaVerb::kSeek, {{"to", 1}, {"notify", 0}}, "to"},
      {"set", MediaVerb::kSet, {{"time format", 1}, {"notify", 0}}, "time format"},
      {"put", MediaVerb::kPut, {{"window at", 4}, {"notify", 0}}, "window at"},
      {"status", MediaVerb::kStatus, {{"position", 0}, {"length", 0}}, "position|length"},
      {"close", MediaVerb::kClose, {{"notify", 0}}, nullptr},
  };
  return *verbs;
}

// How many words of `words` from `at` spell keyword; 0 when they do not.
std::size_t MatchKeyword(const std::vector<std::string>& words, std::size_t at, const std::string& keyword) {
  // used counts the matched words and start is where the next blank-separated part of keyword
  // begins. For "time format" against "set v Time Format ms" at 2, "time" matches and then
  // "format", giving 2; "set v time" runs out of words and gives 0.
  std::size_t used = 0, start = 0;
  while (start <= keyword.size()) {
    std::size_t blank = keyword.find(' ', start);
    std::string part = keyword.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    if (at + used >= words.size() || nbase::AsciiLower(words[at + used]) != part) return 0;
    ++used;
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  return used;
}

}  // namespace

// Yields "" both for an absent keyword and for one that takes no arguments, such as notify.
std::string MediaCommand::Arg(const std::string& keyword) const {
  auto it = options.find(keyword);
  return it == options.end() || it->second.empty() ? std::string() : it->second.front();
}

bool SplitMediaWords(const std::string& text, std::vector<std::string>* words) {
  words->clear();
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    std::string word;
    // A quoted word may be empty ("") and keeps its blanks; an unclosed quote fails the whole
    // split.
    if (c == '"') {
      std::size_t end = text.find('"', i + 1);
      if (end == std::string::npos) return false;
      word = text.substr(i + 1, end - i - 1);
      i = end + 1;
      // "a"b is not two words: a closing quote ends the word.
      if (i < text.size() && text[i] != ' ' && text[i] != '\t') return false;
    } else {
      while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n') {
        if (text[i] == '"') return false;
        word += text[i++];
      }
    }
    words->push_back(std::move(word));
  }
  return true;
}

int ParseMediaCommand(const std::string& text, MediaCommand* command) {
  *command = MediaCommand();
  std::vector<std::string> words;
  // Any split failure, such as an unclosed quote or a stray quote inside a word, is reported as a
  // missing string argument.
  if (!SplitMediaWords(text, &words)) return kMediaMissingStringArgument;
  if (words.empty()) return kMediaMissingCommandString;
  std::string verb_word = nbase::AsciiLower(words[0]);
  const VerbSpec* spec = nullptr;
  for (const VerbSpec& v : Verbs()) {
    if (verb_word == v.word) spec = &v;
  }
  if (!spec) return kMediaUnrecognizedCommand;
  command->verb = spec->verb;
  // An empty quoted device word counts as missing.
  if (words.size() < 2 || words[1].empty()) return kMediaMissingParameter;
  command->device = words[1];
  for (std::size_t i = 2; i < words.size();) {
    const KeywordSpec* accepted = nullptr;
    std::size_t used = 0;
    // The first of the verb's keywords, in table order, that matches at i wins; a keyword that
    // only another verb takes is unrecognized here.
    for (const KeywordSpec& k : spec->keywords) {
      used = MatchKeyword(words, i, k.word);
      if (used != 0) {
        accepted = &k;
        break;
      }
    }
    // A keyword given twice, as in "play v notify notify", is refused with 259.
    if (!accepted || command->Has(accepted->word)) return kMediaUnrecognizedKeyword;
    std::vector<std::string> arguments;
    for (int n = 0; n < accepted->arguments; ++n) {
      std::size_t at = i + used + static_cast<std::size_t>(n);
      if (at >= words.size() || words[at].empty()) return kMediaMissingStringArgument;
      arguments.push_back(words[at]);
    }
    command->options[accepted->word] = std::move(arguments);
    // Skips the keyword's words and its arguments, so the next keyword must start right after
    // them.
    i += used + static_cast<std::size_t>(accepted->arguments);
  }
  if (spec->required) {
    int present = 0;
    std::string alternatives = spec->required;
    // Counts the alternatives of required, split at '|': "status v" finds 0 and returns 273, while
    // "status v position length" finds 2 and returns 259.
    for (std::size_t start = 0; start <= alternatives.size();) {
      std::size_t bar = alternatives.find('|', start);
      if (bar == std::string::npos) bar = alternatives.size();
      if (command->Has(alternatives.substr(start, bar - start))) ++present;
      start = bar + 1;
    }
    if (present == 0) return kMediaMissingParameter;
    if (present > 1) return kMediaUnrecognizedKeyword;
  }
  return kMediaOk;
}

bool ParseMediaInteger(const std::string& word, long long min, long long max, long long* value) {
  // A leading '-' counts as a sign only when something follows it, so "-" alone fails as a
  // non-digit. At most 18 digits keep v * 10 within long long before the range check.
  std::size_t i = word.size() > 1 && word[0] == '-' ? 1 : 0;
  if (i == word.size() || word.size() - i > 18) return false;
  long long v = 0;
  for (std::size_t k = i; k < word.size(); ++k) {
    if (word[k] < '0' || word[k] > '9') return false;
    v = v * 10 + (word[k] - '0');
  }
  if (i == 1) v = -v;
  if (v < min || v > max) return false;
  *value = v;
  return true;
}

}  // namespace platform
