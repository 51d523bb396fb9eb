#pragma once
// The placeholder transcript: no speech is recognised here. A word stands every 0.4 s where
// the sound is above the video's median, picked from a fixed list by the file hash and the
// time, so the same video always "says" the same words.
#include <string>
#include <vector>

#include "media.hpp"

namespace tovu::standin {

struct Word {
  double start_s = 0, end_s = 0;  // reel (video) time
  std::string text;
};

// A member's words in reel time; none with TOVU_STANDIN_WORDS=none or without sound.
std::vector<Word> placeholder_words(const Source& source, const Analysis& analysis);
// Words that start inside [from_s, to_s).
std::vector<Word> words_between(const std::vector<Word>& words, double from_s, double to_s);
std::string join_words(const std::vector<Word>& words);

// SubRip text of the words, shifted so that `origin_s` is 0; one cue per line of up to six words.
std::string srt_from_words(const std::vector<Word>& words, double origin_s);

}  // namespace tovu::standin
