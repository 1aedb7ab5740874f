#include "formats/dxf_records.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <new>

#include "core/file_io.h"
#include "core/native_file.h"

// ---------------------------------------------------------------------------
// Keywords

namespace {

struct Keyword {
  Keyword* next = nullptr;
  std::string word;
  int number = DXF_NONE;
};

constexpr int kBuckets = 100;

const char* const kWords[] = {
    "APPID",   "ARC",      "ATTDEF",   "ATTRIB",  "BLOCK",   "BLOCKS", "CIRCLE",   "DIMENSION",
    "DIMSTYLE", "DWGMGR",  "ENDBLK",   "ENDSEC",  "ENDTAB",  "ENTITIES", "EOF",    "3DFACE",
    "HEADER",  "INSERT",   "LAYER",    "LINE",    "3DLINE",  "LTYPE",  "POINT",    "POLYLINE",
    "SECTION", "SEQEND",   "SHAPE",    "SOLID",   "STYLE",   "TABLE",  "TABLES",   "TEXT",
    "TRACE",   "UCS",      "VERTEX",   "VIEW",    "VPORT"};
static_assert(sizeof(kWords) / sizeof(kWords[0]) == DXF_WORD_END - DXF_APPID);

struct KeywordTable {
  std::vector<Keyword> entries;
  Keyword* buckets[kBuckets] = {};
  bool built = false;
};

KeywordTable& keyword_table() {
  static KeywordTable table;
  return table;
}

int bucket_of(std::string_view word) {
  unsigned sum = 0;
  for (const char c : word) sum += static_cast<unsigned char>(c);
  return static_cast<int>(sum % kBuckets);
}

// ---------------------------------------------------------------------------
// Header table description

struct HeaderStart {
  const char* name;
  DxfVarKind kind;
  const char* text;  // texts
  double value;      // numbers; X of points
  double y = 0;
  double z = 0;
};

using K = DxfVarKind;

const HeaderStart kHeaderStart[] = {
    {"$ACADVER", K::Text, "AC1009", 0}, {"$ANGBASE", K::Angle, "", 0},
    {"$ANGDIR", K::Integer, "", 0}, {"$ATTDIA", K::Integer, "", 0},
    {"$ATTMODE", K::Integer, "", 1}, {"$ATTREQ", K::Integer, "", 1},
    {"$AUNITS", K::Integer, "", 0}, {"$AUPREC", K::Integer, "", 0},
    {"$AXISMODE", K::Integer, "", 0}, {"$AXISUNIT", K::Point2, "", 0},
    {"$BLIPMODE", K::Integer, "", 0}, {"$CECOLOR", K::Colour, "", 256},
    {"$CELTYPE", K::Linetype, "BYLAYER", 0}, {"$CHAMFERA", K::Real, "", 0},
    {"$CHAMFERB", K::Real, "", 0}, {"$CLAYER", K::Layer, "0", 0},
    {"$COORDS", K::Integer, "", 0}, {"$DIMALT", K::Integer, "", 0},
    {"$DIMALTD", K::Integer, "", 2}, {"$DIMALTF", K::Real, "", 25.4},
    {"$DIMAPOST", K::Text, "", 0}, {"$DIMASO", K::Integer, "", 1},
    {"$DIMASZ", K::Real, "", 0.18}, {"$DIMBLK", K::Text, "", 0},
    {"$DIMBLK1", K::Text, "", 0}, {"$DIMBLK2", K::Text, "", 0},
    {"$DIMCEN", K::Real, "", 0.09}, {"$DIMCLRD", K::Integer, "", 0},
    {"$DIMCLRE", K::Integer, "", 0}, {"$DIMCLRT", K::Integer, "", 0},
    {"$DIMDLE", K::Real, "", 0}, {"$DIMDLI", K::Real, "", 0.38},
    {"$DIMEXE", K::Real, "", 0.18}, {"$DIMEXO", K::Real, "", 0.0625},
    {"$DIMGAP", K::Real, "", 0.09}, {"$DIMLFAC", K::Real, "", 1.0},
    {"$DIMLIM", K::Integer, "", 0}, {"$DIMPOST", K::Text, "", 0},
    {"$DIMRND", K::Real, "", 0}, {"$DIMSAH", K::Integer, "", 0},
    {"$DIMSCALE", K::Real, "", 1.0}, {"$DIMSE1", K::Integer, "", 0},
    {"$DIMSE2", K::Integer, "", 0}, {"$DIMSHO", K::Integer, "", 0},
    {"$DIMSOXD", K::Integer, "", 0}, {"$DIMSTYLE", K::Name, "", 0},
    {"$DIMTAD", K::Integer, "", 0}, {"$DIMTFAC", K::Real, "", 1.0},
    {"$DIMTIH", K::Integer, "", 1}, {"$DIMTIX", K::Integer, "", 0},
    {"$DIMTM", K::Real, "", 0}, {"$DIMTOFL", K::Integer, "", 0},
    {"$DIMTOH", K::Integer, "", 1}, {"$DIMTOL", K::Integer, "", 0},
    {"$DIMTP", K::Real, "", 0}, {"$DIMTSZ", K::Real, "", 0},
    {"$DIMTVP", K::Real, "", 0}, {"$DIMTXT", K::Real, "", 0.18},
    {"$DIMZIN", K::Integer, "", 0}, {"$DRAGMODE", K::Integer, "", 2},
    {"$ELEVATION", K::Real, "", 0}, {"$EXTMAX", K::Point3, "", 0},
    {"$EXTMIN", K::Point3, "", 0}, {"$FASTZOOM", K::Integer, "", 0},
    {"$FILLETRAD", K::Real, "", 0}, {"$FILLMODE", K::Integer, "", 1},
    {"$HANDLING", K::Integer, "", 1}, {"$HANDSEED", K::Handle, "0", 0},
    {"$GRIDMODE", K::Integer, "", 0}, {"$GRIDUNIT", K::Point2, "", 0},
    {"$INSBASE", K::Point3, "", 0}, {"$LIMCHECK", K::Integer, "", 0},
    {"$LIMMAX", K::Point2, "", 0}, {"$LIMMIN", K::Point2, "", 0},
    {"$LTSCALE", K::Real, "", 1.0}, {"$LUNITS", K::Integer, "", 2},
    {"$LUPREC", K::Integer, "", 4}, {"$MAXACTVP", K::Integer, "", 1},
    {"$MENU", K::Text, "", 0}, {"$MIRRTEXT", K::Integer, "", 1},
    {"$ORTHOMODE", K::Integer, "", 0}, {"$OSMODE", K::Integer, "", 0},
    {"$PDMODE", K::Integer, "", 0}, {"$PDSIZE", K::Real, "", 0},
    {"$PELEVATION", K::Real, "", 0}, {"$PEXTMAX", K::Point3, "", -1e20, -1e20, -1e20},
    {"$PEXTMIN", K::Point3, "", 1e20, 1e20, 1e20}, {"$PLIMCHECK", K::Integer, "", 0},
    {"$PLIMMAX", K::Point2, "", 0}, {"$PLIMMIN", K::Point2, "", 0},
    {"$PLINEWID", K::Real, "", 0}, {"$PUCSNAME", K::Name, "", 0},
    {"$PUCSORG", K::Point3, "", 0}, {"$PUCSXDIR", K::Point3, "", 0},
    {"$PUCSYDIR", K::Point3, "", 0}, {"$QTEXTMODE", K::Integer, "", 0},
    {"$REGENMODE", K::Integer, "", 1}, {"$SHADEDGE", K::Integer, "", 0},
    {"$SHADEDIF", K::Integer, "", 70}, {"$SKETCHINC", K::Real, "", 0.1},
    {"$SKPOLY", K::Integer, "", 0}, {"$SNAPANG", K::Angle, "", 0},
    {"$SNAPBASE", K::Point2, "", 0}, {"$SNAPISOPAIR", K::Integer, "", 0},
    {"$SNAPMODE", K::Integer, "", 0}, {"$SNAPSTYLE", K::Integer, "", 0},
    {"$SNAPUNIT", K::Point2, "", 0}, {"$SPLFRAME", K::Integer, "", 0},
    {"$SPLINESEGS", K::Integer, "", 8}, {"$SPLINETYPE", K::Integer, "", 6},
    {"$SURFTAB1", K::Integer, "", 6}, {"$SURFTAB2", K::Integer, "", 6},
    {"$SURFTYPE", K::Integer, "", 6}, {"$SURFU", K::Integer, "", 6},
    {"$SURFV", K::Integer, "", 6}, {"$TDCREATE", K::Real, "", 0},
    {"$TDINDWG", K::Real, "", 0}, {"$TDUPDATE", K::Real, "", 0},
    {"$TDUSRTIMER", K::Real, "", 0}, {"$TEXTSIZE", K::Real, "", 0.2},
    {"$TEXTSTYLE", K::Style, "STANDARD", 0}, {"$THICKNESS", K::Real, "", 0},
    {"$TILEMODE", K::Integer, "", 0}, {"$TRACEWID", K::Real, "", 0.05},
    {"$UCSNAME", K::Name, "", 0}, {"$UCSORG", K::Point3, "", 0},
    {"$UCSXDIR", K::Point3, "", 1, 0, 0}, {"$UCSYDIR", K::Point3, "", 0, 1, 0},
    {"$UNITMODE", K::Integer, "", 0}, {"$USERI1", K::Integer, "", 0},
    {"$USERI2", K::Integer, "", 0}, {"$USERI3", K::Integer, "", 0},
    {"$USERI4", K::Integer, "", 0}, {"$USERI5", K::Integer, "", 0},
    {"$USERR1", K::Real, "", 0}, {"$USERR2", K::Real, "", 0},
    {"$USERR3", K::Real, "", 0}, {"$USERR4", K::Real, "", 0},
    {"$USERR5", K::Real, "", 0}, {"$USRTIMER", K::Integer, "", 1},
    {"$VIEWCTR", K::Point2, "", 0}, {"$VIEWDIR", K::Point3, "", 0},
    {"$VIEWSIZE", K::Real, "", 0}, {"$WORLDVIEW", K::Integer, "", 1},
    {"$ZOOMPCT", K::Integer, "", 0},
};
static_assert(sizeof(kHeaderStart) / sizeof(kHeaderStart[0]) == kDxfHeaderVariableCount);

bool is_text_kind(DxfVarKind k) {
  return k == K::Text || k == K::Layer || k == K::Name || k == K::Handle || k == K::Style ||
         k == K::Linetype;
}

std::size_t text_size_of(const char* name) {
  if (!std::strcmp(name, "$ACADVER") || !std::strcmp(name, "$CELTYPE") ||
      !std::strcmp(name, "$CLAYER") || !std::strcmp(name, "$TEXTSTYLE"))
    return 16;
  if (!std::strcmp(name, "$MENU")) return 12;
  return 40;
}

std::string cut_text(std::string_view text, std::size_t size) {
  return std::string(text.substr(0, size > 0 ? size - 1 : 0));
}

std::vector<DxfHeaderRow> make_header_table() {
  std::vector<DxfHeaderRow> rows;
  rows.reserve(kDxfHeaderRowCount);
  int index = 0;
  for (const HeaderStart& s : kHeaderStart) {
    DxfHeaderRow row{s.name, s.kind, DXF_HEADER_VAR + index, 0, {}, 0, 0.0};
    ++index;
    if (is_text_kind(s.kind)) {
      row.text_size = text_size_of(s.name);
      row.text = cut_text(s.text, row.text_size);
    } else if (s.kind == K::Integer || s.kind == K::Colour) {
      row.integer = static_cast<std::int32_t>(s.value);
    } else {
      row.real = s.value;
    }
    rows.push_back(row);
    if (s.kind == K::Point2 || s.kind == K::Point3) {
      DxfHeaderRow y{nullptr, K::Continuation, DXF_NONE, 0, {}, 0, s.y};
      rows.push_back(y);
      if (s.kind == K::Point3) {
        DxfHeaderRow z{nullptr, K::Continuation, DXF_NONE, 0, {}, 0, s.z};
        rows.push_back(z);
      }
    }
  }
  return rows;
}

void build_table(KeywordTable& t) {
  t.entries.clear();
  t.entries.reserve(200);
  auto add = [&t](std::string word, int number) {
    Keyword k;
    k.word = std::move(word);
    k.number = number;
    t.entries.push_back(std::move(k));
  };
  auto add_range = [&add](int from, int to) {
    for (int c = from; c <= to; ++c) add(std::to_string(c), c);
  };
  add_range(0, 79);
  add_range(140, 145);
  add_range(170, 175);
  add("210", 210);
  add("220", 220);
  add("230", 230);
  add("999", 999);
  add_range(1000, 1005);
  add_range(1010, 1013);
  add_range(1020, 1023);
  add_range(1030, 1033);
  add_range(1040, 1042);
  add("1070", 1070);
  add("1071", 1071);
  for (int i = 0; i < DXF_WORD_END - DXF_APPID; ++i) add(kWords[i], DXF_APPID + i);
  for (int i = 0; i < kDxfHeaderVariableCount; ++i) add(kHeaderStart[i].name, DXF_HEADER_VAR + i);
  for (Keyword*& b : t.buckets) b = nullptr;
  for (Keyword& k : t.entries) {
    const int b = bucket_of(k.word);
    k.next = t.buckets[b];
    t.buckets[b] = &k;
  }
  t.built = true;
}

}  // namespace

