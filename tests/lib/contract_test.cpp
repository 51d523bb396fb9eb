/*
 * Compares the contract built into the program with contract/tovu.json, and checks the lookups
 * that rest on it: caption styles, colours, shapes, lengths and the usual choice of several lists.
 * The last test reads the source files themselves, so the source tree must still be at
 * TOVU_SOURCE_DIR when the tests run.
 */
#include "lib/contract.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "lib/files.hpp"

namespace tovu {
namespace {

// The build compiles in the contract file as it stands; the version the app reports is
// the contract's.
TEST(Contract, TheProgramCarriesTheContractFileAsItStands) {
  auto text = read_file_text(TOVU_SOURCE_DIR "/contract/tovu.json");
  ASSERT_TRUE(text);
  // Both sides go through write_record, so the spacing of the file makes no difference.
  EXPECT_EQ(write_record(contract()), write_record(read_record<Contract>(Json::parse(*text))));
  EXPECT_EQ(contract().version, TOVU_VERSION);
}

TEST(Contract, CaptionStylesAndColours) {
  struct Case {
    const char* captions;
    bool burned, to_engine, colour;
  };
  // The sets are nested: a style that takes a colour also goes to the engine, and one that goes to
  // the engine is also burned. "bold" is burned only, and "Bold" shows that case matters.
  const Case cases[] = {{"bold", true, false, false},   {"pop", true, true, true},
                        {"subtitle", true, true, false}, {"karaoke", true, true, true},
                        {"none", false, false, false},   {"Bold", false, false, false},
                        {"", false, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(is_burned_caption_style(c.captions), c.burned) << c.captions;
    EXPECT_EQ(is_engine_caption_style(c.captions), c.to_engine) << c.captions;
    EXPECT_EQ(is_colour_caption_style(c.captions), c.colour) << c.captions;
  }
  EXPECT_TRUE(is_caption_colour_name("fern"));
  EXPECT_FALSE(is_caption_colour_name("#ffffff"));
}

TEST(Contract, WordsAndTheirUsualOnes) {
  const Words& w = words();
  for (const WordList* list : {&w.qualities, &w.sizes, &w.sounds, &w.joins, &w.caption_sizes,
                               &w.caption_places}) {
    EXPECT_TRUE(list->has(list->usual)) << list->usual;
  }
  struct Case {
    const char* word;
    bool known;
    int64_t across, up;
  };
  // "source" is known although its sides are 0 by 0, so zero sides do not mean an unknown shape; a
  // null result from find does.
  const Case shapes[] = {{"9:16", true, 9, 16}, {"1:1", true, 1, 1},   {"16:9", true, 16, 9},
                         {"source", true, 0, 0}, {"4:5", false, 0, 0}, {"9:16 ", false, 0, 0},
                         {"", false, 0, 0}};
  for (const auto& c : shapes) {
    const Shape* shape = w.shapes.find(c.word);
    ASSERT_EQ(shape != nullptr, c.known) << c.word;
    EXPECT_EQ(w.shapes.has(c.word), c.known) << c.word;
    if (shape) {
      EXPECT_EQ(std::pair(shape->across, shape->up), std::pair(c.across, c.up)) << c.word;
    }
  }
  // A length the engine is handed is one a request may ask for.
  for (const auto& length : w.lengths.to_engine) EXPECT_TRUE(has_word(w.lengths.asked, length));
  // "none" is a valid style to ask for even though it is not a burned one.
  EXPECT_TRUE(is_caption_style("none"));
  EXPECT_FALSE(is_caption_style("None"));
  EXPECT_EQ(usual_caption_colour(), "yellow");
}

// Code names a shape through the contract: no source of the app or of the stand-in engine
// but the contract's reader spells one.
TEST(Contract, NoSourceButTheReaderSpellsAShape) {
  namespace fs = std::filesystem;
  // The quotation marks are part of the pattern, so a shape mentioned without them, as in a
  // comment, is not counted.
  const std::regex spelled(R"re("(9:16|16:9|1:1)")re");
  const fs::path root = TOVU_SOURCE_DIR;
  std::vector<std::string> found;
  for (const char* folder : {"src", "engine/src"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const fs::path& path = entry.path();
      std::string ext = path.extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".in")) continue;
      std::string name = fs::relative(path, root).generic_string();
      if (name.rfind("src/lib/contract", 0) == 0) continue;
      std::ifstream in(path);
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        // Hits are gathered as path and line number, so one failure lists them all.
        if (std::regex_search(line, spelled)) found.push_back(name + ":" + std::to_string(number));
      }
    }
  }
  EXPECT_EQ(found, std::vector<std::string>{});
}

}  // namespace
}  // namespace tovu
