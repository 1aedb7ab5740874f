#include "model/io/clipboard.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <system_error>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/front_utils.h"
#include "model/io/mesh_model_file.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/surface_orientation.h"
#include "model/temp_files.h"

namespace {

constexpr int IDS_CPB_ROOT = 40421, IDS_CPB_EMPTY = 40422, IDS_CPB_HIGH = 40423,
              IDS_CPB_TYPE = 40424, IDS_CPB_ERROR = 40425;
constexpr int IDS_COPY_ALL_NAME = 41018, IDS_COPY_VISIBLE_NAME = 41019;
constexpr int IDS_TR_SRF_NO_COPY_ALL = 41587;
constexpr std::size_t kNameChars = 31;

ClipboardMeshOps g_mesh_ops{};

int32_t level_of(const int32_t* rec) { return listdepth_of_subtype(rec_subtype(rec)); }

bool within(const int32_t* p, const int32_t* rec) {
  std::less<const int32_t*> lt;
  return p && rec && !lt(p, rec) && lt(p, rec_end(rec));
}

bool in_model(const int32_t* p) { return model_buffer && within(p, model_buffer); }

bool is_companion(const int32_t* rec) {
  const int32_t s = rec_subtype(rec);
  return s == INTERSET2 || s == INTERTMP || s == TEXTURE_SPACE;
}

// The end of the INTERSET2, INTERTMP and TEXTURE_SPACE records right behind
// rec inside parent (rec's end when there are none).
const int32_t* companions_end(const int32_t* rec, const int32_t* parent) {
  std::less<const int32_t*> lt;
  const int32_t* p = rec_end(rec);
  while (parent && lt(p, rec_end(parent)) && is_companion(p)) p = rec_end(p);
  return p;
}

std::size_t words_of(const int32_t* rec) { return static_cast<std::size_t>(rec_totlen(rec)); }

// The group (level 1 record) of the model that holds rec.
int32_t* model_group_of(int32_t* rec) {
  int32_t* found = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (within(rec, g)) found = g;
    return !found;
  });
  return found;
}

// The direct child of list that holds rec.
int32_t* child_holding(int32_t* list, const int32_t* rec) {
  int32_t* found = nullptr;
  rec_for_each_child(list, [&](int32_t* c) {
    if (within(rec, c)) found = c;
    return !found;
  });
  return found;
}

// Makes sure the tree at the start of buf has room for n more words.
void reserve_words(std::vector<int32_t>* buf, std::size_t n) {
  const std::size_t used = buf->empty() ? 0 : words_of(buf->data());
  if (buf->size() < used + n) buf->resize((used + n) * 3 / 2, 0);
}

// "Copy %d of " followed by the name, cut to 31 characters.
std::string copy_name(int n, const char* old) {
  std::string name = "Copy " + std::to_string(n) + " of " + std::string(old ? old : "");
  if (name.size() > kNameChars) name.resize(kNameChars);
  return name;
}

bool has_file_name_child(const int32_t* group) {
  bool found = false;
  rec_for_each_child(group, [&](const int32_t* c) {
    found = rec_subtype(c) == FILE_NAME;
    return !found;
  });
  return found;
}

// The naming of a copy (Copy and the copy of the visible objects): every
// top-level record of the tree is named as a copy and receives the file name
// and the group flag.
void name_top_records(std::vector<int32_t>* buf, const std::string& file_name, bool flag_b) {
  int32_t* root = buf->data();
  std::vector<std::ptrdiff_t> tops;
  rec_for_each_child(root, [&](int32_t* c) {
    tops.push_back(c - root);
    return true;
  });
  // Later records move as earlier ones receive file names: go from the back.
  for (std::size_t i = tops.size(); i-- > 0;) {
    int32_t* top = buf->data() + tops[i];
    set_record_name(top, copy_name(static_cast<int>(i) + 1, get_record_name(top)).c_str());
    if (flag_b) set_record_word22_bit1(top, 1);
    if (!file_name.empty() && level_of(top) == LEVEL_GROUP && !has_file_name_child(top)) {
      reserve_words(buf, file_name.size() / 4 + 64);
      int32_t* parent = buf->data() + tops[i];
      add_filename_record(&parent, buf->data(), file_name, nullptr);
    }
  }
}

void walk_tree(int32_t* rec, const std::function<void(int32_t*)>& fn) {
  fn(rec);
  rec_for_each_child(rec, [&](int32_t* c) {
    walk_tree(c, fn);
    return true;
  });
}

// Word 26 of every GROUP-class record of the tree that is not a mesh group
// goes to 0 (only mesh groups keep a handle there).
void clear_foreign_handles(int32_t* tree) {
  walk_tree(tree, [](int32_t* r) {
    if (get_record_maintype(r) == GROUP && rec_subtype(r) != ICKTXT &&
        get_record_word26_ptr(r) != 0)
      set_record_word26_ptr(r, 0);
  });
}

// Frees the mesh contexts the tree's groups own and clears their handles.
void free_owned_meshes(int32_t* tree) {
  walk_tree(tree, [](int32_t* r) {
    if (rec_subtype(r) != ICKTXT) return;
    if (MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(r))) mesh_context_free(ctx);
    set_record_word26_ptr(r, 0);
  });
}

MeshContext* context_of(const int32_t* group) {
  return group && rec_subtype(group) == ICKTXT
             ? mesh_context_from_handle(get_record_word26_ptr(group))
             : nullptr;
}

