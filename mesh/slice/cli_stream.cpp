// CLI slice stream: the ASCII header, ASCII and binary bodies, read and
// written one entity at a time.
#include "mesh/slice/cli_stream.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <string>

#include <sys/stat.h>

#include "mesh/tool_messages.h"
#include "util/utilmem.h"

namespace {

constexpr std::size_t kDefaultBufferSize = 1u << 20;
constexpr std::size_t kFallbackBufferSize = 512;
constexpr std::size_t kKeywordMax = 13;
constexpr std::size_t kNumberMax = 31;
// Points reserved at a time when the file's length is unknown.
constexpr std::size_t kPointChunk = 4096;
constexpr float kPointTolerance = 1.1920928955078125e-7f;

struct Keyword {
  const char* word;
  int command;
  bool slash;  // arguments follow a "/"
};

// Looked up in this order; a command is written with its first keyword.
constexpr Keyword kKeywords[] = {
    {"ALIGN", CLI_ALIGN, false},
    {"ASCII", CLI_ASCII, false},
    {"BINARY", CLI_BINARY, false},
    {"DATE", CLI_DATE, true},
    {"DIMENSION", CLI_DIMENSION, true},
    {"DIMENSIONS", CLI_DIMENSION, true},
    {"GEOMETRYEND", CLI_GEOMETRYEND, false},
    {"GEOMETRYSTART", CLI_GEOMETRYSTART, false},
    {"HATCHES", CLI_HATCHES, true},
    {"HEADEREND", CLI_HEADEREND, false},
    {"HEADERSTART", CLI_HEADERSTART, false},
    {"LABEL", CLI_LABEL, true},
    {"LAYER", CLI_LAYER, true},
    {"LAYERS", CLI_LAYERS, true},
    {"POLYLINE", CLI_POLYLINE, true},
    {"UNITS", CLI_UNITS, true},
    {"USERDATA", CLI_USERDATA, true},
    {"VERSION", CLI_VERSION, true},
};

const Keyword* keyword_of_command(int command) {
  for (const Keyword& k : kKeywords)
    if (k.command == command) return &k;
  return nullptr;
}

const Keyword* keyword_of_word(const char* word) {
  for (const Keyword& k : kKeywords)
    if (std::strcmp(k.word, word) == 0) return &k;
  return nullptr;
}

constexpr const char* kErrorTexts[] = {
    "success",
    "premature EOF (illegal format or truncated file or $$GEOMETRYEND missing?)",
    "read error",
    "write error",
    "open error",
    "floating-point value is NaN",
    "illegal number",
    "illegal character",
    "illegal keyword",
    "illegal file format",
    "too few layers",
    "no more memory",
    "error in context (programming error?)",
    "illegal argument (programming error?)",
};

void set_error(CliStream* s, int code) {
  if (s->error) return;
  s->error = code;
  if (code == CLI_ERR_READ || code == CLI_ERR_WRITE || code == CLI_ERR_OPEN) s->saved_errno = errno;
}

bool binary_body(const CliStream* s) { return (s->flags & CLI_FLAG_BINARY_BODY) != 0; }
bool short_form(const CliStream* s) { return (s->flags & CLI_FLAG_SHORT) != 0; }
bool aligned(const CliStream* s) { return (s->flags & CLI_FLAG_ALIGN) && binary_body(s); }
bool scaling(const CliStream* s) { return (s->flags & CLI_FLAG_UNIT_SCALING) && s->header; }

// ---- buffer -----------------------------------------------------------------

// The bytes the file holds from its current position on, or -1 when that
// cannot be told (no regular file).
std::int64_t remaining_file_bytes(std::FILE* f) {
  const int fd = fileno(f);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const off_t at = ftello(f);
  if (at < 0 || at > st.st_size) return -1;
  return static_cast<std::int64_t>(st.st_size - at);
}

bool ensure_buffer(CliStream* s) {
  if (s->buffer) return true;
  if (!s->file) {
    set_error(s, CLI_ERR_CONTEXT);
    return false;
  }
  std::size_t size = s->buffer_size ? s->buffer_size : kDefaultBufferSize;
  if (s->mode == CLI_MODE_READ) {
    s->file_bytes = remaining_file_bytes(s->file);
    if (s->file != stdin && s->file_bytes > 0 && static_cast<std::uint64_t>(s->file_bytes) < size)
      size = static_cast<std::size_t>(s->file_bytes);
  }
  s->buffer = static_cast<unsigned char*>(mm_malloc(size));
  if (!s->buffer) {
    size = kFallbackBufferSize;
    s->buffer = static_cast<unsigned char*>(mm_malloc(size));
  }
  if (!s->buffer) {
    set_error(s, CLI_ERR_MEMORY);
    return false;
  }
  s->buffer_size = size;
  s->fill = 0;
  s->pos = 0;
  return true;
}

// ---- reading bytes ------------------------------------------------------------

// Refills the buffer; false at the end of the file or on a read error.
bool refill(CliStream* s) {
  if (s->at_eof || !ensure_buffer(s)) return false;
  const std::size_t got = std::fread(s->buffer, 1, s->buffer_size, s->file);
  if (got == 0) {
    if (std::ferror(s->file)) {
      s->read_failed = true;
      set_error(s, CLI_ERR_READ);
    }
    s->at_eof = true;
    return false;
  }
  s->fill = got;
  s->pos = 0;
  return true;
}

// The next byte (0 to 255), or -1 at the end of the file or on an error.
inline int get_byte(CliStream* s) {
  if (s->pushback_count > 0) {
    ++s->byte_pos;
    return s->pushback[--s->pushback_count];
  }
  if (s->pos >= s->fill && !refill(s)) return -1;
  ++s->byte_pos;
  return s->buffer[s->pos++];
}

// Pushes a byte back (the last one pushed comes out first); the end of file
// is not pushed, it stays. False when three bytes wait already.
bool unget_byte(CliStream* s, int c) {
  if (c < 0) return true;
  if (s->pushback_count >= 3) return false;
  s->pushback[s->pushback_count++] = c;
  --s->byte_pos;
  return true;
}

// True when no byte is left.
bool at_end(CliStream* s) {
  const int c = get_byte(s);
  if (c < 0) return true;
  unget_byte(s, c);
  return false;
}

std::int64_t bytes_left(const CliStream* s) {
  if (s->file_bytes < 0) return -1;
  return std::max<std::int64_t>(0, s->file_bytes - s->byte_pos);
}

// ---- ASCII scanning -----------------------------------------------------------

bool is_significant(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' ||
         c == '/' || c == ',' || c == '.' || c == '+' || c == '-';
}

bool is_delimiter(int c) { return c == '$' || c == '/' || c == ','; }

// Passes over a comment after its opening "//": up to the next "//" or line
// end. False (error 1) when the file ends inside it.
bool skip_comment(CliStream* s) {
  for (;;) {
    const int c = get_byte(s);
    if (c < 0) break;
    if (c == '\n' || c == '\r') return true;
    if (c == '/') {
      const int d = get_byte(s);
      if (d == '/') return true;
      if (d < 0) break;
      unget_byte(s, d);
    }
  }
  set_error(s, CLI_ERR_EOF);
  return false;
}

// The next significant character, upper-cased, or -1 at the end of the file
// (or when it ends inside a comment).
int next_significant(CliStream* s) {
  for (;;) {
    int c = get_byte(s);
    if (c < 0) return -1;
    if (c == '/') {
      const int d = get_byte(s);
      if (d == '/') {
        if (!skip_comment(s)) return -1;
        continue;
      }
      unget_byte(s, d);
      return '/';
    }
    if (!is_significant(c)) continue;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    return c;
  }
}

// Reads a word of at most max significant characters into out (max + 1
// bytes); the delimiter that ends it is pushed back. With stop_at_headerend
// the word ends as soon as it reads "HEADEREND" (a binary body follows it
// directly). Answers the character that ended the word: a delimiter, -1 for
// the end of the file, 0 for the length limit.
int read_word(CliStream* s, char* out, std::size_t max, bool stop_at_headerend = false) {
  std::size_t len = 0;
  int end = 0;
  while (len < max) {
    const int c = next_significant(s);
    if (c < 0 || is_delimiter(c)) {
      unget_byte(s, c);
      end = c;
      break;
    }
    out[len++] = static_cast<char>(c);
    if (stop_at_headerend && len == 9 && std::memcmp(out, "HEADEREND", 9) == 0) break;
  }
  out[len] = '\0';
  return end;
}

// Consumes one "," when it comes next.
void skip_comma(CliStream* s) {
  const int c = next_significant(s);
  if (c != ',') unget_byte(s, c);
}

// A text: bytes as they are up to a delimiter or the end of the file (pushed
// back), then an optional ",".
bool read_text(CliStream* s, std::string* out) {
  out->clear();
  try {
    for (;;) {
      const int c = get_byte(s);
      if (c < 0 || is_delimiter(c)) {
        unget_byte(s, c);
        break;
      }
      out->push_back(static_cast<char>(c));
    }
  } catch (const std::bad_alloc&) {
    set_error(s, CLI_ERR_MEMORY);
    return false;
  }
  skip_comma(s);
  return true;
}

// A number word that did not parse: error 1 when the file ended first, else 6.
void number_failed(CliStream* s, int end, const char* word) {
  set_error(s, end < 0 && word[0] == '\0' ? CLI_ERR_EOF : CLI_ERR_NUMBER);
}

// ---- reading values -------------------------------------------------------------

// Skips bytes up to a multiple of 4 of byte_pos when the body is binary and
// ALIGN is on.
bool skip_align(CliStream* s) {
  if (!aligned(s)) return true;
  while (s->byte_pos % 4 != 0) {
    if (get_byte(s) < 0) {
      set_error(s, CLI_ERR_EOF);
      return false;
    }
  }
  return true;
}

bool read_u16_raw(CliStream* s, std::uint16_t* out) {
  const int lo = get_byte(s);
  const int hi = lo < 0 ? -1 : get_byte(s);
  if (hi < 0) {
    set_error(s, CLI_ERR_EOF);
    return false;
  }
  *out = static_cast<std::uint16_t>(lo | (hi << 8));
  return true;
}

bool read_u32_raw(CliStream* s, std::uint32_t* out) {
  std::uint16_t lo = 0, hi = 0;
  if (!read_u16_raw(s, &lo) || !read_u16_raw(s, &hi)) return false;
  *out = static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16);
  return true;
}

