#include "platform/media_command.h"

#include <cstddef>

#include "framework/base/string_util.h"

namespace platform {

namespace {

struct KeywordSpec {
  const char* word;
  int arguments;
};

// Each verb with the keywords it takes. The device word is required for
// all of them; a verb gains a form by adding a row or a keyword here.
struct VerbSpec {
  const char* word;
  MediaVerb verb;
  std::vector<KeywordSpec> keywords;
};

const std::vector<VerbSpec>& Verbs() {
  static const std::vector<VerbSpec> verbs = {
      {"open", MediaVerb::kOpen, {{"alias", 1}}},
      {"play", MediaVerb::kPlay, {{"notify", 0}}},
      {"stop", MediaVerb::kStop, {{"notify", 0}}},
      {"close", MediaVerb::kClose, {{"notify", 0}}},
  };
  return verbs;
}

}  // namespace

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
  if (!SplitMediaWords(text, &words)) return kMediaMissingStringArgument;
  if (words.empty()) return kMediaMissingCommandString;
  std::string verb_word = nbase::AsciiLower(words[0]);
  const VerbSpec* spec = nullptr;
  for (const VerbSpec& v : Verbs()) {
    if (verb_word == v.word) spec = &v;
  }
  if (!spec) return kMediaUnrecognizedCommand;
  command->verb = spec->verb;
  if (words.size() < 2 || words[1].empty()) return kMediaMissingParameter;
  command->device = words[1];
  for (std::size_t i = 2; i < words.size();) {
    std::string keyword = nbase::AsciiLower(words[i]);
    const KeywordSpec* accepted = nullptr;
    for (const KeywordSpec& k : spec->keywords) {
      if (keyword == k.word) accepted = &k;
    }
    if (!accepted || command->Has(keyword)) return kMediaUnrecognizedKeyword;
    std::vector<std::string> arguments;
    for (int n = 0; n < accepted->arguments; ++n) {
      if (i + 1 + n >= words.size() || words[i + 1 + n].empty()) return kMediaMissingStringArgument;
      arguments.push_back(words[i + 1 + n]);
    }
    command->options[keyword] = std::move(arguments);
    i += 1 + accepted->arguments;
  }
  return kMediaOk;
}

}  // namespace platform
