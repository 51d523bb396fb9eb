#pragma once
// The platform this build runs on, as the app reports it about itself.

namespace tovu {

inline constexpr const char* kBuildOs = "linux";
#if defined(__x86_64__)
inline constexpr const char* kBuildArch = "x86_64";
#elif defined(__aarch64__)
inline constexpr const char* kBuildArch = "aarch64";
#else
inline constexpr const char* kBuildArch = "unknown";
#endif

}  // namespace tovu
