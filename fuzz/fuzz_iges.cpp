// libFuzzer target: the IGES writer's round trip.
//
// The input becomes a start text, the delimiters, the real precision and a
// run of entities with their parameters (integers, reals, Hollerith
// strings, omitted parameters, pointers to directory entries, arrays of
// them), written through the IGES writer to a temporary file. The file is
// read back by the small tokenizer below: every line 80 columns and CR-LF,
// sections S, G, D, P, T in order and numbered from 1, the T line's counts,
// the directory entries' types, parameter pointers and line counts, and
// every parameter as written (reals to the digits printed). A write the
// writer refuses (a real it cannot print) must make the close fail.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "formats/iges/iges_file.h"
#include "formats/iges/iges_stream.h"

namespace {

// Inputs past this many bytes are not read: every run stays small.
constexpr std::size_t kMaxInput = 1 << 16;

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "IGES round trip: %s\n", what);
  std::abort();
}

struct Bytes {
  const uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  template <typename T>
  T raw() {
    uint8_t b[sizeof(T)] = {};
    for (uint8_t& c : b) c = byte();
    T v;
    std::memcpy(&v, b, sizeof v);
    return v;
  }
  // Printable ASCII, the character set of IGES text.
  std::string text(std::size_t n) {
    std::string t;
    for (std::size_t i = 0; i < n; ++i) t += static_cast<char>(' ' + byte() % 95);
    return t;
  }
  // A value of a few digits at a scale of ten.
  double small_real() {
    const double v = raw<int16_t>();
    return v * std::pow(10.0, static_cast<int>(byte() % 21) - 10);
  }
};

// One parameter as it must be read back.
struct Expect {
  enum Kind { kOmitted, kInteger, kPointer, kReal, kText } kind = kOmitted;
  int64_t integer = 0;
  double real = 0;
  bool single = false;  // a real printed from a 32-bit float
  std::string text;
};

Expect expect(Expect::Kind kind, int64_t integer = 0) {
  Expect e;
  e.kind = kind;
  e.integer = integer;
  return e;
}

struct Written {
  unsigned type = 0;
  std::vector<Expect> params;
};

// ---- Reading back ----------------------------------------------------------------

struct Token {
  Expect::Kind kind = Expect::kOmitted;
  std::string text;
};

// The free-format tokens of one record: blanks only before a token, each
// token ended by a delimiter, the record by the record delimiter and blanks.
// False when the text is not such a record.
bool tokens_of(const std::string& s, char pd, char rd, std::vector<Token>* out) {
  std::size_t i = 0;
  for (;;) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) return false;
    Token t;
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i > start && i < s.size() && s[i] == 'H') {
      std::size_t n = 0;
      if (std::from_chars(s.data() + start, s.data() + i, n).ec != std::errc() || n == 0 || n > s.size() - i - 1)
        return false;
      t.kind = Expect::kText;
      t.text = s.substr(i + 1, n);
      i += 1 + n;
    } else {
      while (i < s.size() && s[i] != pd && s[i] != rd && s[i] != ' ') ++i;
      t.text = s.substr(start, i - start);
      t.kind = t.text.empty() ? Expect::kOmitted
               : t.text.find('.') != std::string::npos ? Expect::kReal
                                                        : Expect::kInteger;
    }
    if (i >= s.size() || (s[i] != pd && s[i] != rd)) return false;
    out->push_back(t);
    if (s[i++] == rd) return s.find_first_not_of(' ', i) == std::string::npos;
  }
}

