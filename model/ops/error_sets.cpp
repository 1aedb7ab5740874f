#include "model/ops/error_sets.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "formats/exchange_readers.h"
#include "mesh/errors.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_results.h"
#include "mesh/triangles.h"
#include "mesh/tricolour.h"
#include "model/entity_kinds.h"
#include "model/io/file_input.h"
#include "model/model_list.h"
#include "model/io/triangle_collect.h"
#include "model/triangle_topology.h"

ErrorReportReader error_report_reader = read_vdafs_file;

namespace {

struct NamedKind {
  const char* name;
  int32_t kind;
};

constexpr NamedKind kCurveSetKinds[] = {
    {"EDUPL", 17},   {"EETRS", 18},   {"EFLOAT", 19},  {"EEDGE", 20},   {"EINCONS", 21},
    {"EINTERS", 22}, {"EVINTER", 23}, {"EEOLAPS", 24}, {"EVOLAPS", 25}, {"EOLAPS", 26},
};

constexpr NamedKind kFileSuffixes[] = {
    {"-e0", 5},    {"EN-e0", 6}, {"-e1", 7},  {"EN-e1", 8}, {"-e3", 10}, {"-e4", 11},
    {"EN-e4", 12}, {"-e5", 41},  {"-e6", 42}, {"-e7", 43},  {"-e8", 44},
};

constexpr int32_t kKindGaps = 16;
constexpr int32_t kKindRepaired = 4;
constexpr int kCurveDrawFlag = 4;

bool in_model(const int32_t* rec) {
  if (!model_buffer || !rec) return false;
  std::less<const int32_t*> lt;
  return !lt(rec, model_buffer) && lt(rec, rec_end(model_buffer));
}

bool is_group_level(const int32_t* rec) { return rec && get_record_listdepth(rec) == LEVEL_GROUP; }

std::ptrdiff_t offset_of(const int32_t* rec) { return rec - model_buffer; }

// Nodes of the records that lay at or behind the old end offset move with an
// edit that changed the model's length by delta.
void shift_nodes_behind(std::ptrdiff_t end_offset, std::ptrdiff_t delta) {
  if (delta != 0 && model_buffer)
    model_nodes_shift_pointers(model_list_head, model_buffer + end_offset, delta);
}

// Appends a copy of src to list (a record of the model) keeping the nodes in
// step; the list's offset stays valid. False when refused.
bool append_to_model_list(std::ptrdiff_t list_at, const int32_t* src) {
  int32_t* list = model_buffer + list_at;
  const std::ptrdiff_t end = list_at + rec_totlen(list);
  if (!lastinsert(list, model_buffer, src)) return false;
  shift_nodes_behind(end, rec_totlen(src));
  return true;
}

bool delete_from_model(int32_t* rec) {
  const std::ptrdiff_t end = offset_of(rec) + rec_totlen(rec);
  const int32_t len = rec_totlen(rec);
  if (ModelNode* n = model_node_find(rec)) model_node_set_entity(n, nullptr);
  if (!delete_record(rec, model_buffer)) return false;
  shift_nodes_behind(end, -len);
  return true;
}

std::string name_to_first_dot(const int32_t* rec) {
  std::string name = get_record_name(rec);
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

void mark_error_curves(int32_t* rec, int32_t kind) {
  set_record_word20(rec, kind);
  entity_set_color_index(kind, rec);
  entity_set_draw_flags(rec, 0, kCurveDrawFlag);
}

std::vector<int32_t> record_copy(const int32_t* rec) {
  return std::vector<int32_t>(rec, rec + rec_totlen(rec));
}

}  // namespace

// ---- Kinds and file names ----------------------------------------------------------------------

int error_set_kind_by_name(int32_t* rec) {
  if (!rec) return 0;
  const char* name = get_record_name(rec);
  for (const NamedKind& k : kCurveSetKinds)
    if (std::strcmp(name, k.name) == 0) {
      set_record_word20(rec, k.kind);
      return k.kind;
    }
  return 0;
}

bool is_misc_error_set(const int32_t* rec) {
  if (!rec) return false;
  const char* name = get_record_name(rec);
  return std::strcmp(name, "EINCONS.vdaset") == 0 || std::strcmp(name, "EEDGE.vdaset") == 0;
}

bool error_file_suffix(int32_t kind, std::string* text) {
  for (const NamedKind& k : kFileSuffixes)
    if (k.kind == kind) {
      if (text) *text = k.name;
      return true;
    }
  if (text) text->clear();
  return false;
}

std::filesystem::path error_file_path(const std::filesystem::path& base, const std::string& suffix,
                                      const std::string& extension) {
  std::string name = base.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return base.parent_path() / (name + suffix + "." + extension);
}

void delete_error_file(const std::filesystem::path& base, int32_t kind) {
  std::string suffix;
  if (!error_file_suffix(kind, &suffix)) return;
  std::error_code ec;
  std::filesystem::remove(error_file_path(base, suffix, "stl"), ec);
}

// ---- Reading
// -------------------------------------------------------------------------------------

int read_error_triangles(int32_t* anchor, int32_t** result, int merge,
                         const std::filesystem::path& base, int32_t kind, int flag_index,
                         int* flags) {
  std::string suffix;
  if (!error_file_suffix(kind, &suffix)) return 1;
  const std::filesystem::path path = error_file_path(base, suffix, "stl");
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return 1;
  int32_t words = 0;
  const int read = stl_read_result(path, &words);
  std::filesystem::remove(path, ec);
  if (!read || !work_buffer) return 1;
  const int32_t* work_group = work_buffer;
  const int32_t* work_object =
      rec_datalen(work_group) > 0 ? work_group + rec_headlen(work_group) : nullptr;
  if (!work_object || rec_datalen(work_object) <= 0) return 1;
  if (!model_buffer) return 1;

  const bool have_result = result && *result && in_model(*result);
  const std::ptrdiff_t anchor_at = anchor && in_model(anchor) ? offset_of(anchor) : -1;
  std::ptrdiff_t result_at = have_result ? offset_of(*result) : -1;
  int32_t* marked = nullptr;

  if (have_result && merge) {
    // A copy of the result whose first child takes the new triangles.
    std::vector<int32_t> copy;
    try {
      copy = record_copy(*result);
      const int32_t* first =
          rec_datalen(copy.data()) > 0 ? copy.data() + rec_headlen(copy.data()) : nullptr;
      if (!first) return 1;
      const std::size_t first_at = static_cast<std::size_t>(first - copy.data());
      const std::size_t insert_at = first_at + static_cast<std::size_t>(rec_totlen(first));
      std::vector<int32_t> faces(work_object + rec_headlen(work_object), rec_end(work_object));
      copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(insert_at), faces.begin(),
                  faces.end());
      const auto n = static_cast<int32_t>(faces.size());
      copy[W_DATALEN] += n;
      copy[first_at + W_DATALEN] += n;
    } catch (const std::bad_alloc&) {
      return 0;
    }
    int32_t* r = *result;
    const std::ptrdiff_t end = result_at + rec_totlen(r);
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(copy.size()) - rec_totlen(r);
    model_buffer_make_room(copy.size(), &r);
    if (!replace_record(r, model_buffer, copy.data())) return 1;
    shift_nodes_behind(end, delta);
    *result = model_buffer + result_at;
    marked = rec_datalen(*result) > 0 ? *result + rec_headlen(*result) : nullptr;
    if (marked) set_record_word20(marked, kKindRepaired);
  } else if (have_result) {
    const std::vector<int32_t> object = record_copy(work_object);
    int32_t* r = *result;
    model_buffer_make_room(object.size(), &r);
    result_at = offset_of(r);
    const std::ptrdiff_t end = result_at + rec_totlen(r);
    int32_t* at = lastinsert(r, model_buffer, object.data());
    if (!at) return 1;
    shift_nodes_behind(end, static_cast<std::ptrdiff_t>(object.size()));
    *result = model_buffer + result_at;
    marked = at;
  } else {
    const std::vector<int32_t> group = record_copy(work_group);
    model_buffer_make_room(group.size(), nullptr);
    int32_t* at = nullptr;
    if (anchor_at <= 0) {
      at = firstinsert(model_buffer, model_buffer, group.data());
      if (at) shift_nodes_behind(offset_of(at), static_cast<std::ptrdiff_t>(group.size()));
    } else {
      int32_t* a = model_buffer + anchor_at;
      const std::ptrdiff_t end = anchor_at + rec_totlen(a);
      at = nextinsert(a, model_buffer, group.data());
      if (at) shift_nodes_behind(end, static_cast<std::ptrdiff_t>(group.size()));
    }
    if (!at) return 1;
    if (result) *result = at;
    marked = is_group_level(at) && rec_datalen(at) > 0 ? at + rec_headlen(at) : at;
  }
  if (!merge && marked) {
    set_record_word20(marked, kind);
    entity_set_color_index(kind, marked);
  }
  if (flags && flag_index != -1) flags[flag_index] = 1;
  return 1;
}

