#include "view/image_relief.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include <tbb/parallel_for.h>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "texture/texture_files.h"
#include "texture/texture_images.h"
#include "view/view_hooks.h"

namespace {

constexpr int kMsgTrianglesForLine = 40599;

TextureImage* g_picture = nullptr;
TextureImage* g_thumb = nullptr;

int face_header_words() { return get_header_length_for_subtype(FACE); }
int face_words() { return face_header_words() + 9; }

float pixel_height(const uint8_t* p, float scale) {
  const double l = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  return static_cast<float>(scale * (1.0 - l / 255.9));
}

uint64_t physical_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? uint64_t(pages) * uint64_t(page) : 0;
}

bool loaded(const TextureImage* i) { return i && i->loaded && !i->rgba.empty(); }

}  // namespace

int64_t relief_triangle_count(int width, int height) {
  if (width < 2 || height < 2) return 0;
  return int64_t(width - 1) * int64_t(height - 1) * 2;
}

int64_t relief_record_bytes(int width, int height) {
  return (int64_t(get_header_length_for_subtype(POLYHD)) + relief_triangle_count(width, height) * face_words()) * 4;
}

bool relief_size_allowed(int width, int height) {
  if (relief_triangle_count(width, height) > kMaxReliefTriangles) return false;
  const uint64_t memory = physical_bytes();
  return memory == 0 || uint64_t(relief_record_bytes(width, height)) <= memory / 2;
}

float relief_height(const uint8_t* rgba, int width, int height) {
  return pixel_height(rgba, float(width) * 0.003f * float(height));
}

