// igesbench FILE: an IGES file read through the IGES library's reader layer
// (records, the Global delimiters, free-format parameters, 8-column fields).
//
// Prints `delimiters P R` (the Global section's parameter and record
// delimiters), `count s_lines N`, `count g_lines N`, `count d_lines N` and
// `count p_lines N` (records read per section), one `entity TYPE FORM
// PARAMS` line per directory entry in order (PARAMS: the parameters of its
// parameter data after the entity type, found through the directory pointer
// of its P records), then `stage read SECONDS`. A file the reader refuses
// gives the stream's error text on stderr and exit 1.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "formats/iges/iges_file.h"
#include "formats/iges/iges_stream.h"

namespace {

struct Entry {
  int32_t type = 0, form = 0;
  int params = -1;  // not found yet
};

// Section lengths: each switch seen after a read names the records of the
// section before it.
struct Counts {
  char last = 0;
  std::map<char, unsigned> lines;
  void note(const IgesStream* s) {
    if (s->section == last) return;
    if (last) lines[last] = s->previous;
    last = s->section;
  }
};

// The next character without taking it (the record it is in is read).
int peek(IgesStream* s) {
  const int c = iges_stream_getc(s);
  if (c >= 0) iges_stream_ungetc(s, c);
  return c;
}

// Passes over blanks left in the current section.
void skip_blanks(IgesStream* s) {
  const char section = s->section;
  int c;
  while ((c = iges_stream_getc(s)) == ' ' && s->section == section) {
  }
  if (c >= 0) iges_stream_ungetc(s, c);
}

// The parameters of one record up to and with its record delimiter; -1 on
// a read failure.
int record_params(IgesStream* s, std::vector<std::string>* out) {
  std::string t;
  for (;;) {
    if (iges_read_param(s, &t) < 0) return -1;
    if (out) out->push_back(t);
    if (iges_param_ends_record(s)) break;
  }
  iges_stream_getc(s);
  return 1;
}

// An 8-column field as a number; a blank field is 0.
int32_t field_number(const std::string& f) {
  if (f.find_first_not_of(' ') == std::string::npos) return 0;
  int32_t v = 0;
  return iges_field_integer(f, &v) ? v : -1;
}

int fail(IgesFile* f, const char* path, const char* what) {
  const char* text = iges_stream_error_text(f->main, nullptr);
  std::fprintf(stderr, "igesbench: %s: %s (%s)\n", path, what, f->main->error ? text : "no error code");
  iges_close(f);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: igesbench FILE\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  IgesFile* f = iges_open(nullptr, argv[1], "r");
  if (!f) {
    std::fprintf(stderr, "igesbench: no reader\n");
    return 1;
  }
  IgesStream* s = f->main;
  Counts counts;
  std::string t;
  // S: whole records.
  while (peek(s) >= 0 && s->section == 'S') {
    counts.note(s);
    iges_read_param(s, &t);
  }
  counts.note(s);
  if (s->section != 'G') return fail(f, argv[1], "no Global section");
  if (!iges_read_delimiters(s)) return fail(f, argv[1], "bad Global delimiters");
  std::printf("delimiters %c %c\n", s->parameter_delimiter, s->record_delimiter);
  if (record_params(s, nullptr) < 0) return fail(f, argv[1], "bad Global section");
  skip_blanks(s);
  counts.note(s);
  // D: two records of nine fields per entry.
  std::vector<Entry> entries;
  while (s->section == 'D') {
    std::string field[18];
    for (std::string& x : field)
      if (iges_read_field(s, &x) != 8) return fail(f, argv[1], "short directory entry");
    Entry e;
    e.type = field_number(field[0]);
    e.form = field_number(field[13]);
    entries.push_back(e);
    if (peek(s) < 0) break;
    counts.note(s);
  }
  // P: each entity's parameters, told by the directory pointer of its records.
  while (s->section == 'P') {
    skip_blanks(s);
    counts.note(s);
    if (s->section != 'P') break;
    const int32_t pointer = field_number(s->pointer_text);
    std::vector<std::string> params;
    if (record_params(s, &params) < 0) return fail(f, argv[1], "bad parameter data");
    const std::size_t k = pointer > 0 ? static_cast<std::size_t>(pointer - 1) / 2 : entries.size();
    if (k >= entries.size() || pointer % 2 == 0) return fail(f, argv[1], "parameter data of no directory entry");
    int32_t type = 0;
    if (params.empty() || !iges_field_integer(params[0], &type) || type != entries[k].type)
      return fail(f, argv[1], "parameter data of another entity type");
    entries[k].params = static_cast<int>(params.size()) - 1;
  }
  counts.note(s);
  if (s->section != 'T') return fail(f, argv[1], "no Terminate section");
  for (char c : std::string("SGDP")) std::printf("count %c_lines %u\n", c + ('a' - 'A'), counts.lines[c]);
  bool missing = false;
  for (const Entry& e : entries) {
    std::printf("entity %d %d %d\n", e.type, e.form, e.params);
    missing = missing || e.params < 0;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("stage read %.6f\n", seconds);
  iges_close(f);
  if (missing) {
    std::fprintf(stderr, "igesbench: %s: directory entries without parameter data\n", argv[1]);
    return 1;
  }
  return 0;
}
