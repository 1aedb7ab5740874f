// cebench: the curve editor's geometry core and undo history on curves read
// from a text file.
//
//   cebench [--edits N] [--until STAGE] [--samples OUT] FILE
//   cebench --drag N [--polylines OUT] FILE
//   cebench --op OP [--type T] [--points OUT] FILE
//
// FILE holds "x y z" a line and a blank line between curves (CR-LF allowed).
// The curves are added as the host adds them (edit parameter 12 first, one
// view), as open splines of type 1 with flags 6. Stages:
//   add     the curves into the editor;
//   sample  every span of every curve sampled (11 samples a span);
//   edit    N edits (default 500): a checkpoint, then a move of one point;
//   undo    every edit undone, then redone.
// Prints `stage NAME SECONDS` per stage and `stage total`, the counts
// curves, entries, spans, samples, undo_bytes, undo_restored and
// redo_restored (1 when the samples equal those before, then after, the
// edits), `value sample_sum` (x + y + z + 150 over all samples) and
// `peak_mb`. --samples writes the samples of the sample stage, "x y z" a
// line. The text is read on all cores before the clock starts.
//
// --drag N: after add and sample, the stage drag instead of edit and undo:
// one top view of 1000 x 1000 pixels over the curves' box (x and y of the
// points), the settings as after the reset, the fixed point out of the
// view, a paint, a left press on the
// first point of curve 0, N moves along the box's diagonal (move k at
// min + k / (N - 1) (max - min)) and the release, all through
// curveedit_window_proc with a painter that counts what it is given and
// keeps which pictures are shown, then one undo. Counts moves, curve_snaps,
// aligned (steps with an alignment) and drag_undone (1 when the undo gives
// back the samples before the press). --polylines writes, before the clock
// starts again, what a peer needs for the same queries: the samples of the
// curves after curve 0 as float64 x y z, the ends of the curves (int64
// points), the pixel size and the N query points (float64 x y), each block
// preceded by its int64 length.
//
// --op OP: after add and sample, the stage op: one top view of 1000 x 1000
// pixels over the curves' box, the fixed point at the box's centre, and one
// operation on every curve: offset:D (a mitred offset by D, no joins),
// reverse, mirror:h or mirror:v (about the fixed point's line), align:h or
// align:v (onto the first point); mirror and align with all the curve's
// points selected. Counts curves and entries after it. --type T adds the
// curves as type T (0 polygons, 1 and 2 splines; 1 when not given).
// --points writes the curves after the stage, "x y z" a line and a blank
// line between curves.
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <climits>
#include <map>
#include <optional>
#include <cmath>
#include <utility>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/stage_clock.h"
#include "curveedit/curve_core.h"
#include "curveedit/editor_input.h"
#include "curveedit/editor_state.h"
#include "curveedit/editor_view.h"
#include "curveedit/fillets.h"
#include "curveedit/operations.h"
#include "curveedit/painter.h"
#include "util/parse_number.h"
#include "util/unfilled_vector.h"

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "cebench: %s\n", what);
  return 1;
}

// The curves of a file: x, y, z of every point, curve after curve, and where
// each curve ends (in floats).
struct CurveInput {
  UnfilledVector<float> xyz;
  std::vector<std::size_t> ends;
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::size_t count_lines(const char* p, const char* end) {
  std::size_t n = 0;
  for (; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))); ++p) ++n;
  return n;
}

// One piece of the text: its lines, the number of lines before it and the
// floats read from it.
struct Piece {
  const char* begin = nullptr;
  const char* end = nullptr;
  std::size_t lines = 0;
  std::size_t first_line = 0;
  std::size_t floats = 0;
  // After how many of its floats each blank line came.
  std::vector<std::size_t> blanks;
  bool ok = false;
};

