#include "texture/texture_record_ops.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/entity_kinds.h"
#include "model/entity_location.h"
#include "model/io/file_upgrades.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "texture/texture_files.h"
#include "texture/texture_placement.h"
#include "texture/texture_projection.h"
#include "texture/texture_records.h"
#include "texture/texture_space.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotDefined = "not defined";
// Characters of a typed bounding-surface name that are used.
constexpr std::size_t kBoundingNameChars = 16;

void warn(int id, const char* english) { MsgBoxWarn(GetLangTextOr(id, english).c_str()); }

bool nothing_to_draw(const int32_t* e) {
  if (!e) return true;
  if (e == model_buffer) return model_is_empty();
  return entity_is_empty(e);
}

bool surface(const int32_t* e) { return e && is_surface_like_record(e); }

// A surface of the main model (the records the editing operations change).
bool model_surface(const int32_t* e) {
  return surface(e) && model_buffer && model_offset_of(e) != kNoEntity &&
         model_offset_of(e) < rec_totlen(model_buffer);
}

// The surface an entity stands for: itself, or the owner of a texture area.
int32_t* surface_of(int32_t* e) {
  if (int32_t* owner = get_texture_record_mesh(e)) return owner;
  return surface(e) ? e : nullptr;
}

int32_t* current_entity() { return model_node_entity(current_node); }

// Offsets keep a record through a move of the model buffer.
std::ptrdiff_t offset_of(const int32_t* p) { return p ? p - model_buffer : kNoEntity; }
int32_t* at(std::ptrdiff_t off) { return off == kNoEntity ? nullptr : model_buffer + off; }

bool room_for(std::size_t words) {
  return model_buffer && model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + words);
}

// The UTF-8 text cut to at most n characters.
std::string first_characters(const std::string& text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == n) break;
  }
  return text.substr(0, i);
}

void set_name(int32_t* rec, std::string_view name) { set_record_name(rec, cut_texture_name(name).c_str()); }

// Where a new or grown list's words go: the end of the surface's list, or
// the end of its last trim record when it has none.
std::ptrdiff_t insertion_offset(int32_t* s) {
  if (int32_t* list = find_texture_list(s)) return offset_of(rec_end(list));
  return offset_of(rec_end(last_trim_record(s)));
}

// The node after which the surface's area nodes go: its own, then those of
// its trim curves (and areas, with areas_too).
ModelNode* last_attached_node(int32_t* s, bool areas_too) {
  ModelNode* n = model_node_find(s);
  while (n && n->next) {
    const int32_t* e = model_node_entity(n->next);
    if (!entity_is_inter_curve(e) && !(areas_too && entity_is_texture_box(e))) break;
    n = n->next;
  }
  return n;
}

// Frees the nodes whose records lie in [from, to) of the model buffer; a
// selected or current one hands selection and "current" to the surface's
// node.
void drop_nodes_in(std::ptrdiff_t from, std::ptrdiff_t to, std::ptrdiff_t surface_off) {
  bool select_surface = false, current_gone = false;
  for (ModelNode* n = model_list_head; n;) {
    ModelNode* next = n->next;
    if (n->entity != kNoEntity && n->entity >= from && n->entity < to) {
      if (n->selected > 0) {
        selection_remove(n);
        select_surface = true;
      }
      if (n == current_node) current_gone = true;
      if (n == model_list_head) model_list_head = next;
      model_node_unlink(n);
      model_node_free(n);
    }
    n = next;
  }
  ModelNode* owner = model_node_find(at(surface_off));
  if (select_surface && owner) selection_add(owner);
  if (current_gone || (select_surface && owner)) current_node = owner;
}

// Moves the nodes at or behind offset `from` by n words.
void shift_nodes_from(std::ptrdiff_t from, std::ptrdiff_t n) {
  if (n != 0 && model_list_head) model_nodes_shift_pointers(model_list_head, at(from), n);
}

// Links a node for every area of the surface after its trim-curve nodes.
void link_area_nodes(int32_t* s) {
  ModelNode* after = last_attached_node(s, false);
  if (!after) return;
  for (int i = 0, n = entity_texture_box(s); i < n; ++i) {
    int32_t* a = get_texture_record(i, s);
    ModelNode* node = model_node_create(a, get_record_name(a));
    if (!node) return;
    model_node_link(node, after);
    after = node;
  }
}


