#include "surfaces/surface_reshape.h"

#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "core/tree_edit.h"
#include "curves/bezier_surface_shape.h"
#include "curves/crease_fillets.h"
#include "curves/row_faces.h"
#include "curves/surface_offset.h"
#include "surfaces/curve_crossings.h"
#include "surfaces/deform_surface.h"
#include "surfaces/model_tree.h"
#include "surfaces/surface_services.h"
#include "surfaces/trim_curves.h"

namespace {

using Words = std::vector<int32_t>;
using Off = std::ptrdiff_t;

constexpr int32_t kOffsetKind = 102;
constexpr int32_t kTouchingKind = 32;

float g_fillet_radius = 5.0f;

int32_t* at(Off o) { return model_buffer + o; }
Off off(const int32_t* r) { return r - model_buffer; }

bool is_surface(const int32_t* r) { return r && get_record_maintype(r) == SURFACE; }
bool is_group(const int32_t* r) { return r && get_record_maintype(r) == GROUP; }
bool is_node_of(const int32_t* r, int32_t subtype) { return r && rec_listtype(r) == NODE && rec_subtype(r) == subtype; }
bool trails_surface(const int32_t* r) {
  return is_node_of(r, INTERSET2) || is_node_of(r, INTERTMP) || is_node_of(r, TEXTURE_SPACE);
}

// The record after o in its parent, or -1.
Off next_of(Off o) {
  int32_t* parent = parent_in_model(at(o));
  if (!parent) return -1;
  int32_t* n = rec_end(at(o));
  return n < rec_end(parent) ? off(n) : -1;
}

// The surface's trim and texture records, in order.
std::vector<Off> trailing(Off s) {
  std::vector<Off> out;
  for (Off n = next_of(s); n >= 0 && trails_surface(at(n)); n = next_of(n)) out.push_back(n);
  return out;
}
Off last_trailing(Off s) {
  const std::vector<Off> t = trailing(s);
  return t.empty() ? s : t.back();
}

// Inserts w after the record at o, making room first; its offset or -1.
Off insert_after(Off o, const Words& w) {
  if (!model_buffer_room(std::size_t(rec_totlen(model_buffer)) + w.size() + 1000)) return -1;
  int32_t* r = nextinsert(at(o), model_buffer, w.data());
  return r ? off(r) : -1;
}
// The Bezier form of a grid surface, with the surface's header; empty for
// another form or a failed conversion.
Words bezier_form(const int32_t* s) {
  const int form = get_record_curve_form(s);
  if (form == BEZIER) return record_copy(s);
  if (form != BSPLINE) return {};
  RecordBuffer b;
  Words out;
  if (bspline_surface_to_bezier(s, &b, 9999) && b.root) {
    const int32_t* r = b.root;
    out.assign(s, s + rec_headlen(s));
    out.insert(out.end(), r + rec_headlen(r), r + rec_totlen(r));
    out[W_DATALEN] = rec_datalen(r);
  }
  free_record_buffer(&b);
  return out;
}

// Puts the Bezier form of the surface at o into the model (stamped) when it
// is a B-spline surface. False when the conversion or the room failed.
bool bezier_in_model(Off o) {
  if (get_record_curve_form(at(o)) == BEZIER) return true;
  const Words b = bezier_form(at(o));
  if (b.empty() || !replace_in_model(o, b)) return false;
  stamp_record_modified(at(o), 9999);
  return true;
}

Words transposed(const int32_t* s) {
  const GridShape g = grid_shape(s);
  if (g.rows == 0 || g.dim != 3) return {};
  Words out(std::size_t(rec_headlen(s)) + std::size_t(g.cols) * (std::size_t(rec_headlen(g.first)) + 3u * g.rows), 0);
  if (!transpose_grid_surface(s, out.data())) return {};
  out.resize(std::size_t(rec_totlen(out.data())));
  return out;
}

bool transpose_in_model(Off o) {
  const Words t = transposed(at(o));
  return !t.empty() && replace_in_model(o, t);
}

Words empty_group(const char* name) {
  Words g(std::size_t(get_header_length_for_subtype(GROUP)), 0);
  init_record(g.data(), NODE, GROUP);
  set_record_name(g.data(), name);
  return g;
}

// ---- Offset ------------------------------------------------------------------

// The offset record completed for the model.
void finish_offset(Words& o, const int32_t* source) {
  int32_t* r = o.data();
  set_record_subtype(r, OFFSURF);
  set_record_word20(r, kOffsetKind);
  set_record_colour_code(r, kOffsetKind);
  set_record_name(r, "");
  const char* m = get_record_material_name(source);
  set_record_material_name(r, m ? m : "");
  set_surface_word22_flag(r, 0);
  entity_reset_list_ids(r);
}

// A wall whose first and last columns both collapse to a point.
bool degenerate_wall(const Words& wall) {
  const Words t = transposed(wall.data());
  const int n = grid_row_count(t.data());
  return n > 0 && polyline3d_is_degenerate(grid_row(t.data(), 1)) && polyline3d_is_degenerate(grid_row(t.data(), n));
}

std::string names_of(const std::vector<Off>& surfaces) {
  std::string s;
  int k = 0;
  for (Off o : surfaces) {
    const char* n = get_record_name(at(o));
    if (!s.empty()) s += ", ";
    s += n && *n ? std::string(n) : "surface " + std::to_string(++k);
  }
  return s;
}

void report_skipped(const std::vector<Off>& skipped) {
  if (skipped.empty()) return;
  const std::string text = skipped.size() == 1 && !*get_record_name(at(skipped[0]))
                               ? std::string("The surface could not be offset.")
                               : "These surfaces could not be offset: " + names_of(skipped) + ".";
  MsgBoxWarn(text.c_str());
}

// ---- Extend ----------------------------------------------------------------------

// Copies of the first and last rows put four times in front and behind.
Words with_end_copies(const Words& s) {
  const GridShape g = grid_shape(s.data());
  const std::size_t hl = std::size_t(rec_headlen(s.data())), rw = std::size_t(g.row_words);
  Words out(s.begin(), s.begin() + std::ptrdiff_t(hl));
  for (int k = 0; k < 4; ++k) out.insert(out.end(), s.begin() + std::ptrdiff_t(hl), s.begin() + std::ptrdiff_t(hl + rw));
  out.insert(out.end(), s.begin() + std::ptrdiff_t(hl), s.end());
  for (int k = 0; k < 4; ++k) out.insert(out.end(), s.end() - std::ptrdiff_t(rw), s.end());
  out[W_DATALEN] = int32_t(out.size() - hl);
  return out;
}

}  // namespace

