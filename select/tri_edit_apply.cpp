#include "select/tri_edit_apply.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_results.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "core/geometry.h"
#include "core/tree_edit.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/triangle_topology.h"

namespace {

constexpr int32_t kLongFaceHeader = 17;

// One new object of the output: its POLYHD record with the FACEs made so far.
struct TriEditOutputSlot {
  std::ptrdiff_t source = -1;      // separation: the object the triangles came from
  std::vector<int32_t> object;     // POLYHD record
  int faces = 0;
  std::vector<int32_t> texture;    // copy of a TEXTURE_SPACE record, or empty
  std::ptrdiff_t texture_at = -1;  // the model's TEXTURE_SPACE it copies (nothing moves while slots fill)
  int32_t number = 0;
};

std::vector<int32_t> header(int32_t listtype, int32_t subtype) {
  std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(h.data(), listtype, subtype);
  return h;
}

std::vector<int32_t> new_face() {
  std::vector<int32_t> f(kLongFaceHeader + 9, 0);
  init_record(f.data(), POLYG3, FACE);
  f[W_HEADLEN] = kLongFaceHeader;
  f[W_DATALEN] = 9;
  return f;
}

std::vector<int32_t> copy_of(const int32_t* rec) {
  return rec ? std::vector<int32_t>(rec, rec + rec_totlen(rec)) : std::vector<int32_t>{};
}

// Compared with the model's record the slot copied, whose group names an
// unnamed space.
bool textures_match(const TriEditOutputSlot& slot, const int32_t* tex) {
  if (slot.texture.empty() || !tex) return slot.texture.empty() && !tex;
  const int32_t* own = slot.texture_at >= 0 ? model_record_at(slot.texture_at) : slot.texture.data();
  return texture_spaces_equal(own, tex) != 0;
}

TriEditOutputSlot& new_slot(std::vector<TriEditOutputSlot>& slots, int32_t number, const int32_t* tex) {
  TriEditOutputSlot s;
  s.number = number;
  s.texture = copy_of(tex);
  s.texture_at = tex ? model_offset_of(tex) : -1;
  s.object = header(NODE, POLYHD);
  set_default_draw_flags(s.object.data());
  set_record_word20(s.object.data(), 2);
  entity_set_color_index(2, s.object.data());
  set_record_word34(s.object.data(), number);
  slots.push_back(std::move(s));
  return slots.back();
}

void append_face(TriEditOutputSlot& slot, const std::vector<int32_t>& face) {
  slot.object.insert(slot.object.end(), face.begin(), face.end());
  slot.object[W_DATALEN] += static_cast<int32_t>(face.size());
  ++slot.faces;
}

// The POLYHD holding a FACE, or the ICSURF object itself.
int32_t* source_object(const TriEditPick& p) {
  int32_t* rec = tri_edit_pick_record(p);
  if (!rec) return nullptr;
  return p.kind == kTriPickFace ? entity_owner(rec) : rec;
}

// A FACE copied from a selected triangle (its corners, corner colours, (u, v)
// pairs and colour).
std::vector<int32_t> face_of_entry(const TriEditPick& e) {
  std::vector<int32_t> f = new_face();
  float c[3][3] = {};
  tri_edit_entry_corners(e, c);
  trirec_set_corners(f.data(), &c[0][0]);
  float rgb[3][3], uv[6] = {};
  if (e.kind == kTriPickMesh) {
    const TopoTriangle* t = tri_pick_triangle(e);
    if (!t) return f;
    toptri_get_corner_colors(t, rgb);
    if (const TexCorners* tex = toptri_tex(t)) std::copy(tex->uv, tex->uv + 6, uv);
    const float mean[3] = {(rgb[0][0] + rgb[1][0] + rgb[2][0]) / 3, (rgb[0][1] + rgb[1][1] + rgb[2][1]) / 3,
                           (rgb[0][2] + rgb[1][2] + rgb[2][2]) / 3};
    entity_set_color(f.data(), mean);
  } else {
    const int32_t* face = tri_edit_pick_record(e);
    trirec_get_vertex_colors(face, rgb);
    trirec_get_uvs(face, uv);
    f[W_COLOUR] = face[W_COLOUR];
  }
  trirec_set_vertex_colors(f.data(), rgb);
  trirec_set_uvs(f.data(), uv);
  return f;
}

// The slot a separated triangle goes to: the source's own, else one without
// texture for an untextured triangle, else one of an equal texture space.
int tri_edit_output_add(std::vector<TriEditOutputSlot>& slots, const TriEditPick& e, int32_t* running) {
  const int32_t* src = source_object(e);
  const std::ptrdiff_t src_at = model_offset_of(src);
  const int32_t* tex = object_texture_space(src);
  TriEditOutputSlot* slot = nullptr;
  for (TriEditOutputSlot& s : slots)
    if (s.source == src_at || textures_match(s, tex)) {
      slot = &s;
      break;
    }
  if (!slot) {
    slot = &new_slot(slots, ++*running, tex);
    slot->source = src_at;
  }
  append_face(*slot, face_of_entry(e));
  return slot->number;
}

// The group record of the output: slot by slot its POLYHD, then its texture
// space copy.
std::vector<int32_t> output_group(std::vector<TriEditOutputSlot>& slots, const char* name) {
  std::vector<int32_t> g = header(NODE, GROUP);
  set_default_draw_flags(g.data());
  set_record_name(g.data(), name);
  float front[3] = {1.0f, 0.5f, 1.0f};
  if (tri_edit_services().front_colour) tri_edit_services().front_colour(front);
  entity_set_color(g.data(), front);
  for (TriEditOutputSlot& s : slots) {
    stamp_record_modified(s.object.data(), 0);
    g.insert(g.end(), s.object.begin(), s.object.end());
    g.insert(g.end(), s.texture.begin(), s.texture.end());
  }
  g[W_DATALEN] = static_cast<int32_t>(g.size()) - rec_headlen(g.data());
  return g;
}

// Appends the group's children to the receiving group (offset), or the whole
// group at the end of the ROOT (receiving -1). The receiving group's offset,
// or -1.
std::ptrdiff_t place_output(const std::vector<int32_t>& g, std::ptrdiff_t receiving) {
  model_buffer_make_room(g.size(), nullptr);
  if (receiving < 0) {
    const std::ptrdiff_t end = rec_totlen(model_buffer);
    int32_t* at = lastinsert(nullptr, model_buffer, g.data());
    if (!at) return -1;
    set_group_word20(at, 0);
    model_nodes_shift_pointers(model_list_head, model_buffer + end, static_cast<std::ptrdiff_t>(g.size()));
    return at - model_buffer;
  }
  int32_t* list = model_buffer + receiving;
  const std::ptrdiff_t end = receiving + rec_totlen(list);
  const int32_t* first = g.data() + rec_headlen(g.data());
  const std::size_t n = g.size() - static_cast<std::size_t>(rec_headlen(g.data()));
  if (n > 0) {
    if (!insert_record_words(rec_end(list), list, model_buffer, first, static_cast<int32_t>(n))) return -1;
    model_nodes_shift_pointers(model_list_head, model_buffer + end, static_cast<std::ptrdiff_t>(n));
  }
  set_group_word20(model_buffer + receiving, 0);
  return receiving;
}

// Converts each POLYHD child of the group into a face of its topology.
bool convert_children(std::ptrdiff_t group_at, int update) {
  std::ptrdiff_t last = -1;
  for (;;) {
    int32_t* group = model_buffer + group_at;
    int32_t* poly = nullptr;
    rec_for_each_child(group, [&](int32_t* c) {
      if (rec_subtype(c) == POLYHD && rec_datalen(c) > 0) poly = c;
      return !poly;
    });
    // Done, or a record the conversion leaves as it is.
    if (!poly || poly - model_buffer == last) return true;
    last = poly - model_buffer;
    if (!ensure_icktxt(poly, group, ICKTXT_FACE_COLOURS, update)) {
      MsgBoxOk(kTriEditConversionFailed);
      return false;
    }
  }
}

int32_t* current_object() { return current_node ? model_node_entity(current_node) : nullptr; }

// The level-1 group above a record of level 1 to 3; null for the ROOT or
// anything outside the model.
int32_t* level1_group(int32_t* rec) {
  for (int guard = 0; rec && guard < 4; ++guard) {
    const int32_t depth = get_record_listdepth(rec);
    if (depth == LEVEL_GROUP) return rec;
    if (depth < LEVEL_GROUP || depth > LEVEL_SUBOBJECT) return nullptr;
    int32_t* owner = entity_owner(rec);
    if (owner == rec) return nullptr;
    rec = owner;
  }
  return nullptr;
}

bool group_holds_polyhd(const int32_t* group) {
  bool any = false;
  rec_for_each_child(group, [&](const int32_t* c) {
    any = rec_subtype(c) == POLYHD;
    return !any;
  });
  return any;
}

// The POLYHD minus its selected FACEs (offsets in faces), in its place; the
// words it grew by (negative: shrank). False when it could not be replaced.
bool tri_edit_rebuild_object(std::ptrdiff_t object_at, const std::vector<std::ptrdiff_t>& faces,
                             std::ptrdiff_t* grown) {
  int32_t* obj = model_buffer + object_at;
  std::vector<int32_t> work(obj, obj + rec_headlen(obj));
  work[W_DATALEN] = 0;
  rec_for_each_child(obj, [&](int32_t* c) {
    if (!std::binary_search(faces.begin(), faces.end(), c - model_buffer))
      work.insert(work.end(), c, c + rec_totlen(c));
    return true;
  });
  work[W_DATALEN] = static_cast<int32_t>(work.size()) - rec_headlen(work.data());
  const std::ptrdiff_t end = object_at + rec_totlen(obj);
  const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(work.size()) - rec_totlen(obj);
  *grown = 0;
  if (!replace_record(obj, model_buffer, work.data())) return false;
  if (delta) model_nodes_shift_pointers(model_list_head, model_buffer + end, delta);
  *grown = delta;
  return true;
}

// A texture space was added: the view binds its textures again.
void rebind_textures(const std::vector<TriEditOutputSlot>& slots) {
  const auto reset = tri_edit_services().reset_texture_binding;
  if (!reset) return;
  for (const TriEditOutputSlot& s : slots)
    if (!s.texture.empty()) return reset();
}

// The group's box measured again: its objects' cached boxes dropped first.
void refresh_group_box(int32_t* group) {
  rec_for_each_child(group, [](int32_t* c) {
    if (rec_subtype(c) == ICSURF || rec_subtype(c) == POLYHD) invalidate_record_bbox(c);
    return true;
  });
  invalidate_record_bbox(group);
  float box[6];
  get_record_bbox3d(group, box, 0);
}

void mark_touched(int32_t* object) {
  stamp_record_modified(object, 0);
  if (int32_t* g = level1_group(object)) set_group_word20(g, 0);
}

}  // namespace