// The points of a piece, written from out on; false on a line that is not
// three numbers.
bool read_piece(Piece& piece, float* out) {
  const char* p = piece.begin;
  while (p < piece.end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(piece.end - p)));
    if (!eol) eol = piece.end;
    int n = 0;
    for (;;) {
      while (p < eol && blank(*p)) ++p;
      if (p == eol) break;
      double v = 0;
      const char* e = n < 3 ? scan_real(p, eol, &v) : nullptr;
      if (!e || (e < eol && !blank(*e))) return false;
      out[piece.floats + static_cast<std::size_t>(n++)] = static_cast<float>(v);
      p = e;
    }
    p = eol + (eol < piece.end ? 1 : 0);
    if (n == 0) {
      piece.blanks.push_back(piece.floats);
      continue;
    }
    if (n != 3) return false;
    piece.floats += 3;
  }
  return true;
}

// Reads the curves; false on a line that is not three numbers. Pieces of
// about a megabyte that end at line ends are read on all cores, each into its
// own lines' room, then closed up in order.
bool read_curves(const char* path, CurveInput& curves) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bool read = std::fseek(f, 0, SEEK_END) == 0;
  const long size = read ? std::ftell(f) : -1;
  read = read && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  // Not zeroed first: the read writes every byte.
  std::unique_ptr<char[]> data;
  if (read) {
    data.reset(new char[static_cast<std::size_t>(size)]);
    read = std::fread(data.get(), 1, static_cast<std::size_t>(size), f) == static_cast<std::size_t>(size);
  }
  std::fclose(f);
  if (!read) return false;
  const char* const end = data.get() + size;
  std::vector<Piece> pieces;
  for (const char* p = data.get(); p < end;) {
    const char* q = p + std::min<std::ptrdiff_t>(end - p, std::ptrdiff_t{1} << 20);
    if (q < end) {
      q = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(end - q)));
      q = q ? q + 1 : end;
    }
    Piece& piece = pieces.emplace_back();
    piece.begin = p;
    piece.end = q;
    p = q;
  }
  tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t i) {
    // Lines, the last one counted when no line end closes it.
    pieces[i].lines = count_lines(pieces[i].begin, pieces[i].end) + (pieces[i].end[-1] != '\n' ? 1 : 0);
  });
  std::size_t lines = 0;
  for (Piece& piece : pieces) {
    piece.first_line = lines;
    lines += piece.lines;
  }
  curves.xyz.resize(3 * lines);
  float* const xyz = curves.xyz.data();
  tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t i) {
    pieces[i].ok = read_piece(pieces[i], xyz + 3 * pieces[i].first_line);
  });
  std::size_t used = 0, curve_start = 0;
  for (const Piece& piece : pieces) {
    if (!piece.ok) return false;
    for (std::size_t b : piece.blanks)
      if (used + b > curve_start) curves.ends.push_back(curve_start = used + b);
    std::memmove(xyz + used, xyz + 3 * piece.first_line, piece.floats * sizeof(float));
    used += piece.floats;
  }
  curves.xyz.resize(used);
  if (used > curve_start) curves.ends.push_back(used);
  return true;
}

// Sum and digest of every sample of every curve (all spans filled first).
// The digest hashes x, y and z in lanes of their own (three chains instead of
// one long one).
struct SampleDigest {
  double sum = 0.0;
  std::array<uint64_t, 3> hash{1469598103934665603ull, 1469598103934665603ull, 1469598103934665603ull};
  long long spans = 0;
  bool operator==(const SampleDigest& o) const { return hash == o.hash && spans == o.spans; }
};

void add_curve_samples(int32_t c, SampleDigest& d, std::FILE* out) {
  for (const auto& slot : curve_at(c).span_cache) {
    ++d.spans;
    for (const auto& p : *slot) {
      d.sum += double{p[0]} + double{p[1]} + double{p[2]} + 150.0;
      for (std::size_t k = 0; k < 3; ++k) d.hash[k] = (d.hash[k] ^ std::bit_cast<uint32_t>(p[k])) * 1099511628211ull;
      if (out) std::fprintf(out, "%.9g %.9g %.9g\n", p[0], p[1], p[2]);
    }
  }
}

