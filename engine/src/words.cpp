/*
 * Makes up a video's words from its sound levels and turns word lists into plain text or
 * subtitles. placeholder_words sets the timing: it adds the member's offset to each slot, so what
 * it gives is already in reel seconds, in order of start. The other functions keep the order they
 * are given, and srt_from_words takes its origin off again to reach the time of a cut or clip.
 * They hold no state of their own, so the same inputs and knobs give the same result.
 */
#include "words.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis.hpp"
#include "knobs.hpp"

namespace tovu::standin {
namespace {

// The position in this table is what the hash picks, so moving or replacing an entry changes what
// videos say. The size is written three times, here and twice in placeholder_words; with fewer
// entries than 256 the rest would be null pointers, which cannot be made into a string.
const char* const kWords[256] = {
    "about",  "above",   "after",    "again",   "all",     "almost", "along",     "also",
    "always", "amazing", "and",      "another", "answer",  "around", "away",      "back",
    "beach",  "because", "before",   "best",    "better",  "big",    "bike",      "boat",
    "both",   "bring",   "busy",     "but",     "call",    "came",   "camera",    "can",
    "care",   "change",  "check",    "city",    "clear",   "close",  "cold",      "come",
    "cool",   "could",   "crowd",    "day",     "deep",    "did",    "different", "dinner",
    "do",     "dog",     "done",     "down",    "drive",   "each",   "early",     "easy",
    "eat",    "end",     "enough",   "even",    "every",   "eye",    "face",      "fast",
    "feel",   "few",     "field",    "find",    "fine",    "first",  "fish",      "food",
    "for",    "found",   "free",     "friend",  "from",    "fun",    "game",      "get",
    "give",   "go",      "good",     "great",   "green",   "ground", "group",     "guess",
    "had",    "hand",    "happy",    "hard",    "have",    "head",   "hear",      "help",
    "here",   "high",    "hill",     "hold",    "home",    "hope",   "hot",       "house",
    "how",    "idea",    "jump",     "just",    "keep",    "kind",   "know",      "lake",
    "last",   "late",    "laugh",    "learn",   "left",    "let",    "light",     "like",
    "line",   "listen",  "little",   "live",    "long",    "look",   "lot",       "love",
    "low",    "make",    "many",     "maybe",   "mean",    "meet",   "mind",      "minute",
    "moment", "morning", "mountain", "move",    "much",    "music",  "must",      "near",
    "need",   "never",   "new",      "next",    "nice",    "night",  "now",       "ocean",
    "okay",   "old",     "once",     "only",    "open",    "other",  "our",       "out",
    "over",   "park",    "part",     "people",  "perfect", "place",  "plan",      "play",
    "point",  "quick",   "quiet",    "race",    "rain",    "ready",  "real",      "really",
    "right",  "river",   "road",     "rock",    "room",    "run",    "said",      "same",
    "say",    "sea",     "see",      "seen",    "set",     "show",   "side",      "simple",
    "sky",    "slow",    "small",    "snow",    "some",    "soon",   "sound",     "start",
    "stay",   "still",   "stop",     "story",   "street",  "sun",    "sure",      "swim",
    "take",   "talk",    "team",     "tell",    "than",    "that",   "the",       "then",
    "there",  "thing",   "think",    "this",    "time",    "today",  "together",  "top",
    "town",   "trail",   "tree",     "trip",    "try",     "turn",   "under",     "until",
    "up",     "very",    "view",     "wait",    "walk",    "want",   "warm",      "watch",
    "water",  "wave",    "way",      "well",    "what",    "when",   "where",     "while",
    "who",    "why",     "wide",     "wild",    "wind",    "with",   "wonder",    "word",
};

std::string srt_time(double s) {
  if (s < 0) s = 0;
  // Rounded to whole milliseconds before the split, so a carry reaches every field: 59.9996
  // becomes 60000 ms and reads 00:01:00,000, not 60 seconds.
  auto ms = static_cast<long long>(std::llround(s * 1000));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return buf;
}

}  // namespace

std::vector<Word> placeholder_words(const Source& source, const Analysis& analysis) {
  std::vector<Word> words;
  // Without levels there is no median: the read at size / 2 below would be out of range.
  if (knobs().no_words || analysis.rms_db.empty()) return words;
  // The median is found in a copy because nth_element reorders what it works on, while the loop
  // needs the levels in time order. For an even count this takes the upper of the two middle
  // values.
  std::vector<double> sorted = analysis.rms_db;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                   sorted.end());
  double median = sorted[sorted.size() / 2];
  double offset_s = static_cast<double>(source.offset_ms) / 1000.0;
  for (long k = 0; k * 0.4 < analysis.duration_s; ++k) {
    double t = k * 0.4;
    // Ten levels stand for a second, so slot 3 at 1.2 s reads block 12. The small addition keeps a
    // product that rounding left just under a whole number from falling into the block before.
    auto block = static_cast<size_t>(std::floor(t * 10 + 1e-9));
    // The picture may run on after the last level, hence the range check. A level equal to the
    // median gives no word, so perfectly even sound stays wordless.
    if (block >= analysis.rms_db.size() || analysis.rms_db[block] <= median) continue;
    // The slot number counts from the member's own start, so its words stay the same wherever it
    // lies in the reel. The remainder below keeps the index inside the table even if the product
    // reached 256.
    auto pick = static_cast<size_t>(hash_unit(source.hash + ":" + std::to_string(k)) * 256);
    words.push_back(Word{round2(offset_s + t), round2(offset_s + t + 0.35), kWords[pick % 256]});
  }
  return words;
}

// Only the start decides: a word from 11.90 to 12.25 belongs whole to a range ending at 12, and
// not to the one starting there. Ranges that meet therefore share no word.
std::vector<Word> words_between(const std::vector<Word>& words, double from_s, double to_s) {
  std::vector<Word> out;
  for (const auto& w : words) {
    if (w.start_s >= from_s && w.start_s < to_s) out.push_back(w);
  }
  return out;
}

std::string join_words(const std::vector<Word>& words) {
  std::string text;
  for (const auto& w : words) {
    if (!text.empty()) text += ' ';
    text += w.text;
  }
  return text;
}

// Groups by count and not by pauses: eight words give a cue of six and a cue of two, and a cue
// stays up through any silence between its first and last word. No words give an empty text.
std::string srt_from_words(const std::vector<Word>& words, double origin_s) {
  std::string srt;
  int cue = 0;
  for (size_t i = 0; i < words.size(); i += 6) {
    size_t last = std::min(words.size(), i + 6) - 1;
    std::vector<Word> line(words.begin() + static_cast<long>(i),
                           words.begin() + static_cast<long>(last) + 1);
    srt += std::to_string(++cue) + "\n" + srt_time(words[i].start_s - origin_s) + " --> " +
           srt_time(words[last].end_s - origin_s) + "\n" + join_words(line) + "\n\n";
  }
  return srt;
}

}  // namespace tovu::standin