bool read_int(CliStream* s, std::int32_t* out) {
  if (binary_body(s)) {
    if (short_form(s)) {
      std::uint16_t v = 0;
      if (!read_u16_raw(s, &v)) return false;
      *out = v;
    } else {
      std::uint32_t v = 0;
      if (!read_u32_raw(s, &v)) return false;
      *out = static_cast<std::int32_t>(v);
    }
    return skip_align(s);
  }
  char word[kNumberMax + 1];
  const int end = read_word(s, word, kNumberMax);
  int v = 0;
  if (end < 0 && word[0] == '\0') {
    set_error(s, CLI_ERR_EOF);
    return false;
  }
  if (!parse_int(word, &v)) {
    number_failed(s, end, word);
    return false;
  }
  *out = v;
  skip_comma(s);
  return true;
}

// A real without unit scaling; align says whether ALIGN applies after it.
bool read_real_raw(CliStream* s, float* out, bool align) {
  if (binary_body(s)) {
    float v = 0.0f;
    if (short_form(s)) {
      std::uint16_t u = 0;
      if (!read_u16_raw(s, &u)) return false;
      v = static_cast<float>(u);
    } else {
      std::uint32_t bits = 0;
      if (!read_u32_raw(s, &bits)) return false;
      v = std::bit_cast<float>(bits);
      if (std::isnan(v)) {
        set_error(s, CLI_ERR_NAN);
        return false;
      }
    }
    *out = v;
    return !align || skip_align(s);
  }
  char word[kNumberMax + 1];
  const int end = read_word(s, word, kNumberMax);
  float v = 0.0f;
  if (!parse_float(word, &v)) {
    number_failed(s, end, word);
    return false;
  }
  *out = v;
  skip_comma(s);
  return true;
}

