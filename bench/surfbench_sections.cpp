#include "bench/surfbench_sections.h"

#include <charconv>
#include <cstdio>

#include "surfaces/kernel/planar_sections.h"
#include "surfaces/kernel/result_curves.h"

bool parse_section_levels(std::string_view s, std::vector<double>* out) {
  out->clear();
  while (true) {
    const std::size_t comma = s.find(',');
    const std::string_view item = s.substr(0, comma);
    double v = 0;
    const auto r = std::from_chars(item.data(), item.data() + item.size(), v);
    if (item.empty() || r.ec != std::errc() || r.ptr != item.data() + item.size()) return false;
    out->push_back(v);
    if (comma == std::string_view::npos) return true;
    s.remove_prefix(comma + 1);
  }
}

int print_result_curves(const KernelResultList* list, int k) {
  for (const KernelResultCurve* c = list->first; c; c = c->next, ++k) {
    std::printf("curve %d %s %d\n", k, c->closed ? "closed" : "open", c->count);
    for (int i = 0; i < c->count; ++i) {
      // "point %.17g %.17g %.17g": to_chars at precision 17 writes what
      // printf's %.17g writes, in far fewer steps.
      char line[3 * 32 + 8] = "point";
      char* end = line + 5;
      for (int x = 0; x < 3; ++x) {
        *end++ = ' ';
        end = std::to_chars(end, line + sizeof line, c->point(i)[x], std::chars_format::general, 17).ptr;
      }
      *end++ = '\n';
      std::fwrite(line, 1, static_cast<size_t>(end - line), stdout);
    }
  }
  return k;
}

int run_sections(PatchNet* net, const std::vector<double>& levels, Clock::time_point start) {
  // March and start tolerance, accuracy.
  constexpr double kTolerance = 1e-4, kAccuracy = 1e-5;
  const Clock::time_point t = Clock::now();
  SectionLevel* list = nullptr;
  std::fflush(stdout);
  const int result = planar_intersection_driver(net, kTolerance, kTolerance, kAccuracy, levels.data(),
                                                static_cast<int>(levels.size()), nullptr, &list);
  std::printf("stage sections %.6f\n", seconds_since(t));
  std::printf("count result %d\n", result);
  int curves = 0, closed = 0;
  for (const SectionLevel* l = list; l; l = l->next)
    for (const KernelResultCurve* c = l->curves ? l->curves->first : nullptr; c; c = c->next) {
      ++curves;
      closed += c->closed ? 1 : 0;
    }
  std::printf("count curves %d\ncount closed_curves %d\n", curves, closed);
  int k = 0;
  for (const SectionLevel* l = list; l; l = l->next) {
    std::printf("level %.17g %d\n", l->level, l->curves ? l->curves->count() : 0);
    if (l->curves) k = print_result_curves(l->curves, k);
  }
  free_section_levels(list);
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  if (result != 0) std::fprintf(stderr, "surfbench: the sections ended with %d\n", result);
  return result == 0 ? 0 : 1;
}
