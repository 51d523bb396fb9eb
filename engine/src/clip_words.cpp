// The footage's words for clips: each member's analysis (made now or taken from the cache),
// the words said, and the words, text and pauses as a clip's record holds them.
#include "clip_steps.hpp"
#include "lib/text.hpp"
#include "output.hpp"

namespace tovu::standin {

// Gathers one analysis per member, reusing what the cache holds and saving what it had to make,
// and cuts word lists down to what a clip's record stores. The analyses come back in member order,
// since all_words pairs them with footage.members by index.
std::vector<Analysis> analyse_all(const Footage& footage) {
  std::vector<Analysis> analyses;
  for (size_t i = 0; i < footage.members.size(); ++i) {
    const Source& s = footage.members[i];
    auto cached = load_cached_analysis(s.hash, false);
    if (!cached) {
      double share = 1.0 / static_cast<double>(footage.members.size());
      cached = analyse_source(s, false, [&](double f) {
        // Each member has an equal share of the bar whatever its length: with four members, the
        // second (i = 1) half done reports (1 + 0.5) * 0.25 = 0.375.
        progress_fraction("analyse", (static_cast<double>(i) + f) * share);
      });
      save_analysis(s.hash, false, *cached);
    }
    analyses.push_back(*cached);
  }
  progress_fraction("analyse", 1.0);
  return analyses;
}

std::vector<Word> all_words(const Footage& footage, const std::vector<Analysis>& analyses) {
  std::vector<Word> words;
  for (size_t i = 0; i < footage.members.size(); ++i) {
    auto member = placeholder_words(footage.members[i], analyses[i]);
    words.insert(words.end(), member.begin(), member.end());
  }
  return words;
}

Json words_json(const std::vector<Word>& words) {
  Json out = Json::array();
  for (const auto& w : words) out.push_back(Json::array({w.start_s, w.end_s, w.text}));
  return out;
}

std::string said_of(const std::vector<Word>& words) {
  return utf8_prefix(join_words(words), 600);
}

Json pauses_of(const std::vector<Word>& words) {
  Json pauses = Json::array();
  for (size_t i = 1; i < words.size(); ++i) {
    // A word ending at 1.0 and the next starting at 1.8 give [1.0, 1.8].
    if (words[i].start_s - words[i - 1].end_s > 0.6) {
      pauses.push_back(Json::array({words[i - 1].end_s, words[i].start_s}));
    }
  }
  return pauses;
}

}  // namespace tovu::standin
