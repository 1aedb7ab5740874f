#include "formats/point_readers.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/entity.h"
#include "core/file_io.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"

namespace {

constexpr const char* kNastranOpenFailed = "Nastran ASCII file open failed.";
constexpr const char* kNastranInputError = "Nastran ASCII input error.";
constexpr const char* kXyzInputError = "xyz file input error";
constexpr int kSmallField = 8;
constexpr int32_t kPointsObjectKind = 31;
constexpr float kCrossArm = 2.0f;

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Field k (0 the keyword) of a small-field card, trimmed; blank past the line's end.
std::string_view small_field(std::string_view line, int k) {
  const std::size_t at = static_cast<std::size_t>(k) * kSmallField;
  if (at >= line.size()) return {};
  return trim(line.substr(at, kSmallField));
}

bool whole_int(std::string_view s, int32_t* out) {
  if (s.empty()) return false;
  if (s.front() == '+') s.remove_prefix(1);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool finite_float(double v, float* out) {
  if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(FLT_MAX)) return false;
  *out = static_cast<float>(v);
  return true;
}

// Lines of a stream of any length, the line end ("\n", "\r\n") taken off.
class LineReader {
 public:
  explicit LineReader(std::FILE* f) : file_(f) {}
  ~LineReader() { std::free(buf_); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  bool next(std::string_view* line) {
    const ssize_t n = ::getline(&buf_, &cap_, file_);
    if (n < 0) return false;
    std::size_t len = static_cast<std::size_t>(n);
    while (len > 0 && (buf_[len - 1] == '\n' || buf_[len - 1] == '\r')) --len;
    *line = std::string_view(buf_, len);
    return true;
  }
  bool failed() const { return std::ferror(file_) != 0; }

 private:
  std::FILE* file_;
  char* buf_ = nullptr;
  std::size_t cap_ = 0;
};

// Progress by lines read against an estimate, moved only when the whole
// percentage grows; false once the user stopped.
class LineProgress {
 public:
  LineProgress(std::uint64_t bytes, std::uint64_t bytes_per_line)
      : estimate_(std::max<std::uint64_t>(1, bytes / bytes_per_line)) {}
  bool line() {
    ++lines_;
    const int pct = static_cast<int>(std::min<std::uint64_t>(100, lines_ * 100 / estimate_));
    if (pct <= last_) return true;
    last_ = pct;
    progress_set_percent(pct);
    return progress_poll() != 0;
  }

 private:
  std::uint64_t estimate_, lines_ = 0;
  int last_ = 0;
};

void empty_group_in_work_buffer() {
  init_record(work_buffer, NODE, GROUP);
  work_buffer[W_DATALEN] = 0;
}

// The work buffer holds at least n words; false when it cannot.
bool work_room(std::size_t n) {
  if (n > static_cast<std::size_t>(INT32_MAX)) return false;
  if (n <= work_buffer_capacity) return true;
  grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, n + n / 4);
  return n <= work_buffer_capacity;
}

void put_point(int32_t* d, float x, float y, float z) {
  d[0] = float_word(x);
  d[1] = float_word(y);
  d[2] = float_word(z);
}

std::string nastran_report(const NastranData& d) {
  std::string text;
  const auto line = [&](long long n, const char* what) {
    if (n <= 0) return;
    if (!text.empty()) text += "\r\n";
    text += std::to_string(n) + what;
  };
  line(d.free_field, " GRID or CTRIA3 cards in free-field form were not read.");
  line(d.large_field, " GRID or CTRIA3 cards in large-field form were not read.");
  line(d.bad_cards, " GRID or CTRIA3 cards whose fields do not scan were skipped.");
  if (d.other_cp) {
    if (!text.empty()) text += "\r\n";
    text += "Grid points given in a coordinate system other than the basic one were read "
            "as if in the basic one.";
  }
  return text;
}

}  // namespace

bool nastran_real(std::string_view field, float* out) {
  field = trim(field);
  if (field.empty()) {
    *out = 0;
    return true;
  }
  char text[40];
  std::size_t n = 0;
  bool exponent = false;
  for (std::size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    if (n + 2 >= sizeof text) return false;
    if (c == 'D' || c == 'd' || c == 'E' || c == 'e') {
      c = 'E';
      exponent = true;
    } else if ((c == '+' || c == '-') && i > 0 && !exponent) {
      // An implicit exponent: "1.5-3" is 1.5E-3.
      text[n++] = 'E';
      exponent = true;
    } else if (!(c == '.' || c == '+' || c == '-' || (c >= '0' && c <= '9'))) {
      return false;
    }
    text[n++] = c;
  }
  const char* begin = text[0] == '+' ? text + 1 : text;
  double v = 0;
  const auto r = std::from_chars(begin, text + n, v);
  if (r.ec != std::errc() || r.ptr != text + n) return false;
  return finite_float(v, out);
}

