/*
 * Hands the arguments to engine_main and returns its exit code.
 */
#include "commands.hpp"

int main(int argc, char** argv) {
  return tovu::standin::engine_main(argc, argv);
}