float& fillet_radius_setting() { return g_fillet_radius; }

int32_t* fillet_surface(int32_t* record) {
  if (!is_surface(record) || !model_buffer) {
    show_message(kMsgFilletNeedsSurface);
    return nullptr;
  }
  float radius = g_fillet_radius;
  if (!run_fillet_radius_dialog(&radius)) return nullptr;
  g_fillet_radius = radius;
  const Off s = off(record);
  if (!bezier_in_model(s)) return nullptr;
  bool failed = false;
  int creases = 0;
  // Across the columns: on the transposed grid, then turned back.
  Words t = transposed(at(s)), out;
  if (!t.empty()) {
    if (fillet_surface_creases(t.data(), radius, &out, &creases, 1)) t = out;
    else failed = true;
    const Words back = transposed(t.data());
    if (!back.empty()) replace_in_model(s, back);
  }
  // Along the rows.
  if (fillet_surface_creases(at(s), radius, &out, &creases, 0)) replace_in_model(s, out);
  else failed = true;
  set_surface_word22_flag(at(s), 0);
  stamp_record_modified(at(s), 9999);
  if (failed) MsgBoxWarn("Could not round all the corners. Please try smaller radius!");
  return at(s);
}

int32_t* offset_surface(int32_t* record) {
  if (!model_buffer || (!is_surface(record) && !is_group(record))) {
    show_message(kMsgOffsetNeedsSurface);
    return nullptr;
  }
  const Off target = off(record);
  const bool group = is_group(record);
  if (group && !MsgBoxYesNo("Are all surface normals oriented properly?")) {
    return nullptr;
  }
  const bool trimmed_single = !group && is_node_of(next_of(target) >= 0 ? at(next_of(target)) : nullptr, INTERSET2);
  int join = group || trimmed_single ? -1 : 0;
  int direction = 1;
  float distance = 1.0f;
  if (!run_offset_surface_dialog(&direction, &distance, &join)) return nullptr;
  if (direction == 1) distance = -distance;

  std::vector<Off> surfaces;
  if (group) {
    rec_for_each_child(at(target), [&](int32_t* c) {
      if (is_surface(c)) surfaces.push_back(off(c));
      return true;
    });
  } else {
    surfaces.push_back(target);
  }
  // The Bezier forms and their offsets, on all cores; results in model order.
  std::vector<Words> sources(surfaces.size()), offsets(surfaces.size());
  for (std::size_t k = 0; k < surfaces.size(); ++k) sources[k] = bezier_form(at(surfaces[k]));
  std::vector<char> ok(surfaces.size(), 0);
  tbb::parallel_for(std::size_t{0}, surfaces.size(), [&](std::size_t k) {
    ok[k] = !sources[k].empty() && offset_bezier_surface(sources[k].data(), &offsets[k], distance, false, 3) == 1;
  });
  std::vector<Off> skipped;
  for (std::size_t k = 0; k < surfaces.size(); ++k)
    if (!ok[k]) skipped.push_back(surfaces[k]);
  report_skipped(skipped);
  if (skipped.size() == surfaces.size()) return nullptr;

  Words off_group;
  if (group) {
    const char* n = get_record_name(at(target));
    off_group = empty_group((std::string(n ? n : "") + ".off").c_str());
  }
  Off result = -1;
  // Last first, so that the offsets of the surfaces before stay.
  std::vector<Words> group_parts;
  for (std::size_t k = surfaces.size(); k-- > 0;) {
    if (!ok[k]) continue;
    const Off s = surfaces[k];
    const std::vector<Off> trims = trailing(s);
    const bool trimmed = !trims.empty() && is_node_of(at(trims.front()), INTERSET2);
    const Words trim_copy = trimmed ? record_copy(at(trims.front())) : Words{};
    if (get_record_curve_form(at(s)) != BEZIER) {
      if (!replace_in_model(s, sources[k])) continue;
      stamp_record_modified(at(s), 9999);
    }
    finish_offset(offsets[k], at(s));
    if (group) {
      std::vector<Words> parts{offsets[k]};
      if (trimmed) parts.push_back(trim_copy);
      group_parts.insert(group_parts.begin(), parts.begin(), parts.end());
      continue;
    }
    result = insert_after(last_trailing(s), offsets[k]);
    if (result < 0) return nullptr;
    if (join > 0 && !trimmed) {
      Off after = result;
      for (Words& wall : offset_surface_side_walls(sources[k].data(), offsets[k].data())) {
        if (degenerate_wall(wall)) continue;
        stamp_record_modified(wall.data(), 9999);
        const char* m = get_record_material_name(at(s));
        set_record_material_name(wall.data(), m ? m : "");
        set_record_name(wall.data(), "");
        const Off w = insert_after(after, wall);
        if (w >= 0) after = w;
      }
    } else if (trimmed) {
      insert_after(result, trim_copy);
    }
  }
  if (group) {
    for (const Words& p : group_parts) {
      off_group.insert(off_group.end(), p.begin(), p.end());
      off_group[W_DATALEN] += int32_t(p.size());
    }
    result = insert_after(target, off_group);
    if (result < 0) return nullptr;
  }
  return at(result);
}