int close_gap_polylines(int32_t* group, int mode) {
  if (!group || rec_datalen(group) <= 0) return 1;
  std::vector<int32_t> copy;
  try {
    copy.assign(group, group + rec_headlen(group));
    copy[W_DATALEN] = 0;
    const int32_t* object = group + rec_headlen(group);
    std::vector<int32_t> obj(object, object + rec_headlen(object));
    obj[W_DATALEN] = 0;
    rec_for_each_child(object, [&](const int32_t* curve) {
      const std::size_t at = obj.size();
      obj.insert(obj.end(), curve, rec_end(curve));
      int32_t* c = obj.data() + at;
      const int32_t points = rec_datalen(c) / 3;
      if (rec_listtype(c) == POLYL3 && points >= 2) {
        const int32_t* d = c + rec_headlen(c);
        if (mode == 1 || points3d_within(d, d + 3 * (points - 1), 0.1f)) {
          obj.resize(obj.size() - 3);
          c = obj.data() + at;
          c[W_DATALEN] -= 3;
          set_record_listtype(c, POLYG3);
        }
      }
      obj[W_DATALEN] += rec_totlen(c);
      return true;
    });
    copy.insert(copy.end(), obj.begin(), obj.end());
    copy[W_DATALEN] += static_cast<int32_t>(obj.size());
    // Any further children stay as they are.
    const int32_t* rest = rec_end(object);
    const int32_t* end = rec_end(group);
    copy.insert(copy.end(), rest, end);
    copy[W_DATALEN] += static_cast<int32_t>(end - rest);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (in_model(group)) {
    const std::ptrdiff_t at = offset_of(group);
    const std::ptrdiff_t end_at = at + rec_totlen(group);
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(copy.size()) - rec_totlen(group);
    if (!replace_record(group, model_buffer, copy.data())) return 0;
    shift_nodes_behind(end_at, delta);
    return 1;
  }
  return replace_record(group, group, copy.data());
}

int read_error_report(const std::filesystem::path& report, const char* model_name, int32_t** result,
                      int* normal_swap, int* open_holes, int* gaps, int add_gap_curves) {
  if (normal_swap) *normal_swap = 0;
  if (open_holes) *open_holes = 0;
  if (gaps) *gaps = 0;
  if (!model_buffer) return 0;
  const std::ptrdiff_t old_end = rec_totlen(model_buffer);
  const std::ptrdiff_t result_at = result && *result && in_model(*result) ? offset_of(*result) : -1;
  const int inches = surface_input_settings.units == 1 ? 1 : 0;
  if (!error_report_reader || !error_report_reader(report, kVdafsSetGroups, inches)) return 0;
  if (result_at >= 0) *result = model_buffer + result_at;

  if (old_end >= rec_totlen(model_buffer)) return 0;
  std::ptrdiff_t gap_at = old_end;
  if (!is_group_level(model_buffer + gap_at)) return 0;
  const std::string name = model_name ? model_name : "";

  // The named sets after the gap group.
  std::vector<int32_t> misc(static_cast<std::size_t>(get_header_length_for_subtype(MODEL)), 0);
  init_record(misc.data(), NODE, MODEL);
  {
    char text[32];
    join_name(text, sizeof text, name.c_str(), ".misc");
    set_record_name(misc.data(), text);
  }
  std::ptrdiff_t pos = gap_at + rec_totlen(model_buffer + gap_at);
  while (pos < rec_totlen(model_buffer)) {
    int32_t* g = model_buffer + pos;
    if (!is_group_level(g)) break;
    const std::string cut = name_to_first_dot(g);
    if (cut == "OHOLES") {
      if (open_holes) *open_holes = 1;
    } else if (cut == "NSWAP") {
      if (normal_swap) *normal_swap = 1;
    } else if (rec_datalen(g) > 0 && is_misc_error_set(g)) {
      std::vector<int32_t> first = record_copy(g + rec_headlen(g));
      set_record_name(first.data(), cut.c_str());
      const int32_t kind = error_set_kind_by_name(first.data());
      mark_error_curves(first.data(), kind);
      misc.insert(misc.end(), first.begin(), first.end());
      misc[W_DATALEN] += static_cast<int32_t>(first.size());
    }
    if (!delete_from_model(g)) return 0;
  }

  if (rec_datalen(misc.data()) > 0 && result_at >= 0) {
    const int32_t* m = misc.data();
    std::ptrdiff_t inserted = 0;
    rec_for_each_child(m, [&](const int32_t* c) {
      int32_t* r = model_buffer + result_at;
      model_buffer_make_room(static_cast<std::size_t>(rec_totlen(c)), &r);
      if (!append_to_model_list(result_at, c)) return false;
      inserted += rec_totlen(c);
      return true;
    });
    if (result_at < gap_at) gap_at += inserted;
    *result = model_buffer + result_at;
  }

  int32_t* gap = model_buffer + gap_at;
  if (gap_at >= rec_totlen(model_buffer) || !is_group_level(gap)) return 0;
  if (rec_datalen(gap) > 0 && !close_gap_polylines(gap, 1)) return 0;
  gap = model_buffer + gap_at;

  // The gap curves go to the work buffer as the model's ".gaps" group.
  std::vector<int32_t> gaps_copy = record_copy(gap);
  {
    char text[32];
    join_name(text, sizeof text, name.c_str(), ".gaps");
    set_record_name(gaps_copy.data(), text);
  }
  if (!delete_from_model(gap)) return 0;
  if (!work_buffer || work_buffer_capacity < gaps_copy.size())
    work_buffer_make_room(gaps_copy.size(), nullptr);
  if (!work_buffer) return 0;
  std::copy(gaps_copy.begin(), gaps_copy.end(), work_buffer);
  if (rec_datalen(gaps_copy.data()) <= 0) return 1;

  if (gaps) *gaps = 1;
  if (add_gap_curves && result_at >= 0) {
    rec_for_each_child(gaps_copy.data(), [&](int32_t* c) {
      std::vector<int32_t> curve = record_copy(c);
      mark_error_curves(curve.data(), kKindGaps);
      int32_t* r = model_buffer + result_at;
      model_buffer_make_room(curve.size(), &r);
      return append_to_model_list(result_at, curve.data());
    });
    *result = model_buffer + result_at;
  }
  return 1;
}

// ---- Commands
// ------------------------------------------------------------------------------------

namespace {

constexpr int kAnyErrorBits[] = {kErrBitDuplicate, kErrBitOverlapping, kErrBitIntersecting,
                                 kErrBitMultiEdge, kErrBitInverted};

// A kind's mark as verification leaves it: the pair kinds within the shell
// (the code's bit) or between shells (two bits below), the inverted normal
// alone. The marks count as set, whatever the display's error filter.
bool carries(const TopoTriangle* t, int bit) {
  if (!t) return false;
  if (bit == kErrBitAny) {
    for (int b : kAnyErrorBits)
      if (carries(t, b)) return true;
    return false;
  }
  return toptri_bit(t, bit) || (bit != kErrBitInverted && toptri_bit(t, bit - 2));
}

// The ICKTXT groups a list entry stands for (offsets into the model).
void groups_of_entry(int32_t* e, std::vector<std::ptrdiff_t>* out) {
  if (!e || !in_model(e)) return;
  if (rec_subtype(e) == ROOT) {
    rec_for_each_child(e, [&](int32_t* g) {
      if (is_mesh_object(g)) out->push_back(offset_of(g));
      return true;
    });
  } else if (is_mesh_object(e)) {
    out->push_back(offset_of(e));
  } else if (is_mesh_subobject(e)) {
    if (int32_t* g = find_parent_record(e, model_buffer); is_mesh_object(g))
      out->push_back(offset_of(g));
  }
}

// List entries kept as offsets while groups change size.
struct EntryOffsets {
  std::vector<std::ptrdiff_t> at;
  explicit EntryOffsets(int32_t** list, int count) {
    for (int i = 0; i < count; ++i)
      at.push_back(list[i] && in_model(list[i]) ? offset_of(list[i]) : -1);
  }
  // A record ending at end changed its length by delta.
  void moved(std::ptrdiff_t end, std::ptrdiff_t delta, std::vector<std::ptrdiff_t>* groups) {
    for (std::ptrdiff_t& a : at)
      if (a >= end) a += delta;
    if (groups)
      for (std::ptrdiff_t& g : *groups)
        if (g >= end) g += delta;
  }
  int32_t* write_back(int32_t** list, int count) const {
    for (int i = 0; i < count; ++i)
      if (at[static_cast<std::size_t>(i)] >= 0)
        list[i] = model_buffer + at[static_cast<std::size_t>(i)];
    return count > 0 ? list[count - 1] : nullptr;
  }
};

// Updates each group's topology, keeping entries and later groups in step.
void update_groups(std::vector<std::ptrdiff_t>& groups, EntryOffsets& entries) {
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    int32_t* g = model_buffer + groups[i];
    const std::ptrdiff_t end = groups[i] + rec_totlen(g);
    const int32_t before = rec_totlen(g);
    if (!icktxt_update_topology_run(g, nullptr)) continue;
    const std::ptrdiff_t delta = rec_totlen(model_buffer + groups[i]) - before;
    if (delta != 0) {
      std::vector<std::ptrdiff_t> later(groups.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                        groups.end());
      entries.moved(end, delta, &later);
      std::copy(later.begin(), later.end(), groups.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
  }
}

// A FACE record of a triangle: corners and the two attribute bytes.
void append_face(std::vector<int32_t>& object, const TopoTriangle* t) {
  const int32_t hl = get_header_length_for_subtype(FACE);
  std::vector<int32_t> face(static_cast<std::size_t>(hl) + 9, 0);
  init_record(face.data(), POLYG3, FACE);
  int32_t* d = face.data() + hl;
  for (int k = 0; k < 3; ++k) {
    d[3 * k] = float_word(t->v[k]->x);
    d[3 * k + 1] = float_word(t->v[k]->y);
    d[3 * k + 2] = float_word(t->v[k]->z);
  }
  face[W_DATALEN] = 9;
  trirec_set_attr_bytes(face.data(), t->status);
  object.insert(object.end(), face.begin(), face.end());
  object[W_DATALEN] += static_cast<int32_t>(face.size());
}

}  // namespace

int group_delete_error_triangles(int32_t* group, const int32_t* face, int bit) {
  MeshContext* ctx = icktxt_context(group);
  if (!ctx) return 0;
  if (!ctx->tree) return 1;
  TriCell* list = nullptr;
  int err = 0;
  ++ctx->visit_stamp;
  const int ok =
      face ? tree_collect_set(ctx->tree, get_record_word34(face), &list, nullptr, &err, ctx)
           : tree_collect_all(ctx->tree, &list, nullptr, ctx);
  bool removed = false;
  for (TriCell* c = list; ok && c; c = c->next) {
    if (!c->tri || !c->tri->topo || !carries(c->tri->topo, bit)) continue;
    mesh_remove_triangle(c->tri, ctx);
    removed = true;
  }
  trilist_free(&list, ctx);
  if (removed) stamp_record_modified(face ? const_cast<int32_t*>(face) : group, 0);
  return 1;
}

int32_t* delete_error_triangles(int32_t** list, int count, int bit) {
  if (!list || count <= 0 || !model_buffer) return nullptr;
  EntryOffsets entries(list, count);
  std::vector<std::ptrdiff_t> groups;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    int32_t* e = list[i];
    if (!e || !in_model(e)) continue;
    if (is_mesh_subobject(e)) {
      int32_t* g = find_parent_record(e, model_buffer);
      ok = is_mesh_object(g) && group_delete_error_triangles(g, e, bit);
    } else {
      std::vector<std::ptrdiff_t> mine;
      groups_of_entry(e, &mine);
      for (std::ptrdiff_t g : mine)
        if (ok) ok = group_delete_error_triangles(model_buffer + g, nullptr, bit) != 0;
    }
    groups_of_entry(e, &groups);
  }
  if (ok) update_groups(groups, entries);
  return entries.write_back(list, count);
}

int32_t* separate_error_triangles(int whole_model, int collect, int32_t** list, int count,
                                  int bit) {
  (void)whole_model;
  if (!list || count <= 0 || !model_buffer) return count > 0 && list ? list[count - 1] : nullptr;
  EntryOffsets entries(list, count);
  std::vector<std::ptrdiff_t> groups;
  for (int i = 0; i < count; ++i) groups_of_entry(list[i], &groups);
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());

  stamp_record_modified(model_buffer, 0);
  // Error objects by the first test a triangle meets; an inverted normal alone
  // has no object of its own, so such a triangle stays in its model.
  struct Bin {
    int bit;
    int32_t kind;
  };
  constexpr Bin kBins[] = {{kErrBitDuplicate, 7},
                           {kErrBitOverlapping, 42},
                           {kErrBitIntersecting, 5},
                           {kErrBitMultiEdge, 41}};
  std::vector<std::ptrdiff_t> changed;
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    int32_t* g = model_buffer + groups[gi];
    MeshContext* ctx = icktxt_context(g);
    if (!ctx || !ctx->tree) continue;
    TriCell* tris = nullptr;
    ++ctx->visit_stamp;
    if (!tree_collect_all(ctx->tree, &tris, nullptr, ctx)) {
      trilist_free(&tris, ctx);
      continue;
    }
    // Collected: one object per kind; else one per triangle, so that no
    // separated triangle is lost.
    std::vector<std::vector<int32_t>> objects(4);
    bool removed = false;
    for (TriCell* c = tris; c; c = c->next) {
      TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!t || !carries(t, bit)) continue;
      int which = -1;
      for (int k = 0; k < 4 && which < 0; ++k)
        if (carries(t, kBins[k].bit)) which = k;
      if (which < 0) continue;
      if (!collect) objects.emplace_back();
      std::vector<int32_t>& obj = collect ? objects[static_cast<std::size_t>(which)] : objects.back();
      if (obj.empty()) {
        obj.assign(static_cast<std::size_t>(get_header_length_for_subtype(POLYHD)), 0);
        init_record(obj.data(), NODE, POLYHD);
        set_record_word20(obj.data(), kBins[which].kind);
        entity_set_color_index(kBins[which].kind, obj.data());
      }
      append_face(obj, t);
      mesh_remove_triangle(c->tri, ctx);
      removed = true;
    }
    trilist_free(&tris, ctx);
    if (!removed) continue;
    free_entity_display_lists(g);
    changed.push_back(groups[gi]);
    for (const std::vector<int32_t>& obj : objects) {
      if (obj.empty()) continue;
      int32_t* gg = model_buffer + groups[gi];
      model_buffer_make_room(obj.size(), &gg);
      const std::ptrdiff_t end = groups[gi] + rec_totlen(gg);
      if (!append_to_model_list(groups[gi], obj.data())) continue;
      const auto delta = static_cast<std::ptrdiff_t>(obj.size());
      entries.moved(end, delta, nullptr);
      for (std::size_t k = gi + 1; k < groups.size(); ++k)
        if (groups[k] >= end) groups[k] += delta;
      for (std::ptrdiff_t& ch : changed)
        if (ch >= end) ch += delta;
    }
  }
  update_groups(changed, entries);
  return entries.write_back(list, count);
}