bool read_real(CliStream* s, float* out, bool align = true) {
  if (!read_real_raw(s, out, align)) return false;
  if (scaling(s)) *out *= s->header->units;
  return true;
}

bool read_point(CliStream* s, float* x, float* y) {
  return read_real(s, x, false) && read_real(s, y, true);
}

// ---- reading keywords -------------------------------------------------------------

constexpr int kKeywordEof = -1;

// The next command: its number, 0 on failure, kKeywordEof when the file ends
// where a keyword is awaited (ASCII; nothing is stored then). A binary body
// answers GEOMETRYEND at the end of the file.
int read_keyword(CliStream* s) {
  if (binary_body(s)) {
    const int lo = get_byte(s);
    if (lo < 0) return s->read_failed ? 0 : CLI_GEOMETRYEND;
    const int hi = get_byte(s);
    if (hi < 0) {
      set_error(s, CLI_ERR_EOF);
      return 0;
    }
    const int code = lo | (hi << 8);
    if (code < CLI_CODE_LAYER_LONG || code > CLI_CODE_HATCHES_LONG) {
      set_error(s, CLI_ERR_KEYWORD);
      return 0;
    }
    if (!skip_align(s)) return 0;
    const bool is_short = code == CLI_CODE_LAYER_SHORT || code == CLI_CODE_POLYLINE_SHORT ||
                          code == CLI_CODE_HATCHES_SHORT;
    if (is_short)
      s->flags |= CLI_FLAG_SHORT;
    else
      s->flags &= ~CLI_FLAG_SHORT;
    if (code <= CLI_CODE_LAYER_SHORT) return CLI_LAYER;
    if (code <= CLI_CODE_POLYLINE_LONG) return CLI_POLYLINE;
    return CLI_HATCHES;
  }
  if (s->error) {
    // Resynchronise at the next "$".
    for (;;) {
      const int c = next_significant(s);
      if (c < 0) return kKeywordEof;
      if (c == '$') {
        unget_byte(s, c);
        break;
      }
    }
    s->error = 0;
    s->saved_errno = 0;
  }
  int c = next_significant(s);
  if (c < 0) return kKeywordEof;
  if (c != '$' || next_significant(s) != '$') {
    set_error(s, CLI_ERR_FORMAT);
    return 0;
  }
  char word[kKeywordMax + 1];
  const bool in_binary_header = s->binary_announced && !(s->flags & CLI_FLAG_HEADER_READ);
  read_word(s, word, kKeywordMax, in_binary_header);
  const Keyword* k = keyword_of_word(word);
  if (!k) {
    set_error(s, CLI_ERR_KEYWORD);
    return 0;
  }
  if (k->slash) {
    c = next_significant(s);
    if (c != '/') {
      if (c == '$') unget_byte(s, c);
      set_error(s, CLI_ERR_FORMAT);
      return 0;
    }
  }
  return k->command;
}

bool expect_keyword(CliStream* s, int command) {
  if (command == CLI_GEOMETRYSTART && binary_body(s)) return true;
  if (read_keyword(s) == command) return true;
  set_error(s, CLI_ERR_FORMAT);
  return false;
}

// Checks a size read from the file against the bytes that remain, at least
// per_item bytes an item: error 9 when negative, 11 when it cannot fit.
bool check_size(CliStream* s, std::int64_t items, std::int64_t per_item) {
  if (items < 0) {
    set_error(s, CLI_ERR_FORMAT);
    return false;
  }
  const std::int64_t left = bytes_left(s);
  if (left >= 0 && items > left / per_item) {
    set_error(s, CLI_ERR_MEMORY);
    return false;
  }
  return true;
}