int read_nastran_line(std::string_view line, NastranData& data) {
  const std::size_t stop = line.find_first_of(" ,\t");
  std::string_view key = line.substr(0, stop == std::string_view::npos ? line.size() : stop);
  const bool large = !key.empty() && key.back() == '*';
  if (large) key.remove_suffix(1);
  const int kind = key == "GRID" ? kNastranGrid : key == "CTRIA3" ? kNastranTria : kNastranOther;
  if (kind == kNastranOther) return kind;
  if (large) {
    ++data.large_field;
    return kind;
  }
  if (line.substr(0, kSmallField).find(',') != std::string_view::npos) {
    ++data.free_field;
    return kind;
  }
  if (kind == kNastranGrid) {
    NastranGrid g;
    int32_t cp = 0;
    const std::string_view cp_field = small_field(line, 2);
    if (!whole_int(small_field(line, 1), &g.id) || (!cp_field.empty() && !whole_int(cp_field, &cp)) ||
        !nastran_real(small_field(line, 3), &g.x) || !nastran_real(small_field(line, 4), &g.y) ||
        !nastran_real(small_field(line, 5), &g.z)) {
      ++data.bad_cards;
      return kind;
    }
    if (cp != 0) data.other_cp = true;
    data.grids.push_back(g);
    return kind;
  }
  NastranTria t;
  const std::string_view pid = small_field(line, 2);
  if (!whole_int(small_field(line, 1), &t.element) || (!pid.empty() && !whole_int(pid, &t.property)) ||
      !whole_int(small_field(line, 3), &t.grid[0]) || !whole_int(small_field(line, 4), &t.grid[1]) ||
      !whole_int(small_field(line, 5), &t.grid[2])) {
    ++data.bad_cards;
    return kind;
  }
  if (pid.empty()) t.property = t.element;
  data.trias.push_back(t);
  return kind;
}

int read_nastran_data(const std::filesystem::path& path, NastranData& data, bool* stopped) {
  if (stopped) *stopped = false;
  std::uint64_t size = 0;
  std::FILE* f = open_regular_stream(path, &size);
  if (!f) {
    MsgBoxWarn(kNastranOpenFailed);
    return 0;
  }
  LineReader lines(f);
  LineProgress progress(size, 75);
  std::string_view line;
  int ok = 1;
  while (lines.next(&line)) {
    read_nastran_line(line, data);
    if (!progress.line()) {
      if (stopped) *stopped = true;
      ok = 0;
      break;
    }
  }
  if (ok && lines.failed()) {
    MsgBoxWarn(kNastranInputError);
    ok = 0;
  }
  std::fclose(f);
  return ok;
}

long long nastran_to_model(const NastranData& data) {
  if (!model_buffer) model_block_init();
  const std::size_t group_head = static_cast<std::size_t>(get_header_length_for_subtype(GROUP));
  const std::size_t poly_head = static_cast<std::size_t>(get_header_length_for_subtype(POLYHD));
  const std::size_t face = static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 9;
  empty_group_in_work_buffer();
  const std::size_t need = group_head + poly_head + data.trias.size() * face;
  if (!work_room(need + 16)) return -1;
  int32_t* poly = work_buffer + group_head;
  init_record(poly, NODE, POLYHD);
  poly[W_DATALEN] = 0;
  std::unordered_map<int32_t, uint32_t> at;
  at.reserve(data.grids.size());
  for (std::size_t i = 0; i < data.grids.size(); ++i)
    at.emplace(data.grids[i].id, static_cast<uint32_t>(i));  // the first of an id stays
  int32_t* w = poly + poly_head;
  for (const NastranTria& t : data.trias) {
    init_record(w, POLYG3, FACE);
    w[W_DATALEN] = 9;
    entity_set_color(w, kind_colours[0]);
    int32_t* d = w + rec_headlen(w);
    for (int k = 0; k < 3; ++k) {
      const auto it = at.find(t.grid[k]);
      if (it == at.end()) {
        put_point(d + 3 * k, 0, 0, 0);
      } else {
        const NastranGrid& g = data.grids[it->second];
        put_point(d + 3 * k, g.x, g.y, g.z);
      }
    }
    w += face;
  }
  poly[W_DATALEN] = static_cast<int32_t>(w - poly) - static_cast<int32_t>(poly_head);
  work_buffer[W_DATALEN] = rec_totlen(poly);
  return static_cast<long long>(data.trias.size());
}

