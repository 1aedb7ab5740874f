// Reading side of the IGES section streams (declared in iges_stream.h).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "formats/iges/iges_stream.h"
#include "util/parse_number.h"

namespace {

constexpr std::size_t kRecord = 80;

bool reader(const IgesStream* s) { return s && s->kind == 1; }

bool text_reader(const IgesStream* s) { return (s->flags & IGS_F_TEXT) != 0; }

// Columns of the current record that may be read.
std::size_t readable(const IgesStream* s) {
  if (text_reader(s)) return s->record.size();
  return std::min(static_cast<std::size_t>(s->width < 0 ? 0 : s->width), s->record.size());
}

bool section_letter(int c) { return c != 0 && std::strchr("SGDPT", c) != nullptr; }

// The end of the byte stream: a read error, a cancel by the progress
// callback, or `code` at the end of the file.
int input_end(IgesStream* s, int code) {
  if (s->input.flags & UTIL_STREAM_ERROR) return iges_stream_fail(s, IGS_S_READ, s->input.last_error);
  if (!util_stream_at_end(&s->input)) return iges_stream_fail(s, IGS_S_ABORT);
  return iges_stream_fail(s, code);
}

// Reads the next record of a known section into s->record.
int read_record(IgesStream* s) {
  if (!s->input.file) {
    if (!s->file) return iges_stream_fail(s, IGS_S_OPEN);
    s->input.file = s->file;
    s->input.mode = UTIL_STREAM_READ;
  }
  std::string rec;
  rec.reserve(kRecord);
  for (;;) {
    rec.clear();
    while (rec.size() < kRecord) {
      const int c = util_stream_getc(&s->input);
      if (c < 0) return input_end(s, IGS_S_PREMEOF);
      if (c == '\r' || c == '\n')
        rec.clear();
      else
        rec += static_cast<char>(c);
    }
    // The line end and any other control characters after the record.
    for (;;) {
      const int c = util_stream_getc(&s->input);
      if (c < 0) break;
      if (!std::iscntrl(c)) {
        util_stream_ungetc(c, &s->input);
        break;
      }
    }
    if (section_letter(rec[72])) break;
  }
  s->record = std::move(rec);
  s->position = 0;
  return 1;
}

// A valid Global delimiter: no control character, digit or blank, none of "+-.DEH".
bool valid_delimiter(int c) {
  return c > 0 && !std::iscntrl(c) && !std::isdigit(c) && c != ' ' && std::strchr("+-.DEH", c) == nullptr;
}

int next_nonblank(IgesStream* s) {
  int c;
  do c = iges_stream_getc(s);
  while (c == ' ');
  return c;
}

// One of the two leading Global parameters: "1H" and a character, ended by
// `end` (the character itself when end is 0). The character, or -1 with the
// error recorded.
int hollerith_delimiter(IgesStream* s, int end) {
  int c = iges_stream_getc(s);
  if (c != 'H') return c < 0 ? (iges_stream_fail(s, IGS_S_PREMEOF), -1) : (iges_stream_fail(s, IGS_S_SYNTAX), -1);
  const int d = iges_stream_getc(s);
  if (d < 0) return iges_stream_fail(s, IGS_S_PREMEOF), -1;
  c = iges_stream_getc(s);
  if (c < 0) return iges_stream_fail(s, IGS_S_PREMEOF), -1;
  if (c != (end ? end : d)) return iges_stream_fail(s, IGS_S_SYNTAX), -1;
  return d;
}

bool is_parameter_delimiter(const IgesStream* s, int c) {
  return s->parameter_delimiter != 0 && c == static_cast<unsigned char>(s->parameter_delimiter);
}
bool is_record_delimiter(const IgesStream* s, int c) {
  return s->record_delimiter != 0 && c == static_cast<unsigned char>(s->record_delimiter);
}

// The rest of a Hollerith string whose count is in *text: the 'H', exactly
// that many characters, and the character that ends it.
int read_hollerith(IgesStream* s, std::string* text) {
  int32_t n = 0;
  if (!parse_int(*text, &n) || n < 0) return iges_stream_fail(s, IGS_S_SYNTAX), -1;
  *text += 'H';
  for (int32_t i = 0; i < n; ++i) {
    const int c = iges_stream_getc(s);
    if (c < 0) return iges_stream_fail(s, IGS_S_SYNTAX), -1;
    *text += static_cast<char>(c);
  }
  const int c = iges_stream_getc(s);
  if (c < 0) return iges_stream_fail(s, IGS_S_PREMEOF), -1;
  if (is_record_delimiter(s, c)) iges_stream_ungetc(s, c);
  return static_cast<int>(text->size());
}

// The free-format parameter of iges_read_param.
int read_param(IgesStream* s, std::string* text) {
  if (!text) return -1;
  text->clear();
  if (!reader(s) || s->error) return -1;
  int c = iges_stream_getc(s);
  if (c < 0) return iges_stream_fail(s, IGS_S_EOF), -1;
  if (s->section == 'S') {
    *text += static_cast<char>(c);
    const std::size_t end = readable(s);
    if (s->position < end) text->append(s->record, s->position, std::min<std::size_t>(end - s->position, 71));
    s->position += text->size() - 1;
    return static_cast<int>(text->size());
  }
  for (;;) {
    if (is_parameter_delimiter(s, c)) break;
    if (is_record_delimiter(s, c)) {
      iges_stream_ungetc(s, c);
      break;
    }
    if (c == 'H' && !text->empty()) return read_hollerith(s, text);
    *text += static_cast<char>(c);
    c = iges_stream_getc(s);
    if (c < 0) break;
  }
  return static_cast<int>(text->size());
}

}  // namespace

