// STL stream: text and binary STL facets, read and written one at a time.
#include "mesh/stl_stream.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>

#include "core/file_io.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "util/byteorder.h"
#include "util/utilmem.h"

namespace {

// Bytes between progress checks while reading.
constexpr std::uint64_t kProgressStep = 54;
constexpr std::size_t kTokenMax = kStlTokenMax;
// Longest solid name kept from a text line.
constexpr std::size_t kNameMax = 80;
constexpr std::size_t kBinaryHeaderSize = 80;
constexpr std::size_t kBinaryFacetSize = 50;

// Error-recovery jump of the text reader: ends the facet or header being read.
struct StlRecovery {
  int code;
};

// ---- text tokens ------------------------------------------------------------

enum Token : int {
  TOK_ENDFACET = 0,
  TOK_ENDLOOP = 1,
  TOK_ENDSOLID = 2,
  TOK_FACET = 3,
  TOK_LOOP = 4,
  TOK_NORMAL = 5,
  TOK_OUTER = 6,
  TOK_SOLID = 7,
  TOK_VERTEX = 8,
  TOK_WORD = 9,
  TOK_NUMBER = 10,
  TOK_END = 11,
  // Not a code of the token table: "nan", "inf" or "infinity" (any case,
  // signed or not), a number that is no finite value.
  TOK_NOT_FINITE = 12,
};

constexpr const char* kKeywords[] = {"endfacet", "endloop", "endsolid", "facet", "loop",
                                     "normal",   "outer",   "solid",    "vertex"};

int keyword_token(const char* word, std::size_t len) {
  for (int i = 0; i < 9; ++i) {
    if (std::strlen(kKeywords[i]) == len && std::memcmp(kKeywords[i], word, len) == 0) return i;
  }
  return TOK_WORD;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int lower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

void set_error(StlStream* s, int code) { s->error_code = code; }

// Value of a word that strtod reads as a number that is no finite value:
// "nan" (also "nan(" letters, digits and '_' ")"), "inf" or "infinity", any
// case; false for any other word.
bool not_finite_value(const char* text, std::size_t len, bool negative, float* value) {
  auto is = [&](const char* word, std::size_t n) {
    if (len < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (lower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
  };
  float v;
  if (is("nan", 3)) {
    if (len > 3) {
      if (text[3] != '(' || text[len - 1] != ')') return false;
      for (std::size_t i = 4; i + 1 < len; ++i)
        if (!is_letter(text[i]) && !is_digit(text[i]) && text[i] != '_') return false;
    }
    v = std::numeric_limits<float>::quiet_NaN();
  } else if ((len == 3 && is("inf", 3)) || (len == 8 && is("infinity", 8))) {
    v = std::numeric_limits<float>::infinity();
  } else {
    return false;
  }
  *value = negative ? -v : v;
  return true;
}

[[noreturn]] void recover(StlStream* s, int code) {
  set_error(s, code);
  throw StlRecovery{code};
}

// util_stream_getc with its common case inline: a byte in the buffer, nothing
// pushed back and no progress call due.
inline int stream_byte(UtilStream* io) {
  if (io->pushback_count == 0 && io->position < io->valid_bytes && io->position < io->buffer_size &&
      (io->progress == nullptr || io->progress_interval == 0 ||
       (io->progress_interval != 1 && io->byte_counter + 1 < io->next_progress))) {
    ++io->byte_counter;
    return io->buffer[io->position++];
  }
  return util_stream_getc(io);
}

// Next raw byte of text input (byte 26 skipped), or -1 at the end. Once an
// error code is set every read gives the end (read error).
int raw_char(StlStream* s) {
  if (s->error_code != STL_OK) {
    s->flags |= STL_FLAG_READ_AFTER_ERROR;
    s->error_code = STL_ERR_READ;
    s->last_raw = -1;
    return -1;
  }
  int c;
  do {
    c = stream_byte(&s->io);
  } while (c == 26);
  s->last_raw = c;
  if (c == '\n') {
    ++s->line_feeds;
    s->flags |= STL_FLAG_LINE_END;
  } else {
    s->flags &= static_cast<std::uint8_t>(~STL_FLAG_LINE_END);
  }
  return c;
}

// Next character of text input: line feed, zero, tab and carriage return read
// as a space.
int text_char(StlStream* s) {
  int c = raw_char(s);
  if (c == '\n' || c == 0 || c == '\t' || c == '\r') return ' ';
  return c;
}

// Pushes back the raw byte of the last character read.
void push_back_last(StlStream* s) {
  if (s->last_raw < 0) return;
  util_stream_ungetc(s->last_raw, &s->io);
  if (s->last_raw == '\n') --s->line_feeds;
}

// Reads one character; the raw byte is pushed back when it is not a space.
int skip_spaces(StlStream* s) {
  int c;
  while ((c = text_char(s)) == ' ') {
  }
  return c;
}

// Token text, bounded; a longer number is refused as an illegal number, a
// longer word as an illegal keyword, and the stream keeps its line.
struct TokenText {
  char text[kTokenMax + 1];
  std::size_t len = 0;
  int too_long = STL_ERR_NUMBER;
  void add(StlStream* s, int c) {
    if (len >= kTokenMax) {
      s->long_token_line = s->line_feeds + 1;
      recover(s, too_long);
    }
    text[len++] = static_cast<char>(c);
    text[len] = '\0';
  }
};

// Reads the digits that follow; answers the first character after them.
int read_digits(StlStream* s, TokenText& t, int c) {
  while (is_digit(c)) {
    t.add(s, c);
    c = text_char(s);
  }
  return c;
}

// Value of a number's text (sign, digits, point, 'E', exponent sign and
// digits); false when it converts nothing (a lone sign or point; *value 0).
bool number_value(const char* text, std::size_t len, bool negative_exponent, float* value) {
  // Locale-free conversion; from_chars takes no '+' sign.
  const char* first = text;
  const char* last = text + len;
  bool negative = false;
  if (first != last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  double d = 0.0;
  auto [ptr, ec] = std::from_chars(first, last, d, std::chars_format::general);
  if (ptr == first) {
    *value = 0.0f;
    return false;
  }
  if (ec == std::errc::result_out_of_range) d = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
  if (negative) d = -d;
  *value = static_cast<float>(d);
  return true;
}

// Reads the letters, digits and parentheses of a word that follows a sign;
// answers TOK_NOT_FINITE when it is one (its value stored).
int read_signed_word(StlStream* s, bool negative, int c, float* value) {
  TokenText t;
  while (is_letter(c) || is_digit(c) || c == '(' || c == ')' || c == '_') {
    t.add(s, c);
    c = text_char(s);
  }
  push_back_last(s);
  if (!not_finite_value(t.text, t.len, negative, value)) recover(s, STL_ERR_NAN);
  return TOK_NOT_FINITE;
}

// Reads a number whose first character is c; stores its value. Answers
// TOK_NUMBER, or TOK_NOT_FINITE for a sign that a word of not_finite_value
// follows.
int read_number(StlStream* s, int c, float* value) {
  TokenText t;
  bool negative_exponent = false;
  bool has_exponent = false;
  if (c != '.') {
    t.add(s, c);
    const int sign = c;
    c = text_char(s);
    if ((sign == '+' || sign == '-') && is_letter(c)) return read_signed_word(s, sign == '-', c, value);
    c = read_digits(s, t, c);
  }
  bool has_dot = false;
  if (c == '.') {
    has_dot = true;
    t.add(s, c);
    c = read_digits(s, t, text_char(s));
  }
  if (has_dot && (c == 'e' || c == 'E' || c == 'd' || c == 'D')) {
    has_exponent = true;
    t.add(s, 'E');
    c = skip_spaces(s);
    if (c != '+' && c != '-') recover(s, STL_ERR_NUMBER);
    negative_exponent = c == '-';
    t.add(s, c);
    c = skip_spaces(s);
    if (!is_digit(c)) recover(s, STL_ERR_NUMBER);
    c = read_digits(s, t, c);
  }
  push_back_last(s);
  if (!number_value(t.text, t.len, has_exponent && negative_exponent, value)) recover(s, STL_ERR_NAN);
  return TOK_NUMBER;
}

// Reads a word whose first character is c; "end", spaces and a word read as
// one word. A word of not_finite_value stores its value.
int read_word(StlStream* s, int c, float* value) {
  TokenText t;
  t.too_long = STL_ERR_KEYWORD;
  while (is_letter(c) || is_digit(c)) {
    t.add(s, lower(c));
    c = text_char(s);
  }
  if (c == '(' && t.len == 3 && std::memcmp(t.text, "nan", 3) == 0) {
    while (c != ')' && (c == '(' || is_letter(c) || is_digit(c) || c == '_')) {
      t.add(s, c);
      c = text_char(s);
    }
    if (c == ')') {
      t.add(s, c);
      c = text_char(s);
    }
  }
  if (c == ' ' && t.len == 3 && std::memcmp(t.text, "end", 3) == 0) {
    c = skip_spaces(s);
    if (is_letter(c)) {
      while (is_letter(c) || is_digit(c)) {
        t.add(s, lower(c));
        c = text_char(s);
      }
    }
  }
  push_back_last(s);
  const int tok = keyword_token(t.text, t.len);
  if (tok == TOK_WORD && not_finite_value(t.text, t.len, false, value)) return TOK_NOT_FINITE;
  return tok;
}

// Next token; a number's value goes to *value.
int next_token(StlStream* s, float* value) {
  int c = skip_spaces(s);
  if (c < 0 || c == 255) return TOK_END;
  float v = 0.0f;
  int tok;
  if (is_digit(c) || c == '+' || c == '-' || c == '.')
    tok = read_number(s, c, &v);
  else if (is_letter(c))
    tok = read_word(s, c, &v);
  else
    recover(s, STL_ERR_CHARACTER);
  if (value != nullptr && (tok == TOK_NUMBER || tok == TOK_NOT_FINITE)) *value = v;
  return tok;
}

// The rest of a line: printable characters, at most kNameMax, without the
// blanks around them.
std::string read_line_text(StlStream* s) {
  std::string text;
  for (;;) {
    int c = raw_char(s);
    if (c < 0 || c == '\n') break;
    if (c >= 0x20 && c < 0x7f && text.size() < kNameMax) text.push_back(static_cast<char>(c));
  }
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  std::size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

// Expects a keyword. Answers false (no error) when "facet" is expected and
// "endsolid" comes: the solid is closed.
bool expect_keyword(StlStream* s, int keyword) {
  int tok = next_token(s, nullptr);
  if (tok == keyword) return true;
  if (tok == TOK_END) recover(s, STL_ERR_EOF);
  if (keyword == TOK_FACET && tok == TOK_ENDSOLID) {
    read_line_text(s);
    s->flags &= static_cast<std::uint8_t>(~STL_FLAG_SOLID_OPEN);
    s->flags |= STL_FLAG_ENDSOLID;
    return false;
  }
  recover(s, STL_ERR_KEYWORD);
}

// Expects a number. "nan", "inf" and the like read as numbers in a normal,
// which is not kept; in a corner they give error 4, as a NaN value does in
// binary, unless such facets pass.
void expect_number(StlStream* s, float* value, bool in_normal) {
  int tok = next_token(s, value);
  if (tok == TOK_NUMBER) return;
  if (tok == TOK_NOT_FINITE) {
    if (in_normal || s->nan_passes) return;
    recover(s, STL_ERR_NAN);
  }
  if (tok == TOK_END) recover(s, STL_ERR_EOF);
  recover(s, STL_ERR_KEYWORD);
}

// Reads one text facet. Answers 1, or 0 on an error or when "endsolid" closed
// the solid.
int read_text_facet(StlStream* s, StlFacet* f) {
  try {
    if (!expect_keyword(s, TOK_FACET)) return 0;
    expect_keyword(s, TOK_NORMAL);
    for (int i = 0; i < 3; ++i) expect_number(s, &f->v[i], true);
    expect_keyword(s, TOK_OUTER);
    expect_keyword(s, TOK_LOOP);
    for (int k = 0; k < 3; ++k) {
      expect_keyword(s, TOK_VERTEX);
      for (int i = 0; i < 3; ++i) expect_number(s, &f->v[3 + 3 * k + i], false);
    }
    expect_keyword(s, TOK_ENDLOOP);
    expect_keyword(s, TOK_ENDFACET);
    return 1;
  } catch (const StlRecovery&) {
    return 0;
  }
}

// Error after a short binary read: a read error, or the end of input.
void short_read(StlStream* s) {
  set_error(s, (s->io.flags & UTIL_STREAM_ERROR) ? STL_ERR_READ : STL_ERR_EOF);
}

// Decodes the twelve floats and the attribute word of a 50-byte facet.
// Answers false when a component is NaN.
bool decode_binary_facet(const unsigned char* p, StlFacet* f, bool with_attribute,
                         std::uint32_t* attribute) {
  bool ok = true;
  for (int i = 0; i < 12; ++i) {
    f->v[i] = std::bit_cast<float>(get_le32(p + 4 * i));
    if (std::isnan(f->v[i])) ok = false;
  }
  *attribute = static_cast<std::uint32_t>(p[48]) | (static_cast<std::uint32_t>(p[49]) << 8);
  if (with_attribute) f->attribute = static_cast<std::int32_t>(*attribute);
  return ok;
}

// Progress check after a block read: the byte stream checks only the bytes it
// delivers one by one. Answers false when the callback cancels.
bool block_progress(StlStream* s) {
  UtilStream& io = s->io;
  if (io.progress == nullptr || io.progress_interval == 0 || io.byte_counter < io.next_progress) return true;
  while (io.next_progress <= io.byte_counter) {
    io.next_progress += io.progress_interval;
    if (io.total_size != 0 && io.next_progress > io.total_size) {
      io.next_progress = io.total_size;
      break;
    }
  }
  return io.progress(&io, io.user_data) != 0;
}

// Answers 1 for a facet, 0 at the end or on an error.
int read_binary_facet(StlStream* s, StlFacet* f) {
  unsigned char buf[kBinaryFacetSize];
  std::size_t n = util_stream_read(&s->io, buf, sizeof buf);
  if (n == 0) {
    if (s->io.flags & UTIL_STREAM_ERROR) {
      set_error(s, STL_ERR_READ);
    } else if (s->header_count != 0 && s->facets_done < s->header_count) {
      set_error(s, STL_ERR_TOO_FEW);
    }
    return 0;
  }
  if (n < sizeof buf || !block_progress(s)) {
    short_read(s);
    return 0;
  }
  std::uint32_t attribute = 0;
  if (!decode_binary_facet(buf, f, s->attribute_switch != 0, &attribute) && !s->nan_passes) {
    set_error(s, STL_ERR_NAN);
    return 0;
  }
  if (s->attribute_switch == 0 && !(s->flags & STL_FLAG_ATTR_NOT_COUNT) && attribute != 0) {
    if (util_stream_skip(&s->io, attribute) < attribute) {
      short_read(s);
      return 0;
    }
  }
  return 1;
}

// ---- detection and headers ------------------------------------------------------

bool contains(const char* text, std::size_t len, const char* word) {
  std::size_t wl = std::strlen(word);
  if (wl > len) return false;
  return std::search(text, text + len, word, word + wl) != text + len;
}

// Decides the form from the first buffer of input. Answers false when the
// input is at its end already, or (error set) cannot be read.
bool detect_format(StlStream* s) {
  int c = util_stream_getc(&s->io);
  if (c < 0) {
    if (s->io.flags & UTIL_STREAM_ERROR) set_error(s, STL_ERR_READ);
    return false;
  }
  // Look at the buffer without consuming it.
  --s->io.position;
  --s->io.byte_counter;
  const char* text = reinterpret_cast<const char*>(s->io.buffer);
  std::size_t len = std::min(s->io.valid_bytes, s->io.buffer_size);
  const void* zero = std::memchr(text, 0, len);
  if (zero != nullptr) len = static_cast<std::size_t>(static_cast<const char*>(zero) - text);
  bool solid = contains(text, len, "solid") || contains(text, len, "SOLID");
  bool loop = contains(text, len, "loop") || contains(text, len, "LOOP");
  s->format = (solid && loop) ? STL_FORMAT_TEXT : STL_FORMAT_BINARY;
  return true;
}

int read_text_header(StlStream* s) {
  try {
    if (!expect_keyword(s, TOK_SOLID)) return 0;
    s->flags &= static_cast<std::uint8_t>(~STL_FLAG_ENDSOLID);
    s->name = read_line_text(s);
    s->has_name = true;
    return 1;
  } catch (const StlRecovery&) {
    return 0;
  } catch (const std::bad_alloc&) {
    set_error(s, STL_ERR_MEMORY);
    return 0;
  }
}

int read_binary_header(StlStream* s) {
  unsigned char head[kBinaryHeaderSize + 4];
  std::size_t n = util_stream_read(&s->io, head, sizeof head);
  if (n == 0 && !(s->io.flags & UTIL_STREAM_ERROR)) return 0;  // end of input
  if (n < sizeof head) {
    short_read(s);
    return 0;
  }
  const char* text = reinterpret_cast<const char*>(head);
  const void* zero = std::memchr(text, 0, kBinaryHeaderSize);
  std::size_t len = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - text)
                                    : kBinaryHeaderSize;
  try {
    s->name.assign(text, len);
  } catch (const std::bad_alloc&) {
    set_error(s, STL_ERR_MEMORY);
    return 0;
  }
  s->has_name = true;
  s->header_count = get_le32(head + kBinaryHeaderSize);
  return 1;
}

// Progress filter installed on the byte stream: passes the call on to the
// caller's callback only when the percentage has changed.
int progress_filter(UtilStream* io, void* user_data) {
  auto* s = static_cast<StlStream*>(user_data);
  if (s->user_progress == nullptr) return 1;
  int percent = stl_progress_percent(s);
  if (percent == s->last_percent) return 1;
  s->last_percent = percent;
  return s->user_progress(io, s);
}

// Box of the facet's corners: min x, max x, min y, max y, min z, max z.
void facet_box(const StlFacet* f, float box[6]) {
  for (int a = 0; a < 3; ++a) {
    float lo = f->v[3 + a], hi = lo;
    for (int k = 1; k < 3; ++k) {
      float x = f->v[3 + 3 * k + a];
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    box[2 * a] = lo;
    box[2 * a + 1] = hi;
  }
}

// ---- writing --------------------------------------------------------------------

bool put_bytes(StlStream* s, const void* data, std::size_t len) {
  if (!util_stream_write(&s->io, data, len)) {
    set_error(s, STL_ERR_WRITE);
    return false;
  }
  return true;
}

bool put_text(StlStream* s, const char* text) { return put_bytes(s, text, std::strlen(text)); }

// "%f " of the C locale.
std::size_t format_fixed(char* out, std::size_t room, float v) {
  auto [ptr, ec] = std::to_chars(out, out + room - 1, static_cast<double>(v), std::chars_format::fixed, 6);
  if (ec != std::errc()) return 0;
  *ptr++ = ' ';
  return static_cast<std::size_t>(ptr - out);
}

bool put_numbers(StlStream* s, const char* lead, const float* v) {
  char line[3 * 340 + 32];
  std::size_t n = std::strlen(lead);
  std::memcpy(line, lead, n);
  for (int i = 0; i < 3; ++i) {
    std::size_t k = format_fixed(line + n, sizeof line - n - 1, v[i]);
    if (k == 0) {
      set_error(s, STL_ERR_WRITE);
      return false;
    }
    n += k;
  }
  line[n++] = '\n';
  return put_bytes(s, line, n);
}

bool write_header(StlStream* s) {
  if (s->format == STL_FORMAT_UNSET) s->format = STL_FORMAT_BINARY;
  if (s->format == STL_FORMAT_TEXT) {
    if (!put_text(s, "solid ")) return false;
    if (s->has_name && !put_bytes(s, s->name.data(), s->name.size())) return false;
    if (!put_text(s, "\n")) return false;
  } else {
    unsigned char head[kBinaryHeaderSize + 4];
    std::memset(head, ' ', kBinaryHeaderSize);
    if (s->has_name) {
      std::size_t len = std::min(s->name.size(), kBinaryHeaderSize);
      const void* zero = std::memchr(s->name.data(), 0, len);
      if (zero != nullptr) len = static_cast<std::size_t>(static_cast<const char*>(zero) - s->name.data());
      std::memcpy(head, s->name.data(), len);
    }
    put_le32(head + kBinaryHeaderSize, s->header_count);
    // Where the header starts in the file, for patching the count at close.
    if (s->io.file != nullptr) {
      long long at = ftello(s->io.file);
      s->header_pos = at >= 0 ? at + static_cast<long long>(s->io.position) : -1;
    }
    if (!put_bytes(s, head, sizeof head)) return false;
  }
  s->flags |= STL_FLAG_HEADER_WRITTEN;
  return true;
}

// Writes the facet count of a binary solid into its header.
bool patch_count(StlStream* s) {
  std::FILE* f = s->io.file;
  if (f == nullptr || f == stdout) return true;
  if (s->header_pos < 0 || s->facets_done > std::numeric_limits<std::uint32_t>::max()) {
    set_error(s, STL_ERR_WRITE);
    return false;
  }
  s->flags |= STL_FLAG_DIRECT;
  unsigned char word[4];
  put_le32(word, static_cast<std::uint32_t>(s->facets_done));
  bool ok = fseeko(f, static_cast<off_t>(s->header_pos + static_cast<std::int64_t>(kBinaryHeaderSize)),
                   SEEK_SET) == 0 &&
            std::fwrite(word, 1, sizeof word, f) == sizeof word && std::fflush(f) == 0 &&
            fseeko(f, 0, SEEK_END) == 0;
  s->flags &= static_cast<std::uint8_t>(~STL_FLAG_DIRECT);
  if (!ok) {
    s->io.last_error = errno;
    set_error(s, STL_ERR_WRITE);
    return false;
  }
  s->header_count = static_cast<std::uint32_t>(s->facets_done);
  return true;
}

// ---- growable arrays --------------------------------------------------------------

constexpr int kDefaultGrowth[5] = {8, 64, 128, 1, 1};
int array_growth[5] = {8, 64, 128, 1, 1};

int step_of(int table_index) {
  return (table_index >= 0 && table_index < 5) ? array_growth[table_index] : 1;
}

template <typename T>
int array_init(std::size_t& capacity, T*& block, std::size_t wanted, std::size_t element_size,
               int table_index) {
  std::size_t n = wanted != 0 ? wanted : static_cast<std::size_t>(step_of(table_index));
  if (n > std::numeric_limits<std::size_t>::max() / element_size) return 0;
  void* p = mm_malloc(n * element_size);
  if (p == nullptr) return 0;
  block = static_cast<T*>(p);
  capacity = n;
  return 1;
}

template <typename T>
void array_free(std::size_t& count, std::size_t& capacity, T*& block) {
  mm_free(block);
  block = nullptr;
  count = 0;
  capacity = 0;
}

template <typename T>
int array_resize(std::size_t& count, std::size_t& capacity, T*& block, std::ptrdiff_t n,
                 std::size_t element_size, int table_index) {
  if (n > 0) {
    std::size_t more = n == 1 ? static_cast<std::size_t>(step_of(table_index)) : static_cast<std::size_t>(n);
    if (count + static_cast<std::size_t>(n) <= capacity) return 1;
    std::size_t want = count + more;
    if (want < count || want > std::numeric_limits<std::size_t>::max() / element_size) return 0;
    void* p = mm_realloc(block, capacity * element_size, want * element_size);
    if (p == nullptr) return 0;
    block = static_cast<T*>(p);
    capacity = want;
    return 1;
  }
  if (capacity / 2 >= count) {
    if (count == 0) {
      mm_free(block);
      block = nullptr;
      capacity = 0;
      return 1;
    }
    void* p = mm_realloc(block, capacity * element_size, count * element_size);
    if (p == nullptr) return 0;
    block = static_cast<T*>(p);
    capacity = count;
  }
  return 1;
}


// ---- text solids in bulk -----------------------------------------------------------

// A strict reader of plain text facets over a piece of memory: keywords and
// numbers separated by blanks and line ends, nothing else. It answers false
// on anything the facet-by-facet reader might read differently, and the
// caller then leaves the input to that reader.
struct PlainText {
  const char* p;
  const char* end;

  static bool blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  void skip() {
    while (p < end && blank(*p)) ++p;
  }
  bool at_blank() const { return p < end && blank(*p); }
  bool keyword(const char* k) {
    skip();
    const char* q = p;
    for (; *k; ++k, ++q)
      if (q >= end || lower(static_cast<unsigned char>(*q)) != *k) return false;
    p = q;
    return p == end || blank(*p);  // pieces end after "endfacet", where a blank follows
  }
  // A normal's component: a number, or a word of not_finite_value.
  bool normal_component(float* out) {
    skip();
    const char* from = p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
      negative = *p == '-';
      ++p;
    }
    if (p < end && is_letter(static_cast<unsigned char>(*p))) {
      const char* word = p;
      while (p < end && !blank(*p)) ++p;
      return not_finite_value(word, static_cast<std::size_t>(p - word), negative, out);
    }
    p = from;
    return number(out);
  }
  bool number(float* out) {
    skip();
    char text[kTokenMax + 1];
    std::size_t n = 0;
    auto add = [&](char c) {
      if (n >= kTokenMax) return false;
      text[n++] = c;
      return true;
    };
    auto digits = [&]() {
      while (p < end && is_digit(static_cast<unsigned char>(*p)))
        if (!add(*p++)) return false;
      return true;
    };
    if (p >= end) return false;
    const char c = *p;
    if (!(is_digit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
    if (c != '.') {
      add(*p++);
      if (!digits()) return false;
    }
    bool negative_exponent = false;
    if (p < end && *p == '.') {
      add(*p++);
      if (!digits()) return false;
      if (p < end && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
        ++p;
        if (p >= end || (*p != '+' && *p != '-')) return false;
        negative_exponent = *p == '-';
        if (!add('E') || !add(*p++)) return false;
        if (p >= end || !is_digit(static_cast<unsigned char>(*p)) || !digits()) return false;
      }
    }
    if (!at_blank()) return false;
    return number_value(text, n, negative_exponent, out);
  }
  // One facet's corners (9 floats) appended to out.
  bool facet(std::vector<float>& out) {
    float v[12];
    if (!keyword("facet") || !keyword("normal")) return false;
    for (int i = 0; i < 3; ++i)
      if (!normal_component(&v[i])) return false;
    if (!keyword("outer") || !keyword("loop")) return false;
    for (int k = 0; k < 3; ++k) {
      if (!keyword("vertex")) return false;
      for (int i = 0; i < 3; ++i)
        if (!number(&v[3 + 3 * k + i])) return false;
    }
    if (!keyword("endloop") || !keyword("endfacet")) return false;
    out.insert(out.end(), v + 3, v + 12);
    return true;
  }
};

// Whether "endfacet" (any case) starts at text[i] and a blank follows it.
bool endfacet_at(const char* text, std::size_t len, std::size_t i) {
  static const char k[] = "endfacet";
  if (i + 8 >= len) return false;
  for (std::size_t j = 0; j < 8; ++j)
    if (lower(static_cast<unsigned char>(text[i + j])) != k[j]) return false;
  return PlainText::blank(text[i + 8]);
}

// Offset just after the first "endfacet" at or after from; len when none.
std::size_t next_facet_end(const char* text, std::size_t len, std::size_t from) {
  for (std::size_t i = from; i + 8 < len; ++i)
    if (endfacet_at(text, len, i)) return i + 8;
  return len;
}

// Offset just after the last "endfacet" followed by a blank; 0 when none.
std::size_t last_facet_end(const char* text, std::size_t len) {
  for (std::size_t i = len > 9 ? len - 9 : 0; i + 1 > 0; --i) {
    if (endfacet_at(text, len, i)) return i + 8;
    if (i == 0) break;
  }
  return 0;
}

// Parses whole facets of text[0, len) on all cores, appended to out in order.
bool parse_facets(const char* text, std::size_t len, std::vector<float>& out) {
  constexpr std::size_t kPiece = std::size_t{1} << 19;
  std::vector<std::size_t> cuts{0};
  while (cuts.back() < len) {
    const std::size_t next = next_facet_end(text, len, std::min(len, cuts.back() + kPiece));
    cuts.push_back(next);
  }
  const std::size_t pieces = cuts.size() - 1;
  std::vector<std::vector<float>> parts(pieces);
  std::vector<unsigned char> ok(pieces, 0);
  tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t i) {
    PlainText r{text + cuts[i], text + cuts[i + 1]};
    std::vector<float>& part = parts[i];
    part.reserve((cuts[i + 1] - cuts[i]) / 28);
    for (;;) {
      r.skip();
      if (r.p == r.end) break;
      if (!r.facet(part)) return;
    }
    ok[i] = 1;
  });
  std::vector<std::size_t> at(pieces + 1, out.size());
  for (std::size_t i = 0; i < pieces; ++i) {
    if (!ok[i]) return false;
    at[i + 1] = at[i] + parts[i].size();
  }
  // The pieces copied into place on all cores.
  out.resize(at[pieces]);
  tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t i) {
    if (!parts[i].empty()) std::memcpy(out.data() + at[i], parts[i].data(), parts[i].size() * sizeof(float));
    std::vector<float>().swap(parts[i]);
  });
  return true;
}

// Reads up to len bytes of fd at pos into out in slices on all cores; the
// bytes read before the first slice that came short (-1 when a read of those
// failed).
ssize_t pread_parallel(int fd, char* out, std::size_t len, off_t pos) {
  constexpr std::size_t kSlice = std::size_t{1} << 21;
  const std::size_t slices = (len + kSlice - 1) / kSlice;
  std::vector<std::size_t> got(slices, 0);
  std::vector<int> failed(slices, 0);
  tbb::parallel_for(std::size_t{0}, slices, [&](std::size_t i) {
    const std::size_t from = i * kSlice, want = std::min(kSlice, len - from);
    std::size_t n = 0;
    while (n < want) {
      const ssize_t r = pread(fd, out + from + n, want - n, pos + static_cast<off_t>(from + n));
      if (r > 0) {
        n += static_cast<std::size_t>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      failed[i] = r < 0;
      break;
    }
    got[i] = n;
  });
  std::size_t total = 0;
  for (std::size_t i = 0; i < slices; ++i) {
    if (failed[i]) return -1;
    total += got[i];
    if (got[i] < std::min(kSlice, len - i * kSlice)) break;
  }
  return static_cast<ssize_t>(total);
}

// The end of a solid read in bulk: "endsolid", the rest of its line, then
// nothing but blanks.
bool plain_solid_end(const char* text, std::size_t len) {
  PlainText r{text, text + len};
  r.skip();
  static const char k[] = "endsolid";
  for (int j = 0; j < 8; ++j, ++r.p)
    if (r.p >= r.end || lower(static_cast<unsigned char>(*r.p)) != k[j]) return false;
  if (r.p < r.end && !PlainText::blank(*r.p)) return false;
  while (r.p < r.end && *r.p != '\n') {
    const auto c = static_cast<unsigned char>(*r.p);
    if (c == 0 || c == 26 || c == 255) return false;
    ++r.p;
  }
  r.skip();
  return r.p == r.end;
}

}  // namespace

// ---- stream -----------------------------------------------------------------------

StlStream* stl_stream_new() {
  auto* s = new (std::nothrow) StlStream{};
  if (s == nullptr) return nullptr;
  s->io.flags |= UTIL_STREAM_ONE_READ;
  s->io.progress_interval = kProgressStep;
  return s;
}

int stl_stream_set(StlStream* s, int option, const void* value) {
  auto int_of = [value]() { return value != nullptr ? *static_cast<const int*>(value) : 0; };
  switch (option) {
    case STL_OPT_FILE:
      s->io.file = static_cast<std::FILE*>(const_cast<void*>(value));
      return 1;
    case STL_OPT_NAME:
      try {
        if (value == nullptr) {
          s->name.clear();
          s->has_name = false;
        } else {
          s->name = static_cast<const char*>(value);
          s->has_name = true;
        }
      } catch (const std::bad_alloc&) {
        set_error(s, STL_ERR_MEMORY);
        return 0;
      }
      return 1;
    case STL_OPT_FORMAT:
      s->format = int_of();
      return 1;
    case STL_OPT_HEADER_COUNT: {
      int n = int_of();
      s->header_count = n > 0 ? static_cast<std::uint32_t>(n) : 0;
      return 1;
    }
    case STL_OPT_DIRECTION:
      s->direction = int_of() == STL_READING ? STL_READING : STL_WRITING;
      s->io.mode = s->direction == STL_READING ? UTIL_STREAM_READ : UTIL_STREAM_WRITE;
      return 1;
    case STL_OPT_ATTR_NOT_COUNT:
      if (value != nullptr)
        s->flags |= STL_FLAG_ATTR_NOT_COUNT;
      else
        s->flags &= static_cast<std::uint8_t>(~STL_FLAG_ATTR_NOT_COUNT);
      return 1;
    case STL_OPT_SIZE_LIMIT:
      s->has_size_limit = value != nullptr;
      if (value != nullptr) std::memcpy(s->size_limit, value, sizeof s->size_limit);
      return 1;
    case STL_OPT_RUNNING_BOX:
      s->running_box = static_cast<float*>(const_cast<void*>(value));
      return 1;
    case STL_OPT_STORED_POINTER:
      s->stored_pointer = const_cast<void*>(value);
      return 1;
    case STL_OPT_PROGRESS:
      s->user_progress = reinterpret_cast<UtilStreamProgress>(const_cast<void*>(value));
      s->last_percent = -1;
      s->io.progress = s->user_progress != nullptr ? progress_filter : nullptr;
      s->io.user_data = s;
      return 1;
    case STL_OPT_TOO_LARGE:
      s->too_large = reinterpret_cast<StlTooLargeCallback>(const_cast<void*>(value));
      return 1;
    case STL_OPT_ATTRIBUTE:
      s->attribute_switch = int_of();
      return 1;
    case STL_OPT_STORED_INT:
      s->stored_int = int_of();
      return 1;
    case STL_OPT_NAN_PASSES:
      s->nan_passes = int_of() != 0;
      return 1;
    default:
      return 0;
  }
}

int stl_stream_get(const StlStream* s, int query, void* target) {
  if (s == nullptr) return 1;
  switch (query) {
    case STL_Q_FILE:
      *static_cast<std::FILE**>(target) = s->io.file;
      return 1;
    case STL_Q_NAME: {
      char* out = static_cast<char*>(target);
      std::memset(out, 0, 80);
      if (s->has_name) std::memcpy(out, s->name.data(), std::min<std::size_t>(s->name.size(), 80));
      return 1;
    }
    case STL_Q_HEADER_COUNT:
      *static_cast<std::int64_t*>(target) = s->header_count;
      return 1;
    case STL_Q_FACETS_DONE:
      *static_cast<std::int64_t*>(target) = static_cast<std::int64_t>(s->facets_done);
      return 1;
    case STL_Q_ERROR:
      *static_cast<int*>(target) = s->error_code;
      return 1;
    case STL_Q_LAST_ERROR:
      *static_cast<int*>(target) = s->io.last_error;
      return 1;
    case STL_Q_ERROR_TEXT:
      *static_cast<const char**>(target) = stl_stream_error_text(s);
      return 1;
    case STL_Q_DROPPED:
      *static_cast<std::int64_t*>(target) = static_cast<std::int64_t>(s->dropped);
      return 1;
    default:
      return 0;
  }
}

int stl_read_header(StlStream* s) {
  if (s->flags & STL_FLAG_SOLID_OPEN) return 0;
  if (s->error_code != STL_OK) return 0;
  if (s->format == STL_FORMAT_UNSET) s->format = STL_FORMAT_DETECT;
  if (s->format == STL_FORMAT_DETECT && !detect_format(s)) return 0;
  std::uint64_t done = s->facets_done;
  s->facets_done = 0;
  int ok = s->format == STL_FORMAT_TEXT ? read_text_header(s) : read_binary_header(s);
  if (!ok) {
    s->facets_done = done;  // the last solid's count stays at the end of input
    return 0;
  }
  s->facets_before += done;
  if (s->io.total_size == 0) {
    s->io.progress_interval =
        s->header_count != 0 ? static_cast<std::uint64_t>(s->header_count / 100) * kProgressStep : 54000;
  }
  s->flags |= STL_FLAG_SOLID_OPEN;
  return 1;
}

int stl_stream_read_facet(StlStream* s, StlFacet* f) {
  if (s->error_code != STL_OK) return 0;
  int result = 1;
  if (!(s->flags & STL_FLAG_SOLID_OPEN) && !stl_read_header(s)) return 0;
  for (;;) {
    if (s->format == STL_FORMAT_TEXT) {
      int got = read_text_facet(s, f);
      // "endsolid" closed the solid: go on with the next solid of the file
      // (empty solids are passed over).
      while (!got && !(s->flags & STL_FLAG_SOLID_OPEN) && s->error_code == STL_OK) {
        if (!stl_read_header(s)) {
          if (s->error_code == STL_ERR_EOF) s->error_code = STL_OK;
          return 0;
        }
        result = 2;
        got = read_text_facet(s, f);
      }
      if (!got) return 0;
    } else {
      if (s->header_count != 0 && s->facets_done >= s->header_count) {
        s->flags &= static_cast<std::uint8_t>(~STL_FLAG_SOLID_OPEN);
        if (!stl_read_header(s)) return 0;
        result = 2;
      }
      if (!read_binary_facet(s, f)) return 0;
    }

    ++s->facets_done;
    if (!s->has_size_limit && s->running_box == nullptr) return result;
    float box[6];
    facet_box(f, box);
    if (s->has_size_limit && (box[1] - box[0] > s->size_limit[0] || box[3] - box[2] > s->size_limit[1] ||
                              box[5] - box[4] > s->size_limit[2])) {
      ++s->dropped;
      if (s->too_large != nullptr && s->too_large(s, f) == 0) return 0;
      continue;
    }
    if (s->running_box != nullptr) {
      float* r = s->running_box;
      for (int a = 0; a < 3; ++a) {
        r[2 * a] = std::min(r[2 * a], box[2 * a]);
        r[2 * a + 1] = std::max(r[2 * a + 1], box[2 * a + 1]);
      }
    }
    return result;
  }
}

int stl_stream_read_text_bulk(StlStream* s, std::vector<float>* corners) {
  if (s == nullptr || corners == nullptr || s->format != STL_FORMAT_TEXT || !(s->flags & STL_FLAG_SOLID_OPEN) ||
      s->error_code != STL_OK || s->facets_done != 0 || s->io.file == nullptr || s->io.exchange != nullptr ||
      s->io.pushback_count != 0 || s->has_size_limit || s->too_large != nullptr ||
      s->io.position > s->io.valid_bytes)
    return 0;
  const int fd = fileno(s->io.file);
  struct stat st {};
  const off_t at = ftello(s->io.file);
  if (fd < 0 || at < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < at) return 0;
  constexpr std::size_t kChunk = std::size_t{16} << 20;
  std::vector<float> out;
  // Unparsed text: the bytes after the last whole facet, then the next chunk.
  std::unique_ptr<char[]> pending;
  std::size_t held = 0, room = 0;
  // The progress callback is called after each chunk of facets; a stream that
  // turns out not to be plain gets its counters back.
  const std::uint64_t counter0 = s->io.byte_counter, next0 = s->io.next_progress;
  const int percent0 = s->last_percent;
  auto refuse = [&]() {
    s->io.byte_counter = counter0;
    s->io.next_progress = next0;
    s->last_percent = percent0;
    return 0;
  };
  bool cancelled = false;
  try {
    held = s->io.valid_bytes - s->io.position;
    room = held + kChunk;
    pending.reset(new char[room]);
    if (held > 0) std::memcpy(pending.get(), s->io.buffer + s->io.position, held);
    off_t pos = at;
    std::uint64_t consumed = 0;
    for (;;) {
      if (room - held < kChunk) {
        // A facet longer than a chunk: the text so far moves to a larger room.
        std::unique_ptr<char[]> grown(new char[held + kChunk]);
        std::memcpy(grown.get(), pending.get(), held);
        pending = std::move(grown);
        room = held + kChunk;
      }
      const ssize_t got = pread_parallel(fd, pending.get() + held, kChunk, pos);
      if (got < 0) return refuse();
      held += static_cast<std::size_t>(got);
      pos += got;
      const std::size_t cut = last_facet_end(pending.get(), held);
      if (cut == 0 && got != 0) continue;
      const std::size_t before = out.size() / 9;
      if (!parse_facets(pending.get(), cut, out)) return refuse();
      // Room for the whole file at the first chunk's bytes per facet (the
      // pages are taken as the facets come).
      if (consumed == 0 && out.size() / 9 > before && st.st_size > at) {
        const double per_facet = static_cast<double>(cut) / static_cast<double>(out.size() / 9 - before);
        const double facets = 1.05 * static_cast<double>(st.st_size - at) / per_facet + 16.0;
        if (facets * 9.0 < static_cast<double>(out.max_size()) / 2) {
          try {
            out.reserve(9 * static_cast<std::size_t>(facets));
          } catch (const std::bad_alloc&) {
            // Only a hint: the result grows as it must.
          }
        }
      }
      std::memmove(pending.get(), pending.get() + cut, held - cut);
      held -= cut;
      consumed += cut;
      s->io.byte_counter = counter0 + consumed;
      if (got != 0 && !block_progress(s)) {
        cancelled = true;
        break;
      }
      if (got == 0) break;
    }
    if (!cancelled && !plain_solid_end(pending.get(), held)) return refuse();
  } catch (const std::bad_alloc&) {
    return refuse();
  }
  if (cancelled) {
    // As a cancel between the facets one by one: the input ends early there.
    s->facets_done = out.size() / 9;
    set_error(s, STL_ERR_EOF);
    s->io.position = s->io.valid_bytes;
    s->io.flags |= UTIL_STREAM_EOF;
    fseeko(s->io.file, 0, SEEK_END);
    *corners = std::move(out);
    return 1;
  }
  // As if each facet had been read: the running box, the count, the closed
  // solid and the input at its end.
  const std::size_t n = out.size() / 9;
  if (s->running_box != nullptr) {
    for (std::size_t i = 0; i < n; ++i) {
      StlFacet f;
      std::memcpy(f.v + 3, &out[9 * i], 9 * sizeof(float));
      float box[6];
      facet_box(&f, box);
      float* r = s->running_box;
      for (int a = 0; a < 3; ++a) {
        r[2 * a] = std::min(r[2 * a], box[2 * a]);
        r[2 * a + 1] = std::max(r[2 * a + 1], box[2 * a + 1]);
      }
    }
  }
  s->facets_done = n;
  s->flags &= static_cast<std::uint8_t>(~STL_FLAG_SOLID_OPEN);
  s->flags |= STL_FLAG_ENDSOLID;
  s->io.position = s->io.valid_bytes;
  s->io.flags |= UTIL_STREAM_EOF;
  fseeko(s->io.file, 0, SEEK_END);
  *corners = std::move(out);
  return 1;
}

namespace {

// Up to len bytes of the stream: the buffered ones, then, with the buffer
// empty, straight from the file (the byte stream reads the rest one by one).
std::size_t read_block_bytes(UtilStream* io, unsigned char* out, std::size_t len) {
  const std::size_t end = std::min(io->valid_bytes, io->buffer_size);
  const std::size_t held = io->buffer != nullptr && io->position < end ? end - io->position : 0;
  std::size_t n = util_stream_read(io, out, std::min(len, held));
  if (n < len && io->exchange == nullptr && io->file != nullptr && io->pushback_count == 0 &&
      !(io->flags & (UTIL_STREAM_EOF | UTIL_STREAM_ERROR))) {
    while (n < len) {
      const std::size_t got = std::fread(out + n, 1, len - n, io->file);
      io->byte_counter += got;
      n += got;
      if (got > 0) continue;
      if (std::feof(io->file)) {
        io->flags |= UTIL_STREAM_EOF;
      } else if (std::ferror(io->file)) {
        io->flags |= UTIL_STREAM_ERROR;
        io->last_error = errno;
      } else {
        continue;
      }
      break;
    }
  }
  if (n < len && !(io->flags & (UTIL_STREAM_EOF | UTIL_STREAM_ERROR))) n += util_stream_read(io, out + n, len - n);
  return n;
}

// Reads len bytes (fewer at the end of the file) of a regular file below the
// stream straight into facets on all cores: the bytes the stream holds first,
// then the file from its position, which is left after the bytes read.
// decode(p, i, count) takes facets i to i + count - 1 of the block, the
// first at p. *got: the bytes read. False
// (nothing read) when the stream is not plain or its file not regular.
template <class Decode>
bool read_block_direct(UtilStream* io, std::size_t len, const Decode& decode, std::size_t* got) {
  if (io->exchange != nullptr || io->file == nullptr || io->pushback_count != 0 ||
      (io->flags & (UTIL_STREAM_EOF | UTIL_STREAM_ERROR)))
    return false;
  const int fd = fileno(io->file);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const off_t at = ftello(io->file);
  if (at < 0 || st.st_size < at) return false;
  const std::size_t end = std::min(io->valid_bytes, io->buffer_size);
  const std::size_t held = io->buffer != nullptr && io->position < end ? end - io->position : 0;
  if (held >= len) return false;
  std::vector<unsigned char> head;
  try {
    head.resize(held);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (util_stream_read(io, head.data(), held) != held) return false;
  const std::size_t want = held + std::min<std::size_t>(len - held, static_cast<std::size_t>(st.st_size - at));
  // Bytes read before the first range that failed.
  std::atomic<std::size_t> good{want};
  std::atomic<int> error{0};
  constexpr std::size_t kFacets = 4096;
  const std::size_t facets = (want + kBinaryFacetSize - 1) / kBinaryFacetSize;
  tbb::enumerable_thread_specific<std::vector<unsigned char>> bufs;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, facets, kFacets), [&](const tbb::blocked_range<std::size_t>& r) {
    std::vector<unsigned char>& buf = bufs.local();
    const std::size_t from = r.begin() * kBinaryFacetSize, to = std::min(want, r.end() * kBinaryFacetSize);
    if (buf.size() < to - from) buf.resize(to - from);
    std::size_t n = 0;
    if (from < held) {
      n = std::min(held, to) - from;
      std::memcpy(buf.data(), head.data() + from, n);
    }
    while (from + n < to) {
      const ssize_t r2 = pread(fd, buf.data() + n, to - from - n, at + static_cast<off_t>(from + n - held));
      if (r2 > 0) {
        n += static_cast<std::size_t>(r2);
        continue;
      }
      if (r2 < 0 && errno == EINTR) continue;
      if (r2 < 0) error.store(errno, std::memory_order_relaxed);
      break;
    }
    if (from + n < to) {
      std::size_t seen = good.load(std::memory_order_relaxed);
      while (from + n < seen && !good.compare_exchange_weak(seen, from + n, std::memory_order_relaxed)) {
      }
    }
    decode(buf.data(), r.begin(), n / kBinaryFacetSize);
  }, tbb::simple_partitioner());
  *got = good.load();
  // The file stands after the bytes read, as reading them in order leaves it.
  fseeko(io->file, at + static_cast<off_t>(*got - held), SEEK_SET);
  io->byte_counter += *got - held;
  if (*got < len) {
    if (*got < want && error.load() != 0) {
      io->flags |= UTIL_STREAM_ERROR;
      io->last_error = error.load();
    } else {
      io->flags |= UTIL_STREAM_EOF;
    }
  }
  return true;
}

}  // namespace

namespace {

// Extremes and facets beyond the limit of a run of checked facets.
struct CheckRun {
  float box[6];
  std::size_t beyond = 0;
  CheckRun() {
    for (int a = 0; a < 3; ++a) {
      box[a] = std::numeric_limits<float>::max();
      box[a + 3] = -std::numeric_limits<float>::max();
    }
  }
  void add(const CheckRun& o) {
    for (int a = 0; a < 3; ++a) {
      box[a] = std::min(box[a], o.box[a]);
      box[a + 3] = std::max(box[a + 3], o.box[a + 3]);
    }
    beyond += o.beyond;
  }
};

// Snaps the corners of facet c (9 floats) in place; true when it lies within
// the limit, its corners then in run's box, else counted beyond.
// limit is the largest float not above the limit asked for (for a float, the
// same test).
inline bool check_facet(float* c, float snap, float limit, CheckRun& run) {
  bool inside = true;
  for (int k = 0; k < 9; ++k) {
    float v = c[k];
    if (v > -snap && v < snap) c[k] = v = 0.0f;
    inside &= std::fabs(v) <= limit;
  }
  if (!inside) {
    ++run.beyond;
    return false;
  }
  for (int k = 0; k < 9; ++k) {
    run.box[k % 3] = std::min(run.box[k % 3], c[k]);
    run.box[k % 3 + 3] = std::max(run.box[k % 3 + 3], c[k]);
  }
  return true;
}

std::size_t read_binary_block(StlStream* s, float* corners, std::uint16_t* attrs, std::size_t max,
                              StlBlockCheck* check) {
  if (s == nullptr || corners == nullptr || max == 0 || s->format != STL_FORMAT_BINARY ||
      !(s->flags & STL_FLAG_SOLID_OPEN) || s->error_code != STL_OK || s->has_size_limit ||
      s->too_large != nullptr || s->running_box != nullptr || s->io.pushback_count != 0 || (s->attribute_switch == 0 && !(s->flags & STL_FLAG_ATTR_NOT_COUNT)))
    return 0;
  std::size_t want = max;
  if (s->header_count != 0) {
    if (s->facets_done >= s->header_count) return 0;  // the next solid opens facet by facet
    want = std::min<std::size_t>(want, s->header_count - s->facets_done);
  }
  const std::size_t len = want * kBinaryFacetSize;
  // The first facet with a NaN ends the block there, unless NaN values pass.
  std::atomic<std::size_t> first_nan{std::numeric_limits<std::size_t>::max()};
  const bool nan_passes = s->nan_passes;
  // The runs' checks, gathered under a lock (the order does not matter).
  CheckRun checked;
  float limit = 0.0f;
  if (check != nullptr) {
    limit = static_cast<float>(check->limit);
    if (static_cast<double>(limit) > check->limit) limit = std::nextafter(limit, 0.0f);
  }
  std::atomic_flag lock = ATOMIC_FLAG_INIT;
  auto decode = [&](const unsigned char* p, std::size_t i0, std::size_t count) {
    std::size_t nan_at = std::numeric_limits<std::size_t>::max();
    CheckRun run;
    for (std::size_t j = 0; j < count; ++j, p += kBinaryFacetSize) {
      const std::size_t i = i0 + j;
      float* c = corners + 9 * i;
      bool nan = false;
      for (int k = 0; k < 12; ++k) {
        const float v = std::bit_cast<float>(get_le32(p + 4 * k));
        nan |= std::isnan(v);
        if (k >= 3) c[k - 3] = v;
      }
      if (attrs != nullptr) attrs[i] = static_cast<std::uint16_t>(p[48] | (static_cast<unsigned>(p[49]) << 8));
      if (nan && !nan_passes && i < nan_at) nan_at = i;
      if (check != nullptr) check_facet(c, check->snap, limit, run);
    }
    if (nan_at != std::numeric_limits<std::size_t>::max()) {
      std::size_t seen = first_nan.load(std::memory_order_relaxed);
      while (nan_at < seen && !first_nan.compare_exchange_weak(seen, nan_at, std::memory_order_relaxed)) {
      }
    }
    if (check != nullptr && count > 0) {
      while (lock.test_and_set(std::memory_order_acquire)) {
      }
      checked.add(run);
      lock.clear(std::memory_order_release);
    }
  };
  std::size_t got = 0;
  if (!read_block_direct(&s->io, len, decode, &got)) {
    std::vector<unsigned char> bytes;
    try {
      bytes.resize(len);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    got = read_block_bytes(&s->io, bytes.data(), bytes.size());
    // Decoded on all cores.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, got / kBinaryFacetSize, 2048),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        decode(bytes.data() + r.begin() * kBinaryFacetSize, r.begin(), r.size());
                      });
  }
  std::size_t whole = got / kBinaryFacetSize;
  // One progress call after the block; a cancel takes back the facet read last.
  bool cancelled = false;
  if (whole > 0 && got == len && !block_progress(s)) {
    cancelled = true;
    --whole;
  }
  const std::size_t delivered = std::min(first_nan.load(), whole);
  s->facets_done += delivered;
  if (check != nullptr) {
    // Facets decoded but not delivered leave the check: it is taken again
    // over the delivered ones (already snapped).
    if (delivered < got / kBinaryFacetSize) {
      checked = CheckRun{};
      for (std::size_t i = 0; i < delivered; ++i) check_facet(corners + 9 * i, check->snap, limit, checked);
    }
    for (int a = 0; a < 3; ++a) {
      check->box[a] = std::min(check->box[a], checked.box[a]);
      check->box[a + 3] = std::max(check->box[a + 3], checked.box[a + 3]);
    }
    check->beyond += checked.beyond;
  }
  // The errors reading facet by facet would have met after the delivered facets.
  if (delivered < whole) {
    set_error(s, STL_ERR_NAN);
  } else if (cancelled) {
    short_read(s);
  } else if (got % kBinaryFacetSize != 0) {
    short_read(s);
  } else if (got < len) {
    if (s->io.flags & UTIL_STREAM_ERROR)
      set_error(s, STL_ERR_READ);
    else if (s->header_count != 0 && s->facets_done < s->header_count)
      set_error(s, STL_ERR_TOO_FEW);
  }
  return delivered;
}

}  // namespace

std::size_t stl_stream_read_binary_block(StlStream* s, float* corners, std::uint16_t* attrs, std::size_t max) {
  return read_binary_block(s, corners, attrs, max, nullptr);
}

std::size_t stl_stream_read_binary_block_checked(StlStream* s, float* corners, std::uint16_t* attrs,
                                                 std::size_t max, StlBlockCheck* check) {
  return read_binary_block(s, corners, attrs, max, check);
}

int stl_stream_write_facet(StlStream* s, const StlFacet* f) {
  if (s->direction == 0) stl_stream_set(s, STL_OPT_DIRECTION, nullptr);
  if (s->header_count != 0 && s->facets_done >= s->header_count) return 0;
  if (!(s->flags & STL_FLAG_HEADER_WRITTEN) && !write_header(s)) return 0;
  if (s->format == STL_FORMAT_TEXT) {
    if (!put_numbers(s, "facet normal ", f->v)) return 0;
    if (!put_text(s, "outer loop\n")) return 0;
    for (int k = 0; k < 3; ++k) {
      if (!put_numbers(s, " vertex ", f->v + 3 + 3 * k)) return 0;
    }
    if (!put_text(s, "endloop\nendfacet\n")) return 0;
  } else {
    if (s->facets_done >= std::numeric_limits<std::uint32_t>::max()) {
      set_error(s, STL_ERR_WRITE);
      return 0;
    }
    unsigned char buf[kBinaryFacetSize];
    for (int i = 0; i < 12; ++i) put_le32(buf + 4 * i, std::bit_cast<std::uint32_t>(f->v[i]));
    std::uint32_t attribute = s->attribute_switch != 0 ? static_cast<std::uint32_t>(f->attribute) : 0;
    buf[48] = static_cast<unsigned char>(attribute & 0xff);
    buf[49] = static_cast<unsigned char>((attribute >> 8) & 0xff);
    if (!put_bytes(s, buf, sizeof buf)) return 0;
  }
  ++s->facets_done;
  return 1;
}

int stl_stream_close(StlStream* s) {
  if (s == nullptr) return 1;
  int ok = 1;
  if (s->direction == STL_WRITING && s->facets_done > 0) {
    if (s->format == STL_FORMAT_TEXT) {
      ok = put_text(s, "endsolid ") && (!s->has_name || put_bytes(s, s->name.data(), s->name.size())) &&
           put_text(s, "\n");
    }
    if (ok && !util_stream_flush(&s->io)) {
      set_error(s, STL_ERR_WRITE);
      ok = 0;
    }
    if (ok && s->format != STL_FORMAT_TEXT && s->header_count == 0) ok = patch_count(s);
  }
  util_stream_free_buffer(&s->io);
  delete s;
  return ok ? 1 : 0;
}

const char* stl_error_code_text(int code) {
  static const char* const kTexts[] = {
      "success",
      "premature EOF (truncated file or ENDSOLID missing?)",
      "read error",
      "write error",
      "floating-point value is NaN",
      "illegal number",
      "illegal character",
      "illegal keyword",
      "illegal file format",
      "too few triangles",
      "no more memory",
  };
  if (code < 0 || code > 10) return "<unknown>";
  return kTexts[code];
}

std::string stl_stream_error_detail(const StlStream* s) {
  const char* code = stl_stream_error_text(s);
  std::string text = code != nullptr ? code : "read error";
  if (s->long_token_line != 0)
    text += " in line " + std::to_string(s->long_token_line) + ", " + std::to_string(kStlTokenMax) +
            " characters at most";
  else if (s->error_code == STL_ERR_READ && s->io.last_error != 0)
    text += ": " + file_error_text(s->io.last_error);
  return text;
}

const char* stl_stream_error_text(const StlStream* s) {
  if (s == nullptr || s->error_code == STL_OK) return nullptr;
  return stl_error_code_text(s->error_code);
}

int stl_progress_percent(const StlStream* s) {
  float p = 0.0f;
  if (s->io.total_size != 0) {
    p = static_cast<float>(s->io.byte_counter) / static_cast<float>(s->io.total_size) * 100.0f + 0.5f;
  } else if (s->header_count != 0) {
    p = static_cast<float>(s->facets_done) / static_cast<float>(s->header_count) * 100.0f + 0.5f;
  } else {
    return 0;
  }
  return p < 2.0e9f ? static_cast<int>(p) : 2000000000;
}

namespace {

// The probe's answer for the first bytes of a file: "solid" and "facet" in
// them; or, in a file too short for a binary header, "solid" at its start.
int text_probe_answer(char* text, std::size_t n) {
  if (n == 0) return 0;
  text[n] = '\0';
  std::size_t len = std::strlen(text);
  bool solid = contains(text, len, "solid") || contains(text, len, "SOLID") || contains(text, len, "Solid");
  bool facet = contains(text, len, "facet") || contains(text, len, "FACET") || contains(text, len, "Facet");
  if (solid && facet) return 1;
  if (n < kBinaryHeaderSize + 4) {
    std::size_t i = 0;
    while (i < len && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (len - i >= 5) {
      char word[5];
      for (int k = 0; k < 5; ++k) word[k] = static_cast<char>(lower(static_cast<unsigned char>(text[i + k])));
      if (std::memcmp(word, "solid", 5) == 0) return 1;
    }
  }
  return -1;
}

// The longest first line a text file taken as binary is looked through for.
constexpr std::size_t kLongSolidLineMax = std::size_t{1} << 16;

bool is_text_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether p (n bytes) starts, after blanks, with the word, in any case.
bool starts_with_word(const char* p, std::size_t n, std::size_t* i, const char* word) {
  while (*i < n && is_text_blank(p[*i])) ++*i;
  const std::size_t wl = std::strlen(word);
  if (n - *i < wl) return false;
  for (std::size_t k = 0; k < wl; ++k)
    if (lower(static_cast<unsigned char>(p[*i + k])) != word[k]) return false;
  *i += wl;
  return true;
}

// The probe's answer for a file from offset at of the descriptor: the
// 255-byte rule, but a file the rule takes as binary whose binary form does
// not fit its size (fewer bytes than its facet count needs) and that reads as
// text ("solid", a first line of any length, then "facet" or "endsolid") is
// text.
int probe_file(int fd, std::uint64_t at, char* text, std::size_t n) {
  const int answer = text_probe_answer(text, n);
  if (answer != -1 || n < kBinaryHeaderSize + 4) return answer;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return answer;
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t count = get_le32(reinterpret_cast<const unsigned char*>(text) + kBinaryHeaderSize);
  if (size < at || size - at >= kBinaryHeaderSize + 4 + count * kBinaryFacetSize) return answer;
  std::vector<char> head(static_cast<std::size_t>(std::min<std::uint64_t>(size - at, kLongSolidLineMax)));
  if (!read_full_at(fd, head.data(), head.size(), at)) return answer;
  std::size_t i = 0;
  if (!starts_with_word(head.data(), head.size(), &i, "solid")) return answer;
  const void* eol = std::memchr(head.data() + i, '\n', head.size() - i);
  if (!eol) return answer;
  i = static_cast<std::size_t>(static_cast<const char*>(eol) - head.data());
  std::size_t j = i;
  if (starts_with_word(head.data(), head.size(), &i, "facet") ||
      starts_with_word(head.data(), head.size(), &j, "endsolid"))
    return 1;
  return answer;
}

}  // namespace

int is_ascii_stl_file(const std::filesystem::path& path) {
  std::FILE* f = open_regular_stream(complete_model_path(path), nullptr);
  if (f == nullptr) {
    report_error_code(313);
    return 0;
  }
  char text[256];
  std::size_t n = std::fread(text, 1, 255, f);
  const bool failed = std::ferror(f) != 0;
  const int answer = failed ? 0 : probe_file(::fileno(f), 0, text, n);
  std::fclose(f);
  if (failed) report_error_code(313);
  return answer;
}

int stl_text_probe(std::FILE* file) {
  const off_t at = ftello(file);
  if (at < 0) return 0;
  char text[256];
  const std::size_t n = std::fread(text, 1, 255, file);
  const bool failed = std::ferror(file) != 0;
  std::clearerr(file);
  if (fseeko(file, at, SEEK_SET) != 0 || failed) return 0;
  return probe_file(::fileno(file), static_cast<std::uint64_t>(at), text, n);
}

StlReadFault stl_read_fault(const StlStream* s, std::uint64_t kept, bool first_kept) {
  StlReadFault f;
  if (s == nullptr) return f;
  const std::uint64_t delivered = s->facets_before + s->facets_done;
  if (s->long_token_line != 0) {
    f.fault = STL_FAULT_LONG_TOKEN;
    f.line = s->long_token_line;
    return f;
  }
  switch (s->error_code) {
    case STL_OK:
      if (kept == 0) f.fault = delivered == 0 ? STL_FAULT_EMPTY : STL_FAULT_NOT_STL;
      return f;
    case STL_ERR_READ:
      f.fault = STL_FAULT_SYSTEM;
      f.err = s->io.last_error != 0 ? s->io.last_error : EIO;
      return f;
    case STL_ERR_MEMORY:
      f.fault = STL_FAULT_SYSTEM;
      f.err = ENOMEM;
      return f;
    default:
      break;
  }
  // Text that ends inside a word or number is cut short as well.
  const bool cut_in_token = s->format == STL_FORMAT_TEXT && s->last_raw < 0;
  if (delivered == 0 || !first_kept) {
    f.fault = STL_FAULT_NOT_STL;
  } else if (s->error_code == STL_ERR_EOF || s->error_code == STL_ERR_TOO_FEW || cut_in_token) {
    f.fault = STL_FAULT_TRUNCATED;
    f.facet = delivered;
  } else {
    f.fault = STL_FAULT_BAD_FACET;
    f.facet = delivered + 1;
  }
  return f;
}

// ---- growable arrays -----------------------------------------------------------------

int grow_array_init(GrowArray* a, std::size_t capacity, std::size_t element_size, int table_index) {
  return array_init(a->capacity, a->block, capacity, element_size, table_index);
}

void grow_array_free(GrowArray* a) { array_free(a->count, a->capacity, a->block); }

int grow_array_resize(GrowArray* a, std::ptrdiff_t n, std::size_t element_size, int table_index) {
  return array_resize(a->count, a->capacity, a->block, n, element_size, table_index);
}

int set_array_growth(int table_index, int value) {
  if (table_index < 0 || table_index > 4 || value <= 0) return 0;
  array_growth[table_index] = value;
  return 1;
}

void reset_array_growth() { std::copy(std::begin(kDefaultGrowth), std::end(kDefaultGrowth), array_growth); }

int facet_array_init(FacetArray* a, std::size_t capacity) {
  return array_init(a->capacity, a->facets, capacity, sizeof(FacetCorners), 1);
}

void facet_array_free(FacetArray* a) { array_free(a->count, a->capacity, a->facets); }

int facet_array_resize(FacetArray* a, std::ptrdiff_t n) {
  return array_resize(a->count, a->capacity, a->facets, n, sizeof(FacetCorners), 1);
}
