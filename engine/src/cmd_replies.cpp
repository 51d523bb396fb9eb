// Direct replies: guess-kind, hook-lines, broll-ideas and broll-looks answer with exactly one
// JSON line on stdout. No AI is ever contacted: lines and shots are built from the words.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "analysis.hpp"
#include "commands.hpp"
#include "files.hpp"
#include "knobs.hpp"
#include "lib/contract.hpp"
#include "lib/digest.hpp"
#include "lib/text.hpp"
#include "media.hpp"
#include "output.hpp"
#include "render.hpp"
#include "words.hpp"

namespace tovu::standin {
namespace {

// Anything not named here, "vlog" and any other text from the guess knob included, ends up as
// "moving-talk", so the reply always carries a family.
std::string family_of(const std::string& guess) {
  if (guess == "holiday") return "quiet";
  if (guess == "podcast" || guess == "interview") return "talking";
  if (guess == "sport") return "action";
  if (guess == "esports") return "screen";
  return "moving-talk";
}

// The words of a clip: from the clips file when a clip has these bounds, else the
// placeholder transcript of the footage.
std::vector<Word> words_for(const Args& args, double start, double end) {
  // The clips file is looked up by the hash of the footage as a whole, while the analyses further
  // down are cached under the hash of each member.
  Footage footage = open_footage(args.positional);
  if (auto text = read_file_text(work_dir() / "clips" / (footage.hash + ".json"))) {
    // Parsing runs with exceptions off, so a damaged clips file gives a discarded value and the
    // function goes on to the placeholder transcript instead of failing.
    Json doc = Json::parse(*text, nullptr, false);
    if (!doc.is_discarded() && doc.is_object() && doc.contains("clips") &&
        doc["clips"].is_array()) {
      for (const auto& clip : doc["clips"]) {
        if (!clip.is_object() || !clip.contains("start_s") || !clip.contains("end_s") ||
            !clip["start_s"].is_number() || !clip["end_s"].is_number()) {
          continue;
        }
        // Bounds match when both differ by less than 0.005 s, because the caller's numbers come
        // from command-line text. A stored start of 12.34 matches 12.343 but not 12.35. The first
        // clip that matches decides.
        if (std::abs(clip["start_s"].get<double>() - start) >= 0.005 ||
            std::abs(clip["end_s"].get<double>() - end) >= 0.005) {
          continue;
        }
        std::vector<Word> words;
        // A matching clip without a words list still returns, with nothing in it. The placeholder
        // transcript is not tried then, and words_or_refusal answers that the clip has no words.
        if (clip.contains("words") && clip["words"].is_array()) {
          for (const auto& w : clip["words"]) {
            if (!w.is_array() || w.size() != 3 || !w[0].is_number() || !w[2].is_string()) continue;
            double at = w[0].get<double>();
            // The window is half open: for a clip from 10 to 20, a word starting at 10.0 stays and
            // one starting at 20.0 is dropped.
            if (at >= start && at < end)
              words.push_back(Word{at, w[1].get<double>(), w[2].get<std::string>()});
          }
        }
        if (knobs().no_words) words.clear();
        return words;
      }
    }
  }
  std::vector<Word> words;
  for (const auto& member : footage.members) {
    // A member without a cached analysis is analysed on the spot and saved, so the next reply
    // about it can load the result. The empty callback throws the progress away.
    auto analysis = load_cached_analysis(member.hash, false);
    if (!analysis) {
      analysis = analyse_source(member, false, [](double) {});
      save_analysis(member.hash, false, *analysis);
    }
    auto member_words = placeholder_words(member, *analysis);
    words.insert(words.end(), member_words.begin(), member_words.end());
  }
  return words_between(words, start, end);
}

// The cast to unsigned char is needed because toupper is undefined for negative char values, which
// bytes outside ASCII can be. Only the first byte is changed.
std::string capitalised(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// Stops at the end of the list, so it may return fewer words than asked for: with five words, from
// 3 and count 4 give the last two. A start past the end gives an empty string.
std::string some_words(const std::vector<Word>& words, size_t from, size_t count) {
  std::string text;
  for (size_t i = from; i < words.size() && i < from + count; ++i) {
    text += (text.empty() ? "" : " ") + words[i].text;
  }
  return text;
}

// The words of the clip between --start and --end, or none once the refusal (no AI key, no
// words) has been answered.
std::optional<std::vector<Word>> words_or_refusal(const Args& args, const char* list_key) {
  // Missing bounds throw before anything is answered, so engine_main reports a usage error and no
  // reply line is written.
  auto start = args.number("start"), end = args.number("end");
  if (!start || !end) throw UsageError(subcommand() + " needs --start and --end");
  const char* detail = nullptr;
  std::vector<Word> words;
  // The key is checked first, so without one the footage is never opened or analysed.
  if (!ai_available(false)) {
    detail = "no AI key";
  } else {
    words = words_for(args, *start, *end);
    if (words.empty()) detail = "no words in this clip";
  }
  // Words are returned only when there is at least one; run_broll_ideas relies on this when it
  // indexes the list.
  if (!detail) return words;
  reply_line({{list_key, Json::array()}, {"detail", detail}});
  return std::nullopt;
}

}  // namespace

// The first file alone decides on audio and frame rate, while the durations of all files are added
// up.
int run_guess_kind(const Args& args) {
  auto probe = [](const std::string& path) {
    return probe_file(open_video(path, false).input, fs::path(path).filename().string());
  };
  Probe first = probe(args.positional[0]);
  double total = first.duration_s;
  for (size_t i = 1; i < args.positional.size(); ++i) total += probe(args.positional[i]).duration_s;
  std::string guess;
  bool confident = false;
  // The order of the tests matters: a silent recording of 25 minutes is "holiday", not "podcast".
  // The length limit is 1200 s in total, so two files of 11 minutes (1320 s) count as a podcast.
  // Frame rate is the weakest sign, so "sport" and "vlog" leave confident false.
  if (knobs().guess) {
    guess = *knobs().guess;
    confident = true;
  } else if (!first.has_audio) {
    guess = "holiday", confident = true;
  } else if (total >= 20 * 60) {
    guess = "podcast", confident = true;
  } else if (first.fps >= 50) {
    guess = "sport";
  } else {
    guess = "vlog";
  }
  log_line("guess-kind: " + guess);
  reply_line({{"guess", guess}, {"family", family_of(guess)}, {"confident", confident}});
  return 0;
}

int run_hook_lines(const Args& args) {
  auto words = words_or_refusal(args, "lines");
  // The refusal line is already out; a second reply here would break the one-line answer.
  if (!words) return 0;
  const std::vector<Word>& said = *words;
  std::string opening = some_words(said, 0, 4);
  std::string middle = some_words(said, said.size() / 2, 3);
  // The size is unsigned, so subtracting 2 from a single word would wrap round to a huge index.
  // Ten words give words 0 to 3, 5 to 7 and 8 to 9 for the three lines.
  std::string ending = some_words(said, said.size() > 2 ? said.size() - 2 : 0, 2);
  Json lines = Json::array({capitalised(opening) + "?", "Nobody saw " + middle + " coming",
                            "Wait for the " + ending + " part"});
  reply_line({{"lines", lines}});
  return 0;
}

int run_broll_ideas(const Args& args) {
  auto words = words_or_refusal(args, "shots");
  if (!words) return 0;
  double start = *args.number("start"), end = *args.number("end");
  Json shots = Json::array();
  // Four shots start at equal quarters and last at most 2.5 s. For a clip from 10 to 18 the step
  // is 2, so they start at 10, 12, 14 and 16, overlap, and the last is cut at 18.
  double step = std::max(0.0, end - start) / 4;
  for (int k = 0; k < 4; ++k) {
    double at = round2(start + k * step);
    double shot_end = round2(std::min(end, at + 2.5));
    auto spoken = words_between(*words, at, shot_end);
    // The subject is picked by word count, not by time, so it need not be among the spoken words
    // of the shot. Multiplying before dividing spreads the picks: ten words give indexes 0, 2, 5
    // and 7.
    const std::string& subject = (*words)[static_cast<size_t>(k) * words->size() / 4].text;
    shots.push_back({{"at_s", at},
                     {"end_s", shot_end},
                     {"what", "Close-up of " + subject},
                     {"words", join_words(spoken)},
                     {"use", true}});
  }
  reply_line({{"shots", shots}});
  return 0;
}

int run_broll_looks(const Args& args) {
  std::string hash = args.value("hash").value_or("");
  // The hash becomes a folder name below the work folder, so it has to pass this check before the
  // path is built.
  if (!is_file_hash(hash)) throw UsageError("broll-looks needs --hash with a file hash");
  const Shapes& shapes = words().shapes;
  std::string shape = args.value("shape").value_or(shapes.wide.value);
  auto shots = args.values("shot");
  if (shots.size() > 12) throw UsageError("broll-looks takes at most 12 --shot");
  std::string size = shape == shapes.tall.value     ? "180x320"
                     : shape == shapes.square.value ? "240x240"
                                                    : "320x180";
  fs::path dir = work_dir() / "media" / hash / "broll";
  std::error_code ec;
  fs::create_directories(dir, ec);
  Json looks = Json::array();
  // One ffmpeg run: every colour card is an input, every picture an output.
  std::vector<std::string> inputs_args, outputs_args;
  std::vector<std::unique_ptr<PartialFile>> files;
  std::vector<MadeFile> made;
  int inputs = 0;
  for (const auto& shot : shots) {
    // Only the first two "::" split the text, so the description may contain more: "1::2.5::a::b"
    // gives use 1, seconds 2.5 and what "a::b".
    auto first = shot.find("::");
    auto second = first == std::string::npos ? std::string::npos : shot.find("::", first + 2);
    if (second == std::string::npos) throw UsageError("--shot needs use::seconds::what");
    std::string use = shot.substr(0, first);
    parse_number(shot.substr(first + 2, second - first - 2), "--shot seconds");
    std::string what = shot.substr(second + 2);
    if (use != "1" && use != "0") throw UsageError("--shot starts with 1 or 0");
    // An unused shot still gets an entry of nulls, which keeps the looks in step with the --shot
    // flags by position.
    if (use == "0") {
      looks.push_back({{"image", nullptr}, {"credit", nullptr}, {"error", nullptr}});
      continue;
    }
    Blake2b16 digest;
    // The description and shape alone make the key, which gives both the file name and the colour.
    // The same shot asked for again therefore finds its picture on disk and skips ffmpeg.
    digest.update(what + "|" + shape);
    std::string key = digest.hex_digest();
    fs::path target = dir / (key.substr(0, 16) + ".jpg");
    if (!fs::is_regular_file(target, ec)) {
      files.push_back(std::make_unique<PartialFile>(target));
      // MadeFile keeps a plain pointer, so the partial files are held by unique_ptr: their
      // addresses stay the same when the vector grows.
      made.push_back(MadeFile{files.back().get(), {}, Expected::picture()});
      inputs_args.insert(inputs_args.end(),
                         {"-f", "lavfi", "-i", "color=c=0x" + key.substr(0, 6) + ":s=" + size});
      // The counter moves only for pictures that have to be made, so it matches the order of the
      // -i inputs. With the second of three shots already on disk, the maps are 0:v and 1:v.
      outputs_args.insert(outputs_args.end(),
                          {"-map", std::to_string(inputs++) + ":v", "-frames:v", "1", "-f",
                           "image2", "-update", "1", files.back()->path().string()});
    }
    looks.push_back(
        {{"image", target.string()}, {"credit", "Colour card (Tovu)"}, {"error", nullptr}});
  }
  if (!files.empty()) {
    // ffmpeg takes its inputs before the outputs, and -map applies to the output that follows it,
    // hence the two lists joined here.
    inputs_args.insert(inputs_args.end(), outputs_args.begin(), outputs_args.end());
    make_with_ffmpeg(inputs_args, made, "Tovu couldn't make the pictures of the shots.",
                     work_folder_sentence("Tovu couldn't make the pictures of the shots"));
    // Reached only when the whole run succeeded; if it throws, no picture is committed and no
    // looks are answered.
    for (auto& file : files) file->commit();
  }
  reply_line({{"looks", looks}});
  return 0;
}

}  // namespace tovu::standin
