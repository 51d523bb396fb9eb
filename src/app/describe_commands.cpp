// tovu-describe-commands [file]: writes what every command takes and answers, as the
// dispatcher's declarations describe it, to the file (contract/commands.json) or to stdout.
// scripts/commands-types.mjs then makes the interface's types from that file.
#include <cstdio>
#include <fstream>

#include "app/commands.hpp"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs("Usage: tovu-describe-commands [file]\n", stderr);
    return 2;
  }
  const std::string text = tovu::describe_all_commands();
  if (argc == 1) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "Could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
