#include "texture/texture_projection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/finders.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "texture/mesh_projection.h"
#include "texture/texture_images.h"
#include "texture/texture_records.h"

TexturingState& texturing_state() {
  static TexturingState state;
  return state;
}

namespace {

std::uintptr_t address(const int32_t* p) { return reinterpret_cast<std::uintptr_t>(p); }

int32_t* base() {
  TexturingState& s = texturing_state();
  return s.base_is_model ? model_buffer : s.base;
}

void set_base(int32_t* tree) {
  TexturingState& s = texturing_state();
  s.base_is_model = tree && tree == model_buffer;
  s.base = tree;
}

std::ptrdiff_t offset_of(const int32_t* rec) {
  if (!rec || !base()) return -1;
  const auto a = static_cast<std::intptr_t>(address(rec)), b = static_cast<std::intptr_t>(address(base()));
  return (a - b) / static_cast<std::intptr_t>(sizeof(int32_t));
}

bool inside(const int32_t* p, const int32_t* tree) {
  return p && tree && address(p) >= address(tree) &&
         address(p) < address(tree) + sizeof(int32_t) * static_cast<std::uintptr_t>(rec_totlen(tree));
}

// The 2D box (xmin, ymin, xmax, ymax) of the area's points (at most nine: a
// projection area's block follows them); false without points.
bool area_box(const int32_t* area, double box[4]) {
  const int n = std::min(9, rec_datalen(area) / 2);
  if (n <= 0) return false;
  const int32_t* d = area + rec_headlen(area);
  box[0] = box[1] = 1e300;
  box[2] = box[3] = -1e300;
  for (int i = 0; i < n; ++i) {
    const double x = word_float(d[2 * i]), y = word_float(d[2 * i + 1]);
    box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
  }
  return true;
}

// Domain sizes (u, v) from the surface's curve form: rows and points per row.
void domain_sizes(const int32_t* surface, double size[2]) {
  size[0] = size[1] = 1;
  if (!surface) return;
  const int form = get_record_curve_form(surface);
  if (form != BEZIER && form != BSPLINE) return;
  const int rows = get_surface_row_count(surface), per_row = get_surface_row_length(surface, 3);
  if (form == BEZIER) {
    size[0] = rows / 4, size[1] = per_row / 4;
  } else {
    size[0] = rows - 3, size[1] = per_row - 3;
  }
}

void count_texture() {
  TexturingState& s = texturing_state();
  ++s.current_projection;
  if (static_cast<std::size_t>(s.current_projection) >= s.projections.size())
    s.projections.resize(static_cast<std::size_t>(s.current_projection) + 1);
}

struct Search {
  int32_t* root;
  const int32_t* end;
  std::vector<const int32_t*> visiting;  // objects whose lists are being searched
};

int32_t* find_in(Search& s, const int32_t* below, int32_t* object, int32_t** area_out,
                 int32_t** method_out, int* whole_out) {
  if (std::find(s.visiting.begin(), s.visiting.end(), object) != s.visiting.end()) return nullptr;
  int32_t* list = texture_list_after(object, s.end, true);
  if (!list) return nullptr;
  std::vector<int32_t*> children;
  rec_for_each_child(list, [&](int32_t* c) { return children.push_back(c), true; });
  s.visiting.push_back(object);
  int32_t* result = nullptr;
  for (std::size_t k = children.size(); k-- > 1 && !result;) {
    int32_t* c = children[k];
    if (below && address(c) >= address(below)) continue;
    const int32_t code = get_record_word14(c);
    if (code == -1) {
      const char* long_name = get_texture_long_name(c);
      if (long_name && *long_name) {
        if (area_out) *area_out = c;
        if (method_out) *method_out = c;
        count_texture();
        result = c;
        break;
      }
      const char* name = get_record_name(c);
      if (!*name) name = get_record_name(object);
      int32_t* bounding = nullptr;
      if (s.root) find_bounding_record(s.root, name, &bounding);
      if (!bounding || bounding == object) continue;
      int32_t* found = find_in(s, nullptr, bounding, nullptr, nullptr, nullptr);
      if (area_out) *area_out = bounding;
      if (found) {
        if (method_out) *method_out = c;
        if (whole_out) *whole_out = texture_area_is_whole_domain(object, nullptr, c);
        s.visiting.pop_back();
        return found;
      }
      continue;
    }
    if (code <= 1 || code >= 10) {
      count_texture();
      result = c;
    }
  }
  s.visiting.pop_back();
  if (result && whole_out) *whole_out = texture_area_is_whole_domain(object, nullptr, result);
  return result;
}

// Orientation pairs (x code, y code) stored swapped to (u, v).
void remap_orientation(int x, int y, int32_t out[2]) {
  static constexpr int kMap[8][4] = {{0, 4, 2, 6}, {0, 6, 2, 4}, {2, 4, 0, 6}, {2, 6, 0, 4},
                                     {4, 2, 6, 0}, {6, 0, 4, 2}, {4, 0, 4, 0}, {6, 2, 6, 2}};
  out[0] = x, out[1] = y;
  for (const auto& m : kMap)
    if (m[0] == x && m[1] == y) out[0] = m[2], out[1] = m[3];
}

// The first or last 3D point of a surface row, widened.
void row_point(const int32_t* row, bool last, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  if (!row || rec_datalen(row) < 3) return;
  const int32_t* p = last ? last_point3d(row) : first_point3d(row);
  for (int k = 0; k < 3; ++k) out[k] = word_float(p[k]);
}

}  // namespace

