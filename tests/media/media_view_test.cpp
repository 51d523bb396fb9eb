/*
 * Checks what is answered from the files a video's media folder holds, and how the cache folders
 * are measured and emptied. The first group writes a manifest, early strip, proxy and peaks under
 * one hash, then reads them back through media_view, media_peaks and growing_preview. The second
 * group fills the media and premade folders, calls empty_cache_folders and compares the bytes it
 * says were freed with what is left on disk. Both work in the temporary work folder of
 * TempEnvTest, and most expected figures follow from the file sizes and peak counts written by the
 * test itself.
 */
#include "media/media_view.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <map>

#include "command/command.hpp"
#include "media/caches.hpp"
#include "lib/unique_fd.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;

// The view as the command answers it.
Json view_json(const std::string& file_hash) {
  // Going through write_json lets the tests check member order, nulls and number forms as they
  // stand in the written answer.
  return write_json(media_view(file_hash));
}
using testing::write_file;

constexpr const char* kHash = "0123456789abcdef0123456789abcdef";
// Compared with dumped JSON as plain text, so the member order, the lack of spaces and the number
// forms all matter.
constexpr const char* kStrip =
    R"({"path":"strip.jpg","columns":10,"rows":2,"tile_width":160,"tile_height":90,"interval_s":2.5,"count":15})";

// The extra text goes in just before the closing brace, so it has to begin with a comma or be
// empty.
std::string manifest(const std::string& extra) {
  return R"({"version":2,"duration_s":30.5,"proxy":"proxy.mp4","peaks":"peaks.json","peaks_hz":10)" +
         extra + "}";
}

using MediaFiles = std::vector<std::pair<std::string, std::string>>;

// A manifest that cannot be taken, with its proxy beside an early strip and its picture.
MediaFiles refused_beside_early(const std::string& manifest_text) {
  // With the proxy in place, a view that is not ready can be put down to the manifest alone, and a
  // strip in the answer must have come from early.json.
  return {{"manifest.json", manifest_text},
          {"proxy.mp4", "p"},
          {"early.json", kStrip},
          {"strip.jpg", "j"}};
}

class MediaView : public testing::TempEnvTest {
 protected:
  fs::path dir() { return work() / "media" / kHash; }
  void put(const std::string& name, const std::string& content) {
    write_file(dir() / name, content);
  }
  // A finished three-hour recording; gives where its loud samples are.
  std::map<size_t, double> put_long_recording();
};

