/*
 * Answers a request for the window with the command-line usage and a failing status.
 */
#include <cstdio>

#include "app/startup.hpp"

namespace tovu {
int run_window(int, char**) {
  std::fputs("This build of Tovu has no window. Use: tovu-desktop call <command> '<json>'\n",
             stderr);
  return 1;
}
}  // namespace tovu