// Removes from a mesh group's context the triangles of parts no ICSURF child
// of the group names (a copy of single objects lends the whole mesh of their
// group for the write).
void prune_unused_parts(int32_t* group) {
  MeshContext* ctx = context_of(group);
  if (!ctx || !ctx->tree) return;
  std::set<int32_t> parts;
  rec_for_each_child(group, [&](int32_t* c) {
    if (rec_subtype(c) == ICSURF) parts.insert(get_record_word34(c));
    return true;
  });
  std::vector<TriRecord*> drop;
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    if (!parts.count(toptri_set_id(r->topo))) drop.push_back(tri_addref(r));
    return true;
  });
  for (TriRecord* r : drop) {
    mesh_remove_triangle(r, ctx);
    tri_release(r, ctx);
  }
}

bool holds_icsurf(const int32_t* group) {
  bool found = false;
  rec_for_each_child(group, [&](const int32_t* c) {
    found = rec_subtype(c) == ICSURF;
    return !found;
  });
  return found;
}

// The entity and the words its copy with the companions takes.
std::size_t copy_words(int32_t* entity) {
  int32_t* parent = entity == model_buffer ? nullptr : find_parent_record(entity, model_buffer);
  return static_cast<std::size_t>(companions_end(entity, parent) - entity);
}

// The entities copy works on: the selected nodes' (several selected) in
// selection order, else the given entity.
std::vector<int32_t*> copy_entities(int32_t* entity) {
  std::vector<int32_t*> out;
  if (selection_is_multiple()) {
    for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
      if (int32_t* e = model_node_entity(n)) out.push_back(e);
  } else if (entity) {
    out.push_back(entity);
  }
  return out;
}

// The clipboard level of a copy: the entity's level, or the highest (lowest
// number) of the selected entities; *hint gets the words of the selected
// entities.
int32_t copy_level(int32_t* entity, std::size_t* hint) {
  *hint = 0;
  if (!selection_is_multiple()) return entity ? level_of(entity) : 4;
  int32_t level = 4;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    int32_t* e = model_node_entity(n);
    if (!e) continue;
    level = std::min(level, level_of(e));
    *hint += copy_words(e);
  }
  return level;
}

}  // namespace

int paste_error_string_id(int code) {
  switch (code) {
    case kPasteRootToLeaf: return IDS_CPB_ROOT;
    case kPasteEmpty: return IDS_CPB_EMPTY;
    case kPasteLevel: return IDS_CPB_HIGH;
    case kPasteKind: return IDS_CPB_TYPE;
    default: return IDS_CPB_ERROR;
  }
}

ClipboardMeshOps& clipboard_mesh_ops() { return g_mesh_ops; }
void clipboard_mesh_ops_reset() { g_mesh_ops = {}; }

// ---- Copy --------------------------------------------------------------------

int clipboard_add_entity(int32_t* entity, std::vector<int32_t>* buffer,
                         ClipboardInsertState* state, std::size_t size_hint) {
  if (!entity || !buffer || !state || !in_model(entity)) return 0;
  const int32_t lv = level_of(entity);
  if (lv > LEVEL_SUBOBJECT) return 0;
  if (lv == LEVEL_ROOT) {
    buffer->assign(words_of(model_buffer), 0);
    copy_record(buffer->data(), model_buffer);
    // The mesh groups lend their handles for the write, as below.
    walk_tree(model_buffer, [&](int32_t* r) {
      if (rec_subtype(r) == ICKTXT)
        set_record_word26_ptr(buffer->data() + (r - model_buffer), get_record_word26_ptr(r));
    });
    *state = {};
    state->last = 0;
    return 1;
  }
  int32_t* group = model_group_of(entity);
  if (!group) return 0;
  int32_t* object = lv == LEVEL_SUBOBJECT ? child_holding(group, entity) : nullptr;
  if (lv == LEVEL_SUBOBJECT && !object) return 0;
  int32_t* parent = lv == LEVEL_GROUP ? model_buffer : lv == LEVEL_OBJECT ? group : object;
  const int32_t* end = companions_end(entity, parent);
  const std::size_t body = static_cast<std::size_t>(end - entity);

  // Header chain: the ROOT's, the group's and the object's headers.
  std::vector<int32_t> root_h(static_cast<std::size_t>(rec_headlen(model_buffer)));
  copy_record_header(root_h.data(), model_buffer);
  std::vector<int32_t> group_h, object_h;
  if (lv >= LEVEL_OBJECT) {
    group_h.assign(static_cast<std::size_t>(rec_headlen(group)), 0);
    copy_record_header(group_h.data(), group);
    if (rec_subtype(entity) == ICSURF) {
      set_record_word57_bit0(entity, 1);
      set_record_word57_bit0(group_h.data(), 1);
    }
  }
  if (lv == LEVEL_SUBOBJECT) {
    object_h.assign(static_cast<std::size_t>(rec_headlen(object)), 0);
    copy_record_header(object_h.data(), object);
  }
  const std::size_t chain = root_h.size() + group_h.size() + object_h.size();

  if (buffer->empty() || rec_headlen(buffer->data()) < 4) {
    const std::size_t need = chain + body;
    buffer->assign(std::max(need, size_hint * 3 / 2), 0);
    copy_record_header(buffer->data(), root_h.data());
    *state = {};
  } else {
    reserve_words(buffer, chain + body);
  }
  int32_t* root = buffer->data();
  // The list the entity goes into, made from the chain where the last entity's
  // headers do not fit.
  int32_t* list = root;
  if (lv >= LEVEL_OBJECT) {
    if (state->source_group != group || state->group_copy < 0) {
      int32_t* g = lastinsert(root, root, group_h.data());
      if (!g) return 0;
      state->source_group = group;
      state->group_copy = g - root;
      state->source_object = nullptr;
      state->object_copy = -1;
    }
    list = root + state->group_copy;
    // The group of a triangle object becomes a mesh group that lends the
    // source group's mesh for the write of the copy.
    if (rec_subtype(entity) == ICSURF && get_record_word26_ptr(group) != 0 &&
        get_record_word26_ptr(list) == 0) {
      set_record_subtype(list, ICKTXT);
      set_record_word26_ptr(list, get_record_word26_ptr(group));
    }
  }
  if (lv == LEVEL_SUBOBJECT) {
    if (state->source_object != object || state->object_copy < 0) {
      int32_t* o = lastinsert(list, root, object_h.data());
      if (!o) return 0;
      state->source_object = object;
      state->object_copy = o - root;
    }
    list = root + state->object_copy;
  } else if (lv == LEVEL_GROUP) {
    state->source_group = nullptr;
    state->group_copy = -1;
  }
  const int32_t* src = entity;
  int32_t* last = nullptr;
  while (src < end) {
    // lastinsert copies the words as they are: a mesh group copied whole
    // keeps its handle, lent like the header copies'.
    last = lastinsert(list, root, src);
    if (!last) return 0;
    // Mesh objects carry their box: away from the model's mesh it cannot be
    // measured (the array paste steps by the clipboard's box).
    walk_tree(const_cast<int32_t*>(src), [&](int32_t* r) {
      float b[6];
      if (rec_subtype(r) == ICSURF && !get_record_cached_bbox(r, b) &&
          mesh_subobject_bounds(r, b, b + 3))
        set_record_cached_bbox(last + (r - src), b);
    });
    src = rec_end(src);
  }
  state->last = last - root;
  return 1;
}

