/*
 * Lists proposals that wait for an answer, records or withdraws answers, and tallies them by band.
 * Reading functions give an empty result when there is no database yet. set_verdict and
 * clear_verdict first resolve the given hash to its reel members and find the proposal among them,
 * then write under the hash of the member that owns it, not the hash they were given. The row and
 * its label are tied together by the note text alone, so both functions must build it with
 * verdict_note.
 */
#include "sets/verdicts.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <variant>
#include <vector>

#include "command/command.hpp"
#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "lib/digest.hpp"
#include "lib/files.hpp"
#include "lib/sql_columns.hpp"
#include "lib/text.hpp"
#include "lib/timestamp.hpp"
#include "media/media_view.hpp"
#include "reel/reel_members.hpp"
#include "sets/unanswered.hpp"

namespace fs = std::filesystem;

namespace tovu::sets {
namespace {

constexpr const char* kProposalGone = "That proposal is no longer there.";
// Serves twice in pending_proposals: as the longest list returned without turns, and as the most
// rows a video gives per turn.
constexpr size_t kTurn = 10;

// Fills parameters 1 to n, so further parameters of the same statement must start at n + 1.
void bind_members(sql::Statement& st, const std::vector<ReelMember>& members) {
  for (size_t i = 0; i < members.size(); ++i)
    st.bind(static_cast<int>(i + 1), members[i].file_hash);
}

// Stored in the labels table and later matched exactly. A change of this format would leave labels
// already stored unfindable, and a new verdict would then add a second label beside the old one.
std::string verdict_note(const std::string& batch, int64_t ordinal) {
  return "proposal " + batch + "#" + std::to_string(ordinal);
}

struct FoundProposal {
  std::string file_hash;
  int64_t start_ms = 0;
  int64_t end_ms = 0;
  std::string source_file;
};

// The proposal of this batch and ordinal among the members; kProposalGone when none.
FoundProposal find_proposal(const sql::Database& db, const std::vector<ReelMember>& members,
                            const std::string& batch, int64_t ordinal) {
  // With three members the hashes take parameters 1 to 3, the batch 4 and the ordinal 5. Searching
  // the members alone keeps a proposal of an unrelated video from matching.
  size_t n = members.size();
  sql::Statement st = db.prepare(
      "SELECT file_hash, start_ms, end_ms, source_file FROM proposals WHERE file_hash IN (" +
      sql_placeholders(n) + ") AND batch = ?" + std::to_string(n + 1) + " AND ordinal = ?" +
      std::to_string(n + 2));
  bind_members(st, members);
  st.bind(static_cast<int>(n + 1), batch).bind(static_cast<int>(n + 2), ordinal);
  if (!st.step()) throw CommandError(kProposalGone);
  return {columns::text(st, 0), columns::integer(st, 1), columns::integer(st, 2),
          columns::text(st, 3)};
}

// Labels of the same video with another note are left alone, and finding none to delete is no
// error.
void delete_verdict_label(const sql::Database& db, const std::string& file_hash,
                          const std::string& note) {
  db.prepare("DELETE FROM labels WHERE file_hash = ?1 AND note = ?2")
      .bind(1, file_hash)
      .bind(2, note)
      .run();
}

// Unknown bands, "unbanded" among them, share the last rank; the stable sort in agreement then
// keeps them in the order they were read.
int band_rank(const std::string& band) {
  if (band == "high") return 0;
  if (band == "mid") return 1;
  if (band == "low") return 2;
  return 3;
}

}  // namespace

std::vector<ProposalEntry> proposals(const std::string& file_hash) {
  return cuts::in_database_words([&]() -> std::vector<ProposalEntry> {
    std::optional<EngineDb> db = cuts::open_db_if_made();
    if (!db) return {};
    std::vector<ReelMember> members = load_reel_members(*db, file_hash).members;
    sql::Statement st = db->prepare(
        "SELECT p.file_hash, p.batch, p.ordinal, p.source_file, p.start_ms, p.end_ms, p.score, "
        "p.band FROM proposals p WHERE p.file_hash IN (" +
        sql_placeholders(members.size()) + ") AND " + kUnanswered + " ORDER BY p.batch, p.ordinal");
    bind_members(st, members);
    std::vector<ProposalEntry> list;
    while (st.step()) {
      std::string hash = columns::text(st, 0);
      // Stored times count from the start of the member's own file. Adding the member's offset
      // puts them in reel time: an offset of 60000 ms and a start of 2500 ms give 62.5 seconds.
      auto member = std::find_if(members.begin(), members.end(),
                                 [&](const ReelMember& m) { return m.file_hash == hash; });
      double offset_s =
          member == members.end() ? 0.0 : static_cast<double>(member->offset_ms) / 1000.0;
      ProposalEntry entry;
      entry.batch = columns::text(st, 1);
      entry.ordinal = columns::integer(st, 2);
      entry.source_file = columns::text(st, 3);
      entry.start_s = static_cast<double>(columns::integer(st, 4)) / 1000.0 + offset_s;
      entry.end_s = static_cast<double>(columns::integer(st, 5)) / 1000.0 + offset_s;
      entry.score = columns::opt_number(st, 6);
      entry.band = columns::opt_text(st, 7);
      list.push_back(std::move(entry));
    }
    return list;
  });
}

std::vector<PendingProposal> pending_proposals(const std::function<void()>& while_looking) {
  return cuts::in_database_words([&]() -> std::vector<PendingProposal> {
    std::optional<EngineDb> db = cuts::open_db_if_made();
    if (!db) return {};
    sql::Statement st = db->prepare(
        std::string("SELECT p.file_hash, p.source_file, p.batch, p.ordinal, p.start_ms, "
                    "p.end_ms, p.score, p.band FROM proposals p WHERE ") +
        kUnanswered + " ORDER BY p.file_hash, p.batch, p.ordinal");
    std::vector<PendingProposal> rows;
    while (st.step()) {
      PendingProposal entry;
      entry.file_hash = columns::text(st, 0);
      entry.source_file = columns::text(st, 1);
      fs::path name = fs::path(entry.source_file).filename();
      // A source without a file name part, such as one ending in a slash, is shown by its whole
      // text.
      entry.name = name.empty() ? entry.source_file : name.string();
      entry.batch = columns::text(st, 2);
      entry.ordinal = columns::integer(st, 3);
      entry.start_s = static_cast<double>(columns::integer(st, 4)) / 1000.0;
      entry.end_s = static_cast<double>(columns::integer(st, 5)) / 1000.0;
      entry.score = columns::opt_number(st, 6);
      entry.band = columns::opt_text(st, 7);
      rows.push_back(std::move(entry));
    }
    // The files are looked at once every row is read, with no read of the database held.
    if (while_looking) while_looking();
    for (PendingProposal& entry : rows) {
      // The hash is checked first because it goes into a path; a malformed one is simply not ready
      // and media_dir is not called for it.
      entry.ready =
          is_file_hash(entry.file_hash) && is_file(media_dir(entry.file_hash) / "proxy.mp4");
      entry.present = is_file(entry.source_file);
    }
    // Ready comes before present, so a video with a proxy but no source precedes one with a source
    // but no proxy. The sort is stable, so rows equal in all three keep the statement's order by
    // batch and ordinal.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PendingProposal& a, const PendingProposal& b) {
                       if (a.ready != b.ready) return a.ready;
                       if (a.present != b.present) return a.present;
                       return a.file_hash < b.file_hash;
                     });
    if (rows.size() <= kTurn) return rows;
    // The videos take turns of up to ten, in the order they first appear.
    std::vector<std::string> order;
    // The map is sorted by hash and would lose the order just made, so the separate list of hashes
    // remembers which video comes first.
    std::map<std::string, std::vector<PendingProposal>> groups;
    for (auto& row : rows) {
      if (!groups.count(row.file_hash)) order.push_back(row.file_hash);
      groups[row.file_hash].push_back(std::move(row));
    }
    std::vector<PendingProposal> list;
    std::map<std::string, size_t> taken;
    // Each pass gives every video one turn, and the loop ends after a pass that moves nothing.
    // With 25 rows of one video and 4 of the next, the list runs 10, 4, 10, 5, and no row is lost
    // or repeated.
    for (bool moved = true; moved;) {
      moved = false;
      for (const auto& hash : order) {
        auto& group = groups[hash];
        size_t& at = taken[hash];
        for (size_t n = 0; n < kTurn && at < group.size(); ++n, ++at) {
          list.push_back(std::move(group[at]));
          moved = true;
        }
      }
    }
    return list;
  });
}

