#include "model/io/input_merge.h"

#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "core/native_file.h"
#include "core/old_files.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/io/file_input.h"
#include "model/io/file_upgrades.h"
#include "model/model_buffer.h"
#include "model/io/stl_records.h"
#include "model/io/surface_checks.h"
#include "model/triangle_topology.h"
#include "formats/exchange_readers.h"
#include "formats/qnr_reader.h"

namespace {

constexpr int kMsgSurfDuplicate = 40138;  // suffix of the duplicates group

void set_kind_look(int32_t* rec, int32_t kind) {
  set_record_word20(rec, kind);
  entity_set_color_index(kind, rec);
  set_default_draw_flags(rec);
}

// Makes room for n more words in the model; *keep (into model_buffer) follows.
void model_room(std::size_t n, int32_t** keep) {
  const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
  if (used + n + 64 > model_buffer_capacity)
    grow_model_buffer_or_exit(keep, &model_buffer, (used + n + 64) * 3 / 2);
}

// Appends a copy of rec (outside the model) as the model's last group.
int32_t* append_to_model(const int32_t* rec) {
  model_room(static_cast<std::size_t>(rec_totlen(rec)), nullptr);
  return lastinsert(nullptr, model_buffer, rec);
}

bool has_filename_record(const int32_t* list) {
  bool found = false;
  rec_for_each_child(list, [&](const int32_t* c) {
    if (rec_subtype(c) == FILE_NAME ||
        (rec_datalen(c) >= 4 && rec_listtype(c) == NODE &&
         rec_subtype(c + rec_headlen(c)) == PROJECT_NAME)) {
      found = true;
      return false;
    }
    return true;
  });
  return found;
}

int32_t* merge_mesh_group(int replace, int32_t* target, const std::string& short_name,
                          const std::string& suffix, int32_t* records) {
  if (target && target != model_buffer) return nullptr;
  if (!records || listdepth_of_subtype(rec_subtype(records)) != LEVEL_GROUP) {
    MsgBoxWarn("Ingernal error, problem reading STL buffer.");
    return nullptr;
  }
  const bool in_model = records >= model_buffer && records < model_buffer + model_buffer_capacity;
  int32_t* group = nullptr;
  if (in_model && large_stl_read) {
    group = records;
  } else {
    if (replace) model_buffer_new_root();
    int32_t* w = records;
    model_buffer_reserve(nullptr, &w);
    group = append_to_model(w);
    if (!group) return nullptr;
    // The mesh context belongs to the model's copy now.
    set_record_word26_ptr(w, 0);
  }
  set_group_word20(group, 0);
  entity_set_color(group, kind_colours[0]);
  set_default_draw_flags(group);
  if (rec_datalen(group) > 0) set_kind_look(group + rec_headlen(group), 2);
  last_input_record = group;
  if (!short_name.empty()) {
    std::string name = short_name;
    if (!suffix.empty()) set_name_suffix(name, suffix, 32);
    set_record_name(group, name.c_str());
  }
  return group;
}

// Only the mesh groups the load just attached hold a live handle: any other
// handle word a file brings is cleared before the records are used.
void clear_foreign_handles(int32_t* rec) {
  if (rec_subtype(rec) != ICKTXT && get_record_word26_ptr(rec) != 0) set_record_word26_ptr(rec, 0);
  rec_for_each_child(rec, [](int32_t* c) {
    clear_foreign_handles(c);
    return true;
  });
}

int32_t* merge_native(int replace, const std::string& short_name) {
  // Images of versions below 400 are brought to the current layouts first.
  bool upgraded = false;
  for (int step = 0; step < 8; ++step) {
    const int r = upgrade_old_model_file(&work_buffer, &work_buffer_capacity);
    if (r == 0) break;
    if (r < 0) return nullptr;
    upgraded = true;
  }
  int32_t* top = work_buffer;
  clear_foreign_handles(top);
  if (replace && model_buffer) {
    model_buffer_new_root();
    set_root_name(model_buffer, short_name.c_str());
  }
  int32_t version = 320;  // fragments
  const int32_t level = listdepth_of_subtype(rec_subtype(top));
  if (level == LEVEL_GROUP) {
    int32_t* g = append_to_model(top);
    if (g) set_record_word26_ptr(top, 0);
  } else if (level == LEVEL_OBJECT || level == LEVEL_SUBOBJECT) {
    std::vector<int32_t> g(static_cast<std::size_t>(rec_totlen(top)) + 128, 0);
    init_record(g.data(), NODE, GROUP);
    g.resize(static_cast<std::size_t>(rec_headlen(g.data())) + rec_totlen(top));
    set_record_name(g.data(), short_name.c_str());
    std::copy(top, rec_end(top), g.begin() + rec_headlen(g.data()));
    g[W_DATALEN] = rec_totlen(top);
    append_to_model(g.data());
  } else if (level == LEVEL_ROOT) {
    version = get_root_file_version(top);
    const int32_t* cur = get_root_current_record(top);
    if (cur == top) cur = nullptr;
    model_room(static_cast<std::size_t>(rec_totlen(top)), nullptr);
    copy_record_colour(model_buffer, top);
    int32_t* mark = nullptr;
    rec_for_each_child(top, [&](int32_t* g) {
      int32_t* n = lastinsert(nullptr, model_buffer, g);
      if (!n) return false;
      if (cur && cur >= g && cur < rec_end(g)) mark = n + (cur - g);
      return true;
    });
    clear_mesh_context_handles(top);
    if (mark) set_record_offset_word14(mark, model_buffer);
    // The upgraded image is in the model: its room goes back before the
    // model's own upgrade steps take theirs.
    if (upgraded) {
      release_work_buffer_room(&work_buffer, &work_buffer_capacity);
      init_record(work_buffer, NODE, ROOT);
    }
  } else {
    return nullptr;
  }
  set_root_file_version(model_buffer, version);
  upgrade_model_from(version);
  set_root_file_version(model_buffer, 800);
  last_input_record = get_root_current_record(model_buffer);
  return last_input_record;
}


void set_curve_look(int32_t* rec, int32_t kind) {
  set_record_word20(rec, kind);
  entity_set_color_index(kind, rec);
  entity_set_draw_flags(rec, 0, DRAW_WIREFRAME);
}

void name_group(int32_t* g, const std::string& short_name, const std::string& suffix) {
  if (short_name.empty()) return;
  std::string name = short_name;
  if (!suffix.empty()) set_name_suffix(name, suffix, 32);
  set_record_name(g, name.c_str());
}

bool holds_surface(const int32_t* g) {
  bool any = false;
  rec_for_each_child(g, [&](const int32_t* c) {
    any = is_surface_like_record(c);
    return !any;
  });
  return any;
}

bool inside_model(const int32_t* p) {
  return model_buffer && p >= model_buffer + rec_headlen(model_buffer) && p < rec_end(model_buffer);
}

// The groups of a surface read: kinds, colours and names.
void dress_surface_group(int32_t* g, const std::string& short_name, const std::string& suffix) {
  set_group_word20(g, 0);
  entity_set_color_index(32, g);
  rec_for_each_child(g, [](int32_t* c) {
    set_kind_look(c, is_surface_like_record(c) ? 32 : 27);
    return true;
  });
  name_group(g, short_name, suffix);
}

void dress_curve_group(int32_t* g, const std::string& short_name, const std::string& suffix) {
  set_group_word20(g, 0);
  entity_set_color_index(31, g);
  rec_for_each_child(g, [](int32_t* c) {
    if (get_record_maintype(c) == LINESET) set_curve_look(c, 31);
    return true;
  });
  name_group(g, short_name, suffix);
}

// Results 6, 7, 11 and 13-16: the surface reader left its groups at the
// model's end, from last_input_record on.
int32_t* merge_surface_groups(int replace, int result, const std::string& short_name,
                              const std::string& suffix_surface, const std::string& suffix_curve) {
  if (!inside_model(last_input_record)) return nullptr;
  if (replace) {
    // The old model: every top-level record before the new ones.
    int32_t* first = model_buffer + rec_headlen(model_buffer);
    while (first < last_input_record) {
      const int32_t n = rec_totlen(first);
      if (!delete_record(first, model_buffer)) break;
      last_input_record -= n;
    }
  }
  if (result == IR_VDA && surface_input_settings.read_vdasets_as_groups) {
    int32_t* last = nullptr;
    for (int32_t* g = last_input_record; inside_model(g); g = rec_end(g)) {
      if (rec_datalen(g) == 0) continue;
      set_group_word20(g, 0);
      entity_set_color_index(32, g);
      const bool surfaces = holds_surface(g);
      rec_for_each_child(g, [](int32_t* c) {
        if (is_surface_like_record(c))
          set_kind_look(c, 32);
        else
          rec_for_each_child(c, [](int32_t* l) {
            if (get_record_maintype(l) == LINESET) set_curve_look(l, 31);
            return true;
          });
        return true;
      });
      name_group(g, short_name, surfaces ? suffix_surface : suffix_curve);
      last = g;
    }
    return last;
  }
  int32_t* surfaces = nullptr;
  int32_t* curves = nullptr;
  if (rec_datalen(last_input_record) > 0 &&
      is_surface_like_record(last_input_record + rec_headlen(last_input_record))) {
    surfaces = last_input_record;
    if (inside_model(rec_end(surfaces))) curves = rec_end(surfaces);
  } else {
    curves = last_input_record;
  }
  if (surfaces) dress_surface_group(surfaces, short_name, suffix_surface);
  if (curves) {
    if (result == IR_CATIA && surfaces)
      delete_record(curves, model_buffer);
    else
      dress_curve_group(curves, short_name, suffix_curve);
  }
  if (surfaces) {
    // The check inserts the duplicates group after the surfaces and may
    // move the model.
    const std::ptrdiff_t at = last_input_record - model_buffer;
    surface_check_on_input(surfaces, suffix_surface.c_str(), suffix_curve.c_str(),
                           GetLangTextOr(kMsgSurfDuplicate, "SURF Duplicate").c_str());
    last_input_record = model_buffer + at;
  }
  return last_input_record;
}

// Result 12: the DXF reader left its groups at the model's end.
int32_t* merge_dxf_groups() {
  if (!inside_model(last_input_record)) return nullptr;
  for (int32_t* g = last_input_record; inside_model(g); g = rec_end(g)) {
    if (rec_datalen(g) == 0) continue;
    set_group_word20(g, 0);
    entity_set_color_index(32, g);
    rec_for_each_child(g, [](int32_t* c) {
      if (is_surface_like_record(c)) {
        set_kind_look(c, rec_subtype(c) == POLYHD ? 1 : 32);
      } else if (is_lineset_or_curveset(c)) {
        const bool curveset = get_record_maintype(c) == CURVESET;
        set_curve_look(c, 31);
        rec_for_each_child(c, [&](int32_t* m) {
          set_curve_look(m, curveset ? 28 : 69);
          return true;
        });
      }
      return true;
    });
  }
  int32_t* out = last_input_record;
  const std::ptrdiff_t off = out - model_buffer;
  upgrade_to_800();
  return model_buffer + off;
}

// Results 17 (VRML) and 18 (QNR): records in the work buffer.
int32_t* merge_scene_records(int result, const std::string& short_name, const std::string& suffix,
                             int32_t* records) {
  if (!records) return nullptr;
  if (result == IR_QNR && (get_record_word71(model_buffer) == 0 || rec_datalen(model_buffer) == 0))
    set_record_word71(model_buffer, qnr_unit_code());
  model_buffer_reserve(nullptr, &records);
  const int flags = entity_get_draw_flags(nullptr, DRAW_MASK_DEFAULTS);
  const int32_t level = listdepth_of_subtype(rec_subtype(records));
  if (level == LEVEL_GROUP || level == LEVEL_OBJECT) {
    set_group_word20(records, 0);
    entity_set_color(records, kind_colours[0]);
    entity_set_draw_flags(records, 0, flags);
    name_group(records, short_name, suffix);
    return append_to_model(records);
  }
  if (level != LEVEL_ROOT) return nullptr;
  int32_t* last = nullptr;
  // Groups of this system's own model, embedded in a QNR file, stay as saved.
  const bool own_model = result == IR_QNR && qnr_read_took_embedded_model();
  rec_for_each_child(records, [&](int32_t* g) {
    stamp_record_modified(g, 0);
    set_record_header_slot(g, 0, 0);
    set_record_header_slot(g, 1, 0);
    if (!own_model) {
      set_group_word20(g, 0);
      entity_set_color(g, kind_colours[0]);
      name_group(g, short_name, suffix);
      set_record_word71(g, UNIT_M);
    }
    entity_set_draw_flags_tree(g, flags);
    last = append_to_model(g);
    return last != nullptr;
  });
  return last;
}
}  // namespace