void dxf_build_keyword_table() {
  KeywordTable& t = keyword_table();
  if (!t.built) build_table(t);
}

int dxf_keyword(std::string_view word) {
  dxf_build_keyword_table();
  const KeywordTable& t = keyword_table();
  for (const Keyword* k = t.buckets[bucket_of(word)]; k; k = k->next)
    if (k->word == word) return k->number;
  return DXF_NONE;
}

int dxf_entity_word(int number) { return number == DXF_3DLINE ? DXF_LINE : number; }

// ---------------------------------------------------------------------------
// Line input

namespace {
constexpr std::size_t kChunk = 1 << 16;

// Makes sure a byte is available at in.pos_; false at the end of the data.
bool fill(DxfInput& in) {
  if (in.pos_ < in.buffer_.size()) return true;
  if (!in.file_ || in.file_done_) return false;
  in.buffer_.resize(kChunk);
  const std::size_t got = std::fread(in.buffer_.data(), 1, kChunk, in.file_);
  in.buffer_.resize(got);
  in.pos_ = 0;
  if (got == 0) {
    in.file_done_ = true;
    return false;
  }
  return true;
}

// One raw line into out; false when the end of the data came before any byte.
bool raw_line(DxfInput& in, std::string& out) {
  out.clear();
  bool any = false;
  bool text_ended = false;  // after a carriage return
  while (fill(in)) {
    const char* data = in.buffer_.data() + in.pos_;
    const std::size_t avail = in.buffer_.size() - in.pos_;
    const void* lf = std::memchr(data, '\n', avail);
    const std::size_t n = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : avail;
    any = true;
    if (!text_ended) {
      std::size_t take = n;
      const void* cr = std::memchr(data, '\r', n);
      if (cr) {
        take = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
        text_ended = true;
      }
      if (out.size() < kDxfMaxLine) out.append(data, std::min(take, kDxfMaxLine - out.size()));
    }
    in.pos_ += n;
    in.bytes_read += n;
    if (lf) {
      ++in.pos_;
      ++in.bytes_read;
      return true;
    }
  }
  return any;
}

std::string_view trim_leading(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// The span of a decimal number at the start of s (after blanks).
std::string_view number_span(std::string_view s, bool real) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  const std::size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (real) {
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits > 0 && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      std::size_t j = i + 1;
      if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
      const std::size_t exp_start = j;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      if (j > exp_start) i = j;
    }
  }
  if (digits == 0) return {};
  return s.substr(start, i - start);
}
}  // namespace