int32_t* refine_surface(int32_t* record, int ask_levels) {
  if (!model_buffer || (!is_surface(record) && !is_group(record))) {
    show_message(kMsgNeedsSurface);
    return nullptr;
  }
  const Off target = off(record);
  const bool group = is_group(record);
  int mode = 1;
  float size = 10.0f;
  int along = 1, across = 1;
  if (group) {
    if (!run_group_refine_dialog(&mode, &size)) return nullptr;
  } else if (ask_levels) {
    int crosswise = 1, lengthwise = 1;
    if (!run_refine_levels_dialog(&crosswise, &lengthwise)) return nullptr;
    along = lengthwise ? 1 : 0, across = crosswise ? 1 : 0;
    if (!along && !across) return nullptr;
  }
  std::vector<Off> surfaces;
  if (group) {
    rec_for_each_child(at(target), [&](int32_t* c) {
      if (is_surface(c)) surfaces.push_back(off(c));
      return true;
    });
  } else {
    surfaces.push_back(target);
  }
  int refined = 0;
  // Last first: a replaced surface moves only what lies behind it.
  for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it) {
    int lu = along, lv = across;
    if (group && mode == 2) {
      float l1 = 0, l2 = 0;
      get_surface_max_net_length(at(*it), &l1, 1);
      get_surface_max_net_length(at(*it), &l2, 2);
      lu = l1 > size ? 1 : 0, lv = l2 > size ? 1 : 0;
      if (!lu && !lv) continue;
    }
    const int done = refine_surface_at(*it, lu, lv);
    if (done < 0) {
      MsgBoxWarn("Sorry, refine operation unfinished");
      return nullptr;
    }
    if (done > 0) ++refined;
  }
  return refined ? at(target) : nullptr;
}