// ---- reading the header --------------------------------------------------------------

bool read_userdata(CliStream* s) {
  std::string id;
  std::int32_t length = 0;
  if (!read_text(s, &id) || !read_int(s, &length)) return false;
  if (!check_size(s, length, 1)) return false;
  const std::size_t n = static_cast<std::size_t>(length);
  unsigned char* data = nullptr;
  if (n > 0) {
    data = static_cast<unsigned char*>(mm_malloc(n));
    if (!data) {
      set_error(s, CLI_ERR_MEMORY);
      return false;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const int c = get_byte(s);
    if (c < 0) {
      mm_free(data);
      set_error(s, CLI_ERR_EOF);
      return false;
    }
    data[i] = static_cast<unsigned char>(c);
  }
  if (s->callback) {
    CliUserData record;
    record.id = id.c_str();
    record.length = n;
    record.data = data;
    s->callback(s->user, CLI_USERDATA, &record);
  }
  mm_free(data);
  return true;
}

bool read_header_values(CliStream* s) {
  CliHeader* h = s->header;
  if (!expect_keyword(s, CLI_HEADERSTART)) return false;
  for (;;) {
    const int k = read_keyword(s);
    if (k == kKeywordEof) {
      set_error(s, CLI_ERR_KEYWORD);
      return false;
    }
    bool ok = true;
    switch (k) {
      case CLI_HEADEREND:
        return true;
      case CLI_ALIGN:
        s->flags |= CLI_FLAG_ALIGN;
        break;
      case CLI_ASCII:
      case CLI_BINARY:
        s->format = k == CLI_ASCII ? CLI_FORMAT_ASCII : CLI_FORMAT_BINARY;
        s->binary_announced = s->format == CLI_FORMAT_BINARY;
        break;
      case CLI_DATE:
        ok = read_int(s, &h->date);
        break;
      case CLI_DIMENSION: {
        float v[6] = {};
        for (int i = 0; ok && i < 6; ++i) ok = read_real(s, &v[i]);
        if (ok)
          for (int axis = 0; axis < 3; ++axis) {
            h->range[axis][1] = v[axis];
            h->range[axis][0] = v[3 + axis];
          }
        break;
      }
      case CLI_LABEL: {
        CliLabel label;
        std::string text;
        ok = read_int(s, &label.id) && read_text(s, &text);
        if (ok && s->callback) {
          label.text = text.c_str();
          s->callback(s->user, CLI_LABEL, &label);
        }
        break;
      }
      case CLI_LAYERS:
        ok = read_int(s, &h->layers);
        break;
      case CLI_UNITS:
        ok = read_real(s, &h->units);
        break;
      case CLI_USERDATA:
        ok = read_userdata(s);
        break;
      case CLI_VERSION:
        ok = read_int(s, &s->version);
        break;
      default:
        // Another keyword or a failed read: the next keyword read
        // resynchronises at the next "$".
        break;
    }
    if (!ok) {
      set_error(s, CLI_ERR_FORMAT);
      return false;
    }
  }
}

bool read_header(CliStream* s) {
  if (!s->header) {
    s->header = new (std::nothrow) CliHeader(cli_header_defaults());
    if (!s->header) {
      set_error(s, CLI_ERR_MEMORY);
      return false;
    }
  }
  const bool was_scaling = (s->flags & CLI_FLAG_UNIT_SCALING) != 0;
  s->flags &= ~(CLI_FLAG_BINARY_BODY | CLI_FLAG_UNIT_SCALING);
  const bool ok = read_header_values(s);
  if (was_scaling) s->flags |= CLI_FLAG_UNIT_SCALING;
  if (!ok) return false;
  if (s->format == CLI_FORMAT_BINARY) s->flags |= CLI_FLAG_BINARY_BODY;
  if (s->header->units == 0.0f) s->header->units = 1.0f;
  if (!skip_align(s) || !expect_keyword(s, CLI_GEOMETRYSTART)) return false;
  s->flags |= CLI_FLAG_HEADER_READ;
  return true;
}

// Reads n points into the entity (count follows).
bool read_points(CliStream* s, CliEntity* e, std::int64_t n) {
  const std::int64_t per_point = !binary_body(s) ? 3 : short_form(s) ? 4 : 8;
  if (!check_size(s, n, per_point)) return false;
  e->n = n;
  const std::size_t want = static_cast<std::size_t>(n);
  // With the file's length known the whole array is made at once; otherwise
  // it grows as points arrive.
  if (s->file_bytes >= 0 && e->allocated < want && !cli_entity_reserve(e, want)) {
    set_error(s, CLI_ERR_MEMORY);
    return false;
  }
  for (std::size_t i = 0; i < want; ++i) {
    if (i >= e->allocated) {
      const std::size_t grow = std::min(want, std::max(i + kPointChunk, 2 * e->allocated));
      if (!cli_entity_reserve(e, grow)) {
        set_error(s, CLI_ERR_MEMORY);
        return false;
      }
    }
    if (!read_point(s, &e->points[2 * i], &e->points[2 * i + 1])) return false;
    e->count = static_cast<std::int64_t>(i) + 1;
  }
  return true;
}

// Passes over the arguments of a command the body does not use: up to the
// next "$" (ASCII; binary bodies hold no such commands).
void skip_arguments(CliStream* s) {
  for (;;) {
    const int c = next_significant(s);
    if (c < 0) return;
    if (c == '$') {
      unget_byte(s, c);
      return;
    }
  }
}

// ---- writing bytes ----------------------------------------------------------------

bool flush_buffer(CliStream* s) {
  if (s->fill == 0) return true;
  const std::size_t put = std::fwrite(s->buffer, 1, s->fill, s->file);
  // An unbuffered stream may count bytes it failed to write: its error flag tells.
  const bool ok = put == s->fill && !std::ferror(s->file);
  s->fill = 0;
  if (!ok) set_error(s, CLI_ERR_WRITE);
  return ok;
}

bool put_byte(CliStream* s, int c) {
  if (!ensure_buffer(s)) return false;
  if (s->fill >= s->buffer_size && !flush_buffer(s)) return false;
  s->buffer[s->fill++] = static_cast<unsigned char>(c);
  ++s->byte_pos;
  return true;
}

bool put_bytes(CliStream* s, const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!put_byte(s, static_cast<unsigned char>(text[i]))) return false;
  return true;
}