void set_verdict(const std::string& file_hash, const std::string& batch, int64_t ordinal,
                 const std::string& verdict, std::optional<double> start_s,
                 std::optional<double> end_s) {
  // Checked before the database is opened, so a wrong word changes nothing.
  if (verdict != "yes" && verdict != "no") throw CommandError(verdict + " is not a verdict.");
  cuts::in_database_words([&] {
    EngineDb db = cuts::open_cut_db();
    std::vector<ReelMember> members = load_reel_members(db, file_hash).members;
    FoundProposal found = find_proposal(db, members, batch, ordinal);
    int64_t start_ms = found.start_ms;
    int64_t end_ms = found.end_ms;
    // A "no" ignores the given times and labels the whole proposal. A "yes" from 12 to 9 seconds,
    // or with one time missing, also keeps the proposal's own span.
    if (verdict == "yes" && start_s && end_s && *start_s < *end_s) {
      MemberSpan span =
          locate_reel_member(members, cuts::seconds_to_ms(*start_s), cuts::seconds_to_ms(*end_s));
      // A span that falls in another member of a reel would be stored under this proposal's
      // video in that member's time, and one that starts past the reel's end or rounds to
      // nothing would label no footage; the proposal's own span stands instead.
      if ((span.file_hash == found.file_hash || members.size() == 1) &&
          span.local_start_ms < span.local_end_ms) {
        start_ms = span.local_start_ms;
        end_ms = span.local_end_ms;
      }
    }
    std::string note = verdict_note(batch, ordinal);
    // The answer lives in the row and in the label, so the three writes belong to one transaction
    // and the commit comes last.
    sql::Transaction transaction(db);
    db.prepare(
          "UPDATE proposals SET verdict = ?1 WHERE file_hash = ?2 AND batch = ?3 AND "
          "ordinal = ?4")
        .bind(1, verdict)
        .bind(2, found.file_hash)
        .bind(3, batch)
        .bind(4, ordinal)
        .run();
    // Removing the earlier label first makes a repeated verdict replace the old one: a "yes"
    // changed to "no" leaves a single negative label.
    delete_verdict_label(db, found.file_hash, note);
    db.prepare(
          "INSERT INTO labels (file_hash, source_file, start_ms, end_ms, note, kind, "
          "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, found.file_hash)
        .bind(2, found.source_file)
        .bind(3, start_ms)
        .bind(4, end_ms)
        .bind(5, note)
        .bind(6, verdict == "yes" ? "positive" : "negative")
        .bind(7, now_utc_text())
        .run();
    transaction.commit();
  });
}

// Both steps are needed for the proposal to wait again. A label left over its whole span would
// still make kUnanswered false, even with the verdict back to NULL. Another label that covers the
// span has the same effect and is not touched here.
void clear_verdict(const std::string& file_hash, const std::string& batch, int64_t ordinal) {
  cuts::in_database_words([&] {
    EngineDb db = cuts::open_cut_db();
    std::vector<ReelMember> members = load_reel_members(db, file_hash).members;
    // Throws when the proposal is gone, before anything is written.
    std::string own = find_proposal(db, members, batch, ordinal).file_hash;
    db.prepare(
          "UPDATE proposals SET verdict = NULL WHERE file_hash = ?1 AND batch = ?2 AND "
          "ordinal = ?3")
        .bind(1, own)
        .bind(2, batch)
        .bind(3, ordinal)
        .run();
    delete_verdict_label(db, own, verdict_note(batch, ordinal));
  });
}

Agreement agreement() {
  return cuts::in_database_words([&]() -> Agreement {
    Agreement answer;
    std::optional<EngineDb> db = cuts::open_db_if_made();
    if (!db) return answer;
    // Counts rows with a verdict and does not look at labels. Bands of 4 judged with 3 kept and 5
    // judged with 1 kept add up to 9 judged and 4 kept.
    sql::Statement st = db->prepare(
        "SELECT COALESCE(band, 'unbanded') AS band, COUNT(*) AS judged, SUM(CASE WHEN verdict = "
        "'yes' THEN 1 ELSE 0 END) AS kept FROM proposals WHERE verdict IS NOT NULL GROUP BY "
        "COALESCE(band, 'unbanded')");
    while (st.step()) {
      BandTally tally{columns::text(st, 0), columns::integer(st, 1),
                      columns::opt_integer(st, 2).value_or(0)};
      answer.judged += tally.judged;
      answer.kept += tally.kept;
      answer.bands.push_back(std::move(tally));
    }
    std::stable_sort(answer.bands.begin(), answer.bands.end(),
                     [](const BandTally& a, const BandTally& b) {
                       return band_rank(a.band) < band_rank(b.band);
                     });
    return answer;
  });
}

}  // namespace tovu::sets