// While curve c is summed here, curve c + 1 is sampled on the other cores.
SampleDigest sample_all(std::FILE* out) {
  SampleDigest d;
  const int32_t n = curve_count();
  std::vector<char> has_spans(static_cast<std::size_t>(n));
  if (n > 0) has_spans[0] = fill_span_cache(0) != 0;
  tbb::task_group next;
  for (int32_t c = 0; c < n; ++c) {
    if (c + 1 < n)
      next.run([&has_spans, c] { has_spans[static_cast<std::size_t>(c + 1)] = fill_span_cache(c + 1) != 0; });
    if (has_spans[static_cast<std::size_t>(c)]) add_curve_samples(c, d, out);
    next.wait();
  }
  return d;
}

// Counts the figures it is given and keeps which keyed pictures are shown
// (a transient one drawn again goes), as the view's overlay does.
class CountingPainter : public EditorPainter {
 public:
  long long figures = 0;
  long long points = 0;
  std::map<PictureKey, bool> shown;

  void begin(int) override {}
  void end() override {}
  void set_view(int) override {}
  void begin_picture(PictureKey key, PictureMode mode) override {
    key_ = key;
    mode_ = mode;
  }
  void end_picture() override {
    const auto it = shown.find(key_);
    if (mode_ == PictureMode::normal)
      shown[key_] = true;
    else if (mode_ == PictureMode::transient) {
      if (it != shown.end())
        shown.erase(it);
      else
        shown[key_] = false;
    }
    mode_ = PictureMode::normal;
  }
  void clear_view(int view) override {
    std::erase_if(shown, [&](const auto& e) { return e.second && e.first.view == view; });
  }
  void forget_views_from(int first) override {
    std::erase_if(shown, [&](const auto& e) { return e.first.view >= first; });
  }
  void colour(float, float, float) override {}
  void width(float) override {}
  void stipple(bool on) override { stipple_ = on; }
  bool stippled() const override { return stipple_; }
  void lines(std::span<const PaintPoint> ends) override { add(ends.size()); }
  void strip(std::span<const PaintPoint> p) override { add(p.size()); }
  void fill_box(float, float, float, float) override { add(2); }
  void marker(float, float) override { add(1); }
  void invalidate(EditorWindow, int) override {}
  void update(EditorWindow) override {}

 private:
  void add(std::size_t n) {
    ++figures;
    points += static_cast<long long>(n);
  }
  PictureKey key_{};
  PictureMode mode_ = PictureMode::normal;
  bool stipple_ = false;
};