bool put_text(CliStream* s, const char* text) { return put_bytes(s, text, std::strlen(text)); }

bool put_align(CliStream* s) {
  if (!aligned(s)) return true;
  while (s->byte_pos % 4 != 0)
    if (!put_byte(s, 0)) return false;
  return true;
}

bool put_u16_raw(CliStream* s, std::uint16_t v) {
  return put_byte(s, v & 0xff) && put_byte(s, v >> 8);
}

bool put_u16(CliStream* s, std::uint16_t v, bool align = true) {
  return (!align || put_align(s)) && put_u16_raw(s, v);
}

bool put_u32(CliStream* s, std::uint32_t v, bool align = true) {
  return (!align || put_align(s)) && put_u16_raw(s, static_cast<std::uint16_t>(v & 0xffff)) &&
         put_u16_raw(s, static_cast<std::uint16_t>(v >> 16));
}

// ---- writing values ---------------------------------------------------------------

bool put_ascii_int(CliStream* s, std::int64_t v) {
  char text[24];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc() && put_bytes(s, text, static_cast<std::size_t>(end - text));
}

// "%g" of the value under the C locale.
std::string general_text(double v) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
  return ec == std::errc() ? std::string(text, end) : std::string("0");
}

// A real as the file writes it: "%g" with "E" for "e" and always a ".":
// 5 gives "5.", 1e10 "1.E+10".
std::string real_text(float v) {
  std::string t = general_text(v);
  const std::size_t e = t.find('e');
  if (e != std::string::npos) t[e] = 'E';
  if (t.find('.') == std::string::npos) {
    const std::size_t big_e = t.find('E');
    if (big_e != std::string::npos) {
      t.insert(big_e, 1, '.');
    } else {
      const std::size_t last = t.find_last_of("0123456789");
      if (last != std::string::npos) t.insert(last + 1, 1, '.');
    }
  }
  return t;
}

float scaled(const CliStream* s, float v) {
  return scaling(s) && s->header->units != 0.0f ? v * (1.0f / s->header->units) : v;
}

// The uint16 of a scaled short-form real (rounded), when it fits.
bool short_value(float v, std::uint16_t* out) {
  if (!(v >= -0.5f && v < 65535.5f)) return false;
  const long r = std::lround(v);
  if (r < 0 || r > 65535) return false;
  *out = static_cast<std::uint16_t>(r);
  return true;
}

bool fits_short_int(std::int64_t v) { return v >= 0 && v <= 65535; }