bool tri_edit_entry_order(const TriEditPick& a, const TriEditPick& b) {
  if (a.record != b.record) return a.record > b.record;
  return a.tri.id > b.tri.id;
}

const int32_t* object_texture_space(const int32_t* object) {
  if (!object) return nullptr;
  int32_t* parent = entity_owner(const_cast<int32_t*>(object));
  if (!parent || parent == object) return nullptr;
  const int32_t* found = nullptr;
  bool after = false;
  rec_for_each_child(parent, [&](const int32_t* c) {
    if (!after) {
      after = c == object;
      return true;
    }
    if (rec_subtype(c) == INTERSET2 || rec_subtype(c) == INTERTMP) return true;
    if (rec_subtype(c) == TEXTURE_SPACE) found = c;
    return false;
  });
  return found;
}

int texture_spaces_equal(const int32_t* a, const int32_t* b) {
  std::vector<const int32_t*> kb;
  rec_for_each_child(b, [&](const int32_t* c) {
    kb.push_back(c);
    return true;
  });
  // An empty name stands for the name of the texture space's owner.
  auto name = [](const int32_t* child, const int32_t* space) {
    std::string n = get_record_name(child);
    if (n.empty())
      if (const char* o = entity_owner_name(const_cast<int32_t*>(space))) n = o;
    return n;
  };
  std::size_t i = 0;
  bool equal = true;
  rec_for_each_child(a, [&](const int32_t* c) {
    if (i >= kb.size()) return equal = false;
    const int32_t* d = kb[i++];
    if (rec_subtype(c) != rec_subtype(d) || get_record_word14(c) != get_record_word14(d)) return equal = false;
    const int32_t number = get_record_word14(c);
    if (number >= 2 && number <= 9) return true;
    if (name(c, a) != name(d, b)) return equal = false;
    return true;
  });
  return equal ? 1 : 0;
}

