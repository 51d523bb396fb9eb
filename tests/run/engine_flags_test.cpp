// The app's words as the engine's flags, each option with the words it passes and those it
// leaves out.
#include "run/engine_flags.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tovu {
namespace {

using Args = std::vector<std::string>;

TEST(EngineFlags, EachOptionPassesItsWordsOnly) {
  struct Case {
    const char* name;
    std::function<Args()> build;
    Args expected;
  };
  Advanced advanced;
  advanced.format = "9:16";
  advanced.quality = "best";
  advanced.size = "720";
  advanced.sound = "mute";
  const Case cases[] = {
      // Focus differs per job: "opinions" is a word for finding clips only.
      {"process focus", [] { return focus_args(FocusJob::Process, "quiet"); }, {"--focus", "quiet"}},
      {"process opinions", [] { return focus_args(FocusJob::Process, "opinions"); }, {}},
      {"clips opinions", [] { return focus_args(FocusJob::Clips, "opinions"); },
       {"--focus", "opinions"}},
      {"capital focus", [] { return focus_args(FocusJob::Clips, "Funny"); }, {}},
      {"no focus", [] { return focus_args(FocusJob::Clips, std::nullopt); }, {}},
      {"kind", [] { return kind_args("talk"); }, {"--kind", "talk"}},
      {"interface kind", [] { return kind_args("holiday"); }, {}},
      // The asked length wins when it is one a request may ask for; "any" passes nothing.
      {"asked length", [] { return clip_length_args("30s", "90s"); }, {"--length", "30s"}},
      {"any length", [] { return clip_length_args("any", "60s"); }, {}},
      {"unknown length", [] { return clip_length_args("huge", "60s"); }, {"--length", "60s"}},
      {"style length", [] { return clip_length_args(std::nullopt, "auto"); }, {}},
      {"source shape", [] { return shape_args("source"); }, {"--format", "source"}},
      {"unknown shape", [] { return shape_args("4:5"); }, {}},
      {"tall b-roll", [] { return Args{broll_shape_arg("9:16")}; }, {"--shape=9:16"}},
      {"source b-roll", [] { return Args{broll_shape_arg("source")}; }, {"--shape=16:9"}},
      {"hex highlight", [] { return highlight_args("#00FF7f"); }, {"--highlight", "#00FF7f"}},
      {"named highlight", [] { return highlight_args("fern"); }, {"--highlight", "fern"}},
      {"usual highlight", [] { return highlight_args("yellow"); }, {}},
      {"short hex", [] { return highlight_args("#00ff7"); }, {}},
      {"output", [&] { return output_format_args(advanced); },
       {"--format", "9:16", "--quality", "best", "--size", "720", "--sound", "mute"}},
      {"quality and sound", [&] { return quality_and_sound_args(advanced); },
       {"--quality", "best", "--sound", "mute"}},
      {"usual output", [] { return output_format_args(Advanced{}); }, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.build(), c.expected) << c.name;
}

}  // namespace
}  // namespace tovu
