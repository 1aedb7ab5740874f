#include "view/textured_drawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>

#include "core/alloc.h"
#include "core/finders.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/triangles.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "texture/texture_images.h"
#include "texture/texture_projection.h"
#include "texture/texture_records.h"
#include "texture/textured_triangles.h"
#include "transform/fixpoint.h"
#include "view/display_values.h"
#include "view/gl_materials.h"
#include "view/gl_state_calls.h"
#include "view/mesh_buffers.h"
#include "view/surface_display.h"
#include "view/texture_gl.h"

namespace {

constexpr int kFloats = kSurfaceVertexFloats;  // x, y, z, normal, s, t

// One buffer of an object: pass -1 the object's own (unclaimed) pieces, 0 a
// texture without image, 1 a texture with its image.
struct Piece {
  int pass = -1;
  int record = -1;  // its index in the projection table
  TextureImage* image = nullptr;
  std::ptrdiff_t texture_record = -1;  // word offset in the model buffer
  // Its triangles, a batch of the cycle each.
  struct Part {
    std::vector<float> vertices;  // until uploaded into a GL buffer
    unsigned name = 0;
    int count = 0;  // vertices
    bool uploaded = false;
  };
  std::vector<Part> parts;
};

struct Entry {
  uint32_t stamp = 0;
  uint64_t list_words = 0;
  const void* source = nullptr;
  std::vector<Piece> pieces;
};

std::map<std::ptrdiff_t, Entry> g_entries;
std::vector<Piece>* g_building = nullptr;
bool g_freed_hook = false;

float unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

void gl_bind_image(TextureImage* image) { make_gl_texture(image, 0); }
void gl_tex_env_mode(int mode) { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode); }
void gl_tex_env_colour(const float rgba[4]) { glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, rgba); }
constexpr TexturedGlCalls kGlCalls{gl_bind_image, gl_tex_env_mode, gl_tex_env_colour};
TexturedGlCalls g_calls = kGlCalls;

uint64_t hash_words(const int32_t* rec) {
  uint64_t h = 1469598103934665603ull;
  if (!rec) return h;
  for (const int32_t* w = rec; w < rec_end(rec); ++w) {
    h ^= static_cast<uint32_t>(*w);
    h *= 1099511628211ull;
  }
  return h;
}

int32_t* texture_list_of(int32_t* object) {
  if (!model_buffer || !object) return nullptr;
  return texture_list_after(object, rec_end(model_buffer), true);
}

void drop_piece_buffers(Entry& e) {
  for (Piece& p : e.pieces)
    for (Piece::Part& q : p.parts)
      if (q.name) surface_gl_calls().delete_buffer(q.name);
  e.pieces.clear();
}

void forget_all() {
  for (auto& [at, e] : g_entries) drop_piece_buffers(e);
  g_entries.clear();
}

// Packs a cycle buffer: positions, the normals as the buffer holds them
// (ready to draw: the cycle takes them pointing inwards), made to unit
// length, and the texture coordinates.
std::vector<float> pack(const TexturedVertex* v, std::size_t count) {
  std::vector<float> out(count * kFloats);
  for (std::size_t i = 0; i < count; ++i) {
    float* o = &out[i * kFloats];
    const float* n = v[i].normal;
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int c = 0; c < 3; ++c) {
      o[c] = static_cast<float>(v[i].position[c]);
      o[3 + c] = len > 0 ? n[c] / len : n[c];
    }
    o[6] = static_cast<float>(v[i].uv[0]);
    o[7] = static_cast<float>(v[i].uv[1]);
  }
  return out;
}

void send(GLenum face, const MaterialEntry& m) {
  const GlStateCalls& gl = gl_state_calls();
  gl.material_fv(face, GL_AMBIENT, m.ambient_rgba);
  gl.material_fv(face, GL_DIFFUSE, m.diffuse_rgba);
  gl.material_fv(face, GL_SPECULAR, m.specular_rgba);
  gl.material_fv(face, GL_EMISSION, m.emission_rgba);
}

// A part in a GL buffer keeps no copy.
void upload(Piece::Part& q) {
  if (q.uploaded) return;
  q.uploaded = true;
  q.name = surface_gl_calls().make_buffer(q.vertices.data(), q.vertices.size());
  if (q.name) std::vector<float>().swap(q.vertices);
}