int get_current_projection() { return texturing_state().current_projection; }

TextureProjection* texture_projection_at(int i) {
  TexturingState& s = texturing_state();
  if (i < 0 || i > s.current_projection || static_cast<std::size_t>(i) >= s.projections.size())
    return nullptr;
  return &s.projections[static_cast<std::size_t>(i)];
}

int32_t* projection_record(std::ptrdiff_t offset) {
  int32_t* b = base();
  return offset < 0 || !b ? nullptr : b + offset;
}

int32_t* find_surface_texture(int32_t* root, const int32_t* below, int32_t* object,
                              int32_t** area_out, int32_t** method_out, int reset,
                              int* whole_out) {
  if (area_out) *area_out = nullptr;
  if (method_out) *method_out = nullptr;
  if (whole_out) *whole_out = 0;
  if (!root && inside(object, model_buffer)) root = model_buffer;
  if (reset) {
    texturing_state().current_projection = -1;
    set_base(root ? root : object);
  }
  if (!object || !root || !inside(object, root)) return nullptr;
  Search s{root, rec_end(root), {}};
  return find_in(s, below, object, area_out, method_out, whole_out);
}

void set_texture_projection(const int32_t* surface, int32_t* texture, int32_t* area,
                            int32_t* method_source) {
  TextureImage* image = get_current_texture_image();
  TexturingState& s = texturing_state();
  if (!image || s.current_projection < 0 || !texture) return;
  if (!base()) set_base(const_cast<int32_t*>(surface ? surface : texture));
  TextureProjection& p = s.projections[static_cast<std::size_t>(s.current_projection)];
  p = TextureProjection{};
  p.image = image;
  p.texture_record = offset_of(texture);
  image->served_texture = texture;
  p.method_record = offset_of(method_source);
  const int32_t* box_source = texture;
  if (method_source && get_record_word14(method_source) == -1) {
    p.projection_method = get_record_word17(method_source);
    if (area) {
      const int32_t* first = nullptr;
      const int32_t* last = nullptr;
      rec_for_each_child(area, [&](const int32_t* c) {
        if (!first) first = c;
        last = c;
        return true;
      });
      row_point(first, false, p.frame_corners[0]);
      row_point(first, true, p.frame_corners[1]);
      row_point(last, true, p.frame_corners[2]);
      row_point(last, false, p.frame_corners[3]);
      p.area_record = offset_of(area);
    }
    box_source = method_source;
  }
  domain_sizes(surface, p.domain_size);
  double b[4] = {0, 0, 0, 0};
  area_box(box_source, b);
  if (b[1] < 0 && b[3] < 0) b[1] += p.domain_size[0], b[3] += p.domain_size[0];
  if (b[0] < 0 && b[2] < 0) b[0] += p.domain_size[1], b[2] += p.domain_size[1];
  const double box[4] = {b[1], b[0], b[3], b[2]};
  std::copy(box, box + 4, p.box);
  std::copy(box, box + 4, p.box_copy);
  int32_t packed = get_record_word15(texture);
  if (packed <= 0) packed = 1001;
  p.repeats[0] = packed / 1000, p.repeats[1] = packed % 1000;
  remap_orientation(texture_orientation(texture, 1), texture_orientation(texture, 0),
                    p.orientation);
  if (p.projection_method == 7) prepare_mesh_projection(p, method_source);
}

const TextureProjection* get_texture_projection() {
  return texture_projection_at(texturing_state().current_projection);
}

int texture_area_is_whole_domain(const int32_t* surface, const double* sizes,
                                 const int32_t* texture) {
  if (!surface && !sizes) return 0;
  if (!texture) return 0;
  double size[2];
  if (sizes) {
    size[0] = sizes[0], size[1] = sizes[1];
  } else {
    const int per_row = get_surface_row_length(surface, 3), rows = get_surface_row_count(surface);
    if (get_record_curve_form(surface) == BSPLINE) {
      size[0] = per_row - 3, size[1] = rows - 3;
    } else {
      size[0] = per_row / 4, size[1] = rows / 4;
    }
  }
  double b[4];
  if (!area_box(texture, b)) return 0;
  const auto fails = [](double c, double s) {
    const double d = std::fabs(c - s);
    return 1e-6 < d && d < s - 1e-6;
  };
  return !(fails(b[0], size[0]) || fails(b[2], size[0]) || fails(b[1], size[1]) ||
           fails(b[3], size[1]));
}

