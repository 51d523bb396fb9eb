#pragma once
// Tiny videos made at test time with ffmpeg's lavfi sources.
#include <filesystem>
#include <string>
#include <vector>

namespace tovu::testing {

// Runs ffmpeg -y -v error with the arguments, then the output file; fails the test on error.
void make_media(const std::filesystem::path& out, const std::vector<std::string>& args);
// A one-second 320x240 test picture without sound.
void make_plain_video(const std::filesystem::path& out);
// The file hash as b2sum -l 128 computes it over the size text, the head and the tail.
std::string b2sum_file_hash(const std::filesystem::path& file);

}  // namespace tovu::testing