DxfInput::DxfInput(std::FILE* file) : file_(file) {}
DxfInput::DxfInput(std::string text) : buffer_(std::move(text)), file_done_(true) {}

const std::string& dxf_read_line(DxfInput& in) {
  if (in.have_peek_) {
    // The peeked line was trimmed for the caller; a raw read after a peek
    // gives the raw line kept beside it.
    in.have_peek_ = false;
    in.line.swap(in.peek_);
    in.eof = in.peek_eof_;
    return in.line;
  }
  in.eof = !raw_line(in, in.line);
  return in.line;
}

const std::string& dxf_next_line(DxfInput& in) {
  dxf_read_line(in);
  const std::string_view t = trim_leading(in.line);
  if (t.size() != in.line.size()) in.line.erase(0, in.line.size() - t.size());
  return in.line;
}

const std::string& dxf_peek_line(DxfInput& in) {
  if (!in.have_peek_) {
    in.peek_eof_ = !raw_line(in, in.peek_);
    in.have_peek_ = true;
  }
  in.trimmed_.assign(trim_leading(in.peek_));
  return in.trimmed_;
}

bool dxf_input_done(DxfInput& in) {
  if (in.have_peek_) return in.peek_eof_;
  return !fill(in);
}

double dxf_parse_real(std::string_view text) {
  std::string_view s = number_span(text, true);
  if (s.empty()) return 0.0;
  if (s[0] == '+') s.remove_prefix(1);
  double v = 0.0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec != std::errc()) return 0.0;
  return v;
}