// Triangles the caller built (a GROUP holding one POLYHD of FACE records in
// the work buffer): a new face of the triangle model of target (an object
// of a group, or the group), after target, with the kind and name of a
// hollowing result.
int32_t* merge_caller_triangles(int32_t* target, const std::string& short_name, int32_t* records) {
  if (!target || target == model_buffer || !records || rec_datalen(records) <= 0) return nullptr;
  // The caller's records lie outside the model buffer: inserted as they are.
  const int32_t* object = records + rec_headlen(records);
  if (rec_subtype(object) != POLYHD) return nullptr;
  if (object >= model_buffer && object < model_buffer + model_buffer_capacity) return nullptr;
  const bool in_group = get_record_listdepth(target) == LEVEL_OBJECT;
  int32_t* group = in_group ? find_parent_record(target, model_buffer) : target;
  if (!group || get_record_listdepth(group) != LEVEL_GROUP) return nullptr;
  int32_t* after = target;
  if (!in_group) {
    after = nullptr;
    rec_for_each_child(group, [&](int32_t* c) {
      after = c;
      return true;
    });
    if (!after) return nullptr;
  }
  const std::ptrdiff_t group_at = group - model_buffer;
  int32_t* added = insert_record_after(after, object);
  if (!added) return nullptr;
  set_record_word20(added, kKindHollowed);
  set_record_name(added, short_name.empty() ? "Hollowed" : short_name.c_str());
  if (!ensure_icktxt(added, model_buffer + group_at, ICKTXT_DEFAULT_COLOUR, 1)) return nullptr;
  last_input_record = model_buffer + group_at;
  return model_buffer + group_at;
}

