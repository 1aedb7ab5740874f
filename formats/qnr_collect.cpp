#include "formats/qnr_collect.h"

#include <clocale>
#include <cstdio>
#include <atomic>
#include <limits>
#include <new>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/transform.h"
#include "formats/mesh_sections.h"
#include "formats/qnr_arrays.h"
#include "formats/qnr_writer.h"
#include "mesh/mesh_context.h"
#include "mesh/shells.h"
#include "mesh/tricolour.h"
#include "mesh/triquery.h"

QnrTextureLoad qnr_texture_load = nullptr;

namespace {

// Names the collection replaced, put back when the write ends.
struct RestoreEntry {
  int32_t* record;
  std::string name;
  bool long_name;
};

std::vector<RestoreEntry>& restore_list() {
  static std::vector<RestoreEntry> v;
  return v;
}

// The surface-texture pairs of each group: surface numbers count inside
// their group, so a triangle's texture is looked for among its own group's.
struct GroupPairs {
  const int32_t* group;
  std::size_t first, last;  // of the surface-texture pairs
};

std::vector<GroupPairs>& group_pairs() {
  static std::vector<GroupPairs> v;
  return v;
}

int32_t group_surface_texture(const int32_t* group, int32_t surface) {
  const auto& pairs = qnr_arrays().surface_textures;
  for (const GroupPairs& g : group_pairs()) {
    if (g.group != group) continue;
    for (std::size_t i = g.first; i < g.last && i < pairs.size(); ++i)
      if (pairs[i].first == surface) return pairs[i].second;
    return -1;
  }
  return -1;
}

// The texture box of a texture space: from its last child down to its
// second, the first TEXTURE_BOX whose image kind is neither -1 nor 2 to 9.
int32_t* texture_box_of(int32_t* space) {
  std::vector<int32_t*> children;
  rec_for_each_child(space, [&](int32_t* c) {
    children.push_back(c);
    return true;
  });
  for (std::size_t i = children.size(); i-- > 1;) {
    int32_t* c = children[i];
    if (rec_subtype(c) != TEXTURE_BOX) continue;
    const int32_t kind = get_record_word14(c);
    if (kind != -1 && !(kind >= 2 && kind <= 9)) return c;
  }
  return nullptr;
}

// Texture name maps of one write: source names and the output names given.
struct NameMaps {
  std::vector<std::string> source, output;
};

NameMaps& name_maps() {
  static NameMaps m;
  return m;
}

MeshContext* group_context(const int32_t* group) {
  if (rec_subtype(group) != ICKTXT || rec_headlen(group) <= 28) return nullptr;
  return mesh_context_from_handle(get_record_word26_ptr(group));
}

// The triangle models among the targets get numbers: those the model buffer's
// numbering gave, else the next free ones.
void number_targets(const std::vector<int32_t*>& targets) {
  int32_t next = 0;
  if (model_buffer) number_mesh_groups(model_buffer);
  for (int32_t* t : targets)
    if (group_context(t) && get_record_word28(t) > next) next = get_record_word28(t);
  for (int32_t* t : targets) {
    MeshContext* ctx = group_context(t);
    if (ctx && get_record_word28(t) <= 0) set_record_word28(t, ++next);
    if (ctx) ctx->mesh_number = get_record_word28(t);
  }
}

// Sets the output number of every corner vertex to `unseen` and answers
// whether a triangle has a neighbour that does not list it back or does not
// share the edge: what trilist_check_neighbours would mend.
bool reset_corners_find_broken_links(const std::vector<TopoTriangle*>& tris, int32_t unseen) {
  std::atomic<bool> broken{false};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tris.size()), [&](const auto& r) {
    for (std::size_t k = r.begin(); k < r.end(); ++k) {
      const TopoTriangle* t = tris[k];
      for (MeshVertex* v : t->v)
        if (v) std::atomic_ref<int32_t>(v->out_index).store(unseen, std::memory_order_relaxed);
      if (broken.load(std::memory_order_relaxed)) continue;
      for (int i = 0; i < 3; ++i) {
        const TopoTriangle* n = t->nb[i];
        if (!n) continue;
        if ((n->nb[0] != t && n->nb[1] != t && n->nb[2] != t) ||
            !toptri_edge_of_vertices(t->v[i], t->v[(i + 1) % 3], n, nullptr))
          broken.store(true, std::memory_order_relaxed);
      }
    }
  });
  return broken.load();
}

