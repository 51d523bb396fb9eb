// The yardstick of `tovu-desktop call`: a program linked with the same libraries as the
// command-line form that starts, prints an empty JSON object and ends.
#include <cstdio>

int main() {
  std::puts("{}");
  return 0;
}