// The curves' box in x and y.
struct Box {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

Box curves_box() {
  Box b{1e30f, 1e30f, -1e30f, -1e30f};
  for (int32_t c = 0; c < curve_count(); ++c)
    for (const EditorPoint& p : curve_at(c).points) {
      b.x0 = std::min(b.x0, p.x), b.x1 = std::max(b.x1, p.x);
      b.y0 = std::min(b.y0, p.y), b.y1 = std::max(b.y1, p.y);
    }
  if (b.x0 > b.x1) b = Box{};
  return b;
}

// The top view of 1000 x 1000 pixels over the box; the model length of a
// pixel.
float set_top_view(const Box& b) {
  const float extent = std::max(b.x1 - b.x0, b.y1 - b.y0);
  const float s = extent > 0.0f ? 999.0f / extent : 1.0f;
  const float to_model[12] = {1.0f / s, 0, 0, b.x0, 0, -1.0f / s, 0, b.y1, 0, 0, 0, 0};
  const float to_screen[12] = {s, 0, 0, -b.x0 * s, 0, -s, 0, b.y1 * s, 0, 0, 1, 0};
  curveedit_set_view(0, to_model, to_screen, 0, 0, 1000, 1000);
  return 1.0f / s;
}

bool write_block(std::FILE* f, const void* data, int64_t n, std::size_t size) {
  return std::fwrite(&n, sizeof n, 1, f) == 1 &&
         (n == 0 || std::fwrite(data, size, static_cast<std::size_t>(n), f) == static_cast<std::size_t>(n));
}

// What a peer needs for the drag's curve queries (see the top).
bool write_polylines(const char* path, const std::vector<BandPixel>& moves, float pixel) {
  std::vector<double> xyz;
  std::vector<int64_t> ends;
  for (int32_t c = 1; c < curve_count(); ++c) {
    const EditorCurve& k = curve_at(c);
    if (!(k.flags & kCurveLockable)) continue;
    for (std::size_t span = 0; span < k.span_cache.size(); ++span) {
      if (!k.span_cache[span]) continue;
      const auto& s = *k.span_cache[span];
      for (std::size_t j = span == 0 ? 0 : 1; j < s.size(); ++j) xyz.insert(xyz.end(), {s[j][0], s[j][1], s[j][2]});
    }
    ends.push_back(static_cast<int64_t>(xyz.size() / 3));
  }
  std::vector<double> queries;
  for (const BandPixel m : moves) {
    ModelPoint p{};
    pixel_to_model(0, m, &p);
    queries.insert(queries.end(), {p[0], p[1]});
  }
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const double size = pixel;
  bool ok = write_block(f, xyz.data(), static_cast<int64_t>(xyz.size()), sizeof(double)) &&
            write_block(f, ends.data(), static_cast<int64_t>(ends.size()), sizeof(int64_t)) &&
            write_block(f, &size, 1, sizeof(double)) &&
            write_block(f, queries.data(), static_cast<int64_t>(queries.size()), sizeof(double));
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

// The drag stage; false when a file cannot be written.
bool drag_stage(int moves, const char* polylines_path, const SampleDigest& before) {
  int dummy_window = 0;
  const EditorWindow window = &dummy_window;
  Clock::time_point t = Clock::now();
  CountingPainter painter;
  set_ce_painter(&painter);
  ce_block().views[0].window = window;
  const Box box = curves_box();
  const float pixel = set_top_view(box);
  std::vector<BandPixel> path;
  for (int k = 0; k < moves; ++k) {
    const float f = moves > 1 ? static_cast<float>(k) / static_cast<float>(moves - 1) : 0.0f;
    const ModelPoint m{box.x0 + f * (box.x1 - box.x0), box.y0 + f * (box.y1 - box.y0), 0.0f};
    BandPixel p{};
    model_to_pixel(0, m, &p);
    path.push_back(p);
  }
  if (polylines_path) {
    const double paused = seconds_since(t);
    if (!write_polylines(polylines_path, path, pixel)) return false;
    t = Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(paused));
  }
  auto send = [&](EditorEventKind kind, BandPixel p) {
    EditorEvent e;
    e.kind = kind;
    e.window = window;
    e.x = p.x, e.y = p.y;
    e.buttons = kind == EditorEventKind::Paint ? 0 : 1;
    return curveedit_window_proc(e);
  };
  // The fixed point (the origin, which may lie under curve 0's first point)
  // out of the view, so that the press takes the point.
  const float extent = std::max(box.x1 - box.x0, box.y1 - box.y0);
  ce_block().fixed_point = {box.x0 - extent, box.y0 - extent, 0.0f};
  send(EditorEventKind::Paint, {});
  ce_block().edit_state = 0;
  BandPixel first{};
  if (curve_count() > 0 && curve_at(0).count() > 0) {
    const EditorPoint& p = curve_at(0).points[0];
    model_to_pixel(0, {p.x, p.y, p.z}, &first);
  }
  EditorInputState& input = editor_input_state();
  input = EditorInputState{};
  send(EditorEventKind::LeftDown, first);
  BandPixel last{INT_MIN, INT_MIN};
  for (const BandPixel p : path) {
    // The host forwards a move only to a pixel other than the last move's.
    if (p == last) continue;
    send(EditorEventKind::Move, p);
    last = p;
  }
  send(EditorEventKind::LeftUp, last.x == INT_MIN ? first : last);
  undo_step();
  const SampleDigest undone = sample_all(nullptr);
  std::printf("stage drag %.6f\n", seconds_since(t));
  std::printf("count moves %lld\n", input.drag_steps);
  std::printf("count curve_snaps %lld\n", input.curve_snaps);
  std::printf("count aligned %lld\n", input.aligned);
  std::printf("count drag_undone %d\n", undone == before ? 1 : 0);
  std::printf("count figures %lld\n", painter.figures);
  set_ce_painter(nullptr);
  return true;
}

// An operation of --op: offset with its distance, or a command id.
struct Operation {
  bool offset = false;
  float distance = 0.0f;
  int command = 0;
};

bool parse_operation(std::string_view text, Operation& op) {
  if (text.substr(0, 7) == "offset:") {
    const std::string_view v = text.substr(7);
    const auto r = std::from_chars(v.data(), v.data() + v.size(), op.distance);
    op.offset = true;
    return r.ec == std::errc() && r.ptr == v.data() + v.size() && std::isfinite(op.distance);
  }
  const std::pair<std::string_view, int> named[] = {
      {"reverse", 5099}, {"mirror:h", 5109}, {"mirror:v", 5110}, {"align:h", 5103}, {"align:v", 5105}};
  for (const auto& [name, id] : named)
    if (text == name) op.command = id;
  return op.command != 0;
}

// The curves "x y z" a line, a blank line between them; false on a failed write.
bool write_points(const char* path) {
  std::FILE* f = std::fopen(path, "w");
  if (!f) return false;
  bool ok = true;
  for (int32_t c = 0; c < curve_count() && ok; ++c) {
    if (c > 0) ok = std::fputs("\n", f) >= 0;
    for (const EditorPoint& p : curve_at(c).points)
      ok = ok && std::fprintf(f, "%.9g %.9g %.9g\n", p.x, p.y, p.z) > 0;
  }
  return std::fclose(f) == 0 && ok;
}

// The op stage (see the top).
void op_stage(const Operation& op) {
  const Clock::time_point t = Clock::now();
  const Box box = curves_box();
  set_top_view(box);
  ce_block().fixed_point = {(box.x0 + box.x1) / 2.0f, (box.y0 + box.y1) / 2.0f, 0.0f};
  ce_block().edit_state = 0;
  for (int32_t c = 0; c < curve_count(); ++c) {
    if (op.offset) {
      offset_curve(c, op.distance, 0, 0);
      continue;
    }
    clear_point_selection();
    if (op.command != 5099) {
      const EditorCurve& k = curve_at(c);
      for (int i = 0; i < distinct_limit(k); i += run_length(k, i)) ce_state().point_selection.push_back({i, c});
    }
    curveedit_operation(op.command, 0, op.command == 5099 ? c : 0);
  }
  clear_point_selection();
  long long entries = 0;
  for (int32_t c = 0; c < curve_count(); ++c) entries += curve_at(c).count();
  std::printf("stage op %.6f\n", seconds_since(t));
  std::printf("count curves %d\n", curve_count());
  std::printf("count entries %lld\n", entries);
}

}  // namespace