QnrVertex vertex_of(const MeshVertex* v, bool write_back) {
  const QnrArrays& a = qnr_arrays();
  QnrVertex q;
  float p[3] = {v->x, v->y, v->z};
  if (write_back) {
    transform_point3d(p, a.inverse[0]);
    transform_point3d(p, a.inverse[1]);
  }
  q.x = p[0];
  q.y = p[1];
  q.z = p[2];
  return q;
}

int32_t texture_entry_of(int32_t tex_index) {
  const auto& t = qnr_arrays().textures;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i].texindex == tex_index) return static_cast<int32_t>(i);
  return -1;
}

void make_face(const TopoTriangle* t, int with_colours, int32_t group, QnrFace* face,
               QnrFaceExtension* ext) {
  QnrFace f;
  QnrFaceExtension x;
  for (int i = 0; i < 3; ++i) {
    f.v[i] = t->v[i] ? t->v[i]->out_index : -1;
    x.nind[i] = t->nb[i] ? toptri_out_index(t->nb[i]) : -1;
    if (with_colours) {
      int r = 255, g = 255, b = 255;
      rgb_unpack(toptri_rgb(t)[i], &r, &g, &b);
      f.rgb[3 * i] = static_cast<uint8_t>(r);
      f.rgb[3 * i + 1] = static_cast<uint8_t>(g);
      f.rgb[3 * i + 2] = static_cast<uint8_t>(b);
    } else {
      for (int k = 0; k < 3; ++k) f.rgb[3 * i + k] = 255;
    }
  }
  x.icktxt = group;
  x.surface = t->shell;
  x.id = t->id;
  for (int i = 0; i < 8; ++i) x.status[i] = t->status[i];
  *face = f;
  *ext = x;
}

// The texture face of a triangle with texture corners.
void add_texture_face(const int32_t* group, const TopoTriangle* t, QnrFace* f,
                      QnrFaceExtension* x) {
  if (!toptri_tex(t) || toptri_tex(t)->texture == -1) return;
  QnrArrays& a = qnr_arrays();
  x->tex_index = group_surface_texture(group, t->shell);
  QnrTexFace tf;
  tf.texture = texture_entry_of(x->tex_index);
  for (int i = 0; i < 3; ++i) {
    tf.s[i] = toptri_tex(t)->uv[2 * i];
    tf.t[i] = toptri_tex(t)->uv[2 * i + 1];
  }
  f->texfindex = static_cast<int32_t>(a.tex_faces.size());
  a.tex_faces.push_back(tf);
}