namespace {

// Empties the clipboard and deletes its file.
void clipboard_start(ClipboardRecord* clip) {
  clip->buffer.clear();
  if (!clip->file.empty()) {
    std::error_code ec;
    std::filesystem::remove(clip->file, ec);
    clip->file.clear();
  }
}

// Writes the copy buffer to a new clipboard file; the handles the copy
// borrowed go back. 1 on success, else no file is left.
int clipboard_write_file(ClipboardRecord* clip) {
  entity_reset_list_ids(clip->buffer.data());
  clear_foreign_handles(clip->buffer.data());
  clip->file = make_numbered_path({}, "RVcopypaste", "cvl");
  const int ok = !clip->file.empty() && save_model_with_meshes(clip->buffer.data(), clip->file);
  // The lent handles go back.
  clear_mesh_context_handles(clip->buffer.data());
  if (!ok && !clip->file.empty()) {
    std::error_code ec;
    std::filesystem::remove(clip->file, ec);
    clip->file.clear();
  }
  return ok;
}

}  // namespace

int clipboard_copy_entity(int32_t* entity, ClipboardRecord* clip) {
  if (!clip || !model_buffer || !in_model(entity)) return 0;
  clipboard_start(clip);
  clip->level = level_of(entity);
  ClipboardInsertState state;
  if (!clipboard_add_entity(entity, &clip->buffer, &state, copy_words(entity))) {
    clip->buffer.clear();
    return 0;
  }
  return clipboard_write_file(clip);
}

int clipboard_copy(int32_t* entity, ClipboardRecord* clip) {
  if (!clip || !model_buffer) return 0;
  clipboard_start(clip);
  std::size_t hint = 0;
  clip->level = copy_level(entity, &hint);

  std::string file_name;
  bool flag_b = false;
  ClipboardInsertState state;
  for (int32_t* e : copy_entities(entity)) {
    if (!in_model(e)) continue;
    if (level_of(e) == LEVEL_OBJECT && rec_subtype(e) == FILE_NAME) continue;
    if (e == model_buffer) {
      clipboard_add_entity(e, &clip->buffer, &state, hint);
      break;
    }
    int32_t* group = model_group_of(e);
    if (file_name.empty()) file_name = entity_get_filename(e);
    if (group && get_record_word22_bit1(group)) flag_b = true;
    if (!clipboard_add_entity(e, &clip->buffer, &state, hint)) {
      clip->buffer.clear();
      return 0;
    }
  }
  if (clip->buffer.empty()) return 0;
  name_top_records(&clip->buffer, file_name, flag_b);
  return clipboard_write_file(clip);
}

int copy_visible_objects(int32_t* entity, CollectedCopy* copy) {
  if (!copy || !model_buffer) return 0;
  copy->buffer.clear();
  std::size_t hint = 0;
  copy->level = copy_level(entity ? entity : model_buffer, &hint);
  std::vector<int32_t*> objects;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (level_of(g) != LEVEL_GROUP) return true;
    rec_for_each_child(g, [&](int32_t* o) {
      if (level_of(o) == LEVEL_OBJECT && rec_subtype(o) != FILE_NAME && !is_companion(o) &&
          (entity_get_draw_flags(o, 0) & DRAW_VISIBLE)) {
        objects.push_back(o);
        hint += copy_words(o);
      }
      return true;
    });
    return true;
  });
  if (objects.empty()) return 0;
  std::string file_name;
  bool flag_b = false;
  ClipboardInsertState state;
  // Records of the model do not move while the copy is built.
  for (int32_t* o : objects) {
    int32_t* group = model_group_of(o);
    if (file_name.empty()) file_name = entity_get_filename(o);
    if (group && get_record_word22_bit1(group)) flag_b = true;
    if (!clipboard_add_entity(o, &copy->buffer, &state, hint)) {
      copy->buffer.clear();
      return 0;
    }
  }
  name_top_records(&copy->buffer, file_name, flag_b);
  return 1;
}

