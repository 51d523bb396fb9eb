/*
 * Binds the people command names to the functions that do the work. A call's arguments arrive as
 * the struct named in command<...>; the structs here list their keys and members in `fields`, and
 * a small lambda unpacks them into plain parameters and returns the result where there is one. The
 * commands are all registered as Runs::Task, and the lambdas leave their CallContext unused.
 */
#include "people/commands.hpp"

#include "command/common_args.hpp"
#include "command/declare.hpp"
#include "people/gallery.hpp"
#include "people/hold_request.hpp"
#include "people/holds.hpp"
#include "people/matches.hpp"
#include "people/target_view.hpp"
#include "people/targets.hpp"

namespace tovu {

namespace {

// A limit of 0 gives an empty gallery, because people_gallery cuts its sorted tiles down to this
// number.
struct GalleryArgs {
  std::string file_hash;
  uint32_t limit = 0;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("limit", self.limit);
  }
};

struct AtArgs {
  std::string file_hash;
  double t_s = 0;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("tS", self.t_s);
  }
};

struct AddTargetArgs {
  std::string file_hash;
  double t_s = 0;
  int64_t box_id = 0;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("tS", self.t_s);
    field("boxId", self.box_id);
  }
};

// Has the shape of TargetIdArgs but the key "id" instead of "targetId", so merging the two would
// change what callers must send.
struct IdArgs {
  int64_t id = 0;
  static void fields(auto& self, auto&& field) { field("id", self.id); }
};

struct TargetIdArgs {
  int64_t target_id = 0;
  static void fields(auto& self, auto&& field) { field("targetId", self.target_id); }
};

struct VerdictArgs {
  int64_t match_id = 0;
  std::string verdict;
  static void fields(auto& self, auto&& field) {
    field("matchId", self.match_id);
    field("verdict", self.verdict);
  }
};

struct SegmentArgs {
  int64_t segment_id = 0;
  static void fields(auto& self, auto&& field) { field("segmentId", self.segment_id); }
};

}  // namespace

void register_people_commands(Dispatcher& dispatcher) {
  dispatcher.add(command<FileHashArgs>(
      "people_scan", Runs::Task,
      [](CallContext&, const FileHashArgs& args) { return people_scan(args.file_hash); }));
  dispatcher.add(
      command<GalleryArgs>("people_gallery", Runs::Task, [](CallContext&, const GalleryArgs& args) {
        return people_gallery(args.file_hash, args.limit);
      }));
  dispatcher.add(command<AtArgs>("people_at", Runs::Task, [](CallContext&, const AtArgs& args) {
    return people_at(args.file_hash, args.t_s);
  }));
  dispatcher.add(command<FileHashArgs>(
      "targets", Runs::Task,
      [](CallContext&, const FileHashArgs& args) { return target_views(args.file_hash); }));
  dispatcher.add(command<AddTargetArgs>(
      "add_target", Runs::Task, [](CallContext&, const AddTargetArgs& args) {
        return add_target(args.file_hash, args.t_s, args.box_id);
      }));
  // Removing and restoring are the same call with opposite flags, so a restore takes the id that
  // the removal took.
  dispatcher.add(
      command<IdArgs>("remove_target", Runs::Task, [](CallContext&, const IdArgs& args) {
        set_target_current(args.id, false);
      }));
  dispatcher.add(
      command<IdArgs>("restore_target", Runs::Task, [](CallContext&, const IdArgs& args) {
        set_target_current(args.id, true);
      }));
  dispatcher.add(command<TargetIdArgs>(
      "target_matches", Runs::Task,
      [](CallContext&, const TargetIdArgs& args) { return target_matches(args.target_id); }));
  dispatcher.add(command<VerdictArgs>("set_match_verdict", Runs::Task,
                                      [](CallContext&, const VerdictArgs& args) {
                                        set_match_verdict(args.match_id, args.verdict);
                                      }));
  // hold_clip is handed over without a lambda, so its own parameters must fit what
  // command<HoldArgs> calls.
  dispatcher.add(command<HoldArgs>("hold_clip", Runs::Task, hold_clip));
  dispatcher.add(command<SegmentArgs>(
      "hold_track", Runs::Task,
      [](CallContext&, const SegmentArgs& args) { return hold_track(args.segment_id); }));
  // Takes the same segmentId key as hold_track; its lambda returns no value, so the command has no
  // result of its own.
  dispatcher.add(command<SegmentArgs>(
      "unhold", Runs::Task, [](CallContext&, const SegmentArgs& args) { unhold(args.segment_id); }));
}

}  // namespace tovu
