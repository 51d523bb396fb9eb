/*
 * Parses the compiled-in JSON text into one shared Contract on first use, then answers questions
 * about words from it. Words are matched exactly by linear scans, and an unknown one gives false
 * or null instead of an error. The caption style checks all go through one template that pairs the
 * word with a property.
 */
#include "lib/contract.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tovu {

extern const char* const kContractText;

const Contract& contract() {
  // A function-local static: concurrent first callers wait for a single parse, and the returned
  // reference stays valid until static destruction at exit.
  static const Contract parsed = [] {
    try {
      return read_record<Contract>(Json::parse(kContractText));
    } catch (const std::exception& e) {
      // The text is compiled in; a build with a broken one must not start at all.
      std::fprintf(stderr, "tovu: the compiled-in contract is broken: %s\n", e.what());
      std::abort();
    }
  }();
  return parsed;
}

bool has_word(const std::vector<std::string>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool WordList::has(std::string_view word) const { return has_word(values, word); }

// The pointer leads into this Shapes object, so it must not outlive it.
const Shape* Shapes::find(std::string_view word) const {
  for (const Shape* shape : {&tall, &square, &wide, &source}) {
    if (shape->value == word) return shape;
  }
  return nullptr;
}

bool Shapes::has(std::string_view word) const { return find(word) != nullptr; }

namespace {
template <class Has>
bool any_style(std::string_view captions, Has has) {
  const auto& styles = contract().caption_styles;
  return std::any_of(styles.begin(), styles.end(), [&](const CaptionStyle& style) {
    // Both tests apply to the same entry, so an unknown word is false whatever the property.
    return style.value == captions && has(style);
  });
}
}  // namespace

bool is_burned_caption_style(std::string_view captions) {
  return any_style(captions, [](const CaptionStyle& s) { return s.burned; });
}
bool is_engine_caption_style(std::string_view captions) {
  return any_style(captions, [](const CaptionStyle& s) { return s.to_engine; });
}
bool is_colour_caption_style(std::string_view captions) {
  return any_style(captions, [](const CaptionStyle& s) { return s.uses_colour; });
}
bool is_caption_style(std::string_view captions) {
  return any_style(captions, [](const CaptionStyle&) { return true; });
}
// Needs at least one colour in the contract, as front() on an empty vector is undefined.
const std::string& usual_caption_colour() { return contract().caption_colours.front().value; }
bool is_caption_colour_name(std::string_view word) {
  const auto& colours = contract().caption_colours;
  return std::any_of(colours.begin(), colours.end(),
                     [&](const CaptionColour& c) { return c.value == word; });
}

}  // namespace tovu
