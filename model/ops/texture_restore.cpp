#include "model/ops/texture_restore.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <new>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/face_restore.h"
#include "mesh/mesh_context.h"
#include "mesh/shells.h"
#include "mesh/tolerance.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/triangle_topology.h"

namespace {

constexpr double kRetryFactors[] = {100.0, 250.0, 500.0, 1000.0};
constexpr int kNameWidth = 32;

using Face = std::vector<int32_t>;

// The point tolerance back to its value at construction.
class ToleranceKeeper {
 public:
  ToleranceKeeper() : saved_(point_tolerance) {}
  ~ToleranceKeeper() { point_tolerance = saved_; }
  ToleranceKeeper(const ToleranceKeeper&) = delete;
  ToleranceKeeper& operator=(const ToleranceKeeper&) = delete;

 private:
  float saved_;
};

bool is_triangle_object(const int32_t* rec) {
  return rec_subtype(rec) == POLYHD || rec_subtype(rec) == ICSURF;
}

// A FACE record of a triangle of a context, with its own pairs and colours.
Face face_of(const TopoTriangle* t) {
  Face f(static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 9, 0);
  init_record(f.data(), POLYG3, FACE);
  float c[9];
  for (int k = 0; k < 3; ++k) {
    c[3 * k] = t->v[k]->x;
    c[3 * k + 1] = t->v[k]->y;
    c[3 * k + 2] = t->v[k]->z;
  }
  trirec_set_corners(f.data(), c);
  float rgb[3][3];
  toptri_get_corner_colors(t, rgb);
  trirec_set_vertex_colors(f.data(), rgb);
  if (const TexCorners* tex = toptri_tex(t)) trirec_set_uvs(f.data(), tex->uv);
  return f;
}

// The triangles of the modified model as FACE records.
std::vector<Face> modified_faces(const int32_t* model) {
  std::vector<Face> out;
  if (rec_subtype(model) == ICKTXT) {
    MeshContext* ctx = icktxt_context(model);
    if (ctx && ctx->tree)
      tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
        out.push_back(face_of(t));
        return true;
      });
    return out;
  }
  rec_for_each_child(model, [&](const int32_t* obj) {
    if (rec_subtype(obj) != POLYHD) return true;
    rec_for_each_child(obj, [&](const int32_t* f) {
      if (rec_subtype(f) == FACE && rec_datalen(f) >= 9) out.emplace_back(f, f + rec_totlen(f));
      return true;
    });
    return true;
  });
  return out;
}

// The source's triangles with their tree, and which child each face number
// names.
struct Source {
  std::vector<int32_t> converted;  // a GROUP's triangle model, its context ours
  MeshContext* ctx = nullptr;
  std::map<int32_t, std::size_t> child_of_face;

  ~Source() {
    if (!converted.empty()) release_group_mesh_topology(converted.data());
  }

  bool open(const int32_t* group) {
    std::size_t i = 0, triangle_objects = 0;
    const bool icktxt = rec_subtype(group) == ICKTXT;
    rec_for_each_child(group, [&](const int32_t* c) {
      if (icktxt && rec_subtype(c) == ICSURF) child_of_face.emplace(get_record_word34(c), i);
      // The conversion numbers the triangle objects 0, 1, 2 ...
      if (!icktxt && rec_subtype(c) == POLYHD && get_record_listdepth(c) == LEVEL_OBJECT &&
          is_triangle_object_kind(c))
        child_of_face.emplace(static_cast<int32_t>(triangle_objects++), i);
      ++i;
      return true;
    });
    if (icktxt) {
      ctx = icktxt_context(group);
    } else {
      if (!convert_to_icktxt(group, &converted, ICKTXT_FACE_COLOURS) || converted.empty()) return false;
      ctx = mesh_context_from_handle(get_record_word26_ptr(converted.data()));
    }
    return ctx && ctx->tree;
  }
};

// Matches the faces, each into its source child's collector or into the
// unmatched ones.
void match(std::vector<Face>& faces, const Source& src, std::vector<std::vector<Face>>& collectors,
           std::vector<Face>& unmatched) {
  for (Face& f : faces) {
    Face made;
    int32_t number = 0;
    if (face_restore_from_source(f.data(), &made, &number, src.ctx)) {
      const auto it = src.child_of_face.find(number);
      if (it != src.child_of_face.end()) {
        collectors[it->second].push_back(std::move(made));
        continue;
      }
    }
    unmatched.push_back(std::move(f));
  }
}

