#pragma once
// The subcommands: their command-line forms and their work.
#include <functional>
#include <string>
#include <vector>

#include "cli.hpp"

namespace tovu::standin {

enum class Kind {
  Job,     // run by the app's runner: opens tovu.db, progress lines, exit status
  Direct,  // one JSON reply line on stdout, logs on stderr, always exit 0
  Server,  // mcp: a stdio server
};

struct Subcommand {
  CommandSpec spec;
  Kind kind = Kind::Job;
  std::function<int(const Args&)> run;
};

const std::vector<Subcommand>& subcommands();

// The whole engine: argv as main receives it; gives the exit status.
int engine_main(int argc, char** argv);

// The work of each subcommand (in cmd_*.cpp).
int run_process(const Args& args);
int run_recut(const Args& args);
int run_restill(const Args& args);
int run_prepare(const Args& args);
int run_propose(const Args& args);
int run_clips(const Args& args);
int run_clip_previews(const Args& args);
int run_save_clips(const Args& args);
int run_detect(const Args& args);
int run_match(const Args& args);
int run_hold(const Args& args);
int run_fetch(const Args& args);
int run_share(const Args& args);
int run_guess_kind(const Args& args);
int run_hook_lines(const Args& args);
int run_broll_ideas(const Args& args);
int run_broll_looks(const Args& args);
int run_mcp(const Args& args);

// True when an AI key is set (it is never contacted) and the job may use it.
bool ai_available(bool no_api);

}  // namespace tovu::standin