bool put_int(CliStream* s, std::int64_t v) {
  if (!binary_body(s)) return put_ascii_int(s, v);
  if (short_form(s)) return put_u16(s, static_cast<std::uint16_t>(v));
  return put_u32(s, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
}

// A real; align says whether ALIGN padding may go before it.
bool put_real(CliStream* s, float v, bool align = true) {
  v = scaled(s, v);
  if (!binary_body(s)) return put_text(s, real_text(v).c_str());
  if (short_form(s)) {
    std::uint16_t u = 0;
    short_value(v, &u);
    return put_u16(s, u, align);
  }
  return put_u32(s, std::bit_cast<std::uint32_t>(v), align);
}

bool put_point(CliStream* s, const float* p) {
  if (!put_real(s, p[0])) return false;
  if (!binary_body(s) && !put_byte(s, ',')) return false;
  return put_real(s, p[1], false);
}

bool put_line_end(CliStream* s) { return binary_body(s) || put_byte(s, '\n'); }

bool put_command(CliStream* s, int command) {
  const Keyword* k = keyword_of_command(command);
  if (!k) {
    set_error(s, CLI_ERR_KEYWORD);
    return false;
  }
  if (binary_body(s)) {
    const bool sh = short_form(s);
    switch (command) {
      case CLI_LAYER:
        return put_u16(s, sh ? CLI_CODE_LAYER_SHORT : CLI_CODE_LAYER_LONG);
      case CLI_POLYLINE:
        return put_u16(s, sh ? CLI_CODE_POLYLINE_SHORT : CLI_CODE_POLYLINE_LONG);
      case CLI_HATCHES:
        return put_u16(s, sh ? CLI_CODE_HATCHES_SHORT : CLI_CODE_HATCHES_LONG);
      case CLI_GEOMETRYSTART:
      case CLI_GEOMETRYEND:
        return true;
      default:
        break;
    }
  }
  return put_text(s, "$$") && put_text(s, k->word) && (!k->slash || put_byte(s, '/'));
}

// Runs fn with the short flag set to want_short and puts it back afterwards.
template <typename Fn>
bool with_short(CliStream* s, bool want_short, Fn&& fn) {
  const std::uint8_t before = s->flags;
  if (want_short)
    s->flags |= CLI_FLAG_SHORT;
  else
    s->flags &= ~CLI_FLAG_SHORT;
  const bool ok = fn();
  s->flags = static_cast<std::uint8_t>((s->flags & ~CLI_FLAG_SHORT) | (before & CLI_FLAG_SHORT));
  return ok;
}

// The binary short form holds the values of a command only when each, scaled,
// is a whole number of units from 0 to 65535 after rounding.
bool reals_fit_short(const CliStream* s, const float* v, std::size_t n) {
  std::uint16_t u = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!short_value(scaled(s, v[i]), &u)) return false;
  return true;
}

bool put_layer(CliStream* s, float z) {
  const bool sh = binary_body(s) && short_form(s) && reals_fit_short(s, &z, 1);
  return with_short(s, sh, [&] {
    return put_command(s, CLI_LAYER) && put_real(s, z) && put_line_end(s);
  });
}

std::int32_t today_date() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  if (!localtime_r(&now, &t)) return 0;
  return t.tm_mday * 10000 + (t.tm_mon + 1) * 100 + t.tm_year % 100;
}

// Writes the header; with_layer adds the LAYER command of the current height
// after GEOMETRYSTART.
bool write_header(CliStream* s, bool with_layer) {
  if (s->flags & CLI_FLAG_HEADER_WRITTEN) return true;
  bool was_scaling = (s->flags & CLI_FLAG_UNIT_SCALING) != 0;
  s->flags &= ~(CLI_FLAG_BINARY_BODY | CLI_FLAG_UNIT_SCALING);
  if (s->format == CLI_FORMAT_UNSET) s->format = CLI_FORMAT_BINARY;
  if (s->version == 0) s->version = 200;
  if (!s->header) {
    s->header = new (std::nothrow) CliHeader(cli_header_defaults());
    if (!s->header) {
      set_error(s, CLI_ERR_MEMORY);
      return false;
    }
  }
  CliHeader* h = s->header;
  if (h->units == 0.0f) {
    h->units = 0.01f;
    was_scaling = true;
  }
  if (h->date == 0) h->date = today_date();
  bool ok = put_text(s, "$$HEADERSTART\n") &&
            put_text(s, s->format == CLI_FORMAT_ASCII ? "$$ASCII\n" : "$$BINARY\n");
  // A body with ALIGN padding cannot be read unless the header says so.
  if (ok && (s->flags & CLI_FLAG_ALIGN)) ok = put_text(s, "$$ALIGN\n");
  ok = ok && put_text(s, "$$VERSION/") && put_ascii_int(s, s->version) && put_text(s, "\n");
  if (ok && h->units != 0.0f)
    ok = put_text(s, "$$UNITS/") && put_text(s, real_text(h->units).c_str()) && put_text(s, "\n");
  if (ok && h->date != 0) {
    char date[32];
    std::snprintf(date, sizeof date, "$$DATE/%06" PRId32 "\n", h->date);
    ok = put_text(s, date);
  }
  if (ok && h->layers != 0)
    ok = put_text(s, "$$LAYERS/") && put_ascii_int(s, h->layers) && put_text(s, "\n");
  if (ok && h->range[0][0] != DBL_MAX) {
    std::string line = "$$DIMENSION/";
    for (int i = 0; i < 6; ++i) {
      if (i > 0) line += ',';
      line += general_text(i < 3 ? h->range[i][1] : h->range[i - 3][0]);
    }
    line += '\n';
    ok = put_text(s, line.c_str());
  }
  ok = ok && put_text(s, s->format == CLI_FORMAT_BINARY ? "$$HEADEREND" : "$$HEADEREND\n");
  if (!ok) return false;
  s->flags |= CLI_FLAG_HEADER_WRITTEN;
  if (was_scaling) s->flags |= CLI_FLAG_UNIT_SCALING;
  if (s->format == CLI_FORMAT_BINARY) s->flags |= CLI_FLAG_BINARY_BODY;
  if (!put_command(s, CLI_GEOMETRYSTART) || !put_line_end(s)) return false;
  return !with_layer || put_layer(s, s->layer_z);
}

bool write_points(CliStream* s, const CliEntity* e) {
  const std::size_t n = static_cast<std::size_t>(e->n);
  if (!binary_body(s) && !put_byte(s, ',')) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && !binary_body(s) && !put_byte(s, ',')) return false;
    if (!put_point(s, &e->points[2 * i])) return false;
  }
  return put_line_end(s);
}

