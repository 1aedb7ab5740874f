// Raising into error traps and the modules' error texts.
#include "util/errtrap.h"

#include <cstddef>
#include <iterator>

namespace {

const char* own_text(uint32_t number, const char* const* texts, std::size_t n) {
  if (number >= 0x80 && number - 0x80 < n) return texts[number - 0x80];
  return "<unknown code>";
}

}  // namespace

void util_raise(UtilTrap*, uint32_t code) { throw UtilError(code); }

const char* real_array_error_text(uint32_t number) {
  static const char* const texts[] = {"incompatible sizes", "object is not extendable"};
  return own_text(number, texts, std::size(texts));
}

const char* poly_error_text(uint32_t number) {
  static const char* const texts[] = {"illegal scale factor", "illegal polynomial degree"};
  return own_text(number, texts, std::size(texts));
}

const char* roots_error_text(uint32_t number) {
  static const char* const texts[] = {"illegal coefficient values", "ill use of non-recursive routine",
                                      "root finding aborted (not an error)"};
  return own_text(number, texts, std::size(texts));
}

const char* flatten_error_text(uint32_t number) {
  static const char* const texts[] = {"no roots found", "ill chordal height"};
  return own_text(number, texts, std::size(texts));
}

const char* flatten_segment_kind_text(int kind) {
  static const char* const texts[] = {"success", "too small", "degenerated", "NA"};
  if (kind >= 0 && kind < 4) return texts[kind];
  return "<unknown>";
}
