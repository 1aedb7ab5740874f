// libFuzzer target: the IGES reader's stream layer.
//
// The input is read twice: as a file through a reader handle, section by
// section as a reader of the whole file does (S records, the Global
// delimiters and parameters, 8-column D fields, P parameters up to each
// record delimiter, the T fields), with a P-line hook and a progress
// callback that may stop the read; and as a caller's text in each section
// through a text reader, read to its end, rewound and read again. Checked:
// every answer is a length or -1 with an error code recorded, a Hollerith
// parameter holds exactly its count of characters, the delimiters read are
// valid ones, the section letters and sequence numbers stay sound, and a
// rewound text reads the same again.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/iges/iges_file.h"
#include "formats/iges/iges_stream.h"

namespace {

// Inputs past this many bytes are not read: every run stays small.
constexpr std::size_t kMaxInput = 1 << 16;
// Reads of one run; every read takes input or fails, so this is never reached
// by a sound reader.
constexpr int kMaxReads = 4 * (1 << 16) + 64;

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "IGES reader: %s\n", what);
  std::abort();
}

bool valid_delimiter(char c) {
  const int u = static_cast<unsigned char>(c);
  return u != 0 && !std::iscntrl(u) && !std::isdigit(u) && c != ' ' && std::strchr("+-.DEH", c) == nullptr;
}

// A parameter as returned: a Hollerith one ("nH" and n characters) must hold
// exactly its count; a field (fixed before and after the read) 8 columns at
// most.
void check_param(const IgesStream* s, int n, const std::string& t, bool was_fixed) {
  if (n < 0) {
    require(s->error != 0, "a failed read recorded no error");
    return;
  }
  require(static_cast<std::size_t>(n) == t.size(), "a length is not the text's");
  const bool fixed = was_fixed || (s->flags & IGS_F_FIXED);
  if (was_fixed && (s->flags & IGS_F_FIXED)) require(n <= 8, "a field longer than 8 columns");
  if (s->section == 'S' || fixed) return;
  const std::size_t h = t.find('H');
  if (h == std::string::npos || h == 0) return;
  bool digits = true;
  for (std::size_t i = 0; i < h; ++i) digits = digits && (t[i] == ' ' || std::isdigit(static_cast<unsigned char>(t[i])));
  if (!digits || t.find_first_not_of(' ') == h) return;
  const unsigned long count = std::strtoul(t.c_str(), nullptr, 10);
  require(count == t.size() - h - 1, "a Hollerith string is not its count long");
}

void check_stream(const IgesStream* s) {
  require(s->section == 0 || std::strchr("SGDPT", s->section) != nullptr, "an unknown section");
  if (s->section != 0 && !(s->flags & IGS_F_TEXT)) require(s->sequence >= 1, "a record numbered 0");
  require(s->pushed >= -1 && s->pushed <= 255, "a bad pushed-back character");
}

int g_progress_left = 0;
int progress(UtilStream*, void*) { return --g_progress_left > 0 ? 1 : 0; }

long g_hook_value = 0;
long line_hook(IgesStream*) { return g_hook_value; }

// The whole file through a reader handle.
void read_file(const uint8_t* data, std::size_t size, uint8_t options) {
  std::FILE* in = std::tmpfile();
  if (!in) return;
  if (size) std::fwrite(data, 1, size, in);
  std::rewind(in);
  IgesFile* f = iges_open(in, nullptr, "r");
  require(f && f->kind == 1 && f->main, "no reader handle");
  IgesStream* s = f->main;
  if (options & 1) {
    IgesTagged hook;
    hook.tag = IgesTag::kFunction;
    hook.line_hook = line_hook;
    g_hook_value = (options & 2) ? 1234567 : 0;
    require(iges_stream_set(s, 15, hook) == 1, "the P-line hook was refused");
  }
  if (options & 4) {
    IgesTagged p;
    p.tag = IgesTag::kFunction;
    p.progress = progress;
    g_progress_left = 1 + options / 8;
    require(iges_stream_set(s, 16, p) == 1, "the progress callback was refused");
  }
  std::string t;
  bool delimiters = false;
  for (int reads = 0; reads < kMaxReads; ++reads) {
    if (s->error) {
      // Syntax errors clear and the read goes on; others end it.
      if (!iges_clear_error(f)) break;
      require(s->error == 0 && f->error == 0, "a cleared error stayed");
    }
    const int c = iges_stream_getc(s);
    check_stream(s);
    if (c < 0) {
      require(s->error != 0, "the input ended without an error code");
      break;
    }
    require(iges_stream_ungetc(s, c) == 1, "a character could not be pushed back");
    require(iges_stream_ungetc(s, c) == 0, "two characters were pushed back");
    if (s->section == 'G' && !delimiters) {
      delimiters = true;
      if (iges_read_delimiters(s)) {
        require(valid_delimiter(s->parameter_delimiter) && valid_delimiter(s->record_delimiter),
                "an invalid delimiter was taken");
      } else {
        require(s->error == IGS_S_SYNTAX || s->error == IGS_S_PREMEOF || s->error == IGS_S_DELIM ||
                    s->error == IGS_S_READ || s->error == IGS_S_ABORT,
                "a bad Global section gave another error");
      }
      continue;
    }
    const bool fixed = (s->flags & IGS_F_FIXED) != 0;
    const int n = fixed ? iges_read_field(s, &t) : iges_read_param(s, &t);
    check_param(s, n, t, fixed);
    if (n >= 0 && s->section != 'S' && !(s->flags & IGS_F_FIXED)) {
      int32_t i = 0;
      double r = 0;
      iges_field_integer(t, &i);
      iges_field_real(t, &r);
      if (iges_param_ends_record(s)) require(iges_stream_getc(s) == s->record_delimiter, "no record delimiter");
    }
  }
  int severity = 0;
  iges_error_text(f, &severity);
  iges_stream_error_text(s, &severity);
  require(iges_close(f) == 1, "a reader did not close");
  std::fclose(in);
}

// The bytes as a caller's text of one section.
void read_text(const uint8_t* data, std::size_t size, char section) {
  const char name[2] = {section, 0};
  IgesStream* s = iges_stream_open_text(reinterpret_cast<const char*>(data), size, name);
  if (!s) {
    require(size == 0, "no text reader");
    return;
  }
  s->parameter_delimiter = ',';
  s->record_delimiter = ';';
  std::vector<std::string> passes[2];
  for (auto& pass : passes) {
    std::string t;
    for (int reads = 0; reads < kMaxReads; ++reads) {
      const bool fixed = (s->flags & IGS_F_FIXED) != 0;
      const int n = iges_read_field(s, &t);
      check_param(s, n, t, fixed);
      if (n < 0) break;
      pass.push_back(t);
      if (iges_param_ends_record(s)) iges_stream_getc(s);
    }
    require(s->error != 0, "a text ended without an error code");
    s->error = 0;
    require(iges_stream_rewind(s) == 1, "a text reader did not rewind");
  }
  require(passes[0] == passes[1], "a rewound text read otherwise");
  require(!iges_stream_refill(s), "a text reader refilled");
  iges_stream_close(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size = std::min(size, kMaxInput);
  const uint8_t options = size ? data[0] : 0;
  read_file(data, size, options);
  if (size > 1) {
    // Text readers: the bytes after the first, in each section.
    for (char section : std::string("SGDPT")) read_text(data + 1, size - 1, section);
  }
  return 0;
}
