// Linked into a build made with -finstrument-functions: notes each function of the
// executable the first time it runs, in that order, and writes the list (offsets from the
// executable's start, in the order first run) to $TOVU_RECORD_CALLS after
// $TOVU_RECORD_AFTER seconds (default 12). Used only by startup_order.sh.
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define SLOTS (1u << 18)

static _Atomic(uintptr_t) seen[SLOTS];
static _Atomic(uint32_t) order_of[SLOTS];
static _Atomic(uint32_t) next_order = 1;
extern char __executable_start;

__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* fn, void* site) {
  (void)site;
  uintptr_t f = (uintptr_t)fn;
  uint32_t slot = (uint32_t)(((f >> 4) * 0x9E3779B97F4A7C15ull) >> 46) & (SLOTS - 1);
  for (;;) {
    uintptr_t at = atomic_load_explicit(&seen[slot], memory_order_acquire);
    if (at == f) return;
    if (at == 0) {
      uintptr_t expected = 0;
      if (atomic_compare_exchange_strong(&seen[slot], &expected, f)) {
        atomic_store(&order_of[slot], atomic_fetch_add(&next_order, 1));
        return;
      }
      if (expected == f) return;
    }
    slot = (slot + 1) & (SLOTS - 1);
  }
}

__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void* fn, void* site) {
  (void)fn;
  (void)site;
}

__attribute__((no_instrument_function)) static void* write_list(void* unused) {
  (void)unused;
  const char* after = getenv("TOVU_RECORD_AFTER");
  sleep(after ? (unsigned)atoi(after) : 12u);
  FILE* out = fopen(getenv("TOVU_RECORD_CALLS"), "w");
  if (!out) return NULL;
  for (uint32_t i = 0; i < SLOTS; i++) {
    uintptr_t f = atomic_load(&seen[i]);
    if (f) fprintf(out, "%u %lx\n", atomic_load(&order_of[i]), (unsigned long)(f - (uintptr_t)&__executable_start));
  }
  fclose(out);
  return NULL;
}

__attribute__((constructor, no_instrument_function)) static void start_recording(void) {
  if (!getenv("TOVU_RECORD_CALLS")) return;
  pthread_t writer;
  if (pthread_create(&writer, NULL, write_list, NULL) == 0) pthread_detach(writer);
}