std::vector<int32_t> build_relief_record(const uint8_t* rgba, int width, int height) {
  const int64_t triangles = relief_triangle_count(width, height);
  if (triangles == 0 || !rgba) return {};
  const int head = get_header_length_for_subtype(POLYHD);
  const int fh = face_header_words(), fw = face_words();
  std::vector<int32_t> rec;
  try {
    rec.assign(std::size_t(head) + std::size_t(triangles) * std::size_t(fw), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  init_record(rec.data(), NODE, POLYHD);
  rec[W_DATALEN] = static_cast<int32_t>(int64_t(triangles) * fw);
  std::vector<int32_t> face(std::size_t(fh) + 9, 0);
  init_record(face.data(), POLYG3, FACE);
  face[W_DATALEN] = 9;
  const double scale = double(width) * 0.003 * double(height);
  const auto z = [&](int row, int column) {
    const uint8_t* p = rgba + (std::size_t(row) * std::size_t(width) + std::size_t(column)) * 4;
    const double l = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    return static_cast<float>(scale * (1.0 - l / 255.9));
  };
  const std::size_t row_faces = std::size_t(width - 1) * 2;
  tbb::parallel_for(0, height - 1, [&](int i) {
    int32_t* out = rec.data() + head + std::size_t(i) * row_faces * std::size_t(fw);
    const auto put = [&](const float v[9]) {
      std::copy(face.begin(), face.begin() + fh, out);
      for (int k = 0; k < 9; ++k) out[fh + k] = std::bit_cast<int32_t>(v[k]);
      out += fw;
    };
    for (int j = 0; j + 1 < width; ++j) {
      const float x0 = float(j), x1 = float(j + 1), y0 = float(i), y1 = float(i + 1);
      const float z00 = z(i, j), z01 = z(i, j + 1), z10 = z(i + 1, j), z11 = z(i + 1, j + 1);
      const float a[9] = {x0, y0, z00, x1, y0, z01, x0, y1, z10};
      const float b[9] = {x0, y1, z10, x1, y0, z01, x1, y1, z11};
      put(a);
      put(b);
    }
  });
  return rec;
}

int32_t* add_record_to_current_group(const int32_t* record, std::size_t words, const GroupInsertRule& rule) {
  if (!record || words == 0) return nullptr;
  if (!model_buffer) model_block_init();
  if (!model_buffer) return nullptr;
  const std::size_t group_words = std::size_t(get_header_length_for_subtype(GROUP)) + 4;
  if (!model_buffer_room(std::size_t(rec_totlen(model_buffer)) + words + group_words)) return nullptr;
  int32_t* rec = current_node ? model_node_entity(current_node) : nullptr;
  const int32_t depth = rec ? get_record_listdepth(rec) : LEVEL_ROOT;
  int32_t* parent = nullptr;
  if (depth == LEVEL_GROUP) {
    parent = rec;
  } else if (depth == LEVEL_OBJECT) {
    parent = find_parent_record(rec, model_buffer);
  } else if (depth == LEVEL_SUBOBJECT) {
    int32_t* object = find_parent_record(rec, model_buffer);
    parent = object ? find_parent_record(object, model_buffer) : nullptr;
  }
  if (!parent || parent == model_buffer) {
    std::vector<int32_t> g(group_words, 0);
    init_record(g.data(), NODE, GROUP);
    set_record_name(g.data(), rule.new_group_name);
    parent = lastinsert(model_buffer, model_buffer, g.data());
    if (!parent) return nullptr;
    entity_set_color(parent, rule.colour);
    entity_set_draw_flags(parent, 0, entity_get_draw_flags(nullptr, DRAW_MASK_DEFAULTS));
    if (rule.new_group_kind) entity_set_kind(parent, rule.new_group_kind);
  }
  int32_t* added = lastinsert(parent, model_buffer, record);
  if (!added) return nullptr;
  entity_set_color(added, rule.colour);
  entity_set_draw_flags(added, 0, entity_get_draw_flags(nullptr, DRAW_MASK_DEFAULTS));
  if (rule.record_kind) entity_set_kind(added, rule.record_kind);
  const std::ptrdiff_t at = added - model_buffer;
  const bool forced = bbox_force_recompute();
  set_bbox_force_recompute(1);
  float box[6];
  get_record_bbox3d(added, box, 0);
  set_bbox_force_recompute(forced ? 1 : 0);
  ViewHooks& h = view_hooks();
  if (h.set_document_modified) h.set_document_modified();
  if (h.set_pick_buffer_dirty) h.set_pick_buffer_dirty(1);
  if (h.add_primitive_to_model) h.add_primitive_to_model(model_buffer + at);
  return model_buffer + at;
}

int32_t* add_relief_to_model(const std::vector<int32_t>& record) {
  float rgb[3] = {1, 1, 1};
  palette_colour(240, rgb);
  GroupInsertRule rule;
  rule.new_group_name = "Triangles";
  rule.colour = rgb;
  return add_record_to_current_group(record.data(), record.size(), rule);
}

int load_relief_image(const std::filesystem::path& folder, const std::string& file_name) {
  if (file_name.empty()) return 0;
  TextureImage image;
  if (!load_texture_image_unscaled(&folder, file_name, &image) || image.rgba.empty()) return 0;
  if (!g_picture) g_picture = new_texture_image();
  if (!g_thumb) g_thumb = new_texture_image();
  if (!g_picture || !g_thumb) return 0;
  release_texture_image(g_picture);
  image.gl_texture = 0;
  image.uploaded = 0;
  image.folder = folder.string();
  image.file_name = file_name;
  image.loaded = 1;
  *g_picture = std::move(image);
  release_texture_image(g_thumb);
  g_thumb->folder = g_picture->folder;
  g_thumb->file_name = g_picture->file_name;
  g_thumb->width = kReliefThumbWidth;
  g_thumb->height = kReliefThumbHeight;
  g_thumb->rgba = resample_image_rgba(g_picture->width, g_picture->height, g_picture->rgba.data(),
                                      kReliefThumbWidth, kReliefThumbHeight, false);
  g_thumb->loaded = g_thumb->rgba.empty() ? 0 : 1;
  return 1;
}

void free_relief_image() {
  free_texture_image(g_picture);
  free_texture_image(g_thumb);
  g_picture = g_thumb = nullptr;
}

int relief_image_name(std::string* folder, std::string* file_name) {
  const bool ok = loaded(g_picture);
  if (folder) *folder = ok ? g_picture->folder : std::string();
  if (file_name) *file_name = ok ? g_picture->file_name : std::string();
  return ok ? 1 : 0;
}

int relief_image_info(int* width, int* height, int* kind) {
  if (!loaded(g_picture)) return 0;
  if (width) *width = g_picture->width;
  if (height) *height = g_picture->height;
  if (kind) *kind = g_picture->kind;
  return 1;
}

const TextureImage* relief_image() { return g_picture; }
const TextureImage* relief_thumbnail() { return g_thumb; }

int relief_from_loaded_image(std::ptrdiff_t* added_at) {
  if (!loaded(g_picture)) return 0;
  const int w = g_picture->width, h = g_picture->height;
  if (!relief_size_allowed(w, h)) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "The picture of %d x %d pixels would give %lld triangles, more than this program takes.", w, h,
                  static_cast<long long>(relief_triangle_count(w, h)));
    MsgBoxWarn(text);
    return 0;
  }
  std::vector<int32_t> record = build_relief_record(g_picture->rgba.data(), w, h);
  if (record.empty()) return 0;
  const std::string format = GetLangTextOr(kMsgTrianglesForLine, "Triangles for line %d of total %d created.");
  char text[256];
  std::snprintf(text, sizeof text, format.c_str(), h - 1, h);
  SetStatusText(text);
  int32_t* added = add_relief_to_model(record);
  if (added && added_at) *added_at = added - model_buffer;
  return added ? 1 : 0;
}