int extend_surface_ends(const int32_t* surface, float length, std::vector<int32_t>* out) {
  *out = bezier_form(surface);
  if (out->empty() || grid_row_count(out->data()) < 1) {
    out->clear();
    return 0;
  }
  if (length > 0 && bezier_surface_closed_v(out->data()) == 2) return show_message(kMsgExtendClosed);
  const Words source = *out;
  Words w = with_end_copies(source);
  const int n = grid_row_length(w.data());
  for (int pass = 0; pass < 2; ++pass) {
    for (int j = 1; j <= n; ++j) {
      float e[3], nx[3];
      copy_point3d(e, get_surface_control_point(w.data(), 5, j));
      copy_point3d(nx, get_surface_control_point(w.data(), 6, j));
      const double d[3] = {double(e[0]) - nx[0], double(e[1]) - nx[1], double(e[2]) - nx[2]};
      const float dist = float(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
      if (dist < 1e-12f) return show_message(kMsgExtendZeroTangent);  // *out keeps the Bezier form
      const double t = double(length) / dist;
      for (int r = 1; r <= 3; ++r) {
        const double f = t * (4 - r) / 3;
        set_point3d(get_surface_control_point(w.data(), r, j), float(e[0] + f * d[0]), float(e[1] + f * d[1]),
                    float(e[2] + f * d[2]));
      }
    }
    Words r(w.size(), 0);
    if (!reverse_grid_rows(w.data(), r.data())) return 0;
    w = std::move(r);
  }
  *out = std::move(w);
  return 1;
}

namespace {

// The first row of w put `copies` more times in front, the new rows pulled to
// the row's box centre (B-spline) or fanned from it to the edge (Bezier).
Words capped_front(const Words& w, bool bspline) {
  const GridShape g = grid_shape(w.data());
  const std::size_t hl = std::size_t(rec_headlen(w.data())), rw = std::size_t(g.row_words);
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int j = 1; j <= g.cols; ++j) {
    const int32_t* p = chain_point(g.first, 3, j);
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], word_float(p[k]));
      hi[k] = std::max(hi[k], word_float(p[k]));
    }
  }
  double c[3];
  for (int k = 0; k < 3; ++k) c[k] = (double(lo[k]) + hi[k]) / 2;
  const int copies = bspline ? 3 : 4;
  Words out(w.begin(), w.begin() + std::ptrdiff_t(hl));
  for (int k = 0; k < copies; ++k) out.insert(out.end(), w.begin() + std::ptrdiff_t(hl), w.begin() + std::ptrdiff_t(hl + rw));
  out.insert(out.end(), w.begin() + std::ptrdiff_t(hl), w.end());
  out[W_DATALEN] = int32_t(out.size() - hl);
  for (int j = 1; j <= g.cols; ++j) {
    float e[3];
    copy_point3d(e, get_surface_control_point(out.data(), copies + 1, j));
    for (int r = 1; r <= 3; ++r) {
      const double f = bspline ? 0 : (r - 1) / 3.0;  // share of the edge in row r
      set_point3d(get_surface_control_point(out.data(), r, j), float(c[0] + f * (e[0] - c[0])),
                  float(c[1] + f * (e[1] - c[1])), float(c[2] + f * (e[2] - c[2])));
    }
  }
  return out;
}

