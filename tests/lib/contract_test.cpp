#include "lib/contract.hpp"

#include <gtest/gtest.h>

#include "lib/files.hpp"

namespace tovu {
namespace {

// The build compiles in the contract file as it stands; the version the app reports is
// the contract's.
TEST(Contract, TheProgramCarriesTheContractFileAsItStands) {
  auto text = read_file_text(TOVU_SOURCE_DIR "/contract/tovu.json");
  ASSERT_TRUE(text);
  EXPECT_EQ(write_record(contract()), write_record(read_record<Contract>(Json::parse(*text))));
  EXPECT_EQ(contract().version, TOVU_VERSION);
}

TEST(Contract, CaptionStylesAndColours) {
  struct Case {
    const char* captions;
    bool burned, to_engine, colour;
  };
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

}  // namespace
}  // namespace tovu
