// cebench: the curve editor's geometry core and undo history on curves read
// from a text file.
//
//   cebench [--edits N] [--until STAGE] [--samples OUT] FILE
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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/stage_clock.h"
#include "curveedit/curve_core.h"
#include "curveedit/editor_state.h"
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

}  // namespace

int main(int argc, char** argv) {
  int edits = 500;
  std::string until;
  const char* samples_path = nullptr;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--edits" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      const auto r = std::from_chars(v.data(), v.data() + v.size(), edits);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || edits < 0) return fail("bad --edits");
    } else if (a == "--until" && i + 1 < argc) {
      until = argv[++i];
    } else if (a == "--samples" && i + 1 < argc) {
      samples_path = argv[++i];
    } else if (!file && !a.empty() && a[0] != '-') {
      file = argv[i];
    } else {
      return fail("usage: cebench [--edits N] [--until add|sample|edit|undo] [--samples OUT] FILE");
    }
  }
  if (!file) return fail("usage: cebench [--edits N] [--until add|sample|edit|undo] [--samples OUT] FILE");
  if (!until.empty() && until != "add" && until != "sample" && until != "edit" && until != "undo")
    return fail("unknown stage");

  CurveInput input;
  if (!read_curves(file, input)) return fail("cannot read the curves");
  const Clock::time_point start = Clock::now();

  // add
  Clock::time_point t = Clock::now();
  const int32_t hide = 1;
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
    if (!curveedit_add_curve(static_cast<int>(k + 1), static_cast<int>((to - from) / 3), 1, 1.0f, 1.0f, 1.0f, 6,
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