int32_t* tri_edit_apply(int operation, const TriEditPick* entries, int count) {
  if (!model_buffer || !entries || count <= 0) return nullptr;
  std::vector<TriEditPick> list(entries, entries + count);
  std::stable_sort(list.begin(), list.end(), tri_edit_entry_order);
  list.erase(std::unique(list.begin(), list.end(), tri_pick_same), list.end());
  std::erase_if(list, [](const TriEditPick& e) {
    float c[3][3];
    return (e.kind != kTriPickFace && e.kind != kTriPickMesh) || !tri_edit_entry_corners(e, c);
  });

  // Separation: into the current object's group when that holds only
  // triangle-model faces, else into a new group at the end of the model.
  std::vector<TriEditOutputSlot> slots;
  int32_t running = 0;
  std::ptrdiff_t receiving = -1;
  ModelNode* receiving_node = nullptr;  // the receiving group's node, kept across moves
  if (operation == kTriEditSeparate) {
    int32_t* group = level1_group(current_object());
    if (group && !group_holds_polyhd(group) && rec_subtype(group) == ICKTXT) {
      receiving = group - model_buffer;
      receiving_node = model_node_find(group);
      running = std::max<int32_t>(icktxt_max_face_number(group), 0);
    }
  }

  // Copies first, while every record is where the entries say.
  if (operation == kTriEditSeparate)
    for (const TriEditPick& e : list) tri_edit_output_add(slots, e, &running);

  // Triangle-model faces: out of their topology, or reversed.
  // Groups are kept by their list node where they have one: the rebuilds
  // below move the records after them.
  std::vector<std::ptrdiff_t> groups;
  std::vector<ModelNode*> group_nodes;
  std::vector<std::vector<float>> group_boxes;
  // The triangles found once from their handles, before any is removed.
  std::vector<TriHandle> handles;
  for (const TriEditPick& e : list) handles.push_back(e.tri);
  std::vector<TriRecord*> recs(list.size(), nullptr);
  tri_handles_resolve(handles.data(), handles.size(), recs.data());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TriEditPick& e = list[i];
    if (e.kind != kTriPickMesh || !recs[i]) continue;
    int32_t* obj = tri_edit_pick_record(e);
    int32_t* group = entity_owner(obj);
    MeshContext* ctx = icktxt_context(group);
    if (!ctx) continue;
    if (operation == kTriEditFlip) {
      TopoTriangle* t = recs[i]->topo;
      toptri_flip(t, 1, 2);
      for (float& n : t->normal) n = -n;
    } else {
      float box[6];
      if (!get_record_bbox3d(obj, box, 0)) std::fill(box, box + 6, 0.0f);
      const std::ptrdiff_t g = group - model_buffer;
      auto it = std::find(groups.begin(), groups.end(), g);
      if (it == groups.end()) {
        groups.push_back(g);
        group_nodes.push_back(model_node_find(group));
        group_boxes.emplace_back(box, box + 6);
      } else {
        std::vector<float>& b = group_boxes[static_cast<std::size_t>(it - groups.begin())];
        for (int k = 0; k < 3; ++k) b[k] = std::min(b[k], box[k]), b[k + 3] = std::max(b[k + 3], box[k + 3]);
      }
      mesh_remove_triangle(recs[i], ctx);
    }
    stamp_record_modified(obj, 0);
  }

  // POLYHD faces: reversed in place, or the objects rebuilt without them
  // (highest first, so that lower offsets stay good).
  std::ptrdiff_t object_at = -1;
  std::vector<std::ptrdiff_t> faces;
  // Offsets held past a rebuilt object (groups without a list node, the
  // receiving group) move with it.
  bool rebuilt = true;
  auto flush = [&] {
    if (object_at < 0) return;
    std::sort(faces.begin(), faces.end());
    std::ptrdiff_t grown = 0;
    rebuilt = tri_edit_rebuild_object(object_at, faces, &grown) && rebuilt;
    for (std::ptrdiff_t& g : groups)
      if (g > object_at) g += grown;
    if (receiving > object_at) receiving += grown;
    mark_touched(model_buffer + object_at);
    faces.clear();
    object_at = -1;
  };
  for (const TriEditPick& e : list) {
    if (e.kind != kTriPickFace) continue;
    int32_t* face = tri_edit_pick_record(e);
    int32_t* obj = entity_owner(face);
    if (operation == kTriEditFlip) {
      int32_t* d = face + rec_headlen(face);
      for (int k = 0; k < 3; ++k) std::swap(d[k], d[6 + k]);
      mark_touched(obj);
      continue;
    }
    const std::ptrdiff_t at = obj - model_buffer;
    if (at != object_at) flush();
    object_at = at;
    faces.push_back(face - model_buffer);
  }
  flush();
  if (!rebuilt) return nullptr;

  // The topology of each group that lost triangles, once.
  for (std::size_t i = 0; i < groups.size(); ++i) {
    int32_t* group = group_nodes[i] ? model_node_entity(group_nodes[i]) : model_record_at(groups[i]);
    if (!group || icktxt_update_topology_run(group, group_boxes[i].data()) == 0) return nullptr;
  }

  if (operation == kTriEditSeparate && !slots.empty()) {
    const std::vector<int32_t> g = output_group(slots, kTriEditSeparatedGroup);
    if (receiving_node) receiving = model_node_entity(receiving_node) - model_buffer;
    const std::ptrdiff_t at = place_output(g, receiving);
    if (at < 0 || !convert_children(at, 1)) return nullptr;
    refresh_group_box(model_buffer + at);
    rebind_textures(slots);
  }
  return current_object();
}