void drop_texture_projection() {
  TexturingState& s = texturing_state();
  if (s.current_projection >= 0) --s.current_projection;
}

bool fill_object_projections(int32_t* object, const std::function<TextureImage*(int32_t* texture)>& image_of) {
  int32_t* area = nullptr;
  int32_t* method = nullptr;
  int32_t* texture = find_surface_texture(model_buffer, nullptr, object, &area, &method, 1, nullptr);
  bool any = false;
  while (texture) {
    const std::ptrdiff_t below = (method ? method : texture) - model_buffer;
    if (TextureImage* image = image_of(texture)) {
      set_current_texture_image(image);
      set_texture_projection(object, texture, area, method);
      any = true;
    } else {
      drop_texture_projection();
    }
    texture = find_surface_texture(model_buffer, model_buffer + below, object, &area, &method, 0, nullptr);
  }
  // The split claims only while an image is current: the last one stays.
  if (!any) texturing_state().current_projection = -1;
  return any && get_current_projection() >= 0;
}

int set_texture_split_option(int value) {
  const int old = texturing_state().split_option;
  texturing_state().split_option = value;
  return old;
}

int get_texture_split_option() { return texturing_state().split_option; }

namespace {

// The block's words (from data word 18) of a projection area; 0 words when
// the record is none.
int block_of(const int32_t* record, const int32_t** block) {
  if (!record || get_record_word14(record) != -1 || get_record_word17(record) != 7) return 0;
  const int n = rec_datalen(record) - 18;
  if (n <= 0) return 0;
  *block = record + rec_headlen(record) + 18;
  return n;
}

}  // namespace

int get_projection_block_value(const int32_t* record, int id, int32_t* out) {
  const int32_t* b = nullptr;
  const int n = block_of(record, &b);
  int at = -1;
  switch (id) {
    case 3456: at = 1; break;
    case 3458: at = 8; break;
    case 3461: at = 17; break;
    case 3462: at = 19; break;
    case 3464: at = 23; break;
    case 3465: at = 25; break;
    default: return 0;
  }
  if (at >= n) return 0;
  if (out) *out = b[at];
  return 1;
}

int get_projection_block_values(const int32_t* record, int id, float* out, int capacity) {
  const int32_t* b = nullptr;
  const int n = block_of(record, &b);
  int at = 0, count = 0;
  switch (id) {
    case 3457: at = 3, count = 4; break;
    case 3459: at = 10, count = 2; break;
    case 3460: at = 13, count = 3; break;
    case 3463: at = 21, count = 1; break;
    case 3466: {
      if (n <= 17) return 0;
      // Three floats per point, as many points as word 17 says the block holds.
      const int64_t asked = 3 * int64_t{std::max(0, b[17])};
      at = 26, count = static_cast<int>(std::min<int64_t>(asked, std::max(0, n - 26)));
      break;
    }
    default: return 0;
  }
  count = std::min({count, n - at, capacity});
  if (count <= 0 || !out) return 0;
  for (int k = 0; k < count; ++k) out[k] = word_float(b[at + k]);
  return count;
}

int32_t* get_texture_record_mesh(int32_t* record) {
  if (!record || rec_subtype(record) != TEXTURE_BOX || rec_listtype(record) == NODE) return nullptr;
  if (!inside(record, model_buffer)) return nullptr;
  return find_preceding_surface(record, model_buffer);
}

std::vector<TextureFileRef> model_texture_file_refs() {
  std::vector<TextureFileRef> refs;
  if (!model_buffer) return refs;
  rec_for_each_child(model_buffer, [&](int32_t* group) {
    if (listdepth_of_subtype(rec_subtype(group)) != LEVEL_GROUP) return true;
    rec_for_each_child(group, [&](int32_t* object) {
      int32_t* area = nullptr;
      int32_t* method = nullptr;
      int32_t* texture = find_surface_texture(model_buffer, nullptr, object, &area, &method, 1, nullptr);
      while (texture) {
        const char* long_name = get_texture_long_name(texture);
        const std::string name = long_name && *long_name ? long_name : get_record_name(texture);
        if (!area && !name.empty()) {
          const std::ptrdiff_t at = texture - model_buffer;
          refs.push_back({name, [at](const std::string& to) {
                            int32_t* r = model_buffer + at;
                            set_texture_long_name(r, to.c_str());
                            set_record_name(r, to.c_str());
                          }});
        }
        const int32_t* below = method ? method : texture;
        texture = find_surface_texture(model_buffer, below, object, &area, &method, 0, nullptr);
      }
      return true;
    });
    return true;
  });
  texturing_state().current_projection = -1;
  return refs;
}

void texture_projection_reset() {
  TexturingState& s = texturing_state();
  s.projections.clear();
  s.current_projection = -1;
  s.split_option = 1;
  s.split_lines[0].clear();
  s.split_lines[1].clear();
  set_base(nullptr);
  set_projection_filter(-1);
}
