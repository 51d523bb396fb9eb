#pragma once
// How a highlight looks: the `--look` JSON the app sends (shape, framing, overlay, music), the
// separate brand-kit flags, and the advanced output flags, folded into one RenderLook.
#include <optional>
#include <string>

#include "cli.hpp"
#include "lib/json.hpp"
#include "render.hpp"

namespace tovu::standin {

// Parses a --look value; a value that is not a JSON object is a usage error.
Json parse_look_json(const std::string& text);

// The output and brand-kit flags shared by highlights and saved clips.
RenderLook look_from_flags(const Args& args);
// The look of a highlight: output flags first, then the kit flags, then the look JSON.
RenderLook highlight_look(const Args& args, const Json& look);
// The look of a recut: the stored look and output options of the run's settings.
RenderLook stored_highlight_look(const Json& settings, const Json& look);

// A music setting {track, voice, music, parts, duck}: "tovu/<file>" from TOVU_MUSIC_DIR,
// "mine/<file>" from the work folder's music folder. Sets look.music, the levels, the parts it
// plays in and whether it is lowered under speech when the file is there.
void apply_music(RenderLook& look, const Json& music);

// Whether captions were asked for: an .srt goes beside the cut.
bool captions_wanted(const Args& args, const Json& look);

}  // namespace tovu::standin
