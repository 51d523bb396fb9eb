/*
 * Binds the cut, still, mark and source-range commands to the functions that carry them out. Each
 * command reads its arguments into a small struct whose fields function pairs the wire name with
 * the member. Most cut edits go through cut_command, which opens a database connection for the
 * call and hands it to the body. The mark and source-range commands pass only a file hash and
 * times, and open no connection here. Refusals travel as CommandError.
 */
#include "cuts/commands.hpp"

#include <variant>

#include "command/common_args.hpp"
#include "command/declare.hpp"
#include "cuts/cut_edits.hpp"
#include "cuts/cut_rules.hpp"
#include "cuts/finish.hpp"
#include "cuts/marks.hpp"
#include "cuts/source_range.hpp"
#include "cuts/stills.hpp"
#include "folders/app_db.hpp"

namespace tovu {
namespace {

using namespace cuts;

struct IdArgs {
  int64_t id = 0;
  static void fields(auto& self, auto&& field) { field("id", self.id); }
};

struct RunIdArgs {
  int64_t run_id = 0;
  static void fields(auto& self, auto&& field) { field("runId", self.run_id); }
};

// The times are seconds on the run's whole timeline; add_to_cut turns them into milliseconds
// within one video.
struct AddArgs {
  int64_t run_id = 0;
  double start_s = 0;
  double end_s = 0;
  static void fields(auto& self, auto&& field) {
    field("runId", self.run_id);
    field("startS", self.start_s);
    field("endS", self.end_s);
  }
};

struct TrimArgs {
  int64_t id = 0;
  double start_s = 0;
  double end_s = 0;
  static void fields(auto& self, auto&& field) {
    field("id", self.id);
    field("startS", self.start_s);
    field("endS", self.end_s);
  }
};

struct JoinsArgs {
  int64_t run_id = 0;
  std::string style;
  static void fields(auto& self, auto&& field) {
    field("runId", self.run_id);
    field("style", self.style);
  }
};

// The rating is optional, so rate_run can be called with none; the reasons are passed on beside it
// either way.
struct RateArgs {
  int64_t run_id = 0;
  std::optional<int64_t> rating;
  std::vector<std::string> reasons;
  static void fields(auto& self, auto&& field) {
    field("runId", self.run_id);
    field("rating", self.rating);
    field("reasons", self.reasons);
  }
};

// A cut command over its own connection: the body's answer, or null for a body that gives
// none.
template <class Args, class Body>
CommandDef cut_command(const char* name, Body body) {
  // The connection lives for one call only. It is opened inside in_database_words together with
  // the body, so a failure to open and a failure in the edit pass through the same wrapper. The
  // body is copied into the handler, as the handler outlives this function.
  return command<Args>(name, Runs::Task, [body](CallContext&, const Args& args) {
    return in_database_words([&] {
      EngineDb db = open_cut_db();
      return body(db, args);
    });
  });
}

// A cut command that takes one id and answers null.
template <auto Edit>
CommandDef id_command(const char* name) {
  // Edit is a template argument, so the lambda needs no capture. It drops whatever Edit returns,
  // so an edit whose answer matters, such as replace_in_cut, must be registered through
  // cut_command instead.
  return cut_command<IdArgs>(name, [](const EngineDb& db, const IdArgs& a) { Edit(db, a.id); });
}

struct AddMarkArgs {
  std::string file_hash;
  std::string source_file;
  double start_s = 0;
  double end_s = 0;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("sourceFile", self.source_file);
    field("startS", self.start_s);
    field("endS", self.end_s);
  }
};

// A mark has no id here: its video and its old edges say which one to move, and the other pair is
// where it goes.
struct MoveMarkArgs {
  std::string file_hash;
  double old_start_s = 0;
  double old_end_s = 0;
  double start_s = 0;
  double end_s = 0;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("oldStartS", self.old_start_s);
    field("oldEndS", self.old_end_s);
    field("startS", self.start_s);
    field("endS", self.end_s);
  }
};

// Either edge may be absent on its own, and set_source_range receives it as an empty optional.
struct SourceRangeArgs {
  std::string file_hash;
  std::optional<double> start_s;
  std::optional<double> end_s;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("startS", self.start_s);
    field("endS", self.end_s);
  }
};

