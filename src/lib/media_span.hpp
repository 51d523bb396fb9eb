#pragma once
// How long a recording's picture runs, as the tools play it rather than as its header says:
// measured from the file's start (the earliest start of any of its streams, where ffmpeg's time
// 0 lies), so a picture that starts late or ends before its sound is measured as it is.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.hpp"

namespace tovu {

// Whether the stream is a still attached to the file (a cover), not a moving picture.
bool is_attached_picture(const Json& stream);

// The recording's picture among the answer's streams: the first video stream that is not an
// attached picture (a song's cover, a film's poster), which ffprobe lists as video too; none
// when the file holds no moving picture. The tools pick the same stream with "V:0".
const Json* picture_stream(const Json& answer);

// The file's start in ffprobe's answer (-show_format -show_streams); 0 when it states none.
double file_start_s(const Json& answer);

// Where the picture of `video` (one of the answer's streams) ends, in seconds from the file's
// start: the stream's own start and length, else its DURATION tag; none when the file states
// neither, or the end is not a positive number.
std::optional<double> stated_picture_end_s(const Json& answer, const Json& video);

// The file's length as its header states it (the format's duration); none when it states none.
std::optional<double> stated_file_length_s(const Json& answer);

// Where the recording's picture ends as the answer states it: the picture stream's end (above),
// else the file's length when it has a picture; none when it has no picture or states neither.
std::optional<double> stated_length_s(const Json& answer);

// ffprobe's arguments, after the program, that list the times of the first video stream's
// packets of `input` ("pts,duration" lines), for a file whose header states no length (a
// recording a browser wrote as it went).
std::vector<std::string> packet_times_args(const std::string& input);

// Where the last of those packets ends, in seconds from the file's start; none when the listing
// holds no packet time.
std::optional<double> end_of_packets_s(std::string_view listing, double file_start);

}  // namespace tovu