// ---- Paste ---------------------------------------------------------------------

namespace {

// Whether the 3 x 4 matrix mirrors (its 3 x 3 part has a negative
// determinant): what it moves comes out inside out.
bool mirrors(const float m[12]) {
  const double d = double{m[0]} * (double{m[5]} * m[10] - double{m[6]} * m[9]) -
                   double{m[1]} * (double{m[4]} * m[10] - double{m[6]} * m[8]) +
                   double{m[2]} * (double{m[4]} * m[9] - double{m[5]} * m[8]);
  return d < 0;
}

// After a mirroring move: the corner order of a clipboard object (a
// polyhedron's point lists, a mesh object's triangles in group g's mesh)
// reversed, so that its faces point out again.
void reverse_object_faces(int32_t* g, int32_t* o) {
  if (rec_subtype(o) == POLYHD) {
    reverse_record_points(o);
  } else if (rec_subtype(o) == ICSURF && context_of(g)) {
    reverse_mesh_part(g, get_record_word34(o));
  }
}

// The objects at the given word offsets of the clipboard's tree that are grid
// surfaces turned over after a mirroring move, the last first: a turned
// surface moves only the records behind it.
void turn_mirrored_surfaces(ClipboardRecord* clip, std::vector<std::ptrdiff_t> offsets) {
  std::sort(offsets.begin(), offsets.end(), std::greater<>());
  for (std::ptrdiff_t off : offsets) turn_grid_surface_in_buffer(clip->buffer, off);
}

}  // namespace

void paste_place_objects(ClipboardRecord* clip, const float point[3], const float direction[3],
                         int mode, float offset) {
  if (!clip || clip->buffer.empty() || !point || !direction) return;
  int32_t* root = clip->buffer.data();
  std::vector<std::ptrdiff_t> mirrored;
  for (int32_t* g : rec_children(root)) {
    const std::vector<int32_t*> objects = rec_children(g);
    for (int32_t* o : objects) {
      if (level_of(o) != LEVEL_OBJECT) continue;
      // A mesh object's triangles move with it.
      const bool mesh = rec_subtype(o) == ICSURF && context_of(g);
      bool turned = false;
      const auto move = [&](const float m[12]) {
        transform_record_3d(o, m);
        if (mesh) transform_mesh_part(g, get_record_word34(o), m);
        if (mirrors(m)) {
          reverse_object_faces(g, o);
          turned = !turned;
        }
      };
      int32_t* ref_rec = objects.size() == 1 ? o : g;
      float ref[3] = {0, 0, 0};
      if (mode) {
        get_record_vector23(ref_rec, ref, 3);
      } else {
        float box[6];
        if (get_record_bbox3d(ref_rec, box, 1)) {
          ref[0] = (box[0] + box[3]) / 2;
          ref[1] = (box[1] + box[4]) / 2;
          ref[2] = box[2] + offset;
        }
      }
      float d[3] = {direction[0], direction[1], direction[2]};
      normalize3d(d);
      if (d[2] < 0) {
        for (float& v : d) v = -v;
        // Mirror in Z about the reference point.
        float m[12];
        set_identity_3x4(m);
        translate_matrix_3x4(m, -ref[0], -ref[1], -ref[2]);
        float s[12];
        set_identity_3x4(s);
        scale_matrix_3x4(s, 1, 1, -1);
        multiply_matrix_3x4(m, s);
        translate_matrix_3x4(m, ref[0], ref[1], ref[2]);
        move(m);
      }
      // Reference point to the origin, Z onto the direction, origin to point.
      const float origin[3] = {0, 0, 0};
      float to_z[12], from_z[12];
      make_axis_alignment_matrices(origin, d, to_z, from_z);
      float m[12];
      set_identity_3x4(m);
      translate_matrix_3x4(m, -ref[0], -ref[1], -ref[2]);
      multiply_matrix_3x4(m, from_z);
      translate_matrix_3x4(m, point[0], point[1], point[2]);
      move(m);
      set_record_vector23(o, point[0], point[1], point[2]);
      if (turned) mirrored.push_back(o - root);
    }
  }
  turn_mirrored_surfaces(clip, std::move(mirrored));
}