TEST_F(MediaView, AnswersReadyEarlyOrEmptyByWhatTheEngineHasWritten) {
  // A manifest that cannot be taken lets the early strip through, but a good manifest whose proxy
  // is missing gives nothing, even with an early strip there. A missing strip picture takes away
  // just the strip. For the early strip with a doubled key, the replace call inserts a second
  // "count" right after the opening brace.
  struct Case {
    const char* name;
    MediaFiles files;
    bool ready;
    bool strip;
    int rotation;
  } cases[] = {
      {"nothing yet", {}, false, false, 0},
      {"strip only", {{"early.json", kStrip}, {"strip.jpg", "j"}}, false, true, 0},
      {"early strip picture missing", {{"early.json", kStrip}}, false, false, 0},
      {"early with trailing text",
       {{"early.json", std::string(kStrip) + " x"}, {"strip.jpg", "j"}},
       false,
       false,
       0},
      {"version 1 falls back to early",
       refused_beside_early(R"({"version":1,"duration_s":1,"proxy":"proxy.mp4","peaks_hz":0})"),
       false, true, 0},
      {"finished",
       {{"manifest.json", manifest(R"(,"strip":)" + std::string(kStrip) + R"(,"rotation":90)")},
        {"proxy.mp4", "p"},
        {"strip.jpg", "j"},
        {"peaks.json", "[0.1,1,-2]"}},
       true,
       true,
       90},
      {"proxy missing gives nothing even with early",
       {{"manifest.json", manifest("")}, {"early.json", kStrip}, {"strip.jpg", "j"}},
       false,
       false,
       0},
      {"manifest strip picture missing",
       {{"manifest.json", manifest(R"(,"strip":)" + std::string(kStrip))}, {"proxy.mp4", "p"}},
       true,
       false,
       0},
      {"fractional rotation is unreadable", refused_beside_early(manifest(R"(,"rotation":90.5)")),
       false, true, 0},
      {"a manifest naming a key twice is unreadable",
       refused_beside_early(manifest(R"(,"rotation":0,"rotation":90)")), false, true, 0},
      {"an early strip naming a key twice is unreadable",
       {{"early.json", std::string(kStrip).replace(1, 0, R"("count":3,)")}, {"strip.jpg", "j"}},
       false,
       false,
       0},
      {"null rotation is unreadable",
       {{"manifest.json", manifest(R"(,"rotation":null)")}, {"proxy.mp4", "p"}},
       false,
       false,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from an empty folder, since a proxy or strip left by the case before would
    // change the answer.
    fs::remove_all(dir());
    fs::create_directories(dir());
    for (const auto& [name, content] : c.files) put(name, content);
    Json v = view_json(kHash);
    EXPECT_EQ(v["ready"], c.ready);
    EXPECT_EQ(v["rotation"], c.rotation);
    EXPECT_EQ(v["strip"].is_object(), c.strip);
    EXPECT_EQ(v["strip_path"].is_string(), c.strip);
    if (c.strip) {
      EXPECT_EQ(v["strip_path"], (dir() / "strip.jpg").string());
      // Compares the text, so the strip must come through with its members in the same order and
      // 2.5 and 15 written as they were.
      EXPECT_EQ(v["strip"].dump(), kStrip);
    }
    EXPECT_EQ(v["proxy_path"].is_string(), c.ready);
  }
}

TEST_F(MediaView, FinishedAnswerCarriesEveryMemberInOrder) {
  put("manifest.json", manifest(R"(,"strip":null)"));
  put("proxy.mp4", "p");
  // 1e40 is a valid JSON number but beyond the range of a 32-bit float, and it is answered as
  // null. The whole number 1 comes back as 1.0.
  put("peaks.json", "[0.1, 1, -2, 1e40]");
  EXPECT_EQ(view_json(kHash).dump(),
            R"({"ready":true,"rotation":0,"duration_s":30.5,"proxy_path":")" +
                (dir() / "proxy.mp4").string() +
                R"(","strip_path":null,"strip":null,"peaks":[0.1,1.0,-2.0,null],"peaks_hz":10.0})");
  // A peaks file of the wrong shape costs just the peaks; the video stays ready.
  put("peaks.json", R"({"not":"an array"})");
  EXPECT_EQ(view_json(kHash)["peaks"], Json::array());
  EXPECT_EQ(view_json(kHash)["ready"], true);
}

TEST_F(MediaView, APeaksFileIsReadOnlyAsAJsonArrayOfNumbers) {
  put("manifest.json", manifest(""));
  put("proxy.mp4", "p");
  // One malformed element empties the whole answer, so "[1,]" gives [] and not [1.0]. A
  // well-formed number out of range does not: 1e400 becomes null and 1e-400 becomes 0.0, while the
  // 10 beside them is kept.
  struct Case {
    const char* file;
    const char* peaks;
  } cases[] = {
      {"[]", "[]"},
      {" [ 1 ,\n-0.5e1,2E+0 ]\n", "[1.0,-5.0,2.0]"},
      {"[1e400,-1e400,1e-400,0.0e-999,10]", "[null,null,0.0,0.0,10.0]"},
      {"[01]", "[]"},
      {"[1,]", "[]"},
      {"[1 2]", "[]"},
      {"[1] x", "[]"},
      {"[[1]]", "[]"},
      {"[.5]", "[]"},
      {"[1.]", "[]"},
      {"[1e]", "[]"},
      {"[-]", "[]"},
      {"[true]", "[]"},
      {"[\"1\"]", "[]"},
      {"[1", "[]"},
      {"", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    put("peaks.json", c.file);
    EXPECT_EQ(view_json(kHash)["peaks"].dump(), c.peaks);
  }
}

TEST_F(MediaView, ABadHashIsEmptyForMediaAndRefusedForThePreview) {
  // The same bad name is handled in two ways: the view answers as if nothing had been made yet,
  // while the preview throws.
  EXPECT_EQ(view_json("../x")["ready"], false);
  EXPECT_THROW(growing_preview("../x", 0, 10), CommandError);
  try {
    growing_preview("", 0, 10);
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), kNotAKnownVideo);
  }
}