bool integer_of(const std::string& t, int64_t* v) {
  const char* b = t.data() + (t.size() > 1 && t[0] == '+' ? 1 : 0);
  const auto r = std::from_chars(b, t.data() + t.size(), *v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool real_of(std::string t, double* v) {
  for (char& c : t)
    if (c == 'D' || c == 'E') c = 'e';
  const char* b = t.data() + (t.size() > 1 && t[0] == '+' ? 1 : 0);
  const auto r = std::from_chars(b, t.data() + t.size(), *v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// A right-aligned number of an 8-column field (or the 7-column count).
bool field_of(const std::string& line, std::size_t column, std::size_t width, int64_t* v) {
  std::string f = line.substr(column, width);
  const std::size_t first = f.find_first_not_of(' ');
  return first != std::string::npos && integer_of(f.substr(first), v);
}

struct Sections {
  std::vector<std::string> s, g, d, p, t;  // lines without their CR-LF
};

// The lines by section: 80 columns and CR-LF each, the sections in order,
// each numbered from 1.
Sections sections_of(const std::string& file) {
  Sections out;
  require(file.size() % 82 == 0, "a line is not 80 columns and CR-LF");
  const std::string order = "SGDPT";
  std::size_t section = 0;
  for (std::size_t at = 0; at < file.size(); at += 82) {
    const std::string line = file.substr(at, 80);
    require(file[at + 80] == '\r' && file[at + 81] == '\n', "a line does not end with CR-LF");
    require(line.find_first_of("\r\n") == std::string::npos, "a line end inside a line");
    const std::size_t letter = order.find(line[72]);
    require(letter != std::string::npos && letter >= section, "a section letter out of order");
    section = letter;
    std::vector<std::string>* lines[] = {&out.s, &out.g, &out.d, &out.p, &out.t};
    std::vector<std::string>& here = *lines[letter];
    int64_t seq = 0;
    require(field_of(line, 73, 7, &seq) && seq == static_cast<int64_t>(here.size()) + 1,
            "a sequence number out of turn");
    here.push_back(line);
  }
  return out;
}

std::string content(const std::vector<std::string>& lines, std::size_t width) {
  std::string all;
  for (const std::string& l : lines) all += l.substr(0, width);
  return all;
}

void check_param(const Expect& want, const Token& got, unsigned d_count) {
  switch (want.kind) {
    case Expect::kOmitted: require(got.kind == Expect::kOmitted, "an omitted parameter came back"); break;
    case Expect::kText:
      require(got.kind == Expect::kText && got.text == want.text, "a string came back changed");
      break;
    case Expect::kInteger:
    case Expect::kPointer: {
      int64_t v = 0;
      require(got.kind == Expect::kInteger && integer_of(got.text, &v) && v == want.integer,
              "an integer came back changed");
      if (want.kind == Expect::kPointer)
        require(v != 0 && std::llabs(v) % 2 == 1 && std::llabs(v) < static_cast<int64_t>(d_count),
                "a pointer does not name a directory entry");
      break;
    }
    case Expect::kReal: {
      double v = 0;
      require(got.kind == Expect::kReal && real_of(got.text, &v), "a real came back as no real");
      // Single precision prints every digit of the float; double
      // precision 15 significant digits.
      if (want.single)
        require(static_cast<float>(v) == static_cast<float>(want.real), "a single-precision real came back changed");
      else
        require(std::fabs(v - want.real) <=
                    6e-15 * std::fabs(want.real) + std::numeric_limits<double>::denorm_min(),
                "a real came back off its printed digits");
      break;
    }
  }
}

void check_file(const std::string& file, const std::string& start, char pd, char rd,
                const std::vector<Written>& written) {
  if (written.empty()) {
    require(file.empty(), "a file without entities is not empty");
    return;
  }
  const Sections x = sections_of(file);
  // S: the start text flowing over lines, one blank line without one.
  require(x.s.size() == std::max<std::size_t>(1, (start.size() + 71) / 72), "the S lines do not hold the start text");
  const std::string s = content(x.s, 72);
  require(s.compare(0, start.size(), start) == 0 && s.find_first_not_of(' ', start.size()) == std::string::npos,
          "the S lines do not hold the start text");
  // G: the delimiters first, 24 parameters.
  std::vector<Token> g;
  require(tokens_of(content(x.g, 72), pd, rd, &g), "the G section does not read");
  require(g.size() == 24 && g[0].text == std::string(1, pd) && g[1].text == std::string(1, rd),
          "the G section does not start with its delimiters");
  // T: the counts of the sections.
  require(x.t.size() == 1, "not one T line");
  char want_t[40];
  std::snprintf(want_t, sizeof want_t, "S%7zuG%7zuD%7zuP%7zu", x.s.size(), x.g.size(), x.d.size(), x.p.size());
  require(x.t[0].compare(0, 72, std::string(want_t) + std::string(40, ' ')) == 0, "the T line's counts are wrong");
  // D: two lines per entity, pointing at its P lines in turn.
  require(x.d.size() == 2 * written.size(), "not two D lines per entity");
  int64_t next_p = 1;
  for (std::size_t e = 0; e < written.size(); ++e) {
    const std::string& d1 = x.d[2 * e];
    const std::string& d2 = x.d[2 * e + 1];
    int64_t type = 0, type2 = 0, first = 0, count = 0;
    require(field_of(d1, 0, 8, &type) && field_of(d2, 0, 8, &type2) && type == written[e].type && type2 == type,
            "a directory entry's type is wrong");
    require(field_of(d1, 8, 8, &first) && first == next_p && field_of(d2, 24, 8, &count) && count > 0 &&
                first + count - 1 <= static_cast<int64_t>(x.p.size()),
            "a directory entry's P lines are wrong");
    next_p = first + count;
    std::vector<std::string> lines(x.p.begin() + (first - 1), x.p.begin() + (first - 1 + count));
    for (const std::string& l : lines) {
      int64_t back = 0;
      require(field_of(l, 64, 8, &back) && back == static_cast<int64_t>(2 * e + 1), "a P line points elsewhere");
    }
    std::vector<Token> p;
    require(tokens_of(content(lines, 64), pd, rd, &p), "an entity's parameters do not read");
    int64_t ptype = 0;
    require(!p.empty() && p[0].kind == Expect::kInteger && integer_of(p[0].text, &ptype) && ptype == type,
            "the parameters do not start with the type");
    require(p.size() == written[e].params.size() + 1, "an entity's parameter count is wrong");
    for (std::size_t k = 0; k < written[e].params.size(); ++k)
      check_param(written[e].params[k], p[k + 1], static_cast<unsigned>(x.d.size()));
  }
  require(next_p == static_cast<int64_t>(x.p.size()) + 1, "P lines no entity owns");
}

// ---- Writing ---------------------------------------------------------------------

// Entity types whose directory entries the writer takes with default attributes.
constexpr unsigned kTypes[] = {100, 102, 104, 108, 110, 112, 114, 116, 118,
                               120, 122, 126, 128, 130, 140, 142, 144};

std::string read_all(std::FILE* f) {
  std::string out;
  std::rewind(f);
  char b[8192];
  std::size_t n;
  while ((n = std::fread(b, 1, sizeof b, f)) > 0) out.append(b, n);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, std::min(size, kMaxInput)};
  std::FILE* out = std::tmpfile();
  if (!out) return 0;
  IgesFile* f = iges_open(out, nullptr, "w");
  require(f != nullptr, "the writer did not open");

  const uint8_t options = in.byte();
  const char pd = ",/|:"[options & 3];
  const char rd = ";!#$"[(options >> 2) & 3];
  const bool single = (options & 16) != 0;
  f->global->parameter_delimiter = pd;
  f->global->record_delimiter = rd;
  if (single) f->options |= IGS_O_SINGLE;
  if (options & 32) {
    IgesTagged compact;
    compact.integer = 7;
    require(iges_stream_set(f->param, 13, compact), "compaction was refused");
  }
  std::string start;
  if (options & 64) {
    const std::size_t n = in.byte();
    for (int line = 0; line < 2; ++line) {
      f->start->lines.push_back(in.text(n / 2));
      start += f->start->lines.back();
    }
  }

  std::vector<Written> written;
  bool open_entity = false;
  bool refused = false;  // a write the writer had to refuse
  bool ok = true;
  auto begin = [&](unsigned type) {
    if (open_entity) ok = ok && iges_end_entity(f);
    written.push_back(Written{type, {}});
    ok = ok && iges_begin_entity(f, type);
    open_entity = true;
  };
  auto add = [&](const IgesParam& p, std::vector<Expect> want) {
    if (!open_entity) begin(kTypes[0]);
    ok = ok && iges_add_param(f, p);
    for (Expect& e : want) written.back().params.push_back(std::move(e));
  };
  auto real_expect = [&](double v) {
    const bool printable = std::isfinite(v) && (!single || std::isfinite(static_cast<float>(v)));
    if (!printable) refused = true;
    Expect e = expect(Expect::kReal);
    e.real = v;
    e.single = single;
    return e;
  };
  auto text_expect = [](const std::string& t) {
    Expect e = expect(t.empty() ? Expect::kOmitted : Expect::kText);
    e.text = t;
    return e;
  };
  while (in.more() && ok && !refused) {
    const uint8_t op = in.byte();
    switch (op % 10) {
      case 0: begin(kTypes[in.byte() % std::size(kTypes)]); break;
      case 1: {
        const int32_t v = in.raw<int32_t>();
        add(IgesParam::of_integer(v), {expect(Expect::kInteger, v)});
        break;
      }
      case 2:
      case 3: {
        const double v = op % 10 == 2 ? in.raw<double>() : in.small_real();
        add(IgesParam::of_real(v), {real_expect(v)});
        break;
      }
      case 4: {
        const std::string t = in.text(in.byte());
        add(IgesParam::of_text(t), {text_expect(t)});
        break;
      }
      case 5: add(IgesParam::of_text(""), {text_expect("")}); break;
      case 6: {
        // A directory entry written before, or the one being written.
        if (!open_entity) begin(kTypes[0]);
        const int32_t k = static_cast<int32_t>(in.byte() % written.size());
        const int32_t pointer = (op & 16 ? -1 : 1) * (2 * k + 1);
        add(IgesParam::of_integer(pointer), {expect(Expect::kPointer, pointer)});
        break;
      }
      case 7: {
        std::vector<int32_t> v(in.byte() % 8);
        std::vector<Expect> e;
        for (int32_t& x : v) {
          x = static_cast<int8_t>(in.byte());
          e.push_back(expect(Expect::kInteger, x));
        }
        add(IgesParam::of_integers(v), e);
        break;
      }
      case 8: {
        std::vector<double> v(in.byte() % 8);
        std::vector<Expect> e;
        for (double& x : v) {
          x = in.small_real();
          e.push_back(real_expect(x));
        }
        add(IgesParam::of_reals(v), e);
        break;
      }
      case 9: {
        IgesParam p;
        p.kind = IgesParamKind::kTexts;
        p.texts.resize(in.byte() % 4);
        std::vector<Expect> e;
        for (std::string& t : p.texts) {
          t = in.text(in.byte() % 100);
          e.push_back(text_expect(t));
        }
        add(p, e);
        break;
      }
    }
  }
  if (open_entity && ok && !refused) ok = iges_end_entity(f);
  // A refused real fails the parameter that holds it at once or when the
  // next one comes; the handle then refuses everything and its close fails.
  if (refused && open_entity) iges_end_entity(f);
  const int closed = iges_close(f);
  if (refused) {
    require(closed == 0, "a real the writer could not print was reported written");
  } else {
    require(ok && closed == 1, "the writer failed on writable parameters");
    check_file(read_all(out), start, pd, rd, written);
  }
  std::fclose(out);
  return 0;
}