namespace {

// What one paste inserted into the model, as word offsets of model_buffer
// (records behind an insertion point move: the inserters shift them).
struct Inserted {
  std::vector<std::ptrdiff_t> offsets;
  void shifted(std::ptrdiff_t at, std::ptrdiff_t words) {
    for (std::ptrdiff_t& r : offsets)
      if (r >= at) r += words;
  }
  void add(const int32_t* r) { offsets.push_back(r - model_buffer); }
  // The record at `at` (words long) went again.
  void removed(std::ptrdiff_t at, std::ptrdiff_t words) {
    std::erase(offsets, at);
    for (std::ptrdiff_t& r : offsets)
      if (r > at) r -= words;
  }
  int32_t* last() const { return offsets.empty() ? nullptr : model_buffer + offsets.back(); }
};

// Inserts a copy of src after pos (or as list's first child when pos is
// null) in the model; records already inserted behind that point follow.
int32_t* insert_after(int32_t* pos, int32_t* list, const int32_t* src, Inserted& done,
                      uint32_t stamp) {
  int32_t* r = pos ? nextinsert(pos, model_buffer, src) : firstinsert(list, model_buffer, src);
  if (!r) return nullptr;
  done.shifted(r - model_buffer, rec_totlen(r));
  set_record_word77(r, static_cast<int32_t>(stamp));
  done.add(r);
  return r;
}

int32_t* append_to_root(const int32_t* src, Inserted& done, uint32_t stamp) {
  int32_t* r = lastinsert(nullptr, model_buffer, src);
  if (!r) return nullptr;
  set_record_word77(r, static_cast<int32_t>(stamp));
  done.add(r);
  return r;
}

// The clipboard's ICKTXT groups that went into the model whole: their
// handles belong to the model's copies now.
void hand_over(int32_t* clip_group) { set_record_word26_ptr(clip_group, 0); }

// Inserts the objects of a clipboard group (not its FILE_NAME record) into
// the model group `target` after `after` (its last child when null; as first
// child of an empty group). Mesh data moves with them (merge or relink).
// 1, or 0 when a mesh could not be moved (nothing of the group stays then).
int insert_group_objects(int32_t* target, int32_t* after, int32_t* cg, Inserted& done,
                         uint32_t stamp) {
  const bool meshes = holds_icsurf(cg) && context_of(cg);
  if (meshes && rec_subtype(target) == ICKTXT && !after && g_mesh_ops.merge_mesh_groups) {
    const std::ptrdiff_t before = rec_totlen(target);
    const int kept = count_child_records(target);
    if (!g_mesh_ops.merge_mesh_groups(target, cg)) return 0;
    done.shifted(target - model_buffer + 1, rec_totlen(target) - before);
    int n = 0;
    rec_for_each_child(target, [&](int32_t* c) {
      if (++n > kept) set_record_word77(c, static_cast<int32_t>(stamp));
      return true;
    });
    done.add(target);
    return 1;
  }
  if (meshes && !g_mesh_ops.relink_mesh_objects) return 0;
  if (!after) after = rec_datalen(target) > 0 ? get_last_child(target) : nullptr;
  std::vector<int32_t*> objects;
  const std::ptrdiff_t target_off = target - model_buffer;
  for (int32_t* o : rec_children(cg)) {
    if (rec_subtype(o) == FILE_NAME) continue;
    int32_t* r = insert_after(after, model_buffer + target_off, o, done, stamp);
    if (!r) return 0;
    objects.push_back(r);
    after = r;
  }
  if (meshes && !g_mesh_ops.relink_mesh_objects(model_buffer + target_off, cg, objects)) {
    // Objects without their triangles do not stay: the last first, each
    // without a face number first so that the deletion takes no triangles
    // of the target's faces along.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
      if (rec_subtype(*it) == ICSURF) set_record_word34(*it, -1);
      const std::ptrdiff_t at = *it - model_buffer;
      const std::ptrdiff_t words = rec_totlen(*it);
      if (delete_record(*it, model_buffer)) done.removed(at, words);
    }
    return 0;
  }
  return 1;
}

// The sub-records of the objects of a clipboard group go into the model
// object `target`: after `after`, or as its first child, then each after
// the last.
int insert_sub_records(int32_t* target, int32_t* after, int32_t* cg, Inserted& done,
                       uint32_t stamp) {
  const std::ptrdiff_t target_off = target - model_buffer;
  for (int32_t* o : rec_children(cg)) {
    if (rec_subtype(o) == FILE_NAME) continue;
    for (int32_t* s : rec_children(o)) {
      int32_t* r = insert_after(after, model_buffer + target_off, s, done, stamp);
      if (!r) return 0;
      after = r;
    }
  }
  return 1;
}

bool group_holds_surface(int32_t* cg) {
  bool found = false;
  rec_for_each_child(cg, [&](int32_t* o) {
    found = is_surface_like_record(o);
    return !found;
  });
  return found;
}

bool first_object_has_surface_child(int32_t* cg) {
  int32_t* first = nullptr;
  rec_for_each_child(cg, [&](int32_t* o) {
    if (rec_subtype(o) == FILE_NAME) return true;
    first = o;
    return false;
  });
  if (!first) return false;
  int32_t* child = nullptr;
  rec_for_each_child(first, [&](int32_t* c) {
    child = c;
    return false;
  });
  return child && is_surface_like_record(child);
}

}  // namespace