Piece::Part part_of(std::vector<float> vertices) {
  Piece::Part q;
  q.count = static_cast<int>(vertices.size() / kFloats);
  q.vertices = std::move(vertices);
  return q;
}

// Kept pieces draw from their GL buffers (made at the first draw), others
// from memory.
void draw_vertices(Piece& p, bool kept) {
  for (Piece::Part& q : p.parts) {
    if (q.count == 0) continue;
    if (kept) upload(q);
    surface_gl_calls().draw_triangles(q.name, q.name ? nullptr : q.vertices.data(), q.count);
  }
}

// One texture's buffer: its image bound, its material on both sides,
// modulated. An image with transparent pixels on an object (a painted
// circle or arrow) is laid over the object's own colour instead: decal, so
// where the image is clear the object shows as it does untextured.
void draw_texture_piece(int draw, Piece& p, bool kept, const int32_t* object = nullptr) {
  const GlStateCalls& gl = gl_state_calls();
  if (p.pass == 1 && p.image) {
    set_current_texture_image(p.image);
    g_calls.bind_image(p.image);
  }
  MaterialEntry m = texture_record_material(p.texture_record >= 0 && model_buffer ? model_buffer + p.texture_record
                                                                                  : nullptr);
  const bool transparent = material_is_transparent(m), overlay = material_has_overlay_alpha(m);
  if (transparent) begin_material_transparency(m);
  if (overlay) begin_material_overlay(m);
  apply_material_transparency(m);
  if (draw && object && p.pass == 1 && p.image && p.image->has_alpha && !transparent) {
    apply_object_display_material(object);
    g_calls.tex_env_mode(GL_DECAL);
    draw_vertices(p, kept);
    g_calls.tex_env_mode(GL_MODULATE);
  } else if (draw) {
    const TexturedMaterials both = textured_materials(m, display_values().back_face_darkening != 0);
    // The material stands for itself: no colour takes its diffuse.
    gl.disable(GL_COLOR_MATERIAL);
    send(GL_FRONT, both.front);
    send(GL_BACK, both.back);
    gl.material_f(GL_FRONT_AND_BACK, GL_SHININESS, both.front.gl_shininess);
    g_calls.tex_env_mode(GL_MODULATE);
    static const float kEnvColour[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    g_calls.tex_env_colour(kEnvColour);
    draw_vertices(p, kept);
    gl.enable(GL_COLOR_MATERIAL);
  }
  if (transparent) end_material_transparency(m);
  if (overlay) end_material_overlay(m);
  set_current_texture_image(nullptr);
}

void hook_set_texturing(bool on) {
  if (g_building) return;
  if (on)
    enable_texturing();
  else
    disable_texturing();
}

void hook_draw_buffer(int draw, const int32_t*, const TextureProjection& record, const TexturedVertex* v,
                      std::size_t count) {
  Piece p;
  p.pass = !record.image || record.image->kind == kImageWithoutFile ? 0 : 1;
  p.record = static_cast<int>(&record - texturing_state().projections.data());
  p.image = p.pass == 1 ? record.image : nullptr;
  const int32_t* texture = projection_record(record.texture_record);
  p.texture_record = texture && model_buffer ? texture - model_buffer : -1;
  p.parts.push_back(part_of(pack(v, count)));
  if (g_building) {
    g_building->push_back(std::move(p));
    return;
  }
  draw_texture_piece(draw, p, false);
}

// The image of a texture record: the list's loaded image of its file name,
// else the file loaded now (found as load_texture_image_searched finds it);
// a texture without file name takes the one image of kind 10. Null when the
// file does not load.
TextureImage* image_for(const int32_t* texture) {
  const char* long_name = get_texture_long_name(texture);
  const std::string name = long_name && *long_name ? long_name : get_record_name(texture);
  static TextureImage* s_none = nullptr;
  if (name.empty()) {
    if (!s_none || !texture_image_listed(s_none)) {
      s_none = new_texture_image();
      if (s_none) s_none->kind = kImageWithoutFile;
    }
    return s_none;
  }
  const std::string base = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
  for (TextureImage* i : listed_texture_images())
    if (i->loaded && i->kind != kImageNone && i->kind != kImageWithoutFile && i->file_name == base) return i;
  TextureImage* image = new_texture_image();
  if (!image) return nullptr;
  if (load_texture_image_searched(name, {}, {}, image).empty()) {
    free_texture_image(image);
    return nullptr;
  }
  return image;
}

// Counts the object's textures into the projection table; false when none.
bool fill_projections(int32_t* object) { return fill_object_projections(object, image_for); }

// Triangles go through the cycle in batches of this many, so that the
// cycle's buffers stay small beside the pieces kept.
constexpr std::size_t kBatch = std::size_t{1} << 17;

// The pieces of one object through the cycle, batch after batch: source
// fills triangle i. The object's own piece first, then one piece per record,
// pass 0 before pass 1, each in record order; every piece in triangle order.
bool build_pieces(int32_t* object, int split_option, const ParallelTriangles& in, std::vector<Piece>& out) {
  Piece mine;
  std::vector<Piece> by_record;
  for (std::size_t first = 0; first < in.count || first == 0; first += kBatch) {
    if (!fill_projections(object)) {
      set_current_texture_image(nullptr);
      return false;
    }
    set_texture_split_option(split_option);
    build_texture_split_lines(nullptr, 0);
    if (!alloc_textured_triangle_buffers()) {
      set_current_texture_image(nullptr);
      return false;
    }
    const std::size_t count = std::min(kBatch, in.count - first);
    // Unclaimed pieces per chunk, in triangle order within it.
    std::vector<std::vector<float>> own((count + kTextureSplitChunk - 1) / kTextureSplitChunk);
    ParallelTriangles job;
    job.count = count;
    // The cycle takes the normals pointing inwards, as its facing test
    // expects: the drawn ones turned, and turned back on the pieces it
    // leaves.
    job.source = [&](std::size_t i, double pos[9], double nrm[9], double uv[6], const void** tag) {
      in.source(first + i, pos, nrm, uv, tag);
      for (int k = 0; k < 9; ++k) nrm[k] = -nrm[k];
    };
    job.unclaimed = [&](std::size_t i, const TriangleArrays& pieces) {
      std::vector<float>& v = own[i / kTextureSplitChunk];
      for (std::size_t c = 0; c < 3 * pieces.count(); ++c) {
        for (std::size_t j = 0; j < 3; ++j) v.push_back(static_cast<float>(pieces.positions[3 * c + j]));
        for (std::size_t j = 0; j < 3; ++j) v.push_back(static_cast<float>(-pieces.normals[3 * c + j]));
        v.push_back(static_cast<float>(pieces.uv[2 * c]));
        v.push_back(static_cast<float>(pieces.uv[2 * c + 1]));
      }
    };
    std::vector<Piece> batch;
    try {
      split_triangles_in_parallel(job);
      std::vector<float> unclaimed;
      for (const std::vector<float>& v : own) unclaimed.insert(unclaimed.end(), v.begin(), v.end());
      if (!unclaimed.empty()) {
        mine.parts.push_back(part_of(std::move(unclaimed)));
        upload(mine.parts.back());
      }
      g_building = &batch;
      draw_textured_triangles(1, object, nullptr);
      g_building = nullptr;
      // Each batch's part goes into its GL buffer at once.
      for (Piece& p : batch) {
        for (Piece::Part& q : p.parts) upload(q);
        auto it = std::find_if(by_record.begin(), by_record.end(), [&](const Piece& q) { return q.record == p.record; });
        if (it == by_record.end())
          by_record.push_back(std::move(p));
        else
          for (Piece::Part& q : p.parts) it->parts.push_back(std::move(q));
      }
    } catch (const std::bad_alloc&) {
      g_building = nullptr;
      free_textured_triangle_buffers();
      set_current_texture_image(nullptr);
      return false;
    }
    if (in.count == 0) break;
  }
  set_current_texture_image(nullptr);
  std::stable_sort(by_record.begin(), by_record.end(),
                   [](const Piece& a, const Piece& b) { return a.pass != b.pass ? a.pass < b.pass : a.record < b.record; });
  if (!mine.parts.empty()) out.push_back(std::move(mine));
  for (Piece& p : by_record) out.push_back(std::move(p));
  return true;
}

// Draws the kept pieces: the object's own in its material, then the
// textures, texturing on only for those with an image.
void draw_entry(int32_t* object, Entry& e) {
  bool texturing = false;
  for (Piece& p : e.pieces) {
    if (p.pass < 0) {
      apply_object_display_material(object);
      draw_vertices(p, true);
      continue;
    }
    if ((p.pass == 1) != texturing) {
      texturing = p.pass == 1;
      hook_set_texturing(texturing);
    }
    draw_texture_piece(1, p, true, object);
  }
  if (texturing) disable_texturing();
  apply_object_display_material(object);
}

// The object's entry, made anew when stale by make(); null when it has no
// texture to draw.
Entry* entry_for(int32_t* object, const void* source, const std::function<bool(std::vector<Piece>&)>& make) {
  if (!g_freed_hook) {
    g_freed_hook = true;
    register_texture_images_freed(forget_all);
  }
  const std::ptrdiff_t at = object - model_buffer;
  const uint32_t stamp = get_record_modification_stamp(object);
  const uint64_t words = hash_words(texture_list_of(object));
  auto it = g_entries.find(at);
  if (it != g_entries.end() && it->second.stamp == stamp && it->second.list_words == words &&
      it->second.source == source)
    return it->second.pieces.empty() ? nullptr : &it->second;
  if (it != g_entries.end()) drop_piece_buffers(it->second);
  Entry& e = g_entries[at];
  e.stamp = stamp;
  e.list_words = words;
  e.source = source;
  if (!make(e.pieces)) e.pieces.clear();
  return e.pieces.empty() ? nullptr : &e;
}

bool qualifies(const ModelNode* node) {
  int32_t* e = node ? model_node_entity(node) : nullptr;
  return e && !entity_nothing_to_draw(e) && entity_is_triangle_model(e);
}

void refresh(ModelNode* node) {
  int32_t* e = model_node_entity(node);
  entity_tree_stamp_modified(e);
  free_entity_display_lists(e);
}

bool has_bounding_texture(int32_t* entity) {
  const int n = entity_texture_count(entity);
  for (int i = 0; i < n; ++i) {
    const int32_t* t = entity_nth_texture(i, entity);
    if (t && get_record_word14(t) == -1) return true;
  }
  return false;
}

}  // namespace

