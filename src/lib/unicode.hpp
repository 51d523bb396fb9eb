#pragma once
// The few Unicode rules that need ICU's tables. ICU is opened on first use rather than at
// every start of the program; without it both fall back to ASCII.
#include <string>

namespace tovu {

// Full Unicode lower-casing of UTF-8 text; text ICU cannot read comes back as it is.
std::string unicode_lower(const std::string& text);

// The one case fold names are compared by: full and free of context, as a drive that folds case
// compares them, so "ΟΔΟΣ", "οδοσ" and "οδος" fold alike (lower-casing gives "οδος" or "οδοσ"
// by where the letter stands). Text ICU cannot read comes back as it is.
std::string fold_case(const std::string& text);

// A letter (Unicode Alphabetic) or a digit or other number (Nd, Nl, No).
bool is_unicode_alphanumeric(char32_t code_point);

}  // namespace tovu