bool write_entity(CliStream* s, const CliEntity* e) {
  const std::size_t n = static_cast<std::size_t>(e->n);
  const bool binary = binary_body(s);
  if (e->type == CLI_POLYLINE) {
    const bool sh = binary && short_form(s) && fits_short_int(e->id) && fits_short_int(e->dir) &&
                    fits_short_int(e->n) && reals_fit_short(s, e->points, 2 * n);
    return with_short(s, sh, [&] {
      return put_command(s, CLI_POLYLINE) && put_int(s, e->id) && (binary || put_byte(s, ',')) &&
             put_int(s, e->dir) && (binary || put_byte(s, ',')) && put_int(s, e->n) &&
             write_points(s, e);
    });
  }
  // Hatches go in the short form of a binary body whenever their values fit.
  const std::int64_t count = e->n / 2;
  const bool sh = binary && fits_short_int(e->id) && fits_short_int(count) &&
                  reals_fit_short(s, e->points, 2 * n);
  return with_short(s, sh, [&] {
    return put_command(s, CLI_HATCHES) && put_int(s, e->id) && (binary || put_byte(s, ',')) &&
           put_int(s, count) && write_points(s, e);
  });
}

}  // namespace

// ---- public ---------------------------------------------------------------------

CliHeader cli_header_defaults() {
  CliHeader h;
  for (auto& pair : h.range) {
    pair[0] = DBL_MAX;
    pair[1] = -DBL_MAX;
  }
  return h;
}

void cli_entity_clear(CliEntity* e) {
  if (!e) return;
  e->n = 0;
  e->count = 0;
}

void cli_entity_free(CliEntity* e) {
  if (!e) return;
  mm_free(e->points);
  *e = CliEntity{};
}

int cli_entity_reserve(CliEntity* e, std::size_t points) {
  if (!e) return 0;
  if (points <= e->allocated) return 1;
  if (points > std::numeric_limits<std::size_t>::max() / (2 * sizeof(float))) return 0;
  void* grown = mm_realloc(e->points, e->allocated * 2 * sizeof(float), points * 2 * sizeof(float));
  if (!grown) return 0;
  e->points = static_cast<float*>(grown);
  e->allocated = points;
  return 1;
}

CliStream* cli_stream_new() {
  CliStream* s = new (std::nothrow) CliStream{};
  if (s) s->flags = CLI_FLAG_UNIT_SCALING;
  return s;
}

int cli_stream_set(CliStream* s, int code, const void* value) {
  if (!s) return 0;
  auto fail = [s](int error) {
    set_error(s, error);
    return 0;
  };
  if (code == CLI_OPT_FILE) {
    if (!value) return fail(CLI_ERR_ARGUMENT);
    s->file = static_cast<std::FILE*>(const_cast<void*>(value));
    return 1;
  }
  if (code == CLI_OPT_MODE) {
    if (!value) return fail(CLI_ERR_ARGUMENT);
    s->mode = *static_cast<const int*>(value);
    return 1;
  }
  if (s->mode == CLI_MODE_UNSET) return fail(CLI_ERR_CONTEXT);
  auto set_flag = [s, value](std::uint8_t bit) {
    if (value)
      s->flags |= bit;
    else
      s->flags &= static_cast<std::uint8_t>(~bit);
    return 1;
  };
  if (s->mode == CLI_MODE_READ) {
    switch (code) {
      case CLI_OPT_UNIT_SCALING:
        return set_flag(CLI_FLAG_UNIT_SCALING);
      case CLI_OPT_CALLBACK:
        if (!value) return fail(CLI_ERR_ARGUMENT);
        s->callback = *static_cast<const CliCallback*>(value);
        return 1;
      case CLI_OPT_USER:
        s->user = const_cast<void*>(value);
        return 1;
      default:
        return fail(CLI_ERR_ARGUMENT);
    }
  }
  if (s->mode != CLI_MODE_WRITE) return 1;
  switch (code) {
    case CLI_OPT_HEADER:
      if (!value) return fail(CLI_ERR_ARGUMENT);
      if (!s->header) {
        s->header = new (std::nothrow) CliHeader();
        if (!s->header) return fail(CLI_ERR_MEMORY);
      }
      *s->header = *static_cast<const CliHeader*>(value);
      return 1;
    case CLI_OPT_FORMAT: {
      if (!value) return fail(CLI_ERR_ARGUMENT);
      const int f = *static_cast<const int*>(value);
      if (f < CLI_FORMAT_UNSET || f > CLI_FORMAT_BINARY) return fail(CLI_ERR_ARGUMENT);
      s->format = f;
      return 1;
    }
    case CLI_OPT_ALIGN:
      return set_flag(CLI_FLAG_ALIGN);
    case CLI_OPT_UNIT_SCALING:
      return set_flag(CLI_FLAG_UNIT_SCALING);
    case CLI_OPT_SHORT:
      return set_flag(CLI_FLAG_SHORT);
    case CLI_OPT_LAYER_Z: {
      if (!value) return fail(CLI_ERR_ARGUMENT);
      const float z = *static_cast<const float*>(value);
      if (z == s->layer_z || !(s->flags & CLI_FLAG_HEADER_WRITTEN)) {
        s->layer_z = z;
        return 1;
      }
      s->layer_z = z;
      return put_layer(s, z) ? 1 : 0;
    }
    default:
      return fail(CLI_ERR_ARGUMENT);
  }
}