std::int32_t dxf_parse_int(std::string_view text) {
  std::string_view s = number_span(text, false);
  if (s.empty()) return 0;
  const bool neg = s[0] == '-';
  if (s[0] == '+' || s[0] == '-') s.remove_prefix(1);
  long long v = 0;
  for (const char c : s) {
    v = v * 10 + (c - '0');
    if (v > static_cast<long long>(INT32_MAX) + 1) break;
  }
  if (neg) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

double dxf_read_real(DxfInput& in) { return dxf_parse_real(dxf_read_line(in)); }
std::int32_t dxf_read_int(DxfInput& in) { return dxf_parse_int(dxf_read_line(in)); }

std::string dxf_copy_name(std::string_view text) { return std::string(text); }

std::string dxf_read_text(DxfInput& in) { return dxf_copy_name(dxf_read_line(in)); }

std::string dxf_read_material_comment(DxfInput& in) {
  const std::string& line = dxf_read_line(in);
  static constexpr char kWord[] = "material";
  if (line.size() < 8) return {};
  for (std::size_t i = 0; i < 8; ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kWord[i]) return {};
  }
  if (line.size() <= 9) return {};
  return dxf_copy_name(std::string_view(line).substr(9));
}

// ---------------------------------------------------------------------------
// Group output

namespace {
DxfWriteErrorReporter g_reporter = nullptr;
constexpr std::size_t kFlushAt = 1 << 16;
}  // namespace