int collect_group_mesh(int32_t* group, int with_textures, int with_colours) {
  MeshContext* ctx = group_context(group);
  if (!ctx) return 1;
  QnrArrays& a = qnr_arrays();
  const QnrWriteOptions& o = qnr_write_options();
  const bool write_back = o.return_protocol && o.writing_back;
  try {
    std::vector<TopoTriangle*> tris;
    tris.reserve(ctx->tri_count);
    if (ctx->tree)
      tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
        tris.push_back(t);
        return true;
      });
    // Links that are not mutual or whose edge does not match go first: looked
    // for on all cores, mended (in the kernel's order) only when there are any.
    // The same pass marks every corner vertex unseen for the numbering below.
    constexpr int32_t kUnseen = std::numeric_limits<int32_t>::max();
    if (reset_corners_find_broken_links(tris, kUnseen)) trilist_check_neighbours(nullptr, ctx);
    const std::size_t T = tris.size();
    if (T > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 3)) return 0;
    // Vertices in the order their first corners are met in the triangle
    // order, numbers going on from the groups before: a vertex's key becomes
    // the smallest corner key (3 x triangle + corner) that uses it.
    auto each = [T](auto&& fn) {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, T), [&](const auto& r) {
        for (std::size_t k = r.begin(); k < r.end(); ++k) fn(k);
      });
    };
    auto key_of = [](MeshVertex* v) { return std::atomic_ref<int32_t>(v->out_index); };
    each([&](std::size_t k) {
      for (int i = 0; i < 3; ++i)
        if (MeshVertex* v = tris[k]->v[i]) {
          const auto key = static_cast<int32_t>(3 * k + static_cast<std::size_t>(i));
          auto ref = key_of(v);
          int32_t seen = ref.load(std::memory_order_relaxed);
          while (key < seen && !ref.compare_exchange_weak(seen, key, std::memory_order_relaxed)) {
          }
        }
    });
    std::vector<uint32_t> first_vertex(T + 1, 0);
    std::vector<unsigned char> first(3 * T, 0);
    // The first corners found and the triangles numbered in one pass.
    const auto face_base = static_cast<int32_t>(a.faces.size());
    each([&](std::size_t k) {
      toptri_set_out_index(tris[k], face_base + static_cast<int32_t>(k));
      uint32_t n = 0;
      for (int i = 0; i < 3; ++i) {
        const MeshVertex* v = tris[k]->v[i];
        if (v && v->out_index == static_cast<int32_t>(3 * k + static_cast<std::size_t>(i))) {
          first[3 * k + static_cast<std::size_t>(i)] = 1;
          ++n;
        }
      }
      first_vertex[k + 1] = n;
    });
    for (std::size_t k = 0; k < T; ++k) first_vertex[k + 1] += first_vertex[k];
    const std::size_t vbase = a.vertices.size();
    if (vbase + first_vertex[T] > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
      return 0;
    a.vertices.resize(vbase + first_vertex[T]);
    // Every first use is known: the numbers replace the keys.
    each([&](std::size_t k) {
      std::size_t n = vbase + first_vertex[k];
      for (int i = 0; i < 3; ++i) {
        if (!first[3 * k + static_cast<std::size_t>(i)]) continue;
        MeshVertex* v = tris[k]->v[i];
        a.vertices[n] = vertex_of(v, write_back);
        v->out_index = static_cast<int32_t>(n++);
      }
    });
    // Faces and extensions of the numbered triangles, on all cores.
    const std::size_t base = a.faces.size();
    a.faces.resize(base + tris.size());
    a.extensions.resize(base + tris.size());
    const int32_t number = get_record_word28(group);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tris.size()), [&](const auto& r) {
      for (std::size_t k = r.begin(); k < r.end(); ++k)
        make_face(tris[k], with_colours, number, &a.faces[base + k], &a.extensions[base + k]);
    });
    if (with_textures)
      for (std::size_t k = 0; k < tris.size(); ++k)
        add_texture_face(group, tris[k], &a.faces[base + k], &a.extensions[base + k]);
    a.embedded_image = a.embedded_image || !tris.empty();
    each([&](std::size_t k) { toptri_set_out_index(tris[k], -1); });
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// A ROOT holding copies of the records, with the model ROOT's header.
bool make_root_image(const std::vector<const int32_t*>& records) {
  QnrArrays& a = qnr_arrays();
  std::vector<int32_t> img;
  const int32_t* mroot = model_buffer;
  if (mroot && rec_subtype(mroot) == ROOT) {
    img.assign(mroot, mroot + rec_headlen(mroot));
  } else {
    img.assign(static_cast<std::size_t>(get_header_length_for_subtype(ROOT)), 0);
    init_record(img.data(), NODE, ROOT);
  }
  std::size_t n = 0;
  for (const int32_t* r : records) n += static_cast<std::size_t>(rec_totlen(r));
  img.reserve(img.size() + n + 1000);
  for (const int32_t* r : records) img.insert(img.end(), r, r + rec_totlen(r));
  img[W_DATALEN] = static_cast<int32_t>(img.size()) - img[W_HEADLEN];
  a.image_copy = std::move(img);
  a.image = a.image_copy.data();
  return true;
}

}  // namespace

int qnr_prepare_model_image(int32_t* record, const std::vector<int32_t*>* selected) {
  QnrArrays& a = qnr_arrays();
  a.image = nullptr;
  std::vector<int32_t>().swap(a.image_copy);
  try {
    if (selected && selected->size() > 1) {
      return make_root_image({selected->begin(), selected->end()}) ? 1 : 0;
    }
    if (!record) return 1;
    if (rec_subtype(record) == ROOT) {
      a.image = record;
      return 1;
    }
    if (listdepth_of_subtype(rec_subtype(record)) == LEVEL_GROUP)
      return make_root_image({record}) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    a.image = nullptr;
    return 0;
  }
  return 1;
}

