#include "formats/iges/iges_stream.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <locale.h>

namespace {

constexpr std::size_t kNumberMax = 80;

// The C locale for number printing, made once.
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// A printf format of one real conversion and nothing else: "%", flags,
// width, precision and one of e E f F g G.
bool real_format_ok(const std::string& f) {
  std::size_t i = 0;
  if (f.size() < 2 || f[i++] != '%') return false;
  while (i < f.size() && (f[i] == '-' || f[i] == '+' || f[i] == ' ' || f[i] == '#' || f[i] == '0')) ++i;
  while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
  if (i < f.size() && f[i] == '.') {
    ++i;
    while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
  }
  return i + 1 == f.size() && std::string("eEfFgG").find(f[i]) != std::string::npos;
}

// A finite value, and in single precision one inside the range of a float
// (beyond it the float is infinite and would print as "INF").
bool printable_real(double v, bool single) {
  return std::isfinite(v) && (!single || std::isfinite(static_cast<float>(v)));
}

bool writer(const IgesStream* s) { return s && s->kind == 2; }

// Readers made while set read a caller's text only (property 17).
bool g_text_readers = false;

bool fixed(const IgesStream* s) { return (s->flags & IGS_F_FIXED) != 0; }

// Appends a token of whole characters, finishing the line first when it
// would pass the width.
int put_token(IgesStream* s, const std::string& t) {
  if (!writer(s) || s->error) return 0;
  if (t.size() > static_cast<std::size_t>(s->width)) return iges_stream_fail(s, IGS_S_TOOLONG);
  if (s->line.size() + t.size() > static_cast<std::size_t>(s->width) && !iges_stream_finish_line(s))
    return 0;
  s->line += t;
  return 1;
}

// Appends text that flows over lines, continuing at column 1.
int put_flowing(IgesStream* s, const std::string& t) {
  if (!writer(s) || s->error) return 0;
  for (char c : t) {
    if (s->line.size() >= static_cast<std::size_t>(s->width) && !iges_stream_finish_line(s)) return 0;
    s->line += c;
  }
  return 1;
}

int put_free(IgesStream* s, std::string t) {
  t += s->delimiter;
  return put_token(s, t);
}

std::string printed(const char* fmt, unsigned long long v) {
  char b[32];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

std::string printed_signed(const char* fmt, long long v) {
  char b[32];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

// Inserts a decimal point before the exponent letter, or at the end.
void ensure_point(std::string* t) {
  if (t->find('.') != std::string::npos) return;
  std::size_t at = 0;
  while (at < t->size() && !std::isalpha(static_cast<unsigned char>((*t)[at]))) ++at;
  t->insert(at, 1, '.');
}

}  // namespace

std::string iges_real_text(double v, bool single, const std::string& format, bool compact) {
  if (!printable_real(v, single) || !real_format_ok(format)) return {};
  char b[kNumberMax + 48];
  const locale_t old = uselocale(c_locale());
  const int n = single ? std::snprintf(b, sizeof b, format.c_str(), static_cast<double>(static_cast<float>(v)))
                       : std::snprintf(b, sizeof b, format.c_str(), v);
  uselocale(old);
  if (n < 0 || static_cast<std::size_t>(n) > kNumberMax) return {};
  std::string t(b);
  std::size_t letter = 0;
  while (letter < t.size() && !std::isalpha(static_cast<unsigned char>(t[letter]))) ++letter;
  const bool appended = t.find('.') == std::string::npos;
  if (letter < t.size()) t[letter] = single ? 'E' : 'D';
  ensure_point(&t);
  if (letter < t.size() && appended) ++letter;
  if (compact) {
    if (!appended) {
      const std::size_t point = t.find('.');
      std::size_t end = letter;
      while (end > point + 1 && t[end - 1] == '0') --end;
      t.erase(end, letter - end);
      letter = end;
    }
    if (letter < t.size()) {
      bool zero = true;
      for (std::size_t i = letter + 1; i < t.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(t[i])) && t[i] != '0') zero = false;
      if (zero) t.erase(letter);
    }
  }
  return t;
}

IgesStream* iges_stream_create(int kind) {
  if (kind != 1 && kind != 2) return nullptr;
  auto* s = new (std::nothrow) IgesStream;
  if (!s) return nullptr;
  s->kind = kind;
  if (kind == 1) {
    // No record yet: 80 columns wide, in no section.
    s->section = 0;
    s->sequence = 0;
    s->width = 80;
    if (g_text_readers) s->flags |= IGS_F_TEXT;
  }
  return s;
}

int iges_stream_open(IgesStream* s, const char* path, const char* mode) {
  if (!s || !mode) return 0;
  s->kind = mode[0] == 'w' ? 2 : 1;
  if (path) s->path = path;
  if (s->file) return 1;
  if (!path) return iges_stream_fail(s, IGS_S_OPEN, EINVAL);
  s->file = std::fopen(path, mode);
  if (!s->file) return iges_stream_fail(s, IGS_S_OPEN, errno);
  s->flags |= IGS_F_OWNED;
  return 1;
}

int iges_stream_fail(IgesStream* s, int code, int sys_error) {
  if (s && !s->error) {
    s->error = code;
    s->sys_error = sys_error;
  }
  return 0;
}

int iges_stream_finish_line(IgesStream* s) {
  if (!writer(s) || s->error) return 0;
  if (s->line.empty() && s->section != 'S') return 1;
  s->flags |= IGS_F_FINISHING;
  std::string out = s->line;
  out.resize(static_cast<std::size_t>(s->width), ' ');
  if (s->section == 'P') out += printed("%8u", s->dir_pointer);
  out.resize(72, ' ');
  out += s->section;
  out += printed("%7u", s->sequence);
  out += "\r\n";
  s->flags &= ~IGS_F_FINISHING;
  s->line.clear();
  if (!s->file || std::fwrite(out.data(), 1, out.size(), s->file) != out.size())
    return iges_stream_fail(s, IGS_S_WRITE, s->file ? errno : EBADF);
  ++s->sequence;
  return 1;
}

int iges_stream_flush(IgesStream* s) {
  if (!writer(s)) return 0;
  if (s->error) return 0;
  if (!s->line.empty() && !iges_stream_finish_line(s)) return 0;
  if (!s->file || std::fflush(s->file) != 0) return iges_stream_fail(s, IGS_S_WRITE, s->file ? errno : EBADF);
  return 1;
}

int iges_stream_close(IgesStream* s) {
  if (!s) return 0;
  int ok = 1;
  if (s->flags & IGS_F_OWNED) {
    if (writer(s)) ok = iges_stream_flush(s);
    if (s->file && std::fclose(s->file) != 0) ok = 0;
  }
  util_stream_free_buffer(&s->input);
  delete s;
  return ok;
}

const char* iges_stream_error_text(const IgesStream* s, int* severity) {
  static const char* const kTexts[] = {"string too long",
                                       "memory allocation failed",
                                       "premature end-of-file",
                                       "syntax error in input file",
                                       "end-of-file",
                                       "read error",
                                       "open error",
                                       "write error",
                                       "illegal operation (programming error?)",
                                       "aborted by user",
                                       "invalid Parameter or Global Delimiter in Global Section",
                                       "could not recognize the Section Id"};
  int sev = 0;
  const char* text = "<unknown error code>";
  if (s && s->error == 0) {
    sev = -1;
    text = "success";
  } else if (s && s->error >= IGS_S_TOOLONG && s->error <= IGS_S_SECTION) {
    text = kTexts[s->error - IGS_S_TOOLONG];
    sev = (s->error >= IGS_S_READ && s->error <= IGS_S_WRITE) ? 1 : 2;
  }
  if (severity) *severity = sev;
  return text;
}

int iges_stream_clear_error(IgesStream* s) {
  if (!s) return 0;
  if (s->error == 0 || s->error == IGS_S_TOOLONG || s->error == IGS_S_SYNTAX || s->error == IGS_S_DELIM ||
      s->error == IGS_S_SECTION) {
    s->error = 0;
    s->sys_error = 0;
    return 1;
  }
  return 0;
}

int iges_stream_section(IgesStream* s, char section) {
  if (!s) return 0;
  switch (section) {
    case 'S': case 'G': case 'D': case 'P': case 'T': break;
    default: return iges_stream_fail(s, IGS_S_SECTION);
  }
  if (writer(s) && !s->line.empty() && !iges_stream_finish_line(s)) return 0;
  if (s->error) return 0;
  // A writer numbers the line being built, a reader the record read.
  s->previous = writer(s) ? s->sequence - 1 : s->sequence;
  s->sequence = 1;
  s->section = section;
  s->width = section == 'P' ? 64 : 72;
  if (section == 'D' || section == 'T')
    s->flags |= IGS_F_FIXED;
  else
    s->flags &= ~IGS_F_FIXED;
  return 1;
}

int iges_stream_set(IgesStream* s, int property, const IgesTagged& v) {
  if (!s) return 0;
  auto is = [&](IgesTag t) { return v.tag == t; };
  switch (property) {
    case 1:
      if (!is(IgesTag::kPointer)) return 0;
      s->file = static_cast<std::FILE*>(v.pointer);
      return 1;
    case 6: return is(IgesTag::kCharacter) ? iges_stream_section(s, v.character) : 0;
    case 7:
      if (!is(IgesTag::kInteger) || v.integer < 0) return 0;
      s->dir_pointer = static_cast<unsigned>(v.integer);
      return 1;
    case 8:
      if (!is(IgesTag::kCharacter)) return 0;
      s->delimiter = v.character;
      return 1;
    case 9:
    case 10:
      if (!is(IgesTag::kText) || !real_format_ok(v.text)) return 0;
      (property == 9 ? s->float_format : s->double_format) = v.text;
      return 1;
    case 12: return is(IgesTag::kInteger) && v.integer >= 82;
    case 13:
      if (!is(IgesTag::kInteger) || v.integer < 7 || v.integer > 31) return 0;
      s->flags |= 1u << v.integer;
      return 1;
    case 15:
      if (!is(IgesTag::kFunction)) return 0;
      s->line_hook = v.line_hook;
      return 1;
    case 16:
      if (!is(IgesTag::kFunction)) return 0;
      s->input.progress = v.progress;
      return 1;
    case 17:
      if (!is(IgesTag::kInteger)) return 0;
      g_text_readers = v.integer != 0;
      return 1;
    default: return 0;
  }
}

int iges_stream_get(const IgesStream* s, int property, IgesTagged* v) {
  if (!s || !v) return 0;
  auto is = [&](IgesTag t) { return v->tag == t; };
  switch (property) {
    case 1:
      if (!is(IgesTag::kPointer)) return 0;
      v->pointer = s->file;
      return 1;
    case 2: case 3: case 4: case 5: case 7: case 12:
      if (!is(IgesTag::kInteger)) return 0;
      v->integer = property == 2   ? s->error
                   : property == 3 ? static_cast<long>(s->kind == 1 ? s->position : s->line.size()) + 1
                   : property == 4 ? s->width
                   : property == 5 ? static_cast<long>(s->sequence)
                   : property == 7 ? static_cast<long>(s->dir_pointer)
                                   : 82;
      return 1;
    case 6:
    case 8:
      if (!is(IgesTag::kCharacter)) return 0;
      v->character = property == 6 ? s->section : s->delimiter;
      return 1;
    case 9: case 10: case 11:
      if (!is(IgesTag::kText)) return 0;
      v->text = property == 9 ? s->float_format : property == 10 ? s->double_format : s->kind == 1 ? s->record : s->line;
      return 1;
    default: return 0;
  }
}

int iges_put_unsigned(IgesStream* s, unsigned v) {
  if (!s) return 0;
  return fixed(s) ? put_token(s, printed("%8llu", v)) : put_free(s, printed("%llu", v));
}

int iges_put_signed(IgesStream* s, int v) {
  if (!s) return 0;
  return fixed(s) ? put_token(s, printed_signed("%8lld", v)) : put_free(s, printed_signed("%lld", v));
}

int iges_put_status(IgesStream* s, unsigned v, bool blank) {
  return put_token(s, blank ? std::string("  ") : printed("%02llu", v % 100));
}

int iges_put_count(IgesStream* s, unsigned v) { return put_token(s, printed("%7llu", v)); }

int iges_put_char(IgesStream* s, char c) { return put_token(s, std::string(1, c)); }

int iges_put_blank_field(IgesStream* s) { return put_token(s, std::string(8, ' ')); }

int iges_put_real(IgesStream* s, double v, bool single) {
  if (!writer(s) || s->error) return 0;
  if (!printable_real(v, single)) return iges_stream_fail(s, IGS_S_ILLOP);
  const std::string t =
      iges_real_text(v, single, single ? s->float_format : s->double_format, (s->flags & IGS_F_COMPACT) != 0);
  if (t.empty()) return iges_stream_fail(s, IGS_S_TOOLONG);
  return put_free(s, t);
}

int iges_put_number_text(IgesStream* s, const std::string& text) {
  if (!writer(s) || s->error) return 0;
  if (fixed(s)) {
    if (text.size() > 8) return iges_stream_fail(s, IGS_S_TOOLONG);
    return put_token(s, std::string(8 - text.size(), ' ') + text);
  }
  if (text.size() > kNumberMax) return iges_stream_fail(s, IGS_S_TOOLONG);
  std::string t = text;
  ensure_point(&t);
  return put_free(s, t);
}

int iges_put_string(IgesStream* s, const std::string& text) {
  if (!writer(s) || s->error) return 0;
  if (s->section == 'S') return put_flowing(s, text);
  if (fixed(s)) {
    std::string t = text.substr(0, 8);
    t.resize(8, ' ');
    return put_token(s, t);
  }
  if (text.empty()) return put_token(s, std::string(1, s->delimiter));
  return put_token(s, std::to_string(text.size()) + "H") && put_flowing(s, text) &&
         put_token(s, std::string(1, s->delimiter));
}