void append(std::vector<int32_t>& to, const int32_t* rec) { to.insert(to.end(), rec, rec + rec_totlen(rec)); }

// A POLYHD with the header words of obj (a POLYHD or an ICSURF face, or none)
// and the faces.
void append_object(std::vector<int32_t>& to, const int32_t* obj, const std::vector<Face>& faces,
                   int32_t number) {
  const auto head = static_cast<std::size_t>(get_header_length_for_subtype(POLYHD));
  std::vector<int32_t> h(head, 0);
  init_record(h.data(), NODE, POLYHD);
  if (obj) {
    std::copy(obj, obj + std::min<std::size_t>(head, static_cast<std::size_t>(rec_headlen(obj))), h.begin());
    h[W_HEADLEN] = static_cast<int32_t>(head);
    h[W_LISTTYPE] = NODE;
    h[W_SUBTYPE] = POLYHD;
  }
  std::size_t data = 0;
  for (const Face& f : faces) data += f.size();
  h[W_DATALEN] = static_cast<int32_t>(data);
  set_record_word20(h.data(), 2);
  set_record_word34(h.data(), number);
  to.insert(to.end(), h.begin(), h.end());
  for (const Face& f : faces) to.insert(to.end(), f.begin(), f.end());
}

}  // namespace

int texture_restore_retries(int choice, const double** factors) {
  if (factors) *factors = kRetryFactors;
  return choice == RESTORE_LOOSE ? 4 : (choice == RESTORE_RELAXED ? 1 : 0);
}

int32_t* restore_vrml_textures(int32_t* modified, int32_t* source, const std::string& suffix,
                               int choice) {
  if (!modified || !source || !model_buffer) return nullptr;
  for (const int32_t* g : {static_cast<const int32_t*>(modified), static_cast<const int32_t*>(source)})
    if (rec_subtype(g) != GROUP && rec_subtype(g) != ICKTXT) return nullptr;
  try {
    const LongFaceHeaders long_headers;
    const ToleranceKeeper keep_tolerance;
    set_model_size_tolerance(source);

    Source src;
    if (!src.open(source)) return nullptr;
    const std::vector<int32_t*> kids = rec_children(source);
    std::vector<std::vector<Face>> collectors(kids.size());
    std::vector<Face> faces = modified_faces(modified), unmatched;
    match(faces, src, collectors, unmatched);

    const double* factors = nullptr;
    const int retries = texture_restore_retries(choice, &factors);
    const float base = point_tolerance;
    for (int k = 0; k < retries && !unmatched.empty(); ++k) {
      point_tolerance = static_cast<float>(base * factors[k]);
      std::vector<Face> again;
      match(unmatched, src, collectors, again);
      unmatched = std::move(again);
    }
    point_tolerance = base;

    // The source's header and children, each triangle object its collector.
    const bool icktxt = rec_subtype(source) == ICKTXT;
    std::vector<int32_t> group(source, source + rec_headlen(source));
    group[W_SUBTYPE] = GROUP;
    set_record_word26_ptr(group.data(), 0);
    int32_t number = 0;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const int32_t* c = kids[i];
      if (is_triangle_object(c))
        append_object(group, c, collectors[i], ++number);
      else if (!(icktxt && rec_subtype(c) == INTERSET3))  // the old mesh's gap outlines
        append(group, c);
    }
    if (!unmatched.empty()) append_object(group, nullptr, unmatched, ++number);
    group[W_DATALEN] = static_cast<int32_t>(group.size()) - rec_headlen(group.data());

    std::vector<int32_t> result;
    if (icktxt) {
      if (!convert_to_icktxt(group.data(), &result, ICKTXT_FACE_COLOURS) || result.empty())
        return nullptr;
    } else {
      result = std::move(group);
    }
    std::string name = entity_name_copy(modified);
    set_name_suffix(name, suffix, kNameWidth);
    set_record_name(result.data(), name.c_str());
    entity_set_color_index(2, result.data());
    entity_reset_list_ids(result.data());

    int32_t* made = nullptr;
    if (model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + result.size() + 100))
      made = lastinsert(nullptr, model_buffer, result.data());
    if (!made) {
      if (icktxt) release_group_mesh_topology(result.data());
      return nullptr;
    }
    if (icktxt) icktxt_update_topology_run(made, nullptr);
    return made;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
