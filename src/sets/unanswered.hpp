#pragma once
// The one condition for a proposal that still waits for an answer: no verdict, and no label
// of its own video covers its whole span. `p` is the proposal's alias, `l` the label's.

namespace tovu {

inline constexpr const char* kUnanswered =
    "p.verdict IS NULL AND NOT EXISTS (SELECT 1 FROM labels l WHERE l.file_hash = p.file_hash "
    "AND l.start_ms <= p.start_ms AND l.end_ms   >= p.end_ms)";

}  // namespace tovu