void dxf_set_write_error_reporter(DxfWriteErrorReporter reporter) { g_reporter = reporter; }

DxfOutput::DxfOutput(std::FILE* file) : file_(file) { buffer_.reserve(kFlushAt + 512); }
DxfOutput::DxfOutput(ReplacementFile& file) : replacement_(&file) {
  buffer_.reserve(kFlushAt + 512);
}

DxfOutput::~DxfOutput() {
  if (file_) flush();
}

void DxfOutput::fail(int err) {
  if (failed_) return;
  failed_ = true;
  error_ = err;
  buffer_.clear();
  if (g_reporter)
    g_reporter(err);
  else
    report_write_error(err);
}

bool DxfOutput::flush() {
  if (failed_) return false;
  if (!buffer_.empty()) {
    if (replacement_) {
      if (!replacement_->write(buffer_.data(), buffer_.size())) {
        fail(replacement_->error() ? replacement_->error() : EIO);
        return false;
      }
    } else {
      errno = 0;
      const std::size_t n = file_ ? std::fwrite(buffer_.data(), 1, buffer_.size(), file_) : 0;
      if (n != buffer_.size()) {
        fail(errno ? errno : EIO);
        return false;
      }
    }
    buffer_.clear();
  }
  return true;
}

void DxfOutput::put(std::string_view text) {
  if (failed_) return;
  buffer_.append(text);
  if (buffer_.size() >= kFlushAt) flush();
}

