// Linked into a build made with -finstrument-functions: notes each function of the
// executable the first time it runs, in that order, and writes the list (offsets from the
// executable's start, in the order first run) to $TOVU_RECORD_CALLS after
// $TOVU_RECORD_AFTER seconds (default 12). With $TOVU_RECORD_REST_AFTER seconds set, the
// functions that run from then on (the window at rest) are written beside it, to
// $TOVU_RECORD_CALLS.rest. Used only by startup_order.sh.
#include <pthread.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define SLOTS (1u << 18)

struct table {
  _Atomic(uintptr_t) seen[SLOTS];
  _Atomic(uint32_t) order_of[SLOTS];
  _Atomic(uint32_t) next_order;
};

static struct table everything = {.next_order = 1};
static struct table at_rest = {.next_order = 1};
static atomic_bool resting = false;
extern char __executable_start;

__attribute__((no_instrument_function)) static void note(struct table* t, uintptr_t f) {
  uint32_t slot = (uint32_t)(((f >> 4) * 0x9E3779B97F4A7C15ull) >> 46) & (SLOTS - 1);
  for (;;) {
    uintptr_t at = atomic_load_explicit(&t->seen[slot], memory_order_acquire);
    if (at == f) return;
    if (at == 0) {
      uintptr_t expected = 0;
      if (atomic_compare_exchange_strong(&t->seen[slot], &expected, f)) {
        atomic_store(&t->order_of[slot], atomic_fetch_add(&t->next_order, 1));
        return;
      }
      if (expected == f) return;
    }
    slot = (slot + 1) & (SLOTS - 1);
  }
}

__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* fn, void* site) {
  (void)site;
  note(&everything, (uintptr_t)fn);
  if (atomic_load_explicit(&resting, memory_order_relaxed)) note(&at_rest, (uintptr_t)fn);
}

__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void* fn, void* site) {
  (void)fn;
  (void)site;
}

__attribute__((no_instrument_function)) static void write_table(struct table* t, const char* path) {
  FILE* out = fopen(path, "w");
  if (!out) return;
  for (uint32_t i = 0; i < SLOTS; i++) {
    uintptr_t f = atomic_load(&t->seen[i]);
    if (f) fprintf(out, "%u %lx\n", atomic_load(&t->order_of[i]), (unsigned long)(f - (uintptr_t)&__executable_start));
  }
  fclose(out);
}

__attribute__((no_instrument_function)) static void* write_list(void* unused) {
  (void)unused;
  const char* after = getenv("TOVU_RECORD_AFTER");
  const char* rest = getenv("TOVU_RECORD_REST_AFTER");
  unsigned total = after ? (unsigned)atoi(after) : 12u;
  unsigned rest_at = rest ? (unsigned)atoi(rest) : total;
  if (rest_at > total) rest_at = total;
  sleep(rest_at);
  atomic_store(&resting, true);
  sleep(total - rest_at);
  const char* path = getenv("TOVU_RECORD_CALLS");
  char rest_path[4096];
  snprintf(rest_path, sizeof rest_path, "%s.rest", path);
  if (rest) write_table(&at_rest, rest_path);
  write_table(&everything, path);
  return NULL;
}

__attribute__((constructor, no_instrument_function)) static void start_recording(void) {
  if (!getenv("TOVU_RECORD_CALLS")) return;
  pthread_t writer;
  if (pthread_create(&writer, NULL, write_list, NULL) == 0) pthread_detach(writer);
}