int32_t* tri_edit_apply_selection(int operation) {
  const std::vector<TriEditPick>& click = tri_edit_click_selection();
  const std::vector<TriEditPick>& polygon = tri_edit_polygon_selection();
  if (click.empty() && polygon.empty()) return nullptr;
  std::vector<TriEditPick> all(click);
  all.insert(all.end(), polygon.begin(), polygon.end());
  tri_edit_set_applying(1);
  int32_t* r = tri_edit_apply(operation, all.data(), static_cast<int>(all.size()));
  tri_edit_set_applying(0);
  return r;
}

int32_t* tri_edit_insert_triangles() {
  const std::vector<TriEditPick>& added = tri_edit_added();
  if (added.size() < 3 || !model_buffer) return current_object();
  std::vector<TriEditOutputSlot> slots;
  for (std::size_t t = 0; t + 3 <= added.size(); t += 3) {
    const TriEditPick* c = &added[t];
    // A texture space only when all three corners' objects share one.
    const int32_t* tex = nullptr;
    if (c[0].kind != kTriPickFree && c[1].kind != kTriPickFree && c[2].kind != kTriPickFree) {
      const int32_t* s[3];
      for (int i = 0; i < 3; ++i) s[i] = object_texture_space(source_object(c[i]));
      if (s[0] && s[1] && s[2] && texture_spaces_equal(s[0], s[1]) && texture_spaces_equal(s[1], s[2]) &&
          texture_spaces_equal(s[0], s[2]))
        tex = s[0];
    }
    TriEditOutputSlot* slot = nullptr;
    for (TriEditOutputSlot& s : slots)
      if (textures_match(s, tex)) {
        slot = &s;
        break;
      }
    if (!slot) slot = &new_slot(slots, static_cast<int32_t>(slots.size()), tex);
    std::vector<int32_t> f = new_face();
    float pts[9], rgb[3][3], uv[6] = {}, colour[3] = {1, 1, 1};
    for (int i = 0; i < 3; ++i) {
      tri_edit_pick_point(c[i], pts + 3 * i);
      rgb[i][0] = rgb[i][1] = rgb[i][2] = 1.0f;
      if (c[i].kind == kTriPickFace) {
        const int32_t* face = tri_edit_pick_record(c[i]);
        if (!face) continue;
        float fr[3][3], fuv[6];
        trirec_get_vertex_colors(face, fr);
        trirec_get_uvs(face, fuv);
        std::copy(fr[c[i].corner], fr[c[i].corner] + 3, rgb[i]);
        uv[2 * i] = fuv[2 * c[i].corner], uv[2 * i + 1] = fuv[2 * c[i].corner + 1];
        entity_get_color(face, colour);
      } else if (c[i].kind == kTriPickMesh) {
        const TopoTriangle* tt = tri_pick_triangle(c[i]);
        if (!tt) continue;
        float tr[3][3];
        toptri_get_corner_colors(tt, tr);
        std::copy(tr[c[i].corner], tr[c[i].corner] + 3, rgb[i]);
        if (const TexCorners* tx = toptri_tex(tt))
          uv[2 * i] = tx->uv[2 * c[i].corner], uv[2 * i + 1] = tx->uv[2 * c[i].corner + 1];
        entity_get_color(tri_edit_pick_record(c[i]), colour);
      } else {
        colour[0] = colour[1] = colour[2] = 1.0f;
      }
    }
    trirec_set_corners(f.data(), pts);
    trirec_set_vertex_colors(f.data(), rgb);
    trirec_set_uvs(f.data(), uv);
    entity_set_color(f.data(), colour);
    append_face(*slot, f);
  }
  const std::vector<int32_t> g = output_group(slots, kTriEditAddedGroup);
  int32_t* group = level1_group(current_object());
  const std::ptrdiff_t at = place_output(g, group ? group - model_buffer : -1);
  if (at < 0 || !convert_children(at, 0)) return nullptr;
  icktxt_update_topology_run(model_buffer + at, nullptr);
  rebind_textures(slots);
  return current_object();
}