namespace {
enum class ValueForm { Text, Integer, Real };

ValueForm form_of(int code) {
  if ((code >= 0 && code <= 9) || code >= 240) return ValueForm::Text;
  if (code >= 60 && code <= 79) return ValueForm::Integer;
  return ValueForm::Real;
}

// The code as "%3d" and a line end.
void put_code(DxfOutput& out, int code) {
  char buf[24];
  char* end = buf + 16;
  char* p = end;
  unsigned v = code < 0 ? 0u - static_cast<unsigned>(code) : static_cast<unsigned>(code);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (code < 0) *--p = '-';
  while (end - p < 3) *--p = ' ';
  end[0] = '\r';
  end[1] = '\n';
  out.put(std::string_view(p, static_cast<std::size_t>(end + 2 - p)));
}

void put_integer(DxfOutput& out, long long v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf - 2, v);
  *r.ptr++ = '\r';
  *r.ptr++ = '\n';
  out.put(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void put_real(DxfOutput& out, double v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf - 2, v, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) {
    out.put("0.000000\r\n");
    return;
  }
  *r.ptr++ = '\r';
  *r.ptr++ = '\n';
  out.put(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}
}  // namespace

void write_dxf_group(DxfOutput& out, int code, std::string_view text) {
  if (out.failed()) return;
  put_code(out, code);
  out.put(text.substr(0, kDxfMaxLine));
  out.put("\r\n");
}

void write_dxf_group(DxfOutput& out, int code, const char* text) {
  write_dxf_group(out, code, std::string_view(text ? text : ""));
}

void write_dxf_group(DxfOutput& out, int code, const std::string& text) {
  write_dxf_group(out, code, std::string_view(text));
}

void write_dxf_group(DxfOutput& out, int code, double value) {
  if (out.failed()) return;
  switch (form_of(code)) {
    case ValueForm::Real:
      put_code(out, code);
      put_real(out, value);
      break;
    case ValueForm::Integer:
      put_code(out, code);
      put_integer(out, value >= INT32_MAX ? INT32_MAX
                       : value <= INT32_MIN ? INT32_MIN
                       : value == value   ? static_cast<long long>(value)
                                          : 0);
      break;
    case ValueForm::Text: {
      char buf[400];
      auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
      write_dxf_group(out, code, std::string_view(buf, r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - buf) : 0));
      break;
    }
  }
}

void write_dxf_group(DxfOutput& out, int code, int value) {
  if (out.failed()) return;
  switch (form_of(code)) {
    case ValueForm::Real:
      put_code(out, code);
      put_real(out, value);
      break;
    case ValueForm::Integer:
      put_code(out, code);
      put_integer(out, value);
      break;
    case ValueForm::Text:
      write_dxf_group(out, code, std::to_string(value));
      break;
  }
}

// ---------------------------------------------------------------------------
// Header variables

std::vector<DxfHeaderRow>& dxf_header_table() {
  static std::vector<DxfHeaderRow> rows = make_header_table();
  return rows;
}

void dxf_header_reset() { dxf_header_table() = make_header_table(); }

int dxf_header_row(std::string_view name) {
  const int k = dxf_keyword(name);
  return dxf_header_row_of_keyword(k);
}

int dxf_header_row_of_keyword(int keyword) {
  if (keyword < DXF_HEADER_VAR || keyword >= DXF_HEADER_VAR + kDxfHeaderVariableCount) return -1;
  const std::vector<DxfHeaderRow>& rows = dxf_header_table();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].keyword == keyword) return static_cast<int>(i);
  return -1;
}

void dxf_header_set_text(int row, std::string_view text) {
  std::vector<DxfHeaderRow>& rows = dxf_header_table();
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return;
  DxfHeaderRow& r = rows[static_cast<std::size_t>(row)];
  if (r.text_size == 0) return;
  r.text = cut_text(text, r.text_size);
}