void register_mark_commands(Dispatcher& dispatcher) {
  dispatcher.add(command<FileHashArgs>("marks", Runs::Task, [](CallContext&, const FileHashArgs& a) {
    return marks(a.file_hash);
  }));
  dispatcher.add(
      command<AddMarkArgs>("add_mark", Runs::Task, [](CallContext&, const AddMarkArgs& a) {
        add_mark(a.file_hash, a.source_file, a.start_s, a.end_s);
      }));
  dispatcher.add(
      command<MoveMarkArgs>("move_mark", Runs::Task, [](CallContext&, const MoveMarkArgs& a) {
        move_mark(a.file_hash, a.old_start_s, a.old_end_s, a.start_s, a.end_s);
      }));
  dispatcher.add(command<SpanArgs>("remove_mark", Runs::Task, [](CallContext&, const SpanArgs& a) {
    return remove_mark(a.file_hash, a.start_s, a.end_s);
  }));
}

// Opens the database through open_app_db instead of open_cut_db, because here a database that does
// not exist yet is a plain success. A string in the result is the failure text and is thrown as
// the command's error; an EngineDb is used; anything else falls through and does nothing.
void undo_finish_command(CallContext&, const RunIdArgs& args) {
  in_database_words([&] {
    AppDb opened = open_app_db();
    if (auto* failure = std::get_if<std::string>(&opened)) throw CommandError(*failure);
    // Nothing made yet: nothing to undo.
    if (auto* db = std::get_if<EngineDb>(&opened)) undo_finish(*db, args.run_id);
  });
}

}  // namespace

void register_cuts_commands(Dispatcher& dispatcher) {
  // Answers the new moment's id, which the page can pass to undo_add or unmark_in_cut.
  dispatcher.add(cut_command<AddArgs>("add_to_cut", [](const EngineDb& db, const AddArgs& a) {
    return add_to_cut(db, a.run_id, a.start_s, a.end_s);
  }));
  dispatcher.add(id_command<undo_add>("undo_add"));
  dispatcher.add(id_command<unmark_in_cut>("unmark_in_cut"));
  dispatcher.add(
      cut_command<TrimArgs>("trim_in_cut", [](const EngineDb& db, const TrimArgs& a) {
        return trim_in_cut(db, a.id, a.start_s, a.end_s);
      }));
  dispatcher.add(id_command<untrim>("untrim"));
  dispatcher.add(id_command<remove_from_cut>("remove_from_cut"));
  dispatcher.add(id_command<restore_to_cut>("restore_to_cut"));
  // Not an id_command, since the id of the moment that was put in has to reach the caller.
  dispatcher.add(cut_command<IdArgs>("replace_in_cut", [](const EngineDb& db, const IdArgs& a) {
    return replace_in_cut(db, a.id);
  }));

  dispatcher.add(command<JoinsArgs>("set_joins", Runs::Task,
                                    [](CallContext& call, const JoinsArgs& args) {
                                      // The style is checked before the database is opened, so an
                                      // unknown style is refused with its own words and nothing is
                                      // written.
                                      if (auto refusal = join_style_refusal(args.style))
                                        throw CommandError(*refusal);
                                      in_database_words(
                                          [&] { set_joins(open_cut_db(), args.run_id, args.style); });
                                    }));
  dispatcher.add(command<RunIdArgs>("undo_finish", Runs::Task, undo_finish_command));
  dispatcher.add(cut_command<RateArgs>("rate_run", [](const EngineDb& db, const RateArgs& a) {
    rate_run(db, a.run_id, a.rating, a.reasons);
  }));

  dispatcher.add(cut_command<IdArgs>(
      "remove_still", [](const EngineDb& db, const IdArgs& a) { remove_still(db, a.id); }));
  register_mark_commands(dispatcher);
  dispatcher.add(cut_command<IdArgs>(
      "restore_still", [](const EngineDb& db, const IdArgs& a) { restore_still(db, a.id); }));
  dispatcher.add(command<SourceRangeArgs>("set_source_range", Runs::Task,
                                          [](CallContext&, const SourceRangeArgs& a) {
                                            set_source_range(a.file_hash, a.start_s, a.end_s);
                                          }));
}

}  // namespace tovu