int32_t* clipboard_paste(int32_t* target, ClipboardRecord* clip, int* error, int* grown,
                         const PastePlacement* placement, int no_topology) {
  int dummy_error = 0, dummy_grown = 0;
  if (!error) error = &dummy_error;
  if (!grown) grown = &dummy_grown;
  *grown = 0;
  if (!clip) return nullptr;
  if (!model_buffer) model_block_init();
  const uint32_t stamp = next_modification_stamp(model_buffer, 0);
  if (target && !in_model(target)) return nullptr;
  std::ptrdiff_t target_off = target ? target - model_buffer : 0;

  // The clipboard in memory goes; paste works from the file.
  if (!clip->buffer.empty()) free_owned_meshes(clip->buffer.data());
  clip->buffer.clear();
  if (clip->file.empty() || !load_model_with_meshes(clip->file)) return nullptr;
  const std::size_t words = words_of(work_buffer);
  clip->buffer.assign(words + 100, 0);
  std::memcpy(clip->buffer.data(), work_buffer, words * sizeof(int32_t));
  clear_mesh_context_handles(work_buffer);  // the clipboard copy owns the meshes now
  int32_t* croot = clip->buffer.data();
  clear_foreign_handles(croot);
  rec_for_each_child(croot, [](int32_t* g) {
    prune_unused_parts(g);
    return true;
  });
  // Whatever the clipboard still owns when paste ends is freed.
  struct Release {
    ClipboardRecord* clip;
    ~Release() {
      if (!clip->buffer.empty()) free_owned_meshes(clip->buffer.data());
    }
  } release{clip};

  if (placement && placement->point)
    paste_place_objects(clip, placement->point, placement->direction, placement->mode,
                        placement->offset);
  else if (placement && placement->transform) {
    transform_record_3d(croot, placement->transform);
    // The triangles of the mesh groups move with their records.
    const bool mirrored = mirrors(placement->transform);
    std::vector<std::ptrdiff_t> surfaces;
    rec_for_each_child(croot, [&](int32_t* g) {
      const bool mesh = context_of(g) != nullptr;
      if (mesh) transform_mesh_group(g, placement->transform);
      if (!mirrored) return true;
      if (mesh) reverse_mesh_group(g);
      rec_for_each_child(g, [&](int32_t* o) {
        if (level_of(o) == LEVEL_OBJECT && rec_subtype(o) == POLYHD) reverse_object_faces(g, o);
        if (level_of(o) == LEVEL_OBJECT) surfaces.push_back(o - croot);
        return true;
      });
      return true;
    });
    turn_mirrored_surfaces(clip, std::move(surfaces));
  }
  // Surfaces turned over after a mirror may have moved or grown the copy.
  croot = clip->buffer.data();
  const std::size_t clip_words = std::max(words, words_of(croot));

  const std::size_t model_words = words_of(model_buffer);
  if (model_buffer_capacity < clip_words + model_words + 100) {
    int32_t* keep = model_buffer + target_off;
    grow_model_buffer_or_exit(&keep, &model_buffer, 2 * (clip_words + model_words + 100));
    *grown = 1;
  }
  target = target ? model_buffer + target_off : model_buffer;

  const int32_t level = clip->level;
  const int32_t tlv = level_of(target);
  Inserted done;
  std::vector<int32_t*> groups = rec_children(croot);
  if ((tlv == LEVEL_OBJECT || tlv == LEVEL_SUBOBJECT) && level == LEVEL_ROOT) {
    *error = kPasteRootToLeaf;
    return nullptr;
  }
  if (tlv == LEVEL_SUBOBJECT && level == LEVEL_GROUP) {
    *error = kPasteLevel;
    return nullptr;
  }
  // Objects with triangles that would leave their clipboard group need the
  // mesh operations; without them nothing is pasted.
  if (tlv >= LEVEL_GROUP && !(tlv == LEVEL_GROUP && level <= LEVEL_GROUP) &&
      !g_mesh_ops.relink_mesh_objects) {
    const bool mergeable = tlv == LEVEL_GROUP && rec_subtype(target) == ICKTXT &&
                           g_mesh_ops.merge_mesh_groups;
    for (int32_t* g : groups)
      if (holds_icsurf(g) && context_of(g) && !mergeable) return nullptr;
  }
  // Groups of the model that received records (topology update, file name).
  std::vector<std::ptrdiff_t> receivers;

  if (tlv == LEVEL_ROOT) {
    for (int32_t* g : groups) {
      if (!append_to_root(g, done, stamp)) return nullptr;
      hand_over(g);
    }
    if (level == LEVEL_OBJECT) receivers = done.offsets;
  } else if (tlv == LEVEL_GROUP && level <= LEVEL_GROUP) {
    int32_t* after = target;
    for (int32_t* g : groups) {
      after = insert_after(after, nullptr, g, done, stamp);
      if (!after) return nullptr;
      hand_over(g);
    }
  } else if (tlv == LEVEL_GROUP || (tlv == LEVEL_OBJECT && level <= LEVEL_OBJECT)) {
    if (tlv == LEVEL_OBJECT && level == LEVEL_ROOT) {
      *error = kPasteRootToLeaf;
      return nullptr;
    }
    int32_t* group = tlv == LEVEL_GROUP ? target : find_parent_record(target, model_buffer);
    if (!group) return nullptr;
    const std::ptrdiff_t group_off = group - model_buffer;
    // After the target object and its companions.
    int32_t* after = nullptr;
    if (tlv == LEVEL_OBJECT) {
      const int32_t* end = companions_end(target, group);
      after = target;
      while (rec_end(after) != end) after = rec_end(after);
    }
    for (int32_t* g : groups) {
      group = model_buffer + group_off;
      if (!insert_group_objects(group, after, g, done, stamp)) return nullptr;
      if (after && done.last()) after = done.last();
    }
    receivers.push_back(group_off);
  } else if (tlv == LEVEL_OBJECT) {  // clipboard level 3
    int32_t* after = target;
    for (int32_t* g : groups) {
      target = model_buffer + target_off;
      const bool objects = is_surface_like_record(target) ||
                           (is_plain_curve_record(target) && first_object_has_surface_child(g));
      if (objects) {
        int32_t* group = find_parent_record(target, model_buffer);
        if (!insert_group_objects(group, after, g, done, stamp)) return nullptr;
      } else {
        if (!insert_sub_records(target, after == target ? nullptr : after, g, done, stamp))
          return nullptr;
      }
      if (done.last()) after = done.last();
    }
    receivers.push_back(find_parent_record(model_buffer + target_off, model_buffer) - model_buffer);
  } else if (tlv == LEVEL_SUBOBJECT) {
    if (level == LEVEL_ROOT || level == LEVEL_GROUP) {
      *error = level == LEVEL_ROOT ? kPasteRootToLeaf : kPasteLevel;
      return nullptr;
    }
    int32_t* object = find_parent_record(target, model_buffer);
    if (!object) return nullptr;
    const std::ptrdiff_t object_off = object - model_buffer;
    int32_t* after = target;
    for (int32_t* g : groups) {
      object = model_buffer + object_off;
      const bool objects = is_surface_like_record(object) ||
                           (is_plain_curve_record(object) && group_holds_surface(g));
      if (objects) {
        int32_t* group = find_parent_record(object, model_buffer);
        if (!insert_group_objects(group, object, g, done, stamp)) return nullptr;
      } else {
        for (int32_t* o : rec_children(g)) {
          if (rec_subtype(o) == FILE_NAME) continue;
          for (int32_t* s : rec_children(o)) {
            after = insert_after(after, nullptr, s, done, stamp);
            if (!after) return nullptr;
          }
        }
      }
    }
    receivers.push_back(find_parent_record(model_buffer + object_off, model_buffer) -
                        model_buffer);
  } else {
    return nullptr;
  }

  // File name and flag of the target group.
  const bool into_group = tlv != LEVEL_ROOT && (level >= LEVEL_OBJECT ||
                                                 (tlv == LEVEL_OBJECT && level >= LEVEL_GROUP));
  if (into_group && !groups.empty() && !receivers.empty()) {
    int32_t* cg = groups.front();
    const bool cg_flag = get_record_word22_bit1(cg) != 0;
    std::string name;
    rec_for_each_child(cg, [&](int32_t* c) {
      if (rec_subtype(c) != FILE_NAME) return true;
      name = entity_get_filename(cg);
      return false;
    });
    int32_t* tg = model_buffer + receivers.front();
    if (!get_record_word22_bit1(tg) && cg_flag) set_record_word22_bit1(tg, 1);
    if (!name.empty() && !has_file_name_child(tg)) {
      std::size_t n = 0;
      const std::ptrdiff_t first_child = receivers.front() + rec_headlen(tg);
      if (add_filename_record(&tg, model_buffer, name, &n))
        done.shifted(first_child, static_cast<std::ptrdiff_t>(n));
    }
  }
  // Mesh topology of the groups that received records.
  const bool topology = !no_topology && ((tlv <= LEVEL_GROUP && level == LEVEL_OBJECT) ||
                                         (tlv == LEVEL_OBJECT && (level == LEVEL_GROUP ||
                                                                  level == LEVEL_OBJECT)));
  if (topology)
    for (std::ptrdiff_t off : receivers) {
      int32_t* g = model_buffer + off;
      if (rec_subtype(g) != ICKTXT) continue;
      float box[6];
      if (!get_record_bbox3d(g, box, 0)) {
        box[0] = box[1] = box[2] = -3.4028235e38f;
        box[3] = box[4] = box[5] = 3.4028235e38f;
      }
      if (!icktxt_update_topology(g, box)) return nullptr;
    }

  int32_t* result = nullptr;
  for (std::ptrdiff_t off : done.offsets)
    if (!is_interset_or_texture_space(model_buffer + off)) result = model_buffer + off;
  if (!result) result = done.last();
  if (!result) *error = kPasteEmpty;
  else set_root_last_stamp(model_buffer, stamp);
  return result;
}

