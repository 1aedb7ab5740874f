#include "surfaces/section_points.h"

#include <algorithm>
#include <cstddef>

#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/akima_curves_2d.h"
#include "curves/bezier_basis.h"
#include "curves/contours.h"
#include "surfaces/bspline_basis.h"

namespace {

using Words = std::vector<int32_t>;

constexpr int32_t kMsgNoSectionSet = 83;
constexpr int32_t kMsgSectionFormsDiffer = 103;
constexpr int32_t kMsgSectionSizesDiffer = 104;
constexpr int32_t kMsgPointsPerSection = 1306;
constexpr int32_t kMsgNoEndCondition = 2063;
constexpr int32_t kMsgSpacingMethod = 2632;
constexpr int32_t kMsgSpacingByParameter = 1846;
constexpr int32_t kMsgSpacingByLength = 1847;
constexpr int32_t kMsgSectionSizes = 3319;

constexpr int kByParameter = 1, kByLength = 2;
constexpr int kSamplesPerSpan = 16;

// Room for the Bezier-form curve through a chain of n points: four points a
// chord, the closing one too.
std::size_t bezier_room(const int32_t* chain, int n) {
  return std::size_t(rec_headlen(chain)) + 8u * (std::size_t(std::max(n, 0)) + 2u) + 16u;
}

// The rebuilt section takes the header of the one it replaces.
void take_header(Words& rebuilt, const int32_t* section) {
  const int32_t len = rec_datalen(rebuilt.data());
  const int32_t lt = rec_listtype(rebuilt.data());
  Words out(std::size_t(rec_headlen(section)) + std::size_t(len), 0);
  copy_record_header(out.data(), section);
  std::copy_n(rebuilt.begin() + rec_headlen(rebuilt.data()), std::size_t(len), out.begin() + rec_headlen(section));
  out[W_LISTTYPE] = lt;
  out[W_DATALEN] = len;
  rebuilt = std::move(out);
}

// One section by arc length: sampled, resampled to count, then the Bezier
// curve through the points. Empty after message 2064.
Words rebuild_by_length(const int32_t* section, int32_t form, int count) {
  const int n = chain_point_count(section, 2);
  Words poly(polyline_record_size(n, kSamplesPerSpan, 2) + std::size_t(rec_headlen(section)), 0);
  if (form == BSPLINE)
    tessellate_bspline_curve_2d(section, 4, n, kSamplesPerSpan, poly.data());
  else
    tessellate_bezier_curve_2d(section, 4, n, kSamplesPerSpan, poly.data());
  Words points;
  if (!resample_polyline_to_count(poly.data(), count, &points)) return {};
  Words curve(bezier_room(points.data(), chain_point_count(points.data(), 2)), 0);
  if (!polyline_to_bezier_curve(points.data(), curve.data(), 2)) return {};
  curve.resize(std::size_t(rec_totlen(curve.data())));
  curve[W_LISTTYPE] = BEZ_CURV2;
  return curve;
}

struct Plan {
  int lowest, highest;  // the range shown
  int suggestion;
  int extra;  // added to the chosen count
};

Plan plan_for(const int32_t* first, int32_t form, int min_points, int max_points) {
  if (form == BSPLINE) {
    if (curve2d_end_condition(first) == 1) return {min_points - 4, max_points - 4, 2 * (max_points - 4) - 1, 4};
    return {min_points - 3, max_points - 3, 2 * (max_points - 3), 3};
  }
  if (curve2d_is_closed(first) == 1)
    return {min_points / 4 + 1, max_points / 4 + 1, 2 * (max_points / 4 + 1) - 1, 0};
  return {min_points / 4, max_points / 4, 2 * (max_points / 4), 1};
}

}  // namespace