// The kept copy of one surface's texture list.
struct KeptList {
  bool kept = false;
  std::vector<int32_t> words;
};
KeptList& kept_list() {
  static KeptList k;
  return k;
}

void run_change(int32_t* s, int32_t* a, const TextureAreaChange& c) {
  const uint32_t f = c.flags;
  if (f & kChangeImage) set_texture_area_image(a, c.image);
  if (f & kChangeKind) set_texture_area_kind(a, c.kind);
  if (f & kChangeMaterial) set_texture_area_material(a, c.material);
  if (f & kChangeBox) {
    double box[4] = {c.ua, c.ub, c.va, c.vb};
    if (c.box_mode == 1) whole_domain_box(s, box);
    else if (c.box_mode == 0) clamp_box_to_domain(s, box);
    set_texture_area_box(a, box[0], box[1], box[2], box[3]);
  }
  if ((f & kChangeAdaptive) && s) set_record_word14(s, c.adaptive);
  if (f & kChangeRepeats) set_texture_area_repeats(a, c.repeats_sideways, c.repeats_bottom_up);
  if (f & kChangeSize) set_texture_area_size(a, c.width, c.height);
  if (f & kChangeTransparent) set_texture_area_transparent(a, c.transparent);
  if (f & kChangeBlurring) set_texture_area_blurring(a, c.blurring);
  if (f & kChangeBumpDepth) set_texture_area_bump_depth(a, c.bump_depth);
  if (f & kChangePattern) set_texture_area_pattern(a, c.pattern);
  if (f & kChangeDensity) set_texture_area_density(a, c.density[0], c.density[1], c.density[2]);
  if (f & kChangeReplications) set_texture_area_replications(a, c.replications);
  if (f & kChangePatternScale) set_texture_area_pattern_scale(a, c.pattern_scale);
  if (f & kChangeBoundingName) {
    if (s) set_name(s, c.bounding_name);
    set_name(a, c.bounding_name);
  }
  if (f & kChangeProjection) set_texture_area_projection(a, c.projection);
}

// The surfaces of the selection as locations, for operations that move the
// records behind them.
std::vector<EntityLocation> selection_surface_locations() {
  std::vector<EntityLocation> out(static_cast<std::size_t>(selected_triangle_model_count()));
  out.resize(static_cast<std::size_t>(
      collect_selected_locations(out.data(), static_cast<int>(out.size()))));
  return out;
}

}  // namespace

std::string cut_texture_name(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t n = max_bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

TextureAreaInfo& default_texture_area_info() {
  static TextureAreaInfo info;
  return info;
}

// ---- Selection ----------------------------------------------------------------

bool current_is_texturable_surface() {
  int32_t* e = current_entity();
  return current_node && !nothing_to_draw(e) && !selection_is_multiple() && surface(e);
}

bool current_is_texture_area() {
  int32_t* e = current_entity();
  return current_node && !nothing_to_draw(e) && !selection_is_multiple() && entity_is_texture_box(e);
}

bool texture_page_applicable() {
  int32_t* e = current_entity();
  if (!current_node || nothing_to_draw(e)) return false;
  if (!selection_is_multiple()) return !surface(e) && entity_has_model_object(e, 2);
  bool any = false;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    int32_t* s = model_node_entity(n);
    if (nothing_to_draw(s)) continue;
    if (entity_is_texture_box(s)) return false;
    any = any || surface(s) || entity_has_model_object(s, 2);
  }
  return any;
}

bool selection_has_bounding_surface() {
  int32_t* e = current_entity();
  if (!current_node || nothing_to_draw(e)) return false;
  const auto holds = [](int32_t* r) { return is_bounding_surface(r) || holds_bounding_surface(r); };
  if (!selection_is_multiple()) return holds(e);
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    int32_t* s = model_node_entity(n);
    if (!nothing_to_draw(s) && holds(s)) return true;
  }
  return false;
}

int selection_count_surfaces() { return selected_triangle_model_count(); }

std::vector<int32_t*> selection_collect_surfaces() {
  std::vector<int32_t*> out(static_cast<std::size_t>(selected_triangle_model_count()));
  out.resize(static_cast<std::size_t>(
      collect_selected_triangle_models(out.data(), static_cast<int>(out.size()))));
  return out;
}