int32_t* merge_input_into_model(int replace, int result, int32_t* target,
                                const std::string& short_name, const std::string& base_name,
                                const std::string& suffix_surface, const std::string& suffix_curve,
                                int32_t* records) {
  if (!model_buffer) model_block_init();
  int32_t* out = nullptr;
  switch (result) {
    case IR_MESH:
      out = merge_mesh_group(replace, target, short_name, suffix_surface, records);
      break;
    case IR_NATIVE:
      return merge_native(replace, short_name);
    case IR_VDA:
    case IR_IGES:
    case IR_CATIA:
    case IR_UG:
    case IR_PROE:
    case IR_STEP:
    case IR_CATIA5:
      out = merge_surface_groups(replace, result, short_name, suffix_surface, suffix_curve);
      break;
    case IR_DXF:
      out = merge_dxf_groups();
      break;
    case IR_VRML:
    case IR_QNR:
      if (replace) model_buffer_new_root();
      out = merge_scene_records(result, short_name, suffix_surface, records);
      break;
    case IR_CALLER:
      return merge_caller_triangles(target, short_name, records);
    case IR_NONE:
    case 2:
    case 5:
    case 8:
      return records;
    default:
      // Slices (9, 10) need the mesh
      // operations' conversions, which this edition does not have yet.
      return nullptr;
  }
  if (!out) return nullptr;
  // File name records: in the result's group, then for the model.
  std::ptrdiff_t off = out - model_buffer;
  if (listdepth_of_subtype(rec_subtype(out)) == LEVEL_GROUP && !has_filename_record(out)) {
    std::size_t n = 0;
    add_filename_record(&out, model_buffer, base_name, &n);
    off = out - model_buffer;
  }
  if (!has_filename_record(model_buffer)) {
    int32_t* root = model_buffer;
    std::size_t n = 0;
    if (add_filename_record(&root, model_buffer, base_name, &n)) off += static_cast<std::ptrdiff_t>(n);
  }
  out = model_buffer + off;
  last_input_record = out;
  return out;
}