void resample_bspline_as_bezier(const int32_t* chain, int count, std::vector<int32_t>* out) {
  const int n = chain_point_count(chain, 2);
  out->assign(bezier_room(chain, std::max(count, 0)), 0);
  copy_record_header(out->data(), chain);
  (*out)[W_LISTTYPE] = BEZ_CURV2;
  out->resize(std::size_t(rec_headlen(chain)));
  if (n < 4 || count <= 3) return;
  const int end = curve2d_end_condition(chain);
  if (end == 0) message_hook_d(kMsgNoEndCondition);
  Words sample(std::size_t(rec_headlen(chain)) + 2u * std::size_t(count) + 16u, 0);
  resample_bspline_curve_2d(chain, 4, n, count - 2, sample.data());
  if (end == 1) {
    // Drop the second and the last-but-one sample.
    const int k = chain_point_count(sample.data(), 2);
    if (k >= 4) {
      const auto at = [&](int i) { return sample.begin() + rec_headlen(sample.data()) + 2 * i; };
      sample.erase(at(k - 2), at(k - 1));
      sample.erase(at(1), at(2));
      sample[W_DATALEN] -= 4;
    }
  }
  Words curve(bezier_room(sample.data(), chain_point_count(sample.data(), 2)), 0);
  if (!akima_bezier_curve_2d(sample.data(), curve.data())) return;
  curve.resize(std::size_t(rec_totlen(curve.data())));
  curve[W_LISTTYPE] = BEZ_CURV2;
  take_header(curve, chain);
  *out = std::move(curve);
}

int equalize_section_points(const int32_t* set, std::vector<int32_t>* out, int ask) {
  if (!set || rec_listtype(set) != NODE || rec_subtype(set) != SECTIONSET) return show_message(kMsgNoSectionSet);
  std::vector<const int32_t*> sections;
  rec_for_each_child(set, [&](const int32_t* c) {
    sections.push_back(c);
    return true;
  });
  if (sections.empty()) return show_message(kMsgSectionFormsDiffer);
  const int32_t form = get_record_curve_form(sections.front());
  if (form != BSPLINE && form != BEZIER) return show_message(kMsgSectionFormsDiffer);
  int min_points = 0, max_points = 0;
  for (const int32_t* s : sections) {
    if (get_record_curve_form(s) != form) return show_message(kMsgSectionFormsDiffer);
    const int points = rec_datalen(s) / 2;
    min_points = s == sections.front() ? points : std::min(min_points, points);
    max_points = std::max(max_points, points);
  }
  if (min_points == max_points) return 1;

  const Plan plan = plan_for(sections.front(), form, min_points, max_points);
  message_begin_hook(kMsgSectionSizes);
  message_number_hook(plan.lowest);
  message_text_hook(" - ");
  message_number_hook(plan.highest);
  message_end_hook();

  int chosen = plan.suggestion, method = kByLength;
  if (ask) {
    que_prepare_messagef(kMsgPointsPerSection, 1, &chosen);
    if (form == BSPLINE)
      que_prepare_messagef(kMsgSpacingMethod, 7, nullptr, &method, kMsgSpacingByParameter, kMsgSpacingByLength);
    if (!que_wait_answer("OK", "CANCEL")) return 0;
  }
  const int count = chosen + plan.extra;

  Words result(set, set + rec_headlen(set));
  result[W_LISTTYPE] = NODE;
  result[W_DATALEN] = 0;
  int32_t size = -1;
  for (const int32_t* s : sections) {
    Words rebuilt;
    if (form == BSPLINE && method == kByParameter) {
      resample_bspline_as_bezier(s, count, &rebuilt);
    } else {
      rebuilt = rebuild_by_length(s, form, count);
      if (rebuilt.empty()) return 0;  // message 2064 shown
      take_header(rebuilt, s);
    }
    if (rec_datalen(rebuilt.data()) == 0) return show_message(kMsgTooFewPoints);
    if (size >= 0 && rec_datalen(rebuilt.data()) != size) return show_message(kMsgSectionSizesDiffer);
    size = rec_datalen(rebuilt.data());
    result.insert(result.end(), rebuilt.begin(), rebuilt.end());
  }
  result[W_DATALEN] = int32_t(result.size() - std::size_t(rec_headlen(set)));
  *out = std::move(result);
  return 1;
}