int cap_surface_ends(const int32_t* surface, std::vector<int32_t>* out, bool bspline) {
  out->clear();
  if (!surface || grid_row_count(surface) < 1) return 0;
  *out = record_copy(surface);
  const int32_t row_type = bspline ? BSP_CTRL3 : BEZ_CTRL3;
  if (rec_listtype(grid_shape(out->data()).first) != row_type) return 0;
  const bool tube = bspline ? bspline_surface_closed_u(out->data()) == 2 && bspline_surface_closed_v(out->data()) != 2
                            : bezier_surface_closed_u(out->data()) == 2 && bezier_surface_closed_v(out->data()) != 2;
  if (!tube) return 0;
  Words w = *out;
  for (int pass = 0; pass < 2; ++pass) {
    if (!chain3d_all_points_equal(grid_shape(w.data()).first)) w = capped_front(w, bspline);
    Words r(w.size(), 0);
    if (!reverse_grid_rows(w.data(), r.data())) return 0;
    w = std::move(r);
  }
  *out = std::move(w);
  invalidate_record_bbox(out->data());
  return 1;
}

}  // namespace

int chain3d_all_points_equal(const int32_t* chain) {
  const int n = chain ? chain_point_count(chain, 3) : 0;
  for (int k = 2; k <= n; ++k)
    if (!points3d_equal(chain_point(chain, 3, k - 1), chain_point(chain, 3, k))) return 0;
  return 1;
}

int cap_bspline_surface_ends(const int32_t* surface, std::vector<int32_t>* out) {
  return cap_surface_ends(surface, out, true);
}
int cap_bezier_surface_ends(const int32_t* surface, std::vector<int32_t>* out) {
  return cap_surface_ends(surface, out, false);
}

int32_t* extend_surface(int32_t* record) {
  if (!model_buffer || !is_surface(record)) {
    show_message(kMsgNeedsSurface);
    return nullptr;
  }
  const Off s = off(record);
  if (!trailing(s).empty() &&
      !MsgBoxYesNo("NOTE: This command will delete surfaces trim curves/textures. Do you want to continue?"))
    return nullptr;
  const Words copy = bezier_form(at(s));
  if (copy.empty()) return nullptr;
  const int cu = bezier_surface_closed_u(copy.data()), cv = bezier_surface_closed_v(copy.data());
  if (cu == 2 && cv == 2) {
    show_message(kMsgExtendClosed);
    return nullptr;
  }
  int direction = cu == 2 ? 2 : cv == 2 ? 1 : 0;
  float distance = 1.0f;
  if (!run_extend_dialog(&distance, &direction)) return nullptr;
  const bool lengthwise = direction == 1;
  if (lengthwise && !transpose_in_model(s)) return nullptr;
  Words out;
  if (!extend_surface_ends(at(s), distance, &out)) {
    if (lengthwise) transpose_in_model(s);
    return nullptr;
  }
  // The extended grid keeps the surface's kind, colour, material and fix point.
  std::copy_n(at(s), std::min<int32_t>(rec_headlen(at(s)), rec_headlen(out.data())), out.begin());
  out[W_DATALEN] = int32_t(out.size()) - rec_headlen(out.data());
  if (!replace_in_model(s, out)) return nullptr;
  if (lengthwise) transpose_in_model(s);
  const std::vector<Off> trims = trailing(s);
  for (auto it = trims.rbegin(); it != trims.rend(); ++it) delete_record(at(*it), model_buffer);
  stamp_record_modified(at(s), 9999);
  set_surface_word22_flag(at(s), 0);
  return at(s);
}

