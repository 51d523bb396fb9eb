/*
 * Words the refusals that read_arguments throws; record_problem's result becomes the need that
 * cannot_use puts after "it must be".
 */
#include "command/declare.hpp"

namespace tovu::arguments {

std::string needs_value(const std::string& command, const std::string& key) {
  return "The command \u201C" + command + "\u201D needs a value for \u201C" + key + "\u201D.";
}

std::string cannot_use(const std::string& command, const std::string& key,
                       const std::string& need) {
  return "The command \u201C" + command + "\u201D can't use the value of \u201C" + key +
         "\u201D: it must be " + need + ".";
}

std::string record_problem(const RecordError& e, const std::string& shape) {
  if (e.field.empty()) return e.what();
  // An empty expected is worded as a repeated key: "an object" and "id" give "an object that names
  // “id” once".
  if (e.expected.empty()) return shape + " that names \u201C" + e.field + "\u201D once";
  return shape + " whose \u201C" + e.field + "\u201D is " + e.expected;
}

}  // namespace tovu::arguments
