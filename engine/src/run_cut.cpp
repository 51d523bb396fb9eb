// The highlight cut: the members' words, the chosen moments as parts, and the cut rendered
// with its captions.
#include "look.hpp"
#include "output.hpp"
#include "run_steps.hpp"

namespace tovu::standin {

// Words of every member, for the captions and the transcript column.
std::vector<std::vector<Word>> member_words(const Footage& footage,
                                            const std::vector<Analysis>& analyses) {
  std::vector<std::vector<Word>> words;
  for (size_t i = 0; i < footage.members.size(); ++i) {
    words.push_back(placeholder_words(footage.members[i], analyses[i]));
  }
  return words;
}

CutParts cut_parts(const std::vector<size_t>& in_cut, const std::vector<Moment>& moments,
                   const Footage& footage, const std::vector<std::vector<Word>>& words) {
  CutParts cut;
  double at = 0;
  for (size_t i : in_cut) {
    const Moment& m = moments[i];
    const Source& s = footage.members[m.window.member];
    double start = static_cast<double>(m.cut_start_ms) / 1000;
    double end = static_cast<double>(m.cut_end_ms) / 1000;
    cut.parts.push_back(RenderPart{s.input, start, end, s.probe.sound_over(start, end),
                                   s.probe.display_width,
                                   s.probe.display_height, 0.5});
    double offset = static_cast<double>(s.offset_ms) / 1000;
    for (auto w : words_between(words[m.window.member], offset + start, offset + end)) {
      w.start_s = w.start_s - offset - start + at;
      w.end_s = w.end_s - offset - start + at;
      cut.words.push_back(w);
    }
    at += end - start;
  }
  return cut;
}

// Renders the cut (and its captions when wanted) beside their final names.
void assemble_cut(const CutParts& cut, const Args& args, ProcessAsk& ask, RunPlace& place,
                  std::unique_ptr<PartialFile>& cut_file, std::optional<PartialFile>& srt_file) {
  if (captions_wanted(args, ask.look_json)) {
    srt_file.emplace(place.cut_dir(), place.stem + ".srt", NameUse::New);
    srt_file->write(srt_from_words(cut.words, 0));
    if (args.has("burn-captions")) ask.look.burn_srt = srt_file->path();
  }
  cut_file = std::move(place.cut);
  render_parts(cut.parts, ask.look, *cut_file,
               [](double f) { progress_fraction("assemble", f); });
  if (!args.has("no-draft")) progress("draft", {{"path", cut_file->target().string()}});
}

}  // namespace tovu::standin