TexturedGlCalls& textured_gl_calls() { return g_calls; }
void textured_gl_calls_reset() { g_calls = kGlCalls; }

void install_textured_drawing() {
  TexturedDrawingHooks& h = textured_drawing_hooks();
  h.set_texturing = hook_set_texturing;
  h.draw_buffer = hook_draw_buffer;
}

TexturedMaterials textured_materials(const MaterialEntry& m, bool darkening) {
  TexturedMaterials t;
  t.front = m;
  for (float* c : {t.front.ambient_rgba, t.front.diffuse_rgba, t.front.specular_rgba, t.front.emission_rgba})
    for (int k = 0; k < 3; ++k) c[k] = unit(c[k]);
  t.front.gl_shininess = std::clamp(t.front.gl_shininess, 0.0f, 128.0f);
  if (!(t.front.gl_shininess >= 0.0f)) t.front.gl_shininess = 0.0f;
  t.back = t.front;
  if (darkening)
    for (int k = 0; k < 3; ++k) {
      t.back.ambient_rgba[k] *= 0.4f;
      t.back.diffuse_rgba[k] *= 0.4f;
      t.back.specular_rgba[k] *= 0.4f;
      t.back.emission_rgba[k] = -0.73333335f;
    }
  return t;
}

MaterialEntry texture_record_material(const int32_t* texture_record) {
  std::string name;
  if (texture_record) {
    const char* n = get_record_material_name(texture_record);
    name.assign(n, strnlen(n, 15));
  }
  if (!name.empty())
    if (const MaterialEntry* m = material_lookup_cached(name.c_str())) return *m;
  if (const MaterialEntry* m = material_lookup_cached(kDefaultMaterialName)) return *m;
  MaterialEntry built_in = default_material_entry();
  update_material_display_values(built_in);
  return built_in;
}