std::vector<MatchedArea> selection_matched_areas(int index, int count) {
  std::vector<MatchedArea> out;
  if (index < 0 || index >= count) return out;
  for (int32_t* s : selection_collect_surfaces()) {
    const int c = entity_texture_box(s);
    if (c < count) continue;
    if (int32_t* a = get_texture_record(index + c - count, s)) out.push_back({s, a});
  }
  return out;
}

// ---- One area -----------------------------------------------------------------

int get_texture_area_info(int32_t* s, int32_t* a, TextureAreaInfo* info, const fs::path& document_dir) {
  if (!s || !a || !info) return 0;
  info->image = get_record_name(a);
  get_object_texture_kind(a, &info->kind);
  info->material = get_record_material_name(a);
  read_texture_area_box(a, &info->u_from, &info->u_to, &info->v_from, &info->v_to);
  if (info->kind == 0 || info->kind == 1) {
    const char* long_name = get_texture_long_name(a);
    info->file = long_name && *long_name ? long_name : get_record_name(a);
    int found = 0;
    fs::path path;
    const fs::path folder = find_texture_file_dir(info->file, document_dir, &found, &path);
    if (found) info->folder = folder;
  }
  info->adaptive = get_record_word14(s);
  const int32_t repeats = get_record_word15(a);
  info->repeats_sideways = repeats / 1000;
  info->repeats_bottom_up = repeats % 1000;
  info->width = info->height = 99.9;
  info->transparent = get_record_word16(a);
  info->blurring = get_texture_word22(a);
  float scale[3];
  get_texture_scale(a, scale);
  info->bump_depth = scale[0];
  info->pattern = pattern_from_code(get_record_word14(a));
  info->vein_material = get_record_material_name(a);
  info->density_x = scale[0], info->density_y = scale[1], info->density_z = scale[2];
  info->pattern_replications = get_record_word17(a);
  info->pattern_scale = scale[0];
  const std::string own = get_record_name(s);
  info->bounding_name = own == "SUR1" ? kNotDefined : cut_texture_name(own);
  info->projection = projection_from_code(get_record_word17(a));
  return 1;
}

int put_texture_area_info(int32_t* s, int32_t* a, TextureAreaInfo* info, int box_mode) {
  if (!s || !a || !info) return 0;
  set_texture_area_image(a, info->image);
  set_texture_area_kind(a, info->kind);
  set_texture_area_material(a, info->material);
  double box[4] = {info->u_from, info->u_to, info->v_from, info->v_to};
  if (box_mode == 1) whole_domain_box(s, box);
  else if (box_mode == 0) clamp_box_to_domain(s, box);
  write_texture_area_box(a, box[0], box[1], box[2], box[3]);
  if (rec_headlen(s) > 14) set_record_word14(s, info->adaptive);
  set_texture_area_repeats(a, info->repeats_sideways, info->repeats_bottom_up);
  info->width = info->height = 99.9;
  set_texture_area_transparent(a, info->transparent);
  set_texture_area_blurring(a, info->blurring);
  if (info->kind == 1) set_texture_area_bump_depth(a, info->bump_depth);
  if (info->kind == 3) {
    set_texture_area_pattern(a, info->pattern);
    if (info->pattern != 6) set_texture_area_material(a, info->vein_material);
    if (info->pattern <= 2 || info->pattern == 6) {
      set_texture_area_density(a, info->density_x, info->density_y, info->density_z);
    } else if (info->pattern <= 5) {
      set_texture_area_replications(a, info->pattern_replications);
      set_texture_area_pattern_scale(a, info->pattern_scale);
    }
  }
  if (info->kind == 4) {
    set_name(s, info->bounding_name);
    set_texture_area_projection(a, info->projection);
  }
  return 1;
}

int get_current_texture_area_info(int n, TextureAreaInfo* info, const fs::path& document_dir) {
  int32_t* s = surface_of(current_entity());
  return get_texture_area_info(s, get_texture_record(n, s), info, document_dir);
}

int put_current_texture_area_info(int n, TextureAreaInfo* info) {
  int32_t* s = surface_of(current_entity());
  return put_texture_area_info(s, get_texture_record(n, s), info, 2);
}

void put_texture_area_info_to_selection(int index, int count, TextureAreaInfo* info, int box_mode) {
  for (const MatchedArea& m : selection_matched_areas(index, count))
    put_texture_area_info(m.surface, m.area, info, box_mode);
}

