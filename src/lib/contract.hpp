#pragma once
// What the app, its interface and the stand-in engine must agree on, written once in
// contract/tovu.json and compiled into each: the version, the AI pass prefix, the caption
// styles and colours, the words of the engine's options (shapes, qualities, sizes, sounds,
// joins, focus per job, kinds, lengths, caption sizes and places) and the sentences both
// sides show. Code names these words through here, never by their spelling.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json_fields.hpp"

namespace tovu {

struct CaptionStyle {
  std::string value;
  std::string label;
  std::string note;
  bool burned = false;       // burned into the picture
  bool to_engine = false;    // handed to the engine as --captions (the default is not)
  bool uses_colour = false;  // drawn in the highlight colour
  bool offered = false;      // offered in the interface; others are older names still read
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("value", self.value);
    field("label", self.label);
    field("note", self.note);
    field("burned", self.burned);
    field("toEngine", self.to_engine);
    field("usesColour", self.uses_colour);
    field("offered", self.offered);
  }
};

struct CaptionColour {
  std::string value;
  std::string label;
  std::string hex;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("value", self.value);
    field("label", self.label);
    field("hex", self.hex);
  }
};

// A list of words one option takes, and the one it takes when nothing is chosen.
struct WordList {
  std::vector<std::string> values;
  std::string usual;
  bool has(std::string_view word) const;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("values", self.values);
    field("usual", self.usual);
  }
};

// A picture shape: its word and its proportions (0 by 0 for the source's own).
struct Shape {
  std::string value;
  int64_t across = 0;
  int64_t up = 0;
  bool operator==(std::string_view word) const { return value == word; }
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("value", self.value);
    field("across", self.across);
    field("up", self.up);
  }
};

struct Shapes {
  Shape tall;
  Shape square;
  Shape wide;
  Shape source;
  // Whether the word is one of the four.
  bool has(std::string_view word) const;
  // The shape with this word, or none.
  const Shape* find(std::string_view word) const;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("tall", self.tall);
    field("square", self.square);
    field("wide", self.wide);
    field("source", self.source);
  }
};

// The focus words each engine job takes.
struct FocusLists {
  std::vector<std::string> process;  // a highlight run
  std::vector<std::string> clips;    // finding clips
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("process", self.process);
    field("clips", self.clips);
  }
};

// The clip lengths a request may ask for, and those the engine is handed.
struct LengthLists {
  std::vector<std::string> asked;
  std::vector<std::string> to_engine;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("asked", self.asked);
    field("toEngine", self.to_engine);
  }
};

struct Words {
  Shapes shapes;
  WordList qualities;
  WordList sizes;
  WordList sounds;
  WordList joins;
  FocusLists focus;
  std::vector<std::string> kinds;  // the kinds of video the clip finder takes
  LengthLists lengths;
  WordList caption_sizes;
  WordList caption_places;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("shapes", self.shapes);
    field("qualities", self.qualities);
    field("sizes", self.sizes);
    field("sounds", self.sounds);
    field("joins", self.joins);
    field("focus", self.focus);
    field("kinds", self.kinds);
    field("lengths", self.lengths);
    field("captionSizes", self.caption_sizes);
    field("captionPlaces", self.caption_places);
  }
};

struct SharedSentences {
  std::string already_working;
  std::string something_went_wrong;
  std::string make_ahead_off;
  std::string nothing_to_cut;
  std::string no_updater;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("alreadyWorking", self.already_working);
    field("somethingWentWrong", self.something_went_wrong);
    field("makeAheadOff", self.make_ahead_off);
    field("nothingToCut", self.nothing_to_cut);
    field("noUpdater", self.no_updater);
  }
};

struct Contract {
  std::string version;
  std::string ai_pass_prefix;
  std::vector<CaptionStyle> caption_styles;
  std::vector<CaptionColour> caption_colours;
  Words words;
  SharedSentences sentences;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("version", self.version);
    field("aiPassPrefix", self.ai_pass_prefix);
    field("captionStyles", self.caption_styles);
    field("captionColours", self.caption_colours);
    field("words", self.words);
    field("sentences", self.sentences);
  }
};

// The contract compiled into this program, read once.
const Contract& contract();
// Its words, the same read.
inline const Words& words() { return contract().words; }

// Exact, case-sensitive membership of a word in one of the lists.
bool has_word(const std::vector<std::string>& list, std::string_view word);

// One of the shared sentences, read from the contract when first used: naming it at
// namespace scope parses nothing at start-up.
class ContractSentence {
 public:
  constexpr explicit ContractSentence(std::string SharedSentences::*member) : member_(member) {}
  const std::string& text() const { return contract().sentences.*member_; }
  operator const std::string&() const { return text(); }  // NOLINT: implicit on purpose
  friend bool operator==(const std::string& a, const ContractSentence& b) { return a == b.text(); }

 private:
  std::string SharedSentences::*member_;
};

// Whether a caption style is one of the contract's with that property.
bool is_burned_caption_style(std::string_view captions);
bool is_engine_caption_style(std::string_view captions);
bool is_colour_caption_style(std::string_view captions);
// Whether the word names one of the caption colours.
bool is_caption_colour_name(std::string_view word);
// Whether the word is one of the caption styles, "none" included.
bool is_caption_style(std::string_view captions);
// The caption colour the engine draws with when none is chosen (the contract's first).
const std::string& usual_caption_colour();

}  // namespace tovu