IgesStream* iges_stream_open_text(const char* text, std::size_t length, const char* section) {
  if (!text || !section || !section_letter(section[0])) return nullptr;
  IgesStream* s = iges_stream_create(1);
  if (!s) return nullptr;
  s->flags |= IGS_F_TEXT;
  s->record.assign(text, length ? length : std::strlen(text));
  iges_stream_section(s, section[0]);
  s->sequence = 1;
  s->position = 0;
  return s;
}

int iges_stream_rewind(IgesStream* s) {
  if (!reader(s) || !text_reader(s)) return 0;
  s->position = 0;
  s->pushed = -1;
  return 1;
}

int iges_stream_refill(IgesStream* s) {
  if (!reader(s) || text_reader(s) || s->error) return 0;
  if (s->input_done) return iges_stream_fail(s, IGS_S_EOF);
  if (!read_record(s)) return 0;
  const char letter = s->record[72];
  if (letter == s->section) {
    ++s->sequence;
    s->flags &= ~IGS_F_SECTION_CHANGED;
  } else {
    iges_stream_section(s, letter);
    s->flags |= IGS_F_SECTION_CHANGED;
  }
  if (letter == 'T') {
    s->input_done = true;
    util_stream_free_buffer(&s->input);
  }
  if (letter == 'P') {
    if (s->line_hook) {
      const long n = s->line_hook(s);
      char b[24];
      if (n != 0 && std::snprintf(b, sizeof b, "%7ld", n) == 7) s->record.replace(65, 7, b);
    }
    const std::string pointer = s->record.substr(65, 7);
    if (pointer != s->pointer_text) {
      s->pointer_text = pointer;
      s->flags |= IGS_F_POINTER_CHANGED;
    } else {
      s->flags &= ~IGS_F_POINTER_CHANGED;
    }
  }
  return 1;
}

int iges_stream_getc(IgesStream* s) {
  if (!reader(s)) return -1;
  if (s->pushed >= 0) {
    const int c = s->pushed;
    s->pushed = -1;
    return c;
  }
  while (s->position >= readable(s))
    if (!iges_stream_refill(s)) return -1;
  return static_cast<unsigned char>(s->record[s->position++]);
}

int iges_stream_ungetc(IgesStream* s, int c) {
  if (!reader(s) || c < 0 || c > 255 || s->pushed >= 0) return 0;
  s->pushed = c;
  return 1;
}

int iges_read_delimiters(IgesStream* s) {
  if (!reader(s) || s->error) return 0;
  int c = next_nonblank(s);
  if (c < 0) return iges_stream_fail(s, IGS_S_PREMEOF);
  int pd = 0, rd = 0;
  if (c == ',') {
    pd = ',';
  } else if (c == '1') {
    pd = hollerith_delimiter(s, 0);
    if (pd < 0) return 0;
  } else {
    return iges_stream_fail(s, IGS_S_SYNTAX);
  }
  c = next_nonblank(s);
  if (c < 0) return iges_stream_fail(s, IGS_S_PREMEOF);
  if (c == pd) {
    rd = ';';
  } else if (c == '1') {
    rd = hollerith_delimiter(s, pd);
    if (rd < 0) return 0;
  } else {
    return iges_stream_fail(s, IGS_S_SYNTAX);
  }
  if (!valid_delimiter(pd) || !valid_delimiter(rd)) return iges_stream_fail(s, IGS_S_DELIM);
  s->parameter_delimiter = static_cast<char>(pd);
  s->record_delimiter = static_cast<char>(rd);
  s->delimiter = s->parameter_delimiter;
  return 1;
}

int iges_read_param(IgesStream* s, std::string* text) {
  try {
    return read_param(s, text);
  } catch (const std::bad_alloc&) {
    return iges_stream_fail(s, IGS_S_NOMEM), -1;
  }
}


bool iges_param_ends_record(const IgesStream* s) {
  return reader(s) && s->pushed >= 0 && is_record_delimiter(s, s->pushed);
}

int iges_read_field(IgesStream* s, std::string* text) {
  if (!text) return -1;
  text->clear();
  if (!reader(s) || s->error) return -1;
  if (!(s->flags & IGS_F_FIXED)) return iges_read_param(s, text);
  if (s->pushed < 0 && s->position >= readable(s) && !iges_stream_refill(s))
    return iges_stream_fail(s, IGS_S_EOF), -1;
  // The refill may have left the fixed-field sections.
  if (!(s->flags & IGS_F_FIXED)) return iges_read_param(s, text);
  if (s->pushed >= 0) {
    *text += static_cast<char>(s->pushed);
    s->pushed = -1;
  }
  const std::size_t end = readable(s);
  const std::size_t n = std::min<std::size_t>(8 - text->size(), end - std::min(end, s->position));
  text->append(s->record, s->position, n);
  s->position += n;
  return static_cast<int>(text->size());
}

int iges_field_integer(const std::string& text, int32_t* value) { return parse_int(text, value) ? 1 : 0; }

int iges_field_real(const std::string& text, double* value) {
  std::size_t marks = 0;
  for (char c : text)
    if (c != ' ') ++marks;
  if (marks == 0) {
    if (value) *value = 0;
    return 1;
  }
  std::string t = text;
  for (char& c : t)
    if (c == 'D' || c == 'd') c = 'E';
  double v = 0;
  if (!parse_real(t, &v)) return 0;
  if (value) *value = v;
  return 1;
}

int iges_no_op(IgesStream*) { return 1; }