void set_texture_area_image(int32_t* a, std::string_view name) {
  if (!a) return;
  set_name(a, name);
  set_texture_long_name(a, cut_texture_name(name, 255).c_str());
}
void set_texture_area_kind(int32_t* a, int kind) {
  if (a) set_record_word14(a, texture_code_from_kind(kind));
}
void set_texture_area_material(int32_t* a, std::string_view name) {
  if (a) set_record_material_name(a, cut_texture_name(name).c_str());
}
int set_texture_area_box(int32_t* a, double ua, double ub, double va, double vb) {
  return write_texture_area_box(a, ua, ub, va, vb);
}
void set_texture_area_repeats(int32_t* a, int sideways, int bottom_up) {
  if (a) set_texture_word15(a, sideways * 1000 + bottom_up);
}
void set_texture_area_size(int32_t*, double, double) {}
void set_texture_area_transparent(int32_t* a, int flag) {
  if (a) set_texture_word16(a, flag);
}
void set_texture_area_blurring(int32_t* a, int flag) {
  if (a) set_texture_word22(a, flag);
}
void set_texture_area_bump_depth(int32_t* a, double depth) {
  set_texture_area_density(a, depth, 1, 1);
}
void set_texture_area_pattern(int32_t* a, int pattern) {
  if (a) set_record_word14(a, code_from_pattern(pattern));
}
void set_texture_area_density(int32_t* a, double x, double y, double z) {
  if (!a) return;
  const float s[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  set_texture_scale(a, s);
}
void set_texture_area_replications(int32_t* a, int count) {
  if (a) set_texture_word17(a, count);
}
void set_texture_area_pattern_scale(int32_t* a, double scale) {
  set_texture_area_density(a, scale, 1, 1);
}
void set_texture_area_projection(int32_t* a, int method) {
  if (a) set_texture_word17(a, code_from_projection(method));
}
void set_current_bounding_name(int32_t* a, std::string_view name) {
  int32_t* s = current_entity();
  if (!a || !surface(s)) return;
  set_name(s, name);
  set_name(a, name);
}
void set_current_adaptive_mapping(int32_t* a, int flag) {
  int32_t* s = current_entity();
  if (a && surface(s)) set_record_word14(s, flag);
}
int get_texture_area_box(const int32_t* a, double* ua, double* ub, double* va, double* vb) {
  return read_texture_area_box(a, ua, ub, va, vb);
}

// ---- Change sets --------------------------------------------------------------

int apply_texture_area_change(int index, int count, const TextureAreaChange& change) {
  if (index < 0 || index >= count || selection_count_surfaces() < 2) return 0;
  for (const MatchedArea& m : selection_matched_areas(index, count)) run_change(m.surface, m.area, change);
  return 1;
}

int apply_texture_area_change_to(int32_t* s, int32_t* a, const TextureAreaChange& change) {
  if (!a) return 0;
  run_change(s, a, change);
  return 1;
}

namespace {
template <class Fill>
int one_flag(int index, int count, uint32_t flag, Fill&& fill) {
  TextureAreaChange c;
  c.flags = flag;
  fill(c);
  return apply_texture_area_change(index, count, c);
}
}  // namespace

int selection_set_texture_image(int index, int count, std::string_view name) {
  return one_flag(index, count, kChangeImage, [&](TextureAreaChange& c) { c.image = name; });
}
int selection_set_texture_kind(int index, int count, int kind) {
  return one_flag(index, count, kChangeKind, [&](TextureAreaChange& c) { c.kind = kind; });
}
int selection_set_texture_material(int index, int count, std::string_view name) {
  return one_flag(index, count, kChangeMaterial, [&](TextureAreaChange& c) { c.material = name; });
}
int selection_set_texture_box(int index, int count, int box_mode, double ua, double ub, double va,
                              double vb) {
  return one_flag(index, count, kChangeBox, [&](TextureAreaChange& c) {
    c.box_mode = box_mode, c.ua = ua, c.ub = ub, c.va = va, c.vb = vb;
  });
}
int selection_set_adaptive_mapping(int index, int count, int flag) {
  return one_flag(index, count, kChangeAdaptive, [&](TextureAreaChange& c) { c.adaptive = flag; });
}
int selection_set_texture_repeats(int index, int count, int sideways, int bottom_up) {
  return one_flag(index, count, kChangeRepeats, [&](TextureAreaChange& c) {
    c.repeats_sideways = sideways, c.repeats_bottom_up = bottom_up;
  });
}
int selection_set_texture_size(int index, int count, double width, double height) {
  return one_flag(index, count, kChangeSize, [&](TextureAreaChange& c) { c.width = width, c.height = height; });
}
int selection_set_texture_transparent(int index, int count, int flag) {
  return one_flag(index, count, kChangeTransparent, [&](TextureAreaChange& c) { c.transparent = flag; });
}
int selection_set_texture_blurring(int index, int count, int flag) {
  return one_flag(index, count, kChangeBlurring, [&](TextureAreaChange& c) { c.blurring = flag; });
}
int selection_set_texture_bump_depth(int index, int count, double depth) {
  return one_flag(index, count, kChangeBumpDepth, [&](TextureAreaChange& c) { c.bump_depth = depth; });
}
int selection_set_texture_pattern(int index, int count, int pattern) {
  return one_flag(index, count, kChangePattern, [&](TextureAreaChange& c) { c.pattern = pattern; });
}
int selection_set_texture_density(int index, int count, double x, double y, double z) {
  return one_flag(index, count, kChangeDensity, [&](TextureAreaChange& c) {
    c.density[0] = x, c.density[1] = y, c.density[2] = z;
  });
}
int selection_set_texture_replications(int index, int count, int replications) {
  return one_flag(index, count, kChangeReplications,
                  [&](TextureAreaChange& c) { c.replications = replications; });
}
int selection_set_texture_pattern_scale(int index, int count, double scale) {
  return one_flag(index, count, kChangePatternScale, [&](TextureAreaChange& c) { c.pattern_scale = scale; });
}
int selection_set_bounding_name(int index, int count, std::string_view name) {
  return one_flag(index, count, kChangeBoundingName, [&](TextureAreaChange& c) { c.bounding_name = name; });
}
int selection_set_texture_projection(int index, int count, int method) {
  return one_flag(index, count, kChangeProjection, [&](TextureAreaChange& c) { c.projection = method; });
}

// ---- Making and deleting ------------------------------------------------------

int add_texture_frame(int32_t* list, int32_t* root, double, double umax, double, double vmax,
                      double margin) {
  if (!list) return 0;
  const std::size_t head = static_cast<std::size_t>(get_header_length_for_subtype(FRAME));
  std::vector<int32_t> f(head + 8, 0);
  init_record(f.data(), POLYG2, FRAME);
  f[W_DATALEN] = 8;
  const float m = static_cast<float>(margin);
  const float hu = static_cast<float>(umax) + m, hv = static_cast<float>(vmax) + m;
  const float p[8] = {-m, -m, hu, -m, hu, hv, -m, hv};
  for (int k = 0; k < 8; ++k) f[head + static_cast<std::size_t>(k)] = float_word(p[k]);
  return firstinsert(list, root ? root : list, f.data()) ? 1 : 0;
}

std::vector<int32_t> new_area_record(double umin, double umax, double vmin, double vmax) {
  const std::size_t head = static_cast<std::size_t>(get_header_length_for_subtype(TEXTURE_BOX));
  std::vector<int32_t> a(head + 18, 0);
  init_record(a.data(), POLYL2, TEXTURE_BOX);
  a[W_DATALEN] = 18;
  const float u0 = static_cast<float>(umin), u1 = static_cast<float>(umax);
  const float v0 = static_cast<float>(vmin), v1 = static_cast<float>(vmax);
  const float p[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
  for (int k = 0; k < 8; ++k) a[head + static_cast<std::size_t>(k)] = float_word(p[k]);
  set_texture_area_arrow(a.data());
  set_record_name(a.data(), "");
  set_texture_long_name(a.data(), "");
  return a;
}

int new_texture_list(int32_t* s) {
  if (!model_surface(s) || find_texture_list(s)) return 0;
  const std::size_t head = static_cast<std::size_t>(get_header_length_for_subtype(TEXTURE_SPACE));
  const std::size_t frame = static_cast<std::size_t>(get_header_length_for_subtype(FRAME)) + 8;
  std::vector<int32_t> list(head + frame, 0);
  init_record(list.data(), NODE, TEXTURE_SPACE);
  // Each list has a texture id of its own, as an imported one has.
  set_record_word35(list.data(), texture_space_counter);
  double umin, umax, vmin, vmax;
  get_surface_domain(s, &umin, &umax, &vmin, &vmax);
  if (!add_texture_frame(list.data(), list.data(), umin, umax, vmin, vmax, 0.1)) return 0;
  const std::ptrdiff_t off = offset_of(s);
  if (!room_for(list.size())) return 0;
  s = at(off);
  if (!nextinsert(last_trim_record(s), model_buffer, list.data())) return 0;
  ++texture_space_counter;
  return rec_totlen(list.data());
}

int new_texture_area(int32_t* s) {
  if (!model_surface(s)) return 0;
  const std::ptrdiff_t off = offset_of(s);
  const int made = find_texture_list(s) ? 0 : new_texture_list(s);
  s = at(off);
  int32_t* list = find_texture_list(s);
  if (!list) return 0;
  double umin, umax, vmin, vmax;
  get_surface_domain(s, &umin, &umax, &vmin, &vmax);
  const std::vector<int32_t> area = new_area_record(umin, umax, vmin, vmax);
  const std::ptrdiff_t list_off = offset_of(list);
  if (!room_for(area.size()) || !lastinsert(at(list_off), model_buffer, area.data())) return made;
  return made + static_cast<int>(area.size());
}

int add_texture_area(int32_t* s) {
  if (!model_surface(s)) return 0;
  const std::ptrdiff_t off = offset_of(s);
  const std::ptrdiff_t insert_at = insertion_offset(s);
  const int added = new_texture_area(s);
  if (added <= 0) return 0;
  shift_nodes_from(insert_at, added);
  s = at(off);
  ModelNode* after = last_attached_node(s, true);
  if (after) {
    int32_t* a = get_texture_record(entity_texture_box(s) - 1, s);
    if (ModelNode* node = model_node_create(a, get_record_name(a))) model_node_link(node, after);
  }
  return 1;
}

int add_texture_area_to_selection() {
  const std::vector<EntityLocation> where = selection_surface_locations();
  if (where.empty()) return 0;
  const std::size_t per_area = static_cast<std::size_t>(get_header_length_for_subtype(TEXTURE_BOX)) + 18;
  if (!room_for(where.size() * (per_area + 112))) return 0;
  int n = 0;
  for (const EntityLocation& l : where) n += add_texture_area(entity_from_location(l));
  return n;
}

int remove_texture_list(int32_t* s) {
  int32_t* list = find_texture_list(s);
  if (!list) return 0;
  const int len = rec_totlen(list);
  return delete_record(list, model_buffer) ? len : 0;
}

int remove_texture_area(int32_t* s, int n) {
  int32_t* a = get_texture_record(n, s);
  if (!a) return 0;
  if (entity_texture_box(s) == 1) return remove_texture_list(s);
  const int len = rec_totlen(a);
  return delete_record(a, model_buffer) ? len : 0;
}

int delete_texture_list(int32_t* s) {
  int32_t* list = find_texture_list(s);
  if (!list) return 0;
  const std::ptrdiff_t from = offset_of(list), to = offset_of(rec_end(list));
  drop_nodes_in(from, to, offset_of(s));
  const int removed = remove_texture_list(s);
  shift_nodes_from(to, -removed);
  return removed > 0 ? 1 : 0;
}

void delete_textures_of_selection() {
  for (const EntityLocation& l : selection_surface_locations()) delete_texture_list(entity_from_location(l));
}

int delete_texture_area(int n, int32_t* s) {
  int32_t* a = get_texture_record(n, s);
  if (!a || !model_node_find(a)) return 0;
  const bool whole_list = entity_texture_box(s) == 1;
  int32_t* gone = whole_list ? find_texture_list(s) : a;
  const std::ptrdiff_t from = offset_of(gone), to = offset_of(rec_end(gone));
  drop_nodes_in(from, to, offset_of(s));
  const int removed = remove_texture_area(s, n);
  shift_nodes_from(to, -removed);
  return removed > 0 ? 1 : 0;
}

void delete_texture_area_of_selection(int index, int count) {
  if (index < 0 || index >= count) return;
  for (const EntityLocation& l : selection_surface_locations()) {
    int32_t* s = entity_from_location(l);
    const int c = entity_texture_box(s);
    if (c >= count) delete_texture_area(index + c - count, s);
  }
}

void rebuild_texture_area_nodes(int32_t* s) {
  if (!surface(s)) return;
  if (int32_t* list = find_texture_list(s)) drop_nodes_in(offset_of(list), offset_of(rec_end(list)), offset_of(s));
  link_area_nodes(s);
}

// ---- Kept list ----------------------------------------------------------------

int save_texture_list(int32_t* entity) {
  int32_t* s = surface_of(entity);
  drop_kept_texture_list();
  int32_t* list = find_texture_list(s);
  if (!list) return 0;
  KeptList& k = kept_list();
  k.words.assign(list, rec_end(list));
  k.kept = true;
  return 1;
}

int restore_texture_list(int32_t* entity) {
  int32_t* s = surface_of(entity);
  if (!model_surface(s)) return 0;
  KeptList& k = kept_list();
  int32_t* list = find_texture_list(s);
  if (!list && !k.kept) return 1;
  const std::ptrdiff_t off = offset_of(s);
  const std::ptrdiff_t from = list ? offset_of(list) : insertion_offset(s);
  const std::ptrdiff_t to = list ? offset_of(rec_end(list)) : from;
  drop_nodes_in(from, to, off);
  const std::ptrdiff_t old_len = to - from;
  const std::ptrdiff_t new_len = k.kept ? static_cast<std::ptrdiff_t>(k.words.size()) : 0;
  bool done = true;
  if (k.kept && !room_for(k.words.size())) done = false;
  s = at(off);
  list = find_texture_list(s);
  if (done && list && k.kept) done = replace_record(list, model_buffer, k.words.data()) != 0;
  else if (done && list) done = delete_record(list, model_buffer) != 0;
  else if (done && k.kept) done = nextinsert(last_trim_record(s), model_buffer, k.words.data()) != nullptr;
  if (done) shift_nodes_from(to, new_len - old_len);
  drop_kept_texture_list();
  link_area_nodes(at(off));
  return 1;
}

bool texture_list_kept() { return kept_list().kept; }

void drop_kept_texture_list() {
  KeptList& k = kept_list();
  k.kept = false;
  k.words.clear();
  k.words.shrink_to_fit();
}

// ---- Bounding surfaces --------------------------------------------------------

int define_bounding_surface(const TextPrompt& ask) {
  int32_t* e = model_node_entity(selection_first_node());
  if (!e) return 0;
  if (!surface(e)) {
    warn(41197, "Selected object cannot be defined as bounding surface. \nPlease select a surface.");
    return 0;
  }
  if (surface_has_bounding_area(e)) {
    warn(41198, "This surface cannot be defined as bounding surface, \nbecause it has bounding surface "
                "texture areas.");
    return 0;
  }
  std::string name;
  if (!ask || !ask(41193, 41196, name)) return 0;
  name = first_characters(name, kBoundingNameChars);
  // Only SURFACE-class records become bounding surfaces.
  if (get_record_maintype(e) != 400) return 0;
  set_name(e, name);
  e[W_SUBTYPE] = BOUNDING;
  set_tree_display_state(e, 0);
  if (!has_texture_area(e)) warn(41199, "Note: No textures defined for the bounding surface.");
  return 1;
}

int assign_bounding_surface(int method, std::string_view name) {
  int32_t* e = model_node_entity(selection_first_node());
  if (!surface(e)) return 0;
  const std::ptrdiff_t off = offset_of(e);
  if (!add_texture_area(e)) return 0;
  e = at(off);
  int32_t* a = get_texture_record(entity_texture_box(e) - 1, e);
  if (!a) return 0;
  set_record_word14(a, -1);
  // The area and the surface it was made on carry the name.
  set_name(e, name);
  set_name(a, name);
  set_texture_area_projection(a, method);
  return 1;
}

int32_t* find_bounding_surface_by_prompt(const TextPrompt& ask) {
  std::string name;
  if (!ask || !ask(41195, 41196, name) || !model_buffer) return nullptr;
  // Compared as a record keeps it.
  name = cut_texture_name(first_characters(name, kBoundingNameChars));
  int32_t* found = nullptr;
  return find_bounding_surface(model_buffer, name.c_str(), &found) ? found : nullptr;
}
