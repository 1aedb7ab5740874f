#include "surfaces/kernel/dtf_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"

namespace fs = std::filesystem;

namespace {

std::string& message_buffer() { return kernel_context().message; }

std::string format(const char* fmt, const std::string& arg) {
  const int len = std::snprintf(nullptr, 0, fmt, arg.c_str());
  std::string out(len > 0 ? static_cast<size_t>(len) : 0, '\0');
  if (len > 0) std::snprintf(out.data(), out.size() + 1, fmt, arg.c_str());
  return out;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A whole line without its end (LF or CR-LF); false at the end of the file.
bool read_line(std::FILE* f, std::string* line) {
  line->clear();
  int ch;
  bool any = false;
  while ((ch = std::fgetc(f)) != EOF) {
    any = true;
    if (ch == '\n') break;
    line->push_back(static_cast<char>(ch));
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return any;
}

void skip_blanks(std::string_view* s) {
  while (!s->empty() && (s->front() == ' ' || s->front() == '\t')) s->remove_prefix(1);
}

bool parse_double(std::string_view* s, double* out) {
  skip_blanks(s);
  if (!s->empty() && s->front() == '+') s->remove_prefix(1);
  const auto r = std::from_chars(s->data(), s->data() + s->size(), *out);
  if (r.ec != std::errc() || !std::isfinite(*out)) return false;
  s->remove_prefix(static_cast<size_t>(r.ptr - s->data()));
  return true;
}

bool parse_int(std::string_view* s, long long* out) {
  skip_blanks(s);
  if (!s->empty() && s->front() == '+') s->remove_prefix(1);
  const auto r = std::from_chars(s->data(), s->data() + s->size(), *out);
  if (r.ec != std::errc()) return false;
  s->remove_prefix(static_cast<size_t>(r.ptr - s->data()));
  return true;
}

bool expect_separator(std::string_view* s) {
  skip_blanks(s);
  if (s->empty() || s->front() != ';') return false;
  s->remove_prefix(1);
  return true;
}

// count numbers separated by semicolons from the start of s.
bool parse_doubles(std::string_view s, int count, double* out) {
  for (int k = 0; k < count; ++k) {
    if (k > 0 && !expect_separator(&s)) return false;
    if (!parse_double(&s, &out[k])) return false;
  }
  return true;
}

std::string_view from(const std::string& line, size_t offset) {
  return offset <= line.size() ? std::string_view(line).substr(offset) : std::string_view();
}

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Applies the transformation commands of a T line to t; false on a command
// without its number.
bool apply_transformations(std::string_view s, double t[16]) {
  while (!s.empty()) {
    const char c = s.front();
    if (c == ' ' || c == ',' || c == '\t') {
      s.remove_prefix(1);
      continue;
    }
    const char cmd = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (cmd != 'M' && cmd != 'R' && cmd != 'S') {
      s.remove_prefix(1);
      continue;
    }
    s.remove_prefix(1);
    if (s.empty()) break;
    const char axis_char = static_cast<char>(std::toupper(static_cast<unsigned char>(s.front())));
    s.remove_prefix(1);
    double value = 0;
    if (axis_char != 'X' && axis_char != 'Y' && axis_char != 'Z') {
      std::string_view probe = s;
      if (parse_double(&probe, &value)) s = probe;
      continue;
    }
    if (!parse_double(&s, &value)) return false;
    const int axis = axis_char - 'X';
    double a[16];
    std::memcpy(a, kIdentity, sizeof a);
    if (cmd == 'M') {
      a[12 + axis] += value;
    } else if (cmd == 'S') {
      a[5 * axis] = value;
    } else {
      const double theta = value * std::acos(-1.0) / 180;
      const double co = std::cos(theta), si = std::sin(theta);
      auto at = [&](int r, int col) -> double& { return a[4 * r + col]; };
      if (axis == 0) {
        at(1, 1) = co;
        at(1, 2) = -si;
        at(2, 1) = si;
        at(2, 2) = co;
      } else if (axis == 1) {
        at(0, 0) = co;
        at(0, 2) = si;
        at(2, 0) = -si;
        at(2, 2) = co;
      } else {
        at(0, 0) = co;
        at(0, 1) = -si;
        at(1, 0) = si;
        at(1, 1) = co;
      }
    }
    kmat4_mul(t, t, a);
  }
  return true;
}

bool is_zero3(const double* v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

// Fills the missing pair of tangents of x from its neighbours prev and next.
void estimate_pair(const double* prev, const double* x, const double* next, double* out_t,
                   double* in_t) {
  double d[3], diff[3];
  kvec3_sub(diff, next, prev);
  kvec3_normalize(d, diff);
  const double to_next = std::hypot(std::hypot(next[0] - x[0], next[1] - x[1]), next[2] - x[2]);
  const double from_prev = std::hypot(std::hypot(x[0] - prev[0], x[1] - prev[1]), x[2] - prev[2]);
  kvec3_scale(out_t, d, to_next);
  kvec3_scale(in_t, d, from_prev);
}

// A name a continuation line may use: relative, without "..".
bool continuation_name_allowed(const std::string& name) {
  if (name.empty()) return false;
  const fs::path p(name);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

bool openable_file(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return false;
  std::FILE* f = std::fopen(p.c_str(), "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

fs::path identity_of(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : c;
}

class DtfReader {
 public:
  DtfReader(std::FILE* file, fs::path folder, const fs::path& self)
      : file_(file), folder_(std::move(folder)) {
    if (!self.empty()) seen_.insert(identity_of(self));
  }

  KernelSurface* run();

 private:
  bool fail(const std::string& text) {
    message_buffer() = text;
    return false;
  }
  bool fail_line(const char* reason) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "Surface file line %zu: %s", line_number_, reason);
    return fail(buf);
  }
  bool next_line(std::string* line) {
    if (!read_line(file_, line)) return false;
    ++line_number_;
    return true;
  }
  bool continue_in(const std::string& rest);
  bool size_line(const std::string& line);
  bool matrix_block();
  bool node_line(const std::string& line);
  bool tangent_line(const std::string& line);
  KernelSurface* build();

  std::FILE* file_;
  FilePtr continuation_;
  fs::path folder_;
  std::set<fs::path> seen_;
  int continuations_ = 0;
  size_t line_number_ = 0;
  int state_ = 1;
  int nu_ = 0, nv_ = 0;
  int row_ = 0, col_ = -1;
  std::vector<double> grid_;
  double t_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double p_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

bool DtfReader::continue_in(const std::string& rest) {
  std::string name = rest;
  name.erase(0, name.find_first_not_of(' '));
  const std::string refused = format("Invalid filename to continue: '%s'\n", name);
  if (folder_.empty() || !continuation_name_allowed(name) ||
      continuations_ >= kDtfMaxContinuations)
    return fail(refused);
  std::string found;
  // Only a surface file found in the folder; never the bare name.
  if (find_surface_file(name, 0, &found, folder_) != 1 || found == name) return fail(refused);
  const fs::path id = identity_of(found);
  // Links that lead out of the folder are refused as ".." is.
  const fs::path inside = id.lexically_relative(identity_of(folder_));
  if (inside.empty() || *inside.begin() == "..") return fail(refused);
  if (seen_.count(id)) return fail(refused);
  if (!openable_file(found)) return fail(refused);
  FilePtr next(open_with_extension(found, "r", "dna=.dtf"));
  if (!next) return fail(refused);
  seen_.insert(id);
  ++continuations_;
  continuation_ = std::move(next);
  file_ = continuation_.get();
  line_number_ = 0;
  return true;
}

bool DtfReader::size_line(const std::string& line) {
  std::string_view s = from(line, 2);
  long long nu = 0, nv = 0;
  if (!parse_int(&s, &nu) || !expect_separator(&s) || !parse_int(&s, &nv))
    return fail_line("bad grid size");
  if (nu < 2 || nv < 2 || nu > kDtfMaxNodesPerDirection || nv > kDtfMaxNodesPerDirection ||
      nu * nv > kDtfMaxNodes)
    return fail_line("bad grid size");
  if (const unsigned long long need = dtf_grid_bytes(nu, nv); need > kDtfMaxSurfaceBytes) {
    char reason[160];
    std::snprintf(reason, sizeof reason,
                  "a grid of %lld x %lld nodes needs %llu MB, more than the %llu MB a surface "
                  "may take",
                  nu, nv, (need + (1ull << 20) - 1) >> 20, kDtfMaxSurfaceBytes >> 20);
    return fail_line(reason);
  }
  nu_ = static_cast<int>(nu);
  nv_ = static_cast<int>(nv);
  try {
    grid_.assign(static_cast<size_t>(nu_) * kDtfNodeDoubles, 0.0);  // the first row
  } catch (const std::bad_alloc&) {
    message_buffer() = "Out of memory";
    print_line(message_buffer().c_str());
    return false;
  }
  state_ = 2;
  return true;
}

bool DtfReader::matrix_block() {
  double block[16];
  std::string line;
  for (int r = 0; r < 4; ++r) {
    if (!next_line(&line)) return true;  // the end of the file comes next
    if (!parse_doubles(line, 4, block + 4 * r)) return fail_line("bad matrix row");
  }
  kmat4_mul(p_, block, p_);
  return true;
}

bool DtfReader::node_line(const std::string& line) {
  if (col_ + 1 >= nu_) return fail_line("more nodes in a row than the grid size");
  ++col_;
  double* node = grid_.data() + (static_cast<size_t>(row_) * nu_ + col_) * kDtfNodeDoubles;
  if (!parse_doubles(from(line, 1), 3, node)) return fail_line("bad node position");
  return true;
}

bool DtfReader::tangent_line(const std::string& line) {
  if (col_ < 0) return fail_line("tangent before its node");
  if (line.size() < 4) return fail_line("bad tangent");
  const bool u = line[1] == 'U';
  const bool out = line[2] == 'N';
  const int slot = u ? (out ? 1 : 2) : (out ? 3 : 4);
  double* node = grid_.data() + (static_cast<size_t>(row_) * nu_ + col_) * kDtfNodeDoubles;
  if (!parse_doubles(from(line, 3), 3, node + 3 * slot)) return fail_line("bad tangent");
  return true;
}

KernelSurface* DtfReader::run() {
  std::string line;
  while (state_ > 0 && next_line(&line)) {
    if (line.empty()) continue;
    const char c = line[0];
    bool ok = true;
    if (state_ == 1) {
      if (c == 'C' || c == 'c')
        ok = continue_in(line.substr(1));
      else if (c == 'M' || c == 'N')
        ok = size_line(line);
      else if (c == 'P' || c == 'p')
        ok = matrix_block();
      else if (c == 'T' || c == 't')
        ok = apply_transformations(from(line, 1), t_) || fail_line("bad transformation");
    } else if (c == 'P') {
      if (col_ < 0) {
        try {
          grid_.resize((static_cast<size_t>(row_) + 1) * nu_ * kDtfNodeDoubles, 0.0);
        } catch (const std::bad_alloc&) {
          message_buffer() = "Out of memory";
          print_line(message_buffer().c_str());
          return nullptr;
        }
      }
      ok = node_line(line);
    } else if (c == 'T') {
      ok = tangent_line(line);
    } else if (c == '%') {
      if (col_ != nu_ - 1) ok = fail_line("row shorter than the grid size");
      else if (row_ + 1 >= nv_) ok = fail_line("more rows than the grid size");
      else {
        ++row_;
        col_ = -1;
      }
    } else if (c == '$') {
      state_ = -1;
    }
    if (!ok) return nullptr;
  }
  if (state_ != -1 || nu_ == 0 || row_ != nv_ - 1 || col_ != nu_ - 1) {
    message_buffer() = "Surface file is incomplete";
    return nullptr;
  }
  return build();
}

KernelSurface* DtfReader::build() {
  const int n = nu_ - 1, m = nv_ - 1;
  const int closed = grid_closure(grid_.data(), nu_, nv_);
  fill_missing_tangents(grid_.data(), nu_, nv_, closed);
  double tp[16];
  kmat4_mul(tp, t_, p_);
  const size_t row_points = 3 * static_cast<size_t>(n) + 1;
  const size_t points = row_points * (3 * static_cast<size_t>(m) + 1);
  auto* net = static_cast<double*>(kernel_calloc(3 * points, sizeof(double)));
  auto node = [&](int h, int g) {
    return grid_.data() + (static_cast<size_t>(h) * nu_ + g) * kDtfNodeDoubles;
  };
  for (int h = 0; h < m; ++h)
    for (int g = 0; g < n; ++g) {
      double patch[48];
      cell_to_bezier_patch(patch, node(h, g), node(h, g + 1), node(h + 1, g), node(h + 1, g + 1));
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
          double q[3];
          kmat4_transform_point(q, tp, patch + 3 * (4 * a + b));
          double* dst = net + 3 * ((3 * static_cast<size_t>(h) + b) * row_points + 3 * g + a);
          dvec3_assign(dst, q);
        }
    }
  PatchNet desc;
  desc.n = n;
  desc.m = m;
  desc.net = net;
  desc.closed = static_cast<unsigned char>(closed);
  return new_kernel_surface(&desc, nullptr);
}

}  // namespace

unsigned long long dtf_grid_bytes(long long nu, long long nv) {
  if (nu < 2 || nv < 2) return 0;
  const auto n = static_cast<unsigned long long>(nu - 1), m = static_cast<unsigned long long>(nv - 1);
  const unsigned long long nodes = (n + 1) * (m + 1) * kDtfNodeDoubles;
  const unsigned long long net = 3 * (3 * n + 1) * (3 * m + 1);
  const unsigned long long coefficients = kernel_surface_block_doubles(n, m);
  return (nodes + net + coefficients) * sizeof(double);
}

const std::string& kernel_message() { return message_buffer(); }
void set_kernel_message(const std::string& text) { message_buffer() = text; }

void print_line(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

std::FILE* open_with_extension(const std::string& path, const char* mode, const char* extension) {
  if (std::FILE* f = std::fopen(path.c_str(), mode)) return f;
  const size_t len = std::strlen(extension);
  const std::string ext = len > 4 ? std::string(extension + 4) : std::string();
  return std::fopen((path + ext).c_str(), mode);
}

int find_surface_file(const std::string& name, int, std::string* found, const fs::path& folder) {
  const std::string base = (folder / name).string();
  const std::pair<std::string, int> candidates[] = {
      {base + ".dtf", 1}, {base, 1}, {base + ".vda", 2}};
  for (const auto& [path, kind] : candidates)
    if (openable_file(path)) {
      *found = path;
      return kind;
    }
  *found = name;
  return 1;
}

KernelSurface* read_dtf_surface(std::FILE* file, const fs::path& folder, const fs::path& self) {
  message_buffer().clear();
  DtfReader reader(file, folder, self);
  return reader.run();
}

KernelSurface* open_dtf_surface(const char* path) {
  const std::string p(path);
  std::string ext = fs::path(p).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto refuse_kind = [](const char* text) {
    std::printf("%s", text);
    std::fflush(stdout);
    return nullptr;
  };
  const char* gregory = "Gregory surfaces have not been implemented yet";
  const char* quadratic = "double-quadratic surfaces have not been implemented yet";
  if (ext == ".dta") return refuse_kind(gregory);
  if (ext == ".dtq") return refuse_kind(quadratic);
  fs::path opened;
  for (const std::string& candidate : {p, p + ".dtf"})
    if (openable_file(candidate)) {
      opened = candidate;
      break;
    }
  if (opened.empty()) {
    if (openable_file(p + ".dta")) return refuse_kind(gregory);
    if (openable_file(p + ".dtq")) return refuse_kind(quadratic);
    message_buffer() = format("File %s can't be opened", p);
    print_line(message_buffer().c_str());
    return nullptr;
  }
  FilePtr f(std::fopen(opened.c_str(), "r"));
  if (!f) {
    message_buffer() = format("File %s can't be opened", p);
    print_line(message_buffer().c_str());
    return nullptr;
  }
  fs::path folder = opened.parent_path();
  if (folder.empty()) folder = ".";
  KernelSurface* s = read_dtf_surface(f.get(), folder, opened);
  if (s) {
    s->name = static_cast<char*>(kernel_alloc(p.size() + 1));
    std::memcpy(s->name, p.c_str(), p.size() + 1);
    kernel_surface_bbox(s);
    message_buffer() = format("Surface is read from file %s", p);
  }
  print_line(message_buffer().c_str());
  return s;
}

void free_dtf_surface(KernelSurface* s) {
  if (!s) return;
  if (s->name) kernel_free(s->name);
  s->name = nullptr;
  free_kernel_surface(s);
}

void fill_missing_tangents(double* grid, int nu, int nv, int closed) {
  const bool pu = closed == 1 || closed == 3;
  const bool pv = closed == 2 || closed == 3;
  auto node = [&](int h, int g) {
    return grid + (static_cast<size_t>(h) * nu + g) * kDtfNodeDoubles;
  };
  for (int h = 0; h < nv; ++h)
    for (int g = 0; g < nu; ++g) {
      double* x = node(h, g);
      if (is_zero3(x + 3) && is_zero3(x + 6)) {
        const double* prev = g > 0 ? node(h, g - 1) : (pu ? node(h, nu - 2) : x);
        const double* next = g < nu - 1 ? node(h, g + 1) : (pu ? node(h, 1) : x);
        estimate_pair(prev, x, next, x + 3, x + 6);
      }
      if (is_zero3(x + 9) && is_zero3(x + 12)) {
        const double* prev = h > 0 ? node(h - 1, g) : (pv ? node(nv - 2, g) : x);
        const double* next = h < nv - 1 ? node(h + 1, g) : (pv ? node(1, g) : x);
        estimate_pair(prev, x, next, x + 9, x + 12);
      }
    }
}

int grid_closure(const double* grid, int nu, int nv) {
  auto node = [&](int h, int g) {
    return grid + (static_cast<size_t>(h) * nu + g) * kDtfNodeDoubles;
  };
  auto coincide = [](const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz < 1e-6;
  };
  bool cu = true, cv = true;
  for (int h = 0; h < nv && cu; ++h) cu = coincide(node(h, 0), node(h, nu - 1));
  for (int g = 0; g < nu && cv; ++g) cv = coincide(node(0, g), node(nv - 1, g));
  return (cu && cv) ? 3 : cu ? 1 : cv ? 2 : 0;
}

void cell_to_bezier_patch(double out[48], const double* A, const double* B, const double* C,
                          const double* D) {
  const double f = 1.0 / 3.0;
  // Slots: 0 position, 1 Tu+, 2 Tu-, 3 Tv+, 4 Tv-.
  auto sl = [](const double* node, int slot, int x) { return node[3 * slot + x]; };
  for (int x = 0; x < 3; ++x) {
    double* o = out + x;
    auto put = [&](int a, int b, double value) { o[3 * (4 * a + b)] = value; };
    put(0, 0, sl(A, 0, x));
    put(0, 1, sl(A, 0, x) + f * sl(A, 3, x));
    put(0, 2, sl(C, 0, x) - f * sl(C, 4, x));
    put(0, 3, sl(C, 0, x));
    put(1, 0, sl(A, 0, x) + f * sl(A, 1, x));
    put(1, 1, sl(A, 0, x) + f * (sl(A, 1, x) + sl(A, 3, x)));
    put(1, 2, sl(C, 0, x) + f * (sl(C, 1, x) - sl(C, 4, x)));
    put(1, 3, sl(C, 0, x) + f * sl(C, 1, x));
    put(2, 0, sl(B, 0, x) - f * sl(B, 2, x));
    put(2, 1, sl(B, 0, x) - f * (sl(B, 2, x) - sl(B, 3, x)));
    put(2, 2, sl(D, 0, x) - f * (sl(D, 2, x) + sl(D, 4, x)));
    put(2, 3, sl(D, 0, x) - f * sl(D, 2, x));
    put(3, 0, sl(B, 0, x));
    put(3, 1, sl(B, 0, x) + f * sl(B, 3, x));
    put(3, 2, sl(D, 0, x) - f * sl(D, 4, x));
    put(3, 3, sl(D, 0, x));
  }
}