// ---- Copy All ------------------------------------------------------------------

int32_t* copy_all(int32_t* entity, ClipboardRecord* clip, int visible_only, int* error) {
  int dummy = 0;
  if (!error) error = &dummy;
  int32_t* tree = entity && in_model(entity) ? entity : model_buffer;
  if (!tree) {
    *error = kPasteKind;
    return nullptr;
  }
  std::vector<int32_t> col(static_cast<std::size_t>(get_header_length_for_subtype(COLLECTION)) + 16, 0);
  init_record(col.data(), NODE, COLLECTION);
  std::string file_name;
  bool flag_b = false, first_group = true;
  const auto append = [&](const int32_t* src) {
    const std::size_t used = words_of(col.data());
    if (col.size() < used + words_of(src)) col.resize((used + words_of(src)) * 3 / 2, 0);
    lastinsert(col.data(), col.data(), src);
  };
  std::function<void(int32_t*)> visit = [&](int32_t* rec) {
    rec_for_each_child(rec, [&](int32_t* c) {
      const int32_t lv = level_of(c);
      if (lv == LEVEL_GROUP) {
        if (first_group) {
          file_name = entity_get_filename(c);
          flag_b = get_record_word22_bit1(c) != 0;
          first_group = false;
        }
        visit(c);
        return true;
      }
      const bool kind = rec_subtype(c) == POLYHD || get_record_maintype(c) == SURFACE;
      if (kind && rec_subtype(c) != FILE_NAME && record_is_displayed(c) &&
          (!visible_only || (entity_get_draw_flags(c, 0) & DRAW_VISIBLE))) {
        append(c);
        for (const int32_t* p = rec_end(c);
             within(p, rec) && get_record_maintype(p) == LINESET; p = rec_end(p))
          if (rec_subtype(p) == INTERSET2 || rec_subtype(p) == TEXTURE_SPACE) append(p);
      } else if (rec_listtype(c) == NODE && lv < LEVEL_OBJECT) {
        visit(c);
      }
      return true;
    });
  };
  if (level_of(tree) == LEVEL_ROOT || level_of(tree) == LEVEL_GROUP) visit(tree);
  if (rec_datalen(col.data()) == 0) {
    *error = kPasteKind;
    return nullptr;
  }
  set_record_name(col.data(), interface_text(visible_only ? IDS_COPY_VISIBLE_NAME : IDS_COPY_ALL_NAME,
                                             visible_only ? "VISIBLE" : "ALL")
                                  .c_str());
  if (clip) {
    std::vector<int32_t> buf(static_cast<std::size_t>(rec_headlen(model_buffer)) + col.size() + 16, 0);
    copy_record_header(buf.data(), model_buffer);
    lastinsert(buf.data(), buf.data(), col.data());
    clip->buffer = std::move(buf);
    return clip->buffer.data() + rec_headlen(clip->buffer.data());
  }
  // Into the model, hidden.
  const std::size_t model_words = words_of(model_buffer);
  const std::size_t col_words = words_of(col.data());
  if (model_words + col_words + 1000 > model_buffer_capacity) {
    grow_model_buffer_or_exit(nullptr, &model_buffer, 2 * (model_words + col_words) + 2000);
    grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, model_buffer_capacity / 2);
  }
  bool triangles = false;
  if (rec_subtype(col.data()) == ICKTXT) {
    set_record_word26_ptr(col.data(), 0);
    set_record_subtype(col.data(), GROUP);
    triangles = true;
  }
  rec_for_each_child(col.data(), [&](int32_t* c) {
    if (rec_subtype(c) == ICSURF) {
      set_record_subtype(c, POLYHD);
      triangles = true;
    }
    return true;
  });
  if (triangles) MsgBoxOk(interface_text(IDS_TR_SRF_NO_COPY_ALL,
                                         "Triangle surfaces can not be copied with Copy All command")
                              .c_str());
  walk_tree(col.data(), [](int32_t* r) { set_record_display_state(r, 0); });
  int32_t* g = lastinsert(nullptr, model_buffer, col.data());
  if (!g) return nullptr;
  if (flag_b) set_record_word22_bit1(g, 1);
  if (!file_name.empty()) add_filename_record(&g, model_buffer, file_name, nullptr);
  return g;
}