bool object_drawn_textured(int32_t* object) {
  return display_values().show_texture_images && model_buffer && object && texture_list_of(object) != nullptr;
}

bool draw_textured_mesh_object(int32_t* object,
                               const std::function<std::vector<const TopoTriangle*>()>& triangles) {
  if (!object_drawn_textured(object)) return false;
  Entry* e = entry_for(object, nullptr, [&](std::vector<Piece>& out) {
    const std::vector<const TopoTriangle*> tris = triangles();
    ParallelTriangles in;
    in.count = tris.size();
    in.source = [&](std::size_t i, double pos[9], double nrm[9], double uv[6], const void** tag) {
      const TopoTriangle* t = tris[i];
      float n[3];
      triangle_draw_normal(t, n);
      const TexCorners* tex = toptri_tex(t);
      for (int k = 0; k < 3; ++k) {
        pos[3 * k] = t->v[k]->x, pos[3 * k + 1] = t->v[k]->y, pos[3 * k + 2] = t->v[k]->z;
        for (int j = 0; j < 3; ++j) nrm[3 * k + j] = n[j];
        uv[2 * k] = tex ? tex->uv[2 * k] : 0.0;
        uv[2 * k + 1] = tex ? tex->uv[2 * k + 1] : 0.0;
      }
      *tag = t;
    };
    return build_pieces(object, 0, in, out);
  });
  if (!e) return false;
  draw_entry(object, *e);
  return true;
}