int cli_stream_get(const CliStream* s, int code, void* out) {
  if (!s) return 0;
  switch (code) {
    case CLI_OPT_FILE:
    case CLI_OPT_HEADER:
    case CLI_OPT_FORMAT:
    case CLI_OPT_MODE:
    case CLI_OPT_LAYER_Z:
    case CLI_OPT_MILLIMETRES:
      if (!out) return 0;
      break;
    default:
      return 1;
  }
  switch (code) {
    case CLI_OPT_FILE:
      *static_cast<std::FILE**>(out) = s->file;
      break;
    case CLI_OPT_HEADER:
      *static_cast<CliHeader**>(out) = s->header;
      break;
    case CLI_OPT_FORMAT:
      *static_cast<int*>(out) = s->format;
      break;
    case CLI_OPT_MODE:
      *static_cast<int*>(out) = s->mode;
      break;
    case CLI_OPT_LAYER_Z:
      *static_cast<float*>(out) = s->layer_z;
      break;
    default: {
      const bool mm = (s->flags & CLI_FLAG_UNIT_SCALING) ||
                      (s->header && std::fabs(s->header->units - 1.0f) < 0x1p-23f);
      *static_cast<int*>(out) = mm ? 1 : 0;
      break;
    }
  }
  return 1;
}

int cli_stream_read_next(CliStream* s, CliEntity* e) {
  if (!s) return 0;
  if (!e) {
    set_error(s, CLI_ERR_ARGUMENT);
    return 0;
  }
  if (s->mode != CLI_MODE_READ || !s->file) {
    set_error(s, CLI_ERR_CONTEXT);
    return 0;
  }
  if (!(s->flags & CLI_FLAG_HEADER_READ) && !read_header(s)) return 0;
  if (s->geometry_ended || at_end(s)) return 0;
  int result = 0;
  for (;;) {
    const int k = read_keyword(s);
    if (k == kKeywordEof) {
      set_error(s, CLI_ERR_FORMAT);
      return result;
    }
    switch (k) {
      case 0:
        return result;
      case CLI_GEOMETRYEND:
        s->geometry_ended = true;
        return result;
      case CLI_LAYER: {
        float z = 0.0f;
        if (!read_real(s, &z)) return 0;
        s->layer_z = z;
        result = 2;
        if (at_end(s)) return result;
        break;
      }
      case CLI_POLYLINE: {
        e->type = CLI_POLYLINE;
        std::int32_t n = 0;
        if (!read_int(s, &e->id) || !read_int(s, &e->dir) || !read_int(s, &n)) return 0;
        if (!read_points(s, e, n)) return 0;
        return result == 2 ? 2 : 1;
      }
      case CLI_HATCHES: {
        e->type = CLI_HATCHES;
        std::int32_t count = 0;
        if (!read_int(s, &e->id) || !read_int(s, &count)) return 0;
        if (!read_points(s, e, 2 * static_cast<std::int64_t>(count))) return 0;
        return result == 2 ? 2 : 1;
      }
      default: {
        const Keyword* kw = keyword_of_command(k);
        if (kw && kw->slash) skip_arguments(s);
        break;
      }
    }
  }
}

int cli_stream_write_entity(CliStream* s, const CliEntity* e) {
  if (!s) return 0;
  if (s->mode != CLI_MODE_WRITE || !s->file) {
    set_error(s, CLI_ERR_CONTEXT);
    return 0;
  }
  if (!e || (e->type != CLI_POLYLINE && e->type != CLI_HATCHES) || e->n < 0 ||
      static_cast<std::uint64_t>(e->n) > e->allocated || e->n > INT32_MAX ||
      (e->type == CLI_HATCHES && e->n % 2 != 0)) {
    set_error(s, CLI_ERR_ARGUMENT);
    return 0;
  }
  if (!write_header(s, true)) return 0;
  return write_entity(s, e) ? 1 : 0;
}

const char* cli_error_code_text(int code) {
  if (code < 0 || code > CLI_ERR_ARGUMENT) return "<unknown>";
  return kErrorTexts[code];
}

const char* cli_stream_error_text(const CliStream* s) {
  if (!s || s->error == 0) return nullptr;
  return cli_error_code_text(s->error);
}

int cli_stream_close(CliStream* s) {
  if (!s) return 1;
  int ok = 1;
  if (s->mode == CLI_MODE_WRITE && s->file) {
    // A file closed before its first entity still gets its header, so that
    // it reads back as an empty slice file.
    if (!write_header(s, false)) ok = 0;
    if (ok && !binary_body(s) && !put_text(s, "$$GEOMETRYEND")) ok = 0;
    if (s->buffer && !flush_buffer(s)) ok = 0;
    if (s->error == CLI_ERR_WRITE) ok = 0;
  }
  delete s->header;
  mm_free(s->buffer);
  delete s;
  return ok;
}

int cli_points_equal(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) <= kPointTolerance && std::fabs(a[1] - b[1]) <= kPointTolerance
             ? 1
             : 0;
}
