#pragma once
// A shared library opened on its first use instead of at the program's start, for libraries
// that most commands never need and that cost a noticeable part of a short command's time
// to load with everything they bring.
#include <dlfcn.h>

#include <mutex>
#include <type_traits>

namespace tovu {

// The functions a caller needs from one library, filled on first use. `Table` is a struct of
// function pointers; `bind` names each one, e.g.
//   LazyLibrary<Curl> curl("libcurl.so.4", [](auto& t, auto find) {
//     return find(t.easy_init, "curl_easy_init") && ...; });
// get() answers null when the library or one of the names cannot be found; the library stays
// open for the life of the process, as a linked one would.
template <typename Table>
class LazyLibrary {
 public:
  template <typename Bind>
  LazyLibrary(const char* soname, Bind bind) : soname_(soname) {
    bind_ = [](Table& table, void* library) {
      auto find = [library](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
        return slot != nullptr;
      };
      return Bind{}(table, find);
    };
    static_assert(std::is_empty_v<Bind>, "the binding takes no captures");
  }

  const Table* get() const {
    std::call_once(once_, [this] {
      void* library = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
      ok_ = library && bind_(table_, library);
    });
    return ok_ ? &table_ : nullptr;
  }

 private:
  const char* soname_;
  bool (*bind_)(Table&, void*) = nullptr;
  mutable std::once_flag once_;
  mutable Table table_{};
  mutable bool ok_ = false;
};

}  // namespace tovu