void move_dimensioning_last() {
  if (!model_buffer) return;
  int32_t* found = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (rec_subtype(c) == DIMENSIONING || rec_subtype(c) == DIMENSION) {
      found = c;
      return false;
    }
    return true;
  });
  if (!found || rec_end(found) == rec_end(model_buffer)) return;
  std::vector<int32_t> copy(found, rec_end(found));
  delete_record(found, model_buffer);
  lastinsert(nullptr, model_buffer, copy.data());
}

int capture_input_name(int type, const int32_t* records, std::string* name) {
  if (!records || !name) return 1;
  switch (type) {
    case 1: case 6: case 7: case 11: case 13: case 14: case 15: case 16: case 20: case 21:
      *name = std::string(get_record_name(records)).substr(0, 31);
      break;
    default:
      break;
  }
  return 1;
}

int input_level_check(int type, const int32_t* entity, int* error) {
  if (type < 20 || type > 22) return 1;
  if (!entity || listdepth_of_subtype(rec_subtype(entity)) > LEVEL_GROUP) {
    if (error) *error = 999;
    return 0;
  }
  return 1;
}

namespace {

bool named(const int32_t* rec, const char* name) {
  return std::string(get_record_name(rec)) == name;
}

int32_t* top_child_named(const char* name) {
  int32_t* found = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (listdepth_of_subtype(rec_subtype(c)) == LEVEL_GROUP && named(c, name)) {
      found = c;
      return false;
    }
    return true;
  });
  return found;
}

