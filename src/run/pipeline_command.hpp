#pragma once
// The highlight run: the arguments of run_pipeline and the settings turned into the engine's
// `process` command line, and the helpers other commands share for pieces of such lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.hpp"
#include "lib/contract.hpp"
#include "run/cut_look.hpp"
#include "run/engine_flags.hpp"
#include "settings/records.hpp"

namespace tovu {

// The arguments of run_pipeline.
struct PipelineArgs {
  std::vector<std::string> paths;
  std::string duration;
  std::string preset;
  std::optional<std::string> pace;
  std::optional<std::string> joins;
  uint32_t stills = 0;
  bool use_api = false;
  bool fast = false;
  bool no_cut = false;
  std::optional<std::string> at;
  bool only_manual = false;
  std::optional<std::string> name;
  std::optional<std::string> look_for;
  std::optional<std::string> focus;
  std::optional<std::vector<int64_t>> targets;
  std::optional<std::string> featuring;
  bool no_people = false;
  bool mark = false;
  std::optional<double> from_s;
  std::optional<double> to_s;
  bool brand = false;
  std::optional<std::string> kit;
  std::optional<std::string> format;
  bool premake = false;
  std::optional<std::string> file_hash;
  std::optional<CutLook> look;
  static void fields(auto& self, auto&& field) {
    field("paths", self.paths);
    field("duration", self.duration);
    field("preset", self.preset);
    field("pace", self.pace);
    field("joins", self.joins);
    field("stills", self.stills);
    field("useApi", self.use_api);
    field("fast", self.fast);
    field("noCut", self.no_cut, may_omit);
    field("at", self.at);
    field("onlyManual", self.only_manual, may_omit);
    field("name", self.name);
    field("lookFor", self.look_for);
    field("focus", self.focus);
    field("targets", self.targets);
    field("featuring", self.featuring);
    field("noPeople", self.no_people, may_omit);
    field("mark", self.mark, may_omit);
    field("fromS", self.from_s);
    field("toS", self.to_s);
    field("brand", self.brand, may_omit);
    field("kit", self.kit);
    field("format", self.format);
    field("premake", self.premake, may_omit);
    field("fileHash", self.file_hash);
    field("look", self.look);
  }
};

inline constexpr ContractSentence kNothingToCut{&SharedSentences::nothing_to_cut};
inline constexpr ContractSentence kMakeAheadOff{&SharedSentences::make_ahead_off};

// The `process` argument list for these arguments and settings.
std::vector<std::string> build_pipeline_args(const PipelineArgs& args, const Settings& settings);

// --project-name and the stored folder name of the video's project, or nothing.
std::vector<std::string> project_name_args(const Settings& settings,
                                           const std::optional<std::string>& file_hash);
// The same with the settings loaded afresh (nothing is read without a file hash).
std::vector<std::string> project_name_args(const std::optional<std::string>& file_hash);
// --from and --to with three decimals, each only for a finite value not below zero.
std::vector<std::string> source_range_args(std::optional<double> start_s,
                                           std::optional<double> end_s);
bool is_featuring_mode(std::string_view word);

// A number in its shortest decimal form that reads back the same, without exponent and
// without a trailing ".0" (1 is "1", a half "0.5"); minus zero is "0".
std::string shortest_decimal(double value);

}  // namespace tovu