// ---- Delete --------------------------------------------------------------------

int selection_delete() {
  std::vector<int32_t*> list;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (int32_t* e = model_node_entity(n)) list.push_back(e);
  std::sort(list.begin(), list.end(), std::greater<int32_t*>());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  int ok = 1;
  float box[6];
  const auto reset = [&] {
    box[0] = box[1] = box[2] = 3.4028235e38f;
    box[3] = box[4] = box[5] = -3.4028235e38f;
  };
  reset();
  std::less<const int32_t*> lt;
  for (std::size_t i = 0; i < list.size(); ++i) {
    int32_t* e = list[i];
    if (!in_model(e) || e == model_buffer) continue;
    // An entity inside one deleted before (an ancestor lies at a lower
    // address and comes later) is still there; one inside an entity deleted
    // earlier in this loop cannot be, since higher addresses go first.
    int32_t* parent = find_parent_record(e, model_buffer);
    if (!parent) continue;
    if (is_surface_like_record(e)) {
      float b[6];
      if (get_record_bbox3d(e, b, 0))
        for (int a = 0; a < 3; ++a) {
          box[a] = std::min(box[a], b[a]);
          box[a + 3] = std::max(box[a + 3], b[a + 3]);
        }
      const int32_t* end = companions_end(e, parent);
      const std::ptrdiff_t extra = end - rec_end(e);
      // The companions first (they lie behind e), then e itself.
      std::ptrdiff_t left = extra;
      while (left > 0) {
        int32_t* c = rec_end(e);
        left -= rec_totlen(c);
        delete_record(c, model_buffer);
      }
      delete_record(e, model_buffer);
      const bool last = i + 1 == list.size();
      if (last || lt(list[i + 1], parent) || !within(list[i + 1], parent)) {
        if (rec_subtype(parent) == ICKTXT && !icktxt_update_topology(parent, box)) ok = 0;
        reset();
      }
    } else if (entity_is_inter_curve(e) || entity_is_texture_box(e)) {
      const int n = entity_is_inter_curve(e) ? count_inter_children(parent)
                                             : count_texture_boxes(parent);
      delete_record(n == 1 ? parent : e, model_buffer);
    } else {
      delete_record(e, model_buffer);
    }
  }
  model_list_free();
  return ok;
}

int delete_selected_or_current(ModelNode* node) {
  if (selection_is_multiple()) return selection_delete();
  return model_list_delete(node);
}

// ---- Clones --------------------------------------------------------------------

void clipboard_record_clone(std::unique_ptr<ClipboardRecord>* out, const ClipboardRecord& rec) {
  if (!out) return;
  auto clone = std::make_unique<ClipboardRecord>();
  std::copy(std::begin(rec.document_words), std::end(rec.document_words), clone->document_words);
  if (!rec.buffer.empty()) {
    const std::size_t used = words_of(rec.buffer.data());
    clone->buffer.assign(2 * used, 0);
    std::copy(rec.buffer.begin(), rec.buffer.begin() + static_cast<std::ptrdiff_t>(used),
              clone->buffer.begin());
    clear_mesh_context_handles(clone->buffer.data());  // a clone never shares a mesh
  }
  clone->level = rec.level;
  clone->file = rec.file;
  clone->document_word9 = rec.document_word9;
  *out = std::move(clone);
}

void clipboard_record_free_clone(std::unique_ptr<ClipboardRecord>* slot) {
  if (slot) slot->reset();
}