int dxf_header_group_code(int row) {
  const std::vector<DxfHeaderRow>& rows = dxf_header_table();
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return -1;
  switch (rows[static_cast<std::size_t>(row)].kind) {
    case K::Text: return 1;
    case K::Integer: return 70;
    case K::Real: return 40;
    case K::Point2:
    case K::Point3: return 10;
    case K::Angle: return 50;
    case K::Layer: return 8;
    case K::Name: return 2;
    case K::Handle: return 5;
    case K::Style: return 7;
    case K::Colour: return 62;
    case K::Linetype: return 6;
    case K::Continuation: {
      // 20 after the X row, 30 after the Y row.
      const int back = rows[static_cast<std::size_t>(row - 1)].kind == K::Continuation ? 2 : 1;
      return back == 1 ? 20 : 30;
    }
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Records

const char* dxf_kind_name(DxfKind kind) {
  switch (kind) {
    case DxfKind::Line: return "LINE";
    case DxfKind::Point: return "POINT";
    case DxfKind::Circle: return "CIRCLE";
    case DxfKind::Arc: return "ARC";
    case DxfKind::Trace: return "TRACE";
    case DxfKind::Solid: return "SOLID";
    case DxfKind::Text: return "TEXT";
    case DxfKind::Shape: return "SHAPE";
    case DxfKind::Insert: return "INSERT";
    case DxfKind::Attdef: return "ATTDEF";
    case DxfKind::Attrib: return "ATTRIB";
    case DxfKind::Polyline: return "POLYLINE";
    case DxfKind::Vertex: return "VERTEX";
    case DxfKind::Dimension: return "DIMENSION";
    case DxfKind::Face3d: return "3DFACE";
    case DxfKind::Vport: return "VPORT";
  }
  return "";
}

namespace {
template <class T, class... A>
std::unique_ptr<T> make_or_null(A&&... args) {
  try {
    return std::make_unique<T>(std::forward<A>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
}  // namespace

std::unique_ptr<DxfLine> new_dxf_line() { return make_or_null<DxfLine>(); }
std::unique_ptr<DxfPoint> new_dxf_point() { return make_or_null<DxfPoint>(); }
std::unique_ptr<DxfCircle> new_dxf_circle() { return make_or_null<DxfCircle>(); }
std::unique_ptr<DxfArc> new_dxf_arc() { return make_or_null<DxfArc>(); }
std::unique_ptr<DxfQuad> new_dxf_trace() { return make_or_null<DxfQuad>(DxfKind::Trace); }
std::unique_ptr<DxfQuad> new_dxf_solid() { return make_or_null<DxfQuad>(DxfKind::Solid); }
std::unique_ptr<DxfText> new_dxf_text() { return make_or_null<DxfText>(); }
std::unique_ptr<DxfAttdef> new_dxf_attdef() { return make_or_null<DxfAttdef>(); }
std::unique_ptr<DxfAttrib> new_dxf_attrib() { return make_or_null<DxfAttrib>(); }
std::unique_ptr<DxfInsert> new_dxf_insert() { return make_or_null<DxfInsert>(); }
std::unique_ptr<DxfPolyline> new_dxf_polyline() { return make_or_null<DxfPolyline>(); }
std::unique_ptr<DxfVertex> new_dxf_vertex() { return make_or_null<DxfVertex>(); }
std::unique_ptr<DxfFace> new_dxf_3d_face() { return make_or_null<DxfFace>(); }
std::unique_ptr<DxfOtherEntity> new_dxf_other(DxfKind kind) {
  return make_or_null<DxfOtherEntity>(kind);
}

void free_dxf_entities(DxfEntityList& chain) { chain.clear(); }

std::unique_ptr<DxfLinetype> new_dxf_linetype() { return make_or_null<DxfLinetype>(); }
std::unique_ptr<DxfLayer> new_dxf_layer() { return make_or_null<DxfLayer>(); }

bool new_dxf_dash(DxfLinetype& linetype) {
  try {
    linetype.dashes.push_back(0.0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

DxfLists& dxf_lists() {
  static DxfLists lists;
  return lists;
}

namespace {
template <class T>
T* find_named(DxfList<T>& list, std::string_view name) {
  for (auto& p : list)
    if (p && p->name == name) return p.get();
  return nullptr;
}
}  // namespace

namespace {
std::vector<std::string> g_missing_names;

void note_missing(std::string_view name) {
  if (std::find(g_missing_names.begin(), g_missing_names.end(), name) == g_missing_names.end())
    g_missing_names.emplace_back(name);
}
}  // namespace

const std::vector<std::string>& dxf_missing_names() { return g_missing_names; }
void dxf_missing_names_clear() { g_missing_names.clear(); }

DxfLinetype* find_dxf_linetype(std::string_view name) {
  return find_named(dxf_lists().linetypes, name);
}

DxfLayer* find_dxf_layer(std::string_view name) {
  DxfLayer* found = find_named(dxf_lists().layers, name);
  if (!found) note_missing(name);
  return found;
}

DxfBlock* find_dxf_block(std::string_view name) { return find_named(dxf_lists().blocks, name); }

DxfMaterial* find_dxf_material(std::string_view name) {
  return find_named(dxf_lists().materials, name);
}

void free_dxf_tables() {
  DxfLists& l = dxf_lists();
  l.linetypes.clear();
  l.layers.clear();
  l.styles.clear();
  l.views.clear();
  l.appids.clear();
  l.dimstyles.clear();
  l.ucs.clear();
  l.vports.clear();
  l.blocks.clear();
  l.entities.clear();
  l.layer_groups.clear();
}

void free_dxf_lights() { dxf_lists().lights.clear(); }
void free_dxf_materials() { dxf_lists().materials.clear(); }