int qnr_collect_model(int32_t* record, int with_textures, int with_colours,
                      const std::vector<int32_t*>* selected) {
  std::setlocale(LC_NUMERIC, "C");
  if (!record && !(selected && selected->size() > 1)) return 0;
  qnr_set_units(model_buffer ? get_record_word71(model_buffer) : 0);
  std::vector<int32_t*> targets;
  try {
    if (selected && selected->size() > 1) {
      targets = *selected;
    } else if (rec_subtype(record) == ROOT) {
      rec_for_each_child(record, [&](int32_t* c) {
        targets.push_back(c);
        return true;
      });
    } else {
      targets.push_back(record);
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  number_targets(targets);
  group_pairs().clear();
  if (with_textures)
    for (int32_t* t : targets)
      if (!qnr_collect_group_textures(t)) return 0;
  if (!qnr_prepare_model_image(record, selected)) return 0;
  for (int32_t* t : targets)
    if (!collect_group_mesh(t, with_textures, with_colours)) return 0;
  return 1;
}

int qnr_collect_group_textures(int32_t* group) {
  if (!group_context(group)) return 1;
  QnrArrays& a = qnr_arrays();
  try {
    std::vector<int32_t*> children;
    rec_for_each_child(group, [&](int32_t* c) {
      children.push_back(c);
      return true;
    });
    GroupPairs pairs{group, a.surface_textures.size(), a.surface_textures.size()};
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (rec_subtype(children[i]) != ICSURF) continue;
      int32_t* space = nullptr;
      for (std::size_t j = i + 1; j < children.size(); ++j) {
        const int32_t s = rec_subtype(children[j]);
        if (s == TEXTURE_SPACE) {
          space = children[j];
          break;
        }
        if (s != INTERSET2 && s != INTERTMP) break;
      }
      int32_t* box = space ? texture_box_of(space) : nullptr;
      if (!box) continue;
      const int32_t number = get_record_word35(space);
      const char* long_name = get_texture_long_name(box);
      const bool is_long = long_name && *long_name;
      const std::string source = is_long ? long_name : get_record_name(box);
      const std::string output = qnr_texture_file_name(source);
      if (!qnr_remember_texture_name(box, source.c_str(), is_long ? 1 : 0)) return 0;
      if (is_long)
        set_texture_long_name(box, output.c_str());
      else
        set_record_name(box, output.c_str());
      if (!qnr_surface_texture_add(get_record_word34(children[i]), number)) return 0;
      pairs.last = a.surface_textures.size();
      int32_t v = -1;
      if (qnr_name_pair_find("dummy", output.c_str(), &v)) {
        // Met before: the surfaces share its texture entry, when it loaded.
        if (v >= 0 && static_cast<std::size_t>(v) < a.textures.size())
          qnr_surface_texture_set_last(a.textures[static_cast<std::size_t>(v)].texindex);
        continue;
      }
      v = static_cast<int32_t>(a.textures.size());
      if (!qnr_name_pair_add("dummy", output.c_str(), v)) return 0;
      QnrTexture t;
      if (!qnr_texture_load || !qnr_texture_load(source, &t.width, &t.height, &t.pixels) ||
          t.width <= 0 || t.height <= 0 ||
          t.pixels.size() != std::size_t(t.width) * std::size_t(t.height) * 4)
        continue;  // no entry: the surface's faces get texture -1
      t.name = output;
      t.flag_a = t.flag_b = 1;
      t.bytes_per_pixel = 4;
      t.texindex = number;
      a.textures.push_back(std::move(t));
    }
    group_pairs().push_back(pairs);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int qnr_remember_texture_name(int32_t* record, const char* name, int long_name) {
  if (!record || !name) return 0;
  try {
    restore_list().push_back({record, name, long_name != 0});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

void qnr_restore_texture_names() {
  for (const RestoreEntry& e : restore_list()) {
    if (e.long_name)
      set_texture_long_name(e.record, e.name.c_str());
    else
      set_record_name(e.record, e.name.c_str());
  }
}

void qnr_forget_texture_names() {
  restore_list().clear();
  group_pairs().clear();
}

std::string qnr_texture_file_name(const std::string& source) {
  if (const char* given = qnr_output_name_of(source)) return given;
  const std::size_t dot = source.rfind('.');
  const std::string stem =
      dot == std::string::npos ? source : dot == 0 ? std::string("Texfile") : source.substr(0, dot);
  std::string candidate = stem + ".png";
  // Unique even past 1,000 candidates: the counter grows a digit.
  for (int k = 0; qnr_source_name_of(candidate); ++k) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%03d", k);
    candidate = stem + buf + ".png";
  }
  NameMaps& m = name_maps();
  m.source.push_back(source);
  m.output.push_back(candidate);
  return candidate;
}

const char* qnr_output_name_of(const std::string& source) {
  const NameMaps& m = name_maps();
  for (std::size_t i = 0; i < m.source.size(); ++i)
    if (m.source[i] == source) return m.output[i].c_str();
  return nullptr;
}

const char* qnr_source_name_of(const std::string& output) {
  const NameMaps& m = name_maps();
  for (std::size_t i = 0; i < m.output.size(); ++i)
    if (m.output[i] == output) return m.source[i].c_str();
  return nullptr;
}

void qnr_clear_name_maps() {
  name_maps().source.clear();
  name_maps().output.clear();
}
