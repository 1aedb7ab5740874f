#include "formats/iges/iges_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <unistd.h>

namespace {

IgesFile* g_writer = nullptr;  // the one open writer handle

bool in(unsigned v, std::initializer_list<unsigned> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

bool group_a(unsigned t) {
  return in(t, {100, 104, 108, 110, 112, 114, 116, 118, 120, 122, 126, 128, 130, 140, 142, 144});
}
bool group_b(unsigned t) { return in(t, {202, 206, 208, 210, 212, 214, 216, 218, 220, 222, 228, 230}); }
bool group_c(unsigned t) { return in(t, {302, 304, 306, 308, 310, 314, 320}); }
bool form_106_listed(unsigned form) { return (form >= 1 && form <= 3) || (form >= 11 && form <= 13) || form == 63; }

int fail(IgesFile* f, int code) {
  if (f->error) return 0;
  f->error = code;
  const IgesStream* m = f->main;
  if (f->kind == 1 && f->diagnostic_file && m && m->sequence != 0 && code != IGS_S_NOMEM &&
      code != IGS_S_PREMEOF && code != IGS_S_EOF)
    std::fprintf(f->diagnostic_file, "%s: error detected while near line %d of section %c\n",
                 f->diagnostic_name.empty() ? "igeslib" : f->diagnostic_name.c_str(), static_cast<int>(m->sequence),
                 m->section ? m->section : ' ');
  return 0;
}

std::string now_text() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[32];
  std::snprintf(b, sizeof b, "%02d%02d%02d.%02d%02d%02d", tm.tm_year % 100, (tm.tm_mon + 1) % 100,
                tm.tm_mday % 100, tm.tm_hour % 100, tm.tm_min % 100, tm.tm_sec % 100);
  return b;
}

// A temporary file in the temporary folder, unlinked at once so that it goes
// in every case.
std::FILE* temp_file() {
  const char* dir = nullptr;
  for (const char* v : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
    if (!dir || !*dir) dir = std::getenv(v);
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/IGS_XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return nullptr;
  unlink(name.c_str());
  std::FILE* f = fdopen(fd, "w+b");
  if (!f) close(fd);
  return f;
}

int put_text(IgesStream* s, const std::optional<std::string>& t) { return iges_put_string(s, t ? *t : std::string()); }

int put_omitted_unsigned(IgesStream* s, unsigned v) {
  return v ? iges_put_unsigned(s, v) : iges_put_char(s, s->delimiter);
}

// Releases a section record unless the event hook keeps it.
int release(IgesFile* f, int event, bool global) {
  int answer = -1;
  if (f->event_hook) answer = f->event_hook(f, event);
  if (answer == 0) return 0;
  if (answer == -1) {
    if (global)
      f->global.reset();
    else
      f->start.reset();
  }
  return 1;
}

int write_start_global(IgesFile* f) {
  IgesStream* s = f->main;
  const IgesGlobalSection& g = f->global ? *f->global : IgesGlobalSection{};
  bool any = false;
  if (f->start)
    for (const std::string& line : f->start->lines) {
      if (line.empty()) continue;
      if (!iges_put_string(s, line)) return 0;
      any = true;
    }
  if (!any && !iges_put_string(s, " ")) return 0;
  f->s_count = s->sequence;
  if (!iges_stream_section(s, 'G')) return 0;
  s->delimiter = g.parameter_delimiter;
  bool ok = iges_put_string(s, std::string(1, g.parameter_delimiter)) &&
            iges_put_string(s, std::string(1, g.record_delimiter)) && put_text(s, g.sender_product) &&
            put_text(s, g.file_name) && put_text(s, g.native_system) && put_text(s, g.preprocessor_version) &&
            put_omitted_unsigned(s, g.integer_bits) && put_omitted_unsigned(s, g.single_power) &&
            put_omitted_unsigned(s, g.single_digits) && put_omitted_unsigned(s, g.double_power) &&
            put_omitted_unsigned(s, g.double_digits) && put_text(s, g.receiver_product) &&
            (g.model_scale != 0 ? iges_put_real(s, g.model_scale, true) : iges_put_char(s, s->delimiter)) &&
            iges_put_signed(s, g.unit_flag) && put_text(s, g.unit_name) && iges_put_signed(s, g.line_weights) &&
            iges_put_real(s, g.max_line_width, true) && iges_put_string(s, g.date.substr(0, 13)) &&
            iges_put_real(s, g.min_resolution, true) &&
            (g.max_coordinate != 0 ? iges_put_real(s, g.max_coordinate, false) : iges_put_char(s, s->delimiter)) &&
            put_text(s, g.author) && put_text(s, g.organisation) && put_omitted_unsigned(s, g.version);
  if (!ok) return 0;
  s->delimiter = g.record_delimiter;
  ok = put_omitted_unsigned(s, g.drafting_standard);
  s->delimiter = g.parameter_delimiter;
  if (!ok) return 0;
  f->g_count = s->sequence;
  f->parameter_delimiter = g.parameter_delimiter;
  f->record_delimiter = g.record_delimiter;
  f->param->delimiter = g.parameter_delimiter;
  return iges_stream_section(s, 'D');
}

int write_scalar_end(IgesFile* f, bool last) {
  f->param->delimiter = last ? f->record_delimiter : f->parameter_delimiter;
  return 1;
}

int write_param(IgesFile* f, const IgesParam& p) {
  IgesStream* s = f->param;
  const bool single = (f->options & IGS_O_SINGLE) != 0;
  if (f->type_pending) {
    s->delimiter = f->parameter_delimiter;
    if (!iges_put_unsigned(s, f->entity.type)) return fail(f, IGS_E_IOPSEC);
    f->type_pending = false;
  }
  const bool last = f->last_parameter;
  int ok = 1;
  auto each = [&](std::size_t n, auto put) {
    for (std::size_t i = 0; i < n && ok; ++i) {
      write_scalar_end(f, last && i + 1 == n);
      ok = put(i);
    }
  };
  switch (p.kind) {
    case IgesParamKind::kInteger: write_scalar_end(f, last); ok = iges_put_signed(s, p.integer); break;
    case IgesParamKind::kReal: write_scalar_end(f, last); ok = iges_put_real(s, p.real, single); break;
    case IgesParamKind::kText: write_scalar_end(f, last); ok = iges_put_string(s, p.text); break;
    case IgesParamKind::kNumberText: write_scalar_end(f, last); ok = iges_put_number_text(s, p.text); break;
    case IgesParamKind::kCharacter: ok = iges_put_char(s, p.character); break;
    case IgesParamKind::kIntegers: each(p.integers.size(), [&](std::size_t i) { return iges_put_signed(s, p.integers[i]); }); break;
    case IgesParamKind::kReals: each(p.reals.size(), [&](std::size_t i) { return iges_put_real(s, p.reals[i], single); }); break;
    case IgesParamKind::kTexts: each(p.texts.size(), [&](std::size_t i) { return iges_put_string(s, p.texts[i]); }); break;
    default: return fail(f, IGS_E_ILLPARTYPE);
  }
  s->delimiter = f->parameter_delimiter;
  return ok ? 1 : fail(f, IGS_E_IOPSEC);
}

// The directory entry of the current entity: two lines of 8-column fields.
int write_directory(IgesFile* f) {
  IgesStream* s = f->main;
  const IgesEntity& e = f->entity;
  IgesAttributes& a = f->attributes;
  const unsigned t = e.type;
  const bool h1 = e.hierarchy == 1;
  int field = 0;
  auto refuse = [&](int n) {
    f->entity.failed_field = n;
    f->error = s->error ? IGS_E_IODSEC : IGS_E_ILLDSEC;
    return 0;
  };
  auto u = [&](int n, unsigned v, bool blank) {
    field = n;
    return blank ? iges_put_blank_field(s) : iges_put_unsigned(s, v);
  };
  auto d = [&](int n, int v, bool blank) {
    field = n;
    return blank ? iges_put_blank_field(s) : iges_put_signed(s, v);
  };
  const bool no_level = in(t, {124, 302, 304, 306, 308, 310, 314, 320, 402, 404, 410}) || (t == 102 && h1);
  const bool no_view = in(t, {124, 302, 304, 306, 308, 310, 314, 320, 402, 404, 406, 410}) || (t == 102 && h1);
  const bool font_written = (group_a(t) && t != 116) || (group_b(t) && t != 212) || t == 304 || t == 312 ||
                            (in(t, {102, 308, 320}) && !h1) || (t == 106 && !form_106_listed(e.form));
  if (t == 0) return refuse(1);
  if (!u(1, t, false)) return refuse(field);
  if (e.parameters == 0) return refuse(2);
  if (!u(2, e.parameters, false)) return refuse(field);
  if (!d(3, a.structure, !(t == 402 && e.form > 5000))) return refuse(field);
  if (font_written && a.line_font == 0) return refuse(4);
  if (!d(4, a.line_font, !font_written)) return refuse(field);
  if (!d(5, a.level, no_level)) return refuse(field);
  if (!u(6, a.view, no_view)) return refuse(field);
  if (!u(7, a.matrix, in(t, {302, 306, 310, 314, 402, 404, 406}))) return refuse(field);
  if (!u(8, a.label_display, in(t, {124, 302, 304, 306, 310, 314, 402, 404, 406, 410}))) return refuse(field);
  // Field 9: the four status parts.
  field = 9;
  const bool blank_status_blank = in(t, {302, 304, 306, 308, 310, 314, 320, 402, 404, 406, 410}) ||
                                  (t == 102 && h1) || (t == 124 && e.form <= 1);
  const bool sub_blank = group_c(t) || (t == 124 && e.form <= 1);
  if ((t == 312 && e.subordinate == 0) || (t == 404 && e.subordinate != 0) ||
      (t == 402 && (e.form == 3 || e.form == 4) && e.subordinate != 0))
    return refuse(9);
  bool use_named = true;
  bool use_bad = false;
  const unsigned use = e.use_flag;
  if (group_a(t) || (t == 106 && form_106_listed(e.form)))
    use_bad = !in(use, {0, 1, 2, 5});
  else if (t == 106 || group_b(t))
    use_bad = use != 1;
  else if (group_c(t))
    use_bad = use != 2;
  else if (t == 402 && e.form == 18)
    use_bad = use != 3;
  else if (t == 404 || t == 410)
    use_bad = use == 0;
  else if (!in(t, {102, 408, 412, 414, 420, 402}))
    use_named = false;
  if (use_bad) return refuse(9);
  const bool hierarchy_written = in(t, {102, 118, 120, 122, 130, 140, 144, 210, 214, 216, 218, 220, 222, 228, 230,
                                        308, 312, 320}) ||
                                 (t == 106 && !form_106_listed(e.form));
  if (!iges_put_status(s, e.blank_status, blank_status_blank) || !iges_put_status(s, e.subordinate, sub_blank) ||
      !iges_put_status(s, use, !use_named) || !iges_put_status(s, e.hierarchy, !hierarchy_written))
    return refuse(9);
  if (!iges_stream_finish_line(s)) return refuse(9);
  if (!u(11, t, false)) return refuse(field);
  if (!u(12, a.line_weight,
         in(t, {124, 302, 304, 306, 310, 314, 402, 404, 406, 408, 410, 412, 414, 420}) ||
             (in(t, {102, 308, 320}) && h1)))
    return refuse(field);
  if (!d(13, a.colour,
         in(t, {302, 304, 306, 310, 402, 404, 406, 408, 410, 412, 414, 420}) || (in(t, {102, 308, 320}) && h1) ||
             (t == 124 && !(e.form >= 10 && e.form <= 12))))
    return refuse(field);
  if (!u(14, e.parameter_lines, false)) return refuse(field);
  if (e.form == 0 && in(t, {106, 304, 402, 406})) return refuse(15);
  if (!u(15, e.form, false)) return refuse(field);
  if (!u(16, 0, true) || !u(17, 0, true)) return refuse(field);
  field = 18;
  if (!(a.label.empty() ? iges_put_blank_field(s) : iges_put_string(s, a.label))) return refuse(18);
  if (a.subscript == 0 && (f->options & IGS_O_AUTO_SUBSCRIPT)) a.subscript = f->largest_subscript + 1;
  f->largest_subscript = std::max(f->largest_subscript, a.subscript);
  if (!u(19, a.subscript, false)) return refuse(19);
  if (!iges_stream_finish_line(s)) return refuse(19);
  return 1;
}

void free_handle(IgesFile* f) {
  if (g_writer == f) g_writer = nullptr;
  delete f;
}

}  // namespace

IgesParam IgesParam::of_integer(int32_t v) {
  IgesParam p;
  p.kind = IgesParamKind::kInteger;
  p.integer = v;
  return p;
}
IgesParam IgesParam::of_real(double v) {
  IgesParam p;
  p.kind = IgesParamKind::kReal;
  p.real = v;
  return p;
}
IgesParam IgesParam::of_text(std::string v) {
  IgesParam p;
  p.kind = IgesParamKind::kText;
  p.text = std::move(v);
  return p;
}
IgesParam IgesParam::of_integers(std::vector<int32_t> v) {
  IgesParam p;
  p.kind = IgesParamKind::kIntegers;
  p.integers = std::move(v);
  return p;
}
IgesParam IgesParam::of_reals(std::vector<double> v) {
  IgesParam p;
  p.kind = IgesParamKind::kReals;
  p.reals = std::move(v);
  return p;
}

namespace {

IgesFile* open_reader(std::FILE* file, const char* path, const char* mode) {
  auto* f = new (std::nothrow) IgesFile;
  if (!f) return nullptr;
  f->kind = 1;
  f->options |= IGS_O_READER;
  f->main = iges_stream_create(1);
  if (!f->main) {
    delete f;
    return nullptr;
  }
  f->main->file = file ? file : (path ? nullptr : stdin);
  if (path && iges_stream_open(f->main, path, mode)) f->global->file_name = std::string(path);
  return f;
}

}  // namespace

IgesFile* iges_open(std::FILE* file, const char* path, const char* mode) {
  if (!mode) return nullptr;
  if (mode[0] != 'w') return open_reader(file, path, mode);
  if (g_writer) return nullptr;
  auto* f = new (std::nothrow) IgesFile;
  if (!f) return nullptr;
  f->main = iges_stream_create(2);
  f->param = iges_stream_create(2);
  if (!f->main || !f->param) {
    iges_stream_close(f->main);
    iges_stream_close(f->param);
    delete f;
    return nullptr;
  }
  f->param->file = temp_file();
  if (!f->param->file) {
    iges_stream_close(f->main);
    iges_stream_close(f->param);
    delete f;
    return nullptr;
  }
  f->param->flags |= IGS_F_OWNED;
  f->global->date = now_text();
  if (const char* org = std::getenv("ORGANIZATION")) f->global->organisation = std::string(org);
  f->main->file = file ? file : (path ? nullptr : stdout);
  if (path) {
    if (iges_stream_open(f->main, path, mode)) f->global->file_name = std::string(path);
  }
  if (!iges_stream_section(f->param, 'P') || !iges_stream_section(f->main, 'S')) {
    iges_stream_close(f->main);
    iges_stream_close(f->param);
    delete f;
    return nullptr;
  }
  g_writer = f;
  return f;
}

int iges_begin_entity(IgesFile* f, unsigned type) {
  if (!f || f->kind != 2) return 0;
  if (f->error) return 0;
  if (f->held) return fail(f, IGS_E_ILLOP);
  if (!f->begun) {
    if (f->main->error) return fail(f, IGS_E_IODSEC);
    if (!write_start_global(f)) return fail(f, IGS_E_IODSEC);
    if (!release(f, 3, false) || !release(f, 4, true)) return fail(f, IGS_E_ILLOP);
    f->begun = true;
  }
  if (f->event_hook && f->event_hook(f, 5) == 0) return 0;
  f->entity = IgesEntity{};
  f->attributes = IgesAttributes{};
  f->entity.type = type;
  f->entity.parameters = f->param->sequence;
  f->entity.directory = f->main->sequence;
  f->param->dir_pointer = f->entity.directory;
  f->type_pending = true;
  f->last_parameter = false;
  return 1;
}

int iges_add_param(IgesFile* f, const IgesParam& p) {
  if (!f || f->kind != 2 || f->error || !f->begun) return 0;
  // An empty array writes nothing and is not held: the parameter before it
  // stays the one that may end the record with the record delimiter.
  if ((p.kind == IgesParamKind::kIntegers && p.integers.empty()) ||
      (p.kind == IgesParamKind::kReals && p.reals.empty()) || (p.kind == IgesParamKind::kTexts && p.texts.empty()))
    return 1;
  if (f->held) {
    if (!write_param(f, *f->held)) return 0;
    *f->held = p;
  } else {
    f->held = p;
  }
  return 1;
}

int iges_end_entity(IgesFile* f) {
  if (!f || f->kind != 2 || f->error || !f->begun) return 0;
  IgesStream* s = f->param;
  if (f->held) {
    f->last_parameter = true;
    const int ok = write_param(f, *f->held);
    f->held.reset();
    f->last_parameter = false;
    if (!ok) return 0;
  } else {
    if (f->type_pending) {
      s->delimiter = f->record_delimiter;
      if (!iges_put_unsigned(s, f->entity.type)) return fail(f, IGS_E_IOPSEC);
      f->type_pending = false;
    } else if (!iges_put_char(s, f->record_delimiter)) {
      return fail(f, IGS_E_IOPSEC);
    }
    s->delimiter = f->parameter_delimiter;
  }
  if (!iges_stream_finish_line(s)) return fail(f, IGS_E_IOPSEC);
  f->entity.parameter_lines = s->sequence - f->entity.parameters;
  if (f->entity_hook && f->entity_hook(f, &f->entity) == 0) return 0;
  return write_directory(f);
}

int iges_close(IgesFile* f) {
  if (!f) return 0;
  if (f->kind == 1) {
    iges_stream_close(f->main);
    delete f;
    return 1;
  }
  // A handle that failed earlier is not reported as a success.
  int ok = f->error ? 0 : 1;
  if (!f->error && f->begun) {
    ok = 0;
    IgesStream* m = f->main;
    IgesStream* p = f->param;
    f->d_count = m->sequence - 1;
    f->p_count = p->sequence - 1;
    if (m->sequence == 0 || p->sequence == 0) {
      fail(f, IGS_E_NODSEC);
    } else if (iges_stream_section(p, 'T') && iges_put_char(p, 'S') && iges_put_count(p, f->s_count) &&
               iges_put_char(p, 'G') && iges_put_count(p, f->g_count) && iges_put_char(p, 'D') &&
               iges_put_count(p, f->d_count) && iges_put_char(p, 'P') && iges_put_count(p, f->p_count) &&
               iges_stream_finish_line(p) && iges_stream_flush(p) && iges_stream_flush(m)) {
      ok = 1;
      if (std::fseek(p->file, 0, SEEK_SET) != 0) ok = fail(f, IGS_E_IOPSEC);
      char block[8192];
      while (ok) {
        const std::size_t n = std::fread(block, 1, sizeof block, p->file);
        if (n && std::fwrite(block, 1, n, m->file) != n) ok = fail(f, IGS_E_IODSEC);
        if (n < sizeof block) {
          if (std::ferror(p->file)) ok = fail(f, IGS_E_IOPSEC);
          break;
        }
      }
      if (ok && std::fflush(m->file) != 0) ok = fail(f, IGS_E_IODSEC);
    } else {
      fail(f, m->error ? IGS_E_IODSEC : IGS_E_IOPSEC);
    }
  }
  if (!f->begun) {
    if (f->start) release(f, 3, false);
    if (f->global) release(f, 4, true);
  }
  if (!iges_stream_close(f->main) && ok && f->begun) ok = 0;
  iges_stream_close(f->param);
  free_handle(f);
  return ok;
}

const char* iges_error_text(const IgesFile* f, int* severity) {
  static const char* const kTexts[] = {"memory allocation failed (IGS_E_NOMEM)",
                                       "tmpnam system call failed (IGS_E_TMPNAM)",
                                       "i/o error in Directory Section (IGS_E_IODSEC)",
                                       "i/o error in PDE Section (IGS_E_IOPSEC)",
                                       "illegal data in Directory Section (IGS_E_ILLDSEC)",
                                       "no Directory Section? (IGS_E_NODSEC)",
                                       "i/o error reading parameter in PDE Section (IGS_E_PAR)",
                                       "illegal parameter type (IGS_E_ILLPARTYPE)",
                                       "illegal operation; programming error? (IGS_E_ILLOP)",
                                       "error reading input file (IGS_E_IOERR)",
                                       "error in Start Section (IGS_E_ERRSTART)"};
  int sev = 0;
  const char* text = "<unknown error code>";
  if (f && f->error == 0) {
    sev = -1;
    text = "success";
  } else if (f && f->error >= IGS_E_NOMEM && f->error <= IGS_E_ERRSTART) {
    text = kTexts[f->error - IGS_E_NOMEM];
    sev = ((f->main && f->main->error) || (f->param && f->param->error)) ? 1 : 2;
  }
  if (severity) *severity = sev;
  return text;
}

int iges_set_error(IgesFile* f, int code) { return f ? fail(f, code) : 0; }

int iges_clear_error(IgesFile* f) {
  if (!f || f->kind != 1 || !iges_stream_clear_error(f->main)) return 0;
  f->error = 0;
  return 1;
}

int iges_reset_error(IgesFile* f) {
  if (!f || f->kind != 1) return 0;
  f->error = 0;
  f->main->error = 0;
  f->main->sys_error = 0;
  return 1;
}