int read_nastran_deck(const std::filesystem::path& path) {
  if (!model_buffer) model_block_init();
  empty_group_in_work_buffer();
  NastranData data;
  bool stopped = false;
  if (!read_nastran_data(path, data, &stopped) && (stopped || data.trias.empty())) {
    empty_group_in_work_buffer();
    return 0;
  }
  const std::string report = nastran_report(data);
  if (!report.empty()) MsgBoxOk(report.c_str());
  if (data.trias.empty()) {
    MsgBoxWarn((path.string() + ": the file holds no CTRIA3 triangles.").c_str());
    return 0;
  }
  if (nastran_to_model(data) < 0) {
    empty_group_in_work_buffer();
    MsgBoxWarn("Not enough memory to hold the triangles of the Nastran file.");
    return 0;
  }
  return 1;
}

bool xyz_line_point(std::string_view line, float p[3]) {
  if (line.empty() || line.front() == '!') return false;
  const char* s = line.data();
  const char* end = s + line.size();
  const auto skip_blanks = [&] {
    while (s < end && (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\v' || *s == '\f')) ++s;
  };
  // A label character (any, even a blank) before each number.
  for (int k = 0; k < 3; ++k) {
    if (k > 0) skip_blanks();
    if (s >= end) return false;
    ++s;
    skip_blanks();
    if (s < end && *s == '+') ++s;
    double v = 0;
    const auto r = std::from_chars(s, end, v);
    if (r.ec != std::errc() || !finite_float(v, &p[k])) return false;
    s = r.ptr;
  }
  return true;
}

bool read_xyz_points(const std::filesystem::path& path, XyzRead& out) {
  std::FILE* f = open_regular_stream(path, nullptr);
  out.opened = f != nullptr;
  if (!f) return false;
  LineReader lines(f);
  std::string_view line;
  while (lines.next(&line)) {
    float p[3];
    if (xyz_line_point(line, p)) {
      out.points.insert(out.points.end(), p, p + 3);
    } else if (!trim(line).empty() && line.front() != '!') {
      ++out.skipped;
    }
  }
  const bool ok = !lines.failed();
  std::fclose(f);
  return ok;
}

int32_t* xyz_to_model(const std::vector<float>& points) {
  if (!model_buffer) model_block_init();
  const std::size_t group_head = static_cast<std::size_t>(get_header_length_for_subtype(GROUP));
  const std::size_t obj_head = static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3));
  const std::size_t line_head = static_cast<std::size_t>(get_header_length_for_subtype(PDATA));
  const std::size_t n = points.size() / 3;
  const std::size_t per_point = 3 * line_head + 9 + 6 + 6;
  const std::size_t words = group_head + obj_head + n * per_point;
  if (!work_room(words + 16)) return nullptr;
  int32_t* group = work_buffer;
  init_record(group, NODE, GROUP);
  group[W_DATALEN] = 0;
  int32_t* obj = group + group_head;
  init_record(obj, NODE, INTERSET3);
  obj[W_DATALEN] = 0;
  set_record_word20(obj, kPointsObjectKind);
  int32_t* w = obj + obj_head;
  const auto polyline = [&](std::initializer_list<float> xyz) {
    init_record(w, POLYL3, PDATA);
    w[W_DATALEN] = static_cast<int32_t>(xyz.size());
    int32_t* d = w + rec_headlen(w);
    for (float v : xyz) *d++ = float_word(v);
    w = d;
  };
  const float a = kCrossArm;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = points[3 * i], y = points[3 * i + 1], z = points[3 * i + 2];
    polyline({x, y, z, x, y, z + a, x, y, z - a});
    polyline({x + a, y, z, x - a, y, z});
    polyline({x, y + a, z, x, y - a, z});
  }
  obj[W_DATALEN] = static_cast<int32_t>(w - obj) - static_cast<int32_t>(obj_head);
  group[W_DATALEN] = rec_totlen(obj);
  entity_reset_list_ids(group);
  set_record_name(group, "Points");
  const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
  const std::size_t add = static_cast<std::size_t>(rec_totlen(group));
  if (used + add > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  if (used + add + 16 > model_buffer_capacity) {
    const int32_t* old = model_buffer;
    grow_model_buffer_or_exit(nullptr, &model_buffer, (used + add) * 5 / 4 + 1000);
    if (old != model_buffer) hook::model_list_relocate(old, model_buffer);
  }
  return lastinsert(nullptr, model_buffer, work_buffer);
}

int read_xyz_list(const std::filesystem::path& path) {
  XyzRead read;
  if (!read_xyz_points(path, read)) {
    MsgBoxWarn(read.opened ? kXyzInputError : (path.string() + ": the file does not open.").c_str());
    return 0;
  }
  if (read.skipped > 0)
    MsgBoxOk((std::to_string(read.skipped) + " lines of the file do not scan as a point and were skipped.")
                 .c_str());
  if (!xyz_to_model(read.points)) {
    MsgBoxWarn("Not enough memory to hold the points of the XYZ file.");
    return 0;
  }
  return 1;
}