constexpr const char* kUsage =
    "usage: cebench [--edits N] [--until add|sample|edit|undo] [--samples OUT] [--drag N [--polylines OUT]] "
    "[--op OP [--type T] [--points OUT]] FILE";

int main(int argc, char** argv) {
  int edits = 500;
  int drag = -1;
  const char* polylines_path = nullptr;
  const char* points_path = nullptr;
  std::optional<Operation> operation;
  int type = 1;
  std::string until;
  const char* samples_path = nullptr;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--edits" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      const auto r = std::from_chars(v.data(), v.data() + v.size(), edits);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || edits < 0) return fail("bad --edits");
    } else if (a == "--drag" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      const auto r = std::from_chars(v.data(), v.data() + v.size(), drag);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || drag < 1) return fail("bad --drag");
    } else if (a == "--op" && i + 1 < argc) {
      Operation op;
      if (!parse_operation(argv[++i], op)) return fail("bad --op");
      operation = op;
    } else if (a == "--type" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      const auto r = std::from_chars(v.data(), v.data() + v.size(), type);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || type < 0 || type > 2) return fail("bad --type");
    } else if (a == "--points" && i + 1 < argc) {
      points_path = argv[++i];
    } else if (a == "--polylines" && i + 1 < argc) {
      polylines_path = argv[++i];
    } else if (a == "--until" && i + 1 < argc) {
      until = argv[++i];
    } else if (a == "--samples" && i + 1 < argc) {
      samples_path = argv[++i];
    } else if (!file && !a.empty() && a[0] != '-') {
      file = argv[i];
    } else {
      return fail(kUsage);
    }
  }
  if (!file) return fail(kUsage);
  if (!until.empty() && until != "add" && until != "sample" && until != "edit" && until != "undo")
    return fail("unknown stage");

  CurveInput input;
  if (!read_curves(file, input)) return fail("cannot read the curves");
  Clock::time_point start = Clock::now();

  // add
  Clock::time_point t = Clock::now();
  // The host hides the tools, except for the drag, which runs with the
  // settings of the reset.
  const int32_t hide = drag < 0 ? 1 : 0;
  curveedit_set_edit_param(12, &hide);
  const EditorWindow window = nullptr;
  curveedit_open(1, &window, 1.0f, 1.0f, 1.0f, 10.0f, 0, 0);
  const float to_model[12] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0};
  const float to_screen[12] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0};
  curveedit_set_view(0, to_model, to_screen, 0, 0, 1000, 1000);
  long long entries = 0;
  std::size_t from = 0;
  for (std::size_t k = 0; k < input.ends.size(); ++k) {
    const std::size_t to = input.ends[k];
    if (!curveedit_add_curve(static_cast<int>(k + 1), static_cast<int>((to - from) / 3), type, 1.0f, 1.0f, 1.0f, 6,
                             0, input.xyz.data() + from))
      return fail("a curve was refused");
    entries += curve_at(static_cast<int32_t>(k)).count();
    from = to;
  }
  input = CurveInput();
  std::printf("stage add %.6f\n", seconds_since(t));
  std::printf("count curves %d\n", curve_count());
  std::printf("count entries %lld\n", entries);

  auto finish = [&]() {
    std::printf("stage total %.6f\n", seconds_since(start));
    std::printf("peak_mb %.1f\n", peak_mb());
    curveedit_close();
    return 0;
  };
  if (until == "add") return finish();

  // sample
  t = Clock::now();
  std::FILE* out = nullptr;
  if (samples_path && !(out = std::fopen(samples_path, "w"))) return fail("cannot write the samples");
  const SampleDigest before = sample_all(out);
  if (out && std::fclose(out) != 0) return fail("cannot write the samples");
  std::printf("stage sample %.6f\n", seconds_since(t));
  std::printf("count spans %lld\n", before.spans);
  std::printf("count samples %lld\n", before.spans * 11);
  std::printf("value sample_sum %.17g\n", before.sum);
  if (until == "sample" || curve_count() == 0) return finish();
  if (drag > 0) {
    if (!drag_stage(drag, polylines_path, before)) return fail("cannot write the polylines");
    return finish();
  }
  if (operation) {
    op_stage(*operation);
    // The writing is not timed.
    const Clock::time_point w = Clock::now();
    if (points_path && !write_points(points_path)) return fail("cannot write the points");
    start += Clock::now() - w;
    return finish();
  }

  // edit
  t = Clock::now();
  for (int k = 0; k < edits; ++k) {
    const int32_t c = k % curve_count();
    const int n = curve_at(c).count();
    if (n == 0) continue;
    const int i = static_cast<int>((static_cast<long long>(k) * 7919) % n);
    const EditorPoint p = curve_at(c).points[static_cast<std::size_t>(i)];
    curveedit_push_undo();
    move_point(c, i, p.x + 0.01f, p.y - 0.02f, p.z + 0.03f);
  }
  std::printf("stage edit %.6f\n", seconds_since(t));
  std::printf("count undo_bytes %zu\n", undo_history_bytes());
  if (until == "edit") return finish();

  // undo
  const SampleDigest after = sample_all(nullptr);
  t = Clock::now();
  while (ce_state().undo_position > 0) undo_step();
  const SampleDigest undone = sample_all(nullptr);
  while (ce_state().undo_position < ce_state().undo_count - 1) redo_step();
  const SampleDigest redone = sample_all(nullptr);
  std::printf("stage undo %.6f\n", seconds_since(t));
  std::printf("count undo_restored %d\n", undone == before ? 1 : 0);
  std::printf("count redo_restored %d\n", redone == after ? 1 : 0);
  return finish();
}