int32_t* fix_touching_trims(int32_t* record) {
  if (!model_buffer || !record) {
    show_message(kMsgNoTrimSet);
    return nullptr;
  }
  bool told_form = false;
  // The first touching pair of the trim set; -1 when it is not in parameter form.
  auto touches = [&](Off t) {
    float box[4] = {0, 0, 0, 0};
    if (get_record_bbox2d(at(t), box) && box[0] < -0.01f && box[1] < -0.01f) {
      if (!told_form) show_message(kMsgTrimsNotInParameters);
      told_form = true;
      return -1;
    }
    const std::vector<int32_t*> curves = rec_children(at(t));
    for (std::size_t i = 0; i < curves.size(); ++i)
      for (std::size_t j = i + 1; j < curves.size(); ++j)
        if (curves_touch_2d(curves[i], curves[j])) return 1;
    return 0;
  };
  if (!is_group(record)) {
    Off t = -1;
    int32_t* parent = parent_in_model(record);
    if (rec_listtype(record) != NODE && is_node_of(parent, INTERSET2)) t = off(parent);
    else if (is_surface(record) && next_of(off(record)) >= 0 && is_node_of(at(next_of(off(record))), INTERSET2))
      t = next_of(off(record));
    else if (is_node_of(record, INTERSET2)) t = off(record);
    if (t < 0) {
      show_message(kMsgNoTrimSet);
      return nullptr;
    }
    return touches(t) < 0 ? nullptr : at(t);
  }
  const Off g = off(record);
  Words collection = empty_group("Touching trims");
  set_record_colour_code(collection.data(), kTouchingKind);
  int found_total = 0;
  Off current = -1;
  Off c = off(rec_data(at(g)));
  bool tested = false;
  while (c < off(rec_end(at(g)))) {
    if (!progress_poll() || progress_stop_flag) break;  // a stop keeps what was moved
    if (is_surface(at(c))) {
      current = c, tested = false;
    } else if (current >= 0 && !tested && is_node_of(at(c), INTERSET2)) {
      tested = true;
      if (touches(c) > 0) {
        ++found_total;
        std::vector<Off> moved{current};
        for (Off t : trailing(current)) moved.push_back(t);
        for (Off m : moved) {
          Words w = record_copy(at(m));
          set_record_word20(w.data(), kTouchingKind);
          set_record_colour_code(w.data(), kTouchingKind);
          collection.insert(collection.end(), w.begin(), w.end());
          collection[W_DATALEN] += int32_t(w.size());
        }
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) delete_record(at(*it), model_buffer);
        c = current;  // the record that took the surface's place
        current = -1;
        continue;
      }
    }
    c = off(rec_end(at(c)));
  }
  if (!found_total) return at(g);
  const Off inserted = insert_after(g, collection);
  return inserted >= 0 ? at(inserted) : at(g);
}

int32_t* trim_set_to_curves_3d(int32_t* record) {
  if (!model_buffer || !record) {
    show_message(kMsgNoTrimSet);
    return nullptr;
  }
  Off set = -1, curve = -1;
  if (is_node_of(record, INTERSET2)) {
    set = off(record);
  } else if (rec_subtype(record) == INTER && is_node_of(parent_in_model(record), INTERSET2)) {
    set = off(parent_in_model(record)), curve = off(record);
  }
  // The surface is the record before the set among its siblings.
  Off surface = -1;
  if (set >= 0) {
    int32_t* parent = parent_in_model(at(set));
    rec_for_each_child(parent, [&](int32_t* c) {
      if (c == at(set)) return false;
      if (is_surface(c)) surface = off(c);
      return true;
    });
  }
  if (surface < 0) {
    show_message(kMsgNoTrimSet);
    return nullptr;
  }
  Words group(std::size_t(get_header_length_for_subtype(INTERSET3)), 0);
  init_record(group.data(), NODE, INTERSET3);
  auto map_one = [&](const int32_t* c) {
    Words pieces;
    if (!trim_curve_to_3d(at(surface), c, &pieces) || pieces.empty()) return;
    rec_for_each_child(pieces.data(), [&](int32_t* p) {
      group.insert(group.end(), p, rec_end(p));
      group[W_DATALEN] += rec_totlen(p);
      return true;
    });
  };
  if (curve >= 0) {
    map_one(at(curve));
  } else {
    for (int32_t* c : rec_children(at(set)))
      if (rec_listtype(c) == POLYG2 || rec_listtype(c) == POLYL2) map_one(c);
  }
  const Off inserted = insert_after(last_trailing(surface), group);
  return inserted >= 0 ? at(inserted) : nullptr;
}