// Moves the special group to the model's end when a record follows it that is
// not `allowed_after` (null: any record counts).
void move_last(const char* name, const char* allowed_after) {
  int32_t* g = top_child_named(name);
  if (!g) return;
  int32_t* next = rec_end(g);
  if (next >= rec_end(model_buffer)) return;
  if (allowed_after && named(next, allowed_after) && rec_end(next) >= rec_end(model_buffer)) return;
  const std::ptrdiff_t off = g - model_buffer;
  const std::ptrdiff_t n = rec_totlen(g);
  const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
  if (model_buffer_capacity < (used + static_cast<std::size_t>(n)) * 5 / 4)
    grow_model_buffer_or_exit(nullptr, &model_buffer, (used + static_cast<std::size_t>(n)) * 5 / 4);
  g = model_buffer + off;
  std::vector<int32_t> copy(g, g + n);
  int32_t* end = lastinsert(nullptr, model_buffer, copy.data());
  if (!end) return;
  taglist_span_deleted(model_buffer + off, n);
  delete_record(model_buffer + off, model_buffer);
}

}  // namespace

int32_t* keep_special_groups_last(int32_t* group) {
  if (!model_buffer || !group || listdepth_of_subtype(rec_subtype(group)) != LEVEL_GROUP) return group;
  const std::string name = get_record_name(group);
  if (!top_child_named("SCENE") && !top_child_named("MAT") && !top_child_named("DIMENS")) return group;
  move_last("SCENE", "MAT");
  move_last("MAT", nullptr);
  move_last("DIMENS", nullptr);
  int32_t* found = top_child_named(name.c_str());
  return found ? found : group;
}
