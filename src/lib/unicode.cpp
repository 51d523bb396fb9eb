/*
 * Lower-cases and case-folds UTF-8 text and classifies characters through ICU functions looked up
 * at run time. The public functions ask icu for the table of function pointers and use ASCII rules
 * when it gives null. The two text functions share mapped(), which converts to UTF-16, runs the
 * ICU call it is handed and converts back.
 */
#include "lib/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

#include "lib/lazy_library.hpp"
#include "lib/text.hpp"

namespace tovu {
namespace {

// ICU's functions carry the library's version in their names.
#define TOVU_ICU_TEXT(x) #x
// The extra step lets the argument expand before # quotes it: U_ICU_VERSION_MAJOR_NUM becomes its
// number, and a function such as u_strToLower the name the library exports.
#define TOVU_ICU_NAME(x) TOVU_ICU_TEXT(x)

// decltype takes each signature from ICU's headers without calling the function, so calls through
// these pointers are type-checked like direct ones.
struct Icu {
  decltype(&::u_strFromUTF8Lenient) from_utf8;
  decltype(&::u_strToLower) to_lower;
  decltype(&::u_strFoldCase) fold_case;
  decltype(&::u_strToUTF8) to_utf8;
  decltype(&::u_hasBinaryProperty) has_property;
  decltype(&::u_charType) char_type;
};

const LazyLibrary<Icu> icu("libicuuc.so." TOVU_ICU_NAME(U_ICU_VERSION_MAJOR_NUM),
                           [](Icu& i, auto find) {
                             // The chain stops at the first name that is not found, so true means
                             // that every lookup succeeded.
                             return find(i.from_utf8, TOVU_ICU_NAME(u_strFromUTF8Lenient)) &&
                                    find(i.to_lower, TOVU_ICU_NAME(u_strToLower)) &&
                                    find(i.fold_case, TOVU_ICU_NAME(u_strFoldCase)) &&
                                    find(i.to_utf8, TOVU_ICU_NAME(u_strToUTF8)) &&
                                    find(i.has_property, TOVU_ICU_NAME(u_hasBinaryProperty)) &&
                                    find(i.char_type, TOVU_ICU_NAME(u_charType));
                           });

}  // namespace

namespace {

// The text through one of ICU's case mappings, from UTF-8 to UTF-8; text ICU cannot read comes
// back as it is.
template <typename Map>
std::string mapped(const Icu& unicode, const std::string& text, Map map) {
  // UTF-16 never takes more units than UTF-8 takes bytes; the extra one leaves room for a closing
  // zero.
  std::vector<UChar> wide(text.size() + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  unicode.from_utf8(wide.data(), static_cast<int32_t>(wide.size()), &length, text.data(),
                    static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return text;
  // A case mapping can turn one unit into as many as three, as folding does with U+0390.
  std::vector<UChar> out16(static_cast<size_t>(length) * 3 + 1);
  status = U_ZERO_ERROR;
  int32_t out16_length =
      map(out16.data(), static_cast<int32_t>(out16.size()), wide.data(), length, &status);
  if (U_FAILURE(status)) return text;
  // A UTF-16 unit needs at most three bytes in UTF-8; a surrogate pair needs four for its two
  // units.
  std::string out(static_cast<size_t>(out16_length) * 3 + 1, '\0');
  int32_t out_length = 0;
  status = U_ZERO_ERROR;
  unicode.to_utf8(out.data(), static_cast<int32_t>(out.size()), &out_length, out16.data(),
                  out16_length, &status);
  if (U_FAILURE(status)) return text;
  out.resize(static_cast<size_t>(out_length));
  return out;
}

}  // namespace

std::string unicode_lower(const std::string& text) {
  const Icu* unicode = icu.get();
  if (!unicode) return ascii_lower(text);
  return mapped(*unicode, text, [&](UChar* out, int32_t room, const UChar* in, int32_t length,
                                    UErrorCode* status) {
    return unicode->to_lower(out, room, in, length, "", status);
  });
}

std::string fold_case(const std::string& text) {
  const Icu* unicode = icu.get();
  // Without ICU, "É" and "é" do not fold alike, since ASCII letters alone are changed.
  if (!unicode) return ascii_lower(text);
  return mapped(*unicode, text, [&](UChar* out, int32_t room, const UChar* in, int32_t length,
                                    UErrorCode* status) {
    return unicode->fold_case(out, room, in, length, U_FOLD_CASE_DEFAULT, status);
  });
}

bool is_unicode_alphanumeric(char32_t code_point) {
  const Icu* unicode = icu.get();
  if (!unicode) {
    return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z') ||
           (code_point >= '0' && code_point <= '9');
  }
  const auto code = static_cast<UChar32>(code_point);
  if (unicode->has_property(code, UCHAR_ALPHABETIC)) return true;
  // Numbers that are not alphabetic are decided here by general category: "5" is a decimal digit
  // and "½" an other number.
  const auto type = unicode->char_type(code);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace tovu