// Three hours at ten a second, quiet but for a few single loud samples, some negative.
std::vector<double> long_recording(std::map<size_t, double>& loud) {
  // 3 hours × 3,600 seconds × 10 a second = 108,000. The values used here are exact in binary, so
  // later checks can compare them without a tolerance.
  std::vector<double> peaks(108'000, 0.125);
  // The first and last samples are among the loud ones, so a reduction that drops either end is
  // noticed.
  loud = {{0, 0.5}, {50'001, -0.875}, {77'777, 0.75}, {107'999, 1}};
  for (auto [at, v] : loud) peaks[at] = v;
  return peaks;
}

std::string as_json(const std::vector<double>& peaks) {
  Json doc = Json::array();
  for (double v : peaks) doc.push_back(v);
  return doc.dump();
}

// Replaces the manifest, proxy and peaks with matching ones. The map it returns goes from a
// sample's index to its stored value, sign included.
std::map<size_t, double> MediaView::put_long_recording() {
  std::map<size_t, double> loud;
  auto stored = long_recording(loud);
  put("manifest.json", manifest(""));
  put("proxy.mp4", "p");
  put("peaks.json", as_json(stored));
  return loud;
}

TEST_F(MediaView, ALongRecordsPeaksComeReducedEachKeepingTheLoudestOfWhatItStandsFor) {
  auto loud = put_long_recording();
  Json v = view_json(kHash);
  const Json& peaks = v["peaks"];
  ASSERT_LE(peaks.size(), kPeaksAnswered);
  // The lower bound catches a reduction much coarser than the limit calls for.
  ASSERT_GE(peaks.size(), kPeaksAnswered / 2);
  // The answered rate maps each answered peak back to where it stands in the video.
  double step = 10 / v["peaks_hz"].get<double>();
  // Each answered peak must stand for a whole number of stored ones, or the index division below
  // would not find its group.
  EXPECT_EQ(step, std::round(step));
  for (size_t i = 0; i < peaks.size(); ++i) {
    double expected = 0.125;
    for (auto [at, value] : loud) {
      // Integer division gives the group a stored sample falls in. With a step of 27, sample
      // 50,001 lands in answered peak 1,851, where -0.875 is expected as 0.875, because a reduced
      // peak carries the size without the sign.
      if (at / static_cast<size_t>(step) == i) expected = std::fabs(value);
    }
    ASSERT_EQ(peaks[i], expected) << "answered peak " << i;
  }
  // A short recording's peaks come as they are stored, sign and all.
  put("peaks.json", "[0.5,-0.25,0.125]");
  EXPECT_EQ(view_json(kHash)["peaks"].dump(), "[0.5,-0.25,0.125]");
  EXPECT_EQ(view_json(kHash)["peaks_hz"], 10.0);
}

TEST_F(MediaView, AStretchOfPeaksComesAtTheStoredRateWhereTheBoundAllows) {
  put_long_recording();
  // The start is rounded down to a stored sample: 5000.05 s at 10 a second gives sample 50,000, so
  // the answer begins at 5000 s and runs 100 samples to 5010 s. Ends outside the video are cut to
  // it, even 1e308, which overflows a double once multiplied by the rate. The whole video would be
  // 108,000 peaks, so groups of 27 make it 4,000 at 10/27 a second. A reversed or outside range
  // answers zeros and no peaks.
  struct Case {
    const char* name;
    double from_s, to_s;
    double answered_from_s, hz;
    size_t count;
  } cases[] = {
      {"a clip's reach", 5000.05, 5010, 5000, 10, 100},
      {"from before the start", -30, 2, 0, 10, 20},
      {"past the end", 10'790, 1e308, 10'790, 10, 100},
      {"the whole video, reduced", 0, 10'800, 0, 10.0 / 27, 4000},
      {"reversed", 20, 10, 0, 0, 0},
      {"outside the video", 20'000, 30'000, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stretch = media_peaks(kHash, c.from_s, c.to_s);
    EXPECT_DOUBLE_EQ(stretch.from_s, c.answered_from_s);
    EXPECT_DOUBLE_EQ(stretch.peaks_hz, c.hz);
    EXPECT_EQ(stretch.peaks.size(), c.count);
  }
  // This range covers the single sample 50,001, one of the loud ones.
  auto near_loud = media_peaks(kHash, 5000.1, 5000.2);
  ASSERT_EQ(near_loud.peaks.size(), 1u);
  EXPECT_EQ(near_loud.peaks[0], -0.875);  // at the stored rate, a value keeps its sign

  EXPECT_TRUE(media_peaks("../x", 0, 10).peaks.empty());
  // With a rate of 0, seconds cannot be turned into sample positions, so no peaks are answered
  // although the peaks file is still there.
  put("manifest.json", R"({"version":2,"duration_s":1,"proxy":"proxy.mp4","peaks":"peaks.json","peaks_hz":0})");
  EXPECT_TRUE(media_peaks(kHash, 0, 10).peaks.empty());
}

// Reads the first eight bytes as a little-endian number, starting from the highest byte at index
// 7. For 6,000,000 the bytes are 80 8D 5B in hex, then five zeros. The caller must pass at least
// eight bytes.
uint64_t length_of(const std::vector<uint8_t>& bytes) {
  uint64_t n = 0;
  for (int i = 7; i >= 0; --i) n = (n << 8) | bytes[i];
  return n;
}

TEST_F(MediaView, GrowingPreviewAnswersTheLengthThenAWindowOfBytes) {
  EXPECT_EQ(growing_preview(kHash, 0, 100), std::vector<uint8_t>(8, 0));  // not written yet
  std::string content(6'000'000, '\0');
  // Neighbouring bytes differ, so a window that starts one byte off does not match.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  put("proxy.part.mp4", content);
  struct Case {
    // One answer carries at most 4,194,304 bytes (4 MiB), whatever max asks for. Near the end it
    // is cut to what is left: 6,000,000 - 5,999,990 = 10. At or past the end no content follows,
    // but the length is still given, so a reader can tell how far the file has grown.
    uint64_t offset, max, expected;
  } cases[] = {{0, 10'000'000, 4'194'304},
               {5'999'990, 100, 10},
               {100, 5, 5},
               {6'000'000, 9, 0},
               {7'000'000, 9, 0}};
  for (const auto& c : cases) {
    auto bytes = growing_preview(kHash, c.offset, c.max);
    // Stops the test on a wrong size, because the next checks read the eight length bytes and what
    // follows them.
    ASSERT_EQ(bytes.size(), 8 + c.expected) << c.offset;
    EXPECT_EQ(length_of(bytes), 6'000'000u);
    EXPECT_TRUE(std::equal(bytes.begin() + 8, bytes.end(), content.begin() + c.offset,
                           [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
  }
}

class Caches : public testing::TempEnvTest {};

TEST_F(Caches, SizeAndClearTouchOnlyMediaAndPremade) {
  // Neither folder has been made yet; that counts as 0 bytes and is no error.
  EXPECT_EQ(cache_size(), 0u);
  EXPECT_EQ(empty_cache_folders(), 0u);
  write_file(work() / "media" / kHash / "proxy.mp4", std::string(1000, 'p'));
  write_file(work() / "media" / kHash / "strip.jpg", std::string(24, 's'));
  write_file(work() / "cache" / "premade" / kHash / "clips" / "a.mp4", std::string(500, 'c'));
  // Lies under cache but outside premade, so it must be neither counted nor removed.
  write_file(work() / "cache" / "people" / "x.sqlite", std::string(300, 'd'));
  write_file(work() / "settings.json", "{}");
  // Links inside a cache count nothing and lead nowhere.
  write_file(root() / "precious" / "video.mp4", std::string(4000, 'v'));
  fs::create_directory_symlink(root() / "precious", work() / "media" / "linked");
  fs::create_symlink(root() / "precious" / "video.mp4", work() / "cache" / "premade" / "v.mp4");

  // 1000 + 24 + 500. The two links add nothing for the 4,000 bytes they lead to.
  EXPECT_EQ(cache_size(), 1524u);
  EXPECT_EQ(empty_cache_folders(), 1524u);
  EXPECT_TRUE(fs::is_directory(work() / "media"));
  // The links themselves are removed along with the files, while the folders that held them stay.
  EXPECT_TRUE(fs::is_empty(work() / "media"));
  EXPECT_TRUE(fs::is_empty(work() / "cache" / "premade"));
  EXPECT_TRUE(fs::exists(work() / "cache" / "people" / "x.sqlite"));
  EXPECT_TRUE(fs::exists(work() / "settings.json"));
  EXPECT_EQ(fs::file_size(root() / "precious" / "video.mp4"), 4000u);
  EXPECT_EQ(cache_size(), 0u);
}

TEST_F(Caches, ACacheFolderThatIsALinkIsNeverEmptied) {
  write_file(root() / "precious" / "video.mp4", std::string(4000, 'v'));
  fs::create_directories(work());
  // Two ways a link can lead out: here the media folder itself is one, and below it is the parent,
  // cache, with a real premade folder behind it.
  fs::create_directory_symlink(root() / "precious", work() / "media");
  fs::create_directories(root() / "elsewhere" / "premade");
  write_file(root() / "elsewhere" / "premade" / "keep.mp4", "k");
  fs::create_directory_symlink(root() / "elsewhere", work() / "cache");
  EXPECT_EQ(empty_cache_folders(), 0u);
  EXPECT_TRUE(fs::exists(root() / "precious" / "video.mp4"));
  EXPECT_TRUE(fs::exists(root() / "elsewhere" / "premade" / "keep.mp4"));
}

// A cache folder swapped for a link once it was looked at: what is emptied is the folder that
// was opened, never what the name leads to by then.
TEST_F(Caches, ACacheFolderSwappedForALinkAfterTheLookIsEmptiedWhereItWas) {
  write_file(work() / "media" / kHash / "proxy.mp4", std::string(100, 'p'));
  write_file(work() / "cache" / "premade" / kHash / "a.mp4", std::string(10, 'c'));
  write_file(root() / "precious" / "video.mp4", std::string(4000, 'v'));
  write_file(root() / "precious" / "premade" / "keep.mp4", "k");
  int looks = 0;
  // The callback runs once for each of the two folders, media first, and the count in looks relies
  // on that order. Each time it moves the real folder aside to a name ending in .was and puts a
  // link to the precious files under the old name.
  uint64_t freed = empty_cache_folders([&] {
    const fs::path name = ++looks == 1 ? work() / "media" : work() / "cache" / "premade";
    fs::rename(name, fs::path(name.string() + ".was"));
    fs::create_directory_symlink(looks == 1 ? root() / "precious" : root() / "precious" / "premade",
                                 name);
  });
  EXPECT_EQ(looks, 2);
  // 100 from media and 10 from premade, both removed from the folders now named .was.
  EXPECT_EQ(freed, 110u);
  EXPECT_EQ(fs::file_size(root() / "precious" / "video.mp4"), 4000u);
  EXPECT_TRUE(fs::exists(root() / "precious" / "premade" / "keep.mp4"));
  EXPECT_TRUE(fs::is_empty(work() / "media.was"));
  EXPECT_TRUE(fs::is_empty(work() / "cache" / "premade.was"));
}

// What another Tovu's job is making as the caches are emptied stays: a preview whose folder's
// lock it holds, and the clips made ahead of a video where it writes a partial file it holds.
// What no job holds goes, a dead job's partial file with it.
TEST_F(Caches, WhatAnotherTovusJobIsMakingStays) {
  const fs::path preview = work() / "media" / kHash;
  const fs::path idle = work() / "media" / "fedcba9876543210fedcba9876543210";
  const fs::path ahead = work() / "cache" / "premade" / kHash / "clips";
  const fs::path left = work() / "cache" / "premade" / "fedcba9876543210fedcba9876543210";
  write_file(preview / "strip.jpg", std::string(24, 's'));
  write_file(preview / "proxy.part.mp4", std::string(1000, 'p'));
  write_file(idle / "proxy.mp4", std::string(100, 'p'));
  write_file(idle / "prepare.lock", "");
  write_file(ahead / ".tovu-partial-4242-abcdef-1.mp4", std::string(500, 'c'));
  write_file(ahead / "done.mp4", std::string(10, 'c'));
  write_file(left / "clips" / ".tovu-partial-4243-abcdef-2.mp4", std::string(50, 'c'));
  write_file(left / "clips" / "done.mp4", std::string(10, 'c'));
  // Closing a descriptor drops its lock, so the descriptors are kept here until the test ends.
  std::vector<UniqueFd> held;
  for (const fs::path& p : {preview / "prepare.lock", ahead / ".tovu-partial-4242-abcdef-1.mp4"}) {
    // O_CREAT is needed for prepare.lock, which the preview folder does not have yet. Without
    // O_TRUNC the partial file keeps its 500 bytes.
    held.emplace_back(::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(held.back());
    // A flock lock belongs to the open file, not to the process. A fresh open of the same file in
    // this process therefore meets the lock just as another process would.
    ASSERT_EQ(::flock(held.back().get(), LOCK_EX), 0);
  }

  // 100 for the idle proxy, whose empty lock file nobody holds, plus 50 + 10 for the clips whose
  // partial file is not held.
  EXPECT_EQ(empty_cache_folders(), 160u);
  EXPECT_EQ(fs::file_size(preview / "proxy.part.mp4"), 1000u);
  EXPECT_TRUE(fs::exists(preview / "strip.jpg"));
  EXPECT_EQ(fs::file_size(ahead / ".tovu-partial-4242-abcdef-1.mp4"), 500u);
  // A finished clip stays as well when a held partial file lies beside it.
  EXPECT_TRUE(fs::exists(ahead / "done.mp4"));
  EXPECT_FALSE(fs::exists(idle));
  EXPECT_FALSE(fs::exists(left));
}

// Makes the folder's entries unremovable: read-only for a user, immutable for root.
bool lock_folder(const fs::path& folder, bool lock) {
  // Removing an entry needs write permission on its folder, so taking that away is enough for a
  // user; read and execute remain, and the contents can still be listed and measured. Root is not
  // bound by these bits and needs the immutable attribute, which some file systems do not support;
  // the result is then false.
  if (::geteuid() != 0) {
    fs::permissions(folder,
                    lock ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
    return true;
  }
  return testing::run_process({"chattr", lock ? "+i" : "-i", folder.string()}).status == 0;
}

TEST_F(Caches, ClearAnswersOnlyWhatWasReallyFreed) {
  write_file(work() / "media" / "a" / "proxy.mp4", std::string(100, 'p'));
  write_file(work() / "media" / "b" / "proxy.mp4", std::string(50, 'p'));
  if (!lock_folder(work() / "media" / "b", true)) GTEST_SKIP() << "cannot lock a folder here";
  ::testing::internal::CaptureStderr();
  uint64_t freed = empty_cache_folders();
  std::string err = ::testing::internal::GetCapturedStderr();
  // Unlocked before the checks, so that the folder can be removed again whatever they find.
  lock_folder(work() / "media" / "b", false);
  EXPECT_EQ(freed, 100u);
  // Finding the text at position 0 means the message begins with it; the system's reason after the
  // colon is left open.
  EXPECT_EQ(err.rfind("could not remove " + (work() / "media" / "b").string() + ": ", 0), 0u)
      << err;
  // The 50 bytes in the locked folder are still counted, in line with their absence from the freed
  // total.
  EXPECT_EQ(cache_size(), 50u);
}

}  // namespace
}  // namespace tovu
