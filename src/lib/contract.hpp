#pragma once
// What the app and its interface must agree on, written once in contract/tovu.json and
// compiled into both: the version, the AI pass prefix, the caption styles and colours, and
// the sentences both sides show.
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

struct SharedSentences {
  std::string already_working;
  std::string something_went_wrong;
  std::string make_ahead_off;
  std::string nothing_to_cut;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("alreadyWorking", self.already_working);
    field("somethingWentWrong", self.something_went_wrong);
    field("makeAheadOff", self.make_ahead_off);
    field("nothingToCut", self.nothing_to_cut);
  }
};

struct Contract {
  std::string version;
  std::string ai_pass_prefix;
  std::vector<CaptionStyle> caption_styles;
  std::vector<CaptionColour> caption_colours;
  SharedSentences sentences;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("version", self.version);
    field("aiPassPrefix", self.ai_pass_prefix);
    field("captionStyles", self.caption_styles);
    field("captionColours", self.caption_colours);
    field("sentences", self.sentences);
  }
};

// The contract compiled into this program, read once.
const Contract& contract();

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

}  // namespace tovu