bool draw_textured_surface(int32_t* surface, const float* vertices, std::size_t vertex_count,
                           const void* source) {
  if (!object_drawn_textured(surface) || vertex_count < 3) return false;
  Entry* e = entry_for(surface, source, [&](std::vector<Piece>& out) {
    ParallelTriangles in;
    in.count = vertex_count / 3;
    in.source = [&](std::size_t i, double pos[9], double nrm[9], double uv[6], const void** tag) {
      for (std::size_t k = 0; k < 3; ++k) {
        const float* v = vertices + (3 * i + k) * kFloats;
        for (std::size_t j = 0; j < 3; ++j) {
          pos[3 * k + j] = v[j];
          nrm[3 * k + j] = v[3 + j];
        }
        uv[2 * k] = v[6];
        uv[2 * k + 1] = v[7];
      }
      *tag = surface;
    };
    return build_pieces(surface, 1, in, out);
  });
  if (!e) return false;
  draw_entry(surface, *e);
  return true;
}

void textured_drawing_forget(const int32_t* rec) {
  if (!rec || !model_buffer || rec == model_buffer || rec < model_buffer || rec >= rec_end(model_buffer)) {
    forget_all();
    return;
  }
  const std::ptrdiff_t at = rec - model_buffer, end = at + rec_totlen(rec);
  const std::ptrdiff_t model_end = rec_totlen(model_buffer);
  for (auto it = g_entries.begin(); it != g_entries.end();) {
    const bool gone = it->first >= model_end;
    const std::ptrdiff_t s_end = gone ? it->first : it->first + rec_totlen(model_buffer + it->first);
    // The record, the object it lies in, or its texture list right after it.
    const int32_t* list = gone ? nullptr : texture_list_of(model_buffer + it->first);
    const std::ptrdiff_t list_end = list ? (list - model_buffer) + rec_totlen(list) : s_end;
    if (gone || (it->first >= at && it->first < end) || (at >= it->first && at < list_end)) {
      drop_piece_buffers(it->second);
      it = g_entries.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t textured_object_count() {
  std::size_t n = 0;
  for (const auto& [at, e] : g_entries) n += e.pieces.empty() ? 0 : 1;
  return n;
}

std::size_t textured_buffer_count() {
  std::size_t n = 0;
  for (const auto& [at, e] : g_entries)
    for (const Piece& p : e.pieces) n += p.parts.size();
  return n;
}

int refresh_textured_mesh_node(ModelNode* node) {
  if (!node) return 0;
  if (qualifies(node) && entity_texture_count(model_node_entity(node)) > 0) refresh(node);
  return 1;
}

int refresh_all_textured_meshes() {
  if (!model_list_head) return 0;
  for (ModelNode* n = model_list_head; n; n = n->next) refresh_textured_mesh_node(n);
  return 1;
}

int refresh_textured_node(ModelNode* node) {
  if (!node) return 0;
  if (!qualifies(node)) return 1;
  int32_t* e = model_node_entity(node);
  refresh(node);
  if (is_bounding_surface(e)) refresh_named_textured_meshes(get_record_name(model_node_entity(node)));
  return 1;
}

int refresh_all_textured_nodes() {
  if (!model_list_head) return 0;
  for (ModelNode* n = model_list_head; n; n = n->next) refresh_textured_node(n);
  return 1;
}

int refresh_textured_selection() {
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) refresh_textured_node(n);
  free_texture_split_work();
  return 1;
}

int refresh_named_textured_meshes(const char* name) {
  if (!name || !model_list_head) return 0;
  const std::string wanted(name);
  for (ModelNode* n = model_list_head; n; n = n->next) {
    if (!qualifies(n)) continue;
    int32_t* e = model_node_entity(n);
    if (has_bounding_texture(e) && record_name(e) == wanted) refresh(n);
  }
  return 1;
}
