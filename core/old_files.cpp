#include "core/old_files.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/scene.h"

namespace {

constexpr int32_t kMaxHeader = 99;

// ---- Byte order ----------------------------------------------------------------------

// Swaps header words first..last that lie inside the record's header.
void swap_words(int32_t* r, int first, int last) {
  const int h = r[W_HEADLEN];
  for (int i = first; i <= last && i < h; ++i) swap_word_bytes(r + i);
}

// Puts the bytes of the record's text words back in file order.
void restore_texts(int32_t* r) {
  const int32_t s = r[W_SUBTYPE];
  const int h = r[W_HEADLEN];
  const int level = listdepth_of_subtype(s);
  if (level == LEVEL_ROOT) {
    swap_words(r, 6, 13);
    // The drawing settings text; in an old layout with lights these words
    // hold light directions.
    if (h >= kMaxHeader || (h > 22 && r[22] == 0)) swap_words(r, 34, 37);
    set_status_message(3196);
  } else if (level == LEVEL_GROUP) {
    swap_words(r, 6, 13);
    if (s == SCENE) {
      if (h > 37) swap_words(r, 34, 37);
      if (h >= 45) swap_words(r, 41, 44);
    }
  } else if (is_surface_like_record(r) || s == MATERIAL) {
    swap_words(r, 6, 13);
  } else if (s == INTERSET2) {
    if (h >= 10) swap_words(r, 6, 9);
  } else if (s == TEXT) {
    // Every word from 6 on is text, also in a longer header for long texts.
    swap_words(r, 6, h - 1);
  } else if (s == TEXTURE_BOX) {
    swap_words(r, 6, 13);
    swap_words(r, 26, 89);
  }
}

// Converts the record at r, which must end by `end`. False for a record that
// does not fit or has impossible lengths.
bool convert_record(int32_t* r, const int32_t* end, int depth) {
  if (depth > kMaxTreeDepth || end - r < 4) return false;
  for (int i = 0; i < 4; ++i) swap_word_bytes(r + i);
  const int64_t h = r[W_HEADLEN], d = r[W_DATALEN];
  if (h < 4 || h > kMaxHeader || d < 0 || h + d > end - r) return false;
  for (int64_t i = 4; i < h; ++i) swap_word_bytes(r + i);
  restore_texts(r);
  int32_t* data = r + h;
  const int32_t* data_end = data + d;
  if (r[W_LISTTYPE] != NODE) {
    for (int32_t* w = data; w < data_end; ++w) swap_word_bytes(w);
    return true;
  }
  for (int32_t* c = data; c < data_end; c += int64_t{c[W_HEADLEN]} + c[W_DATALEN])
    if (!convert_record(c, data_end, depth + 1)) return false;
  return true;
}

// ---- Upgrade ---------------------------------------------------------------------------

// Header length of the upgraded copy of o.
int32_t new_header_length(const int32_t* o, int32_t v) {
  const int32_t h = o[W_HEADLEN], s = o[W_SUBTYPE];
  const int level = listdepth_of_subtype(s);
  const bool light_kind = s == SCENE || s == LIGHTOBJ;
  if (v == 320) {
    if (level == LEVEL_GROUP || level == LEVEL_OBJECT) return 48;
    if (level == LEVEL_SUBOBJECT && s == TEXTURE_BOX) return 99;
    return h;
  }
  if (v == 32) {
    if (level == LEVEL_SUBOBJECT) return s == TEXTURE_BOX ? 99 : s == TEXT ? h : 12;
    if (level == LEVEL_GROUP || level == LEVEL_OBJECT) return light_kind ? h : 26;
    return h;
  }
  if (level == LEVEL_ROOT) return 48;
  if (level == LEVEL_SUBOBJECT) return s == TEXTURE_BOX ? 99 : s == TEXT ? h : 12;
  if (level == LEVEL_GROUP || level == LEVEL_OBJECT) return light_kind ? 48 : 26;
  return h;
}

void zero_reference_vector(int32_t* n) { set_record_vector23(n, 0.0f, 0.0f, 0.0f); }

int32_t wrapped(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The field changes of one version step on the new header n (o is the old record).
void apply_version_step(int32_t* n, const int32_t* o, int32_t v) {
  const int32_t oh = o[W_HEADLEN], s = o[W_SUBTYPE];
  const int level = listdepth_of_subtype(s);
  if (v == 320) {
    if (level == LEVEL_ROOT) {
      set_root_file_version(n, 400);
      if (rec_headlen(n) > 26) n[26] = 0;
    } else if (level == LEVEL_OBJECT) {
      if (is_surface_like_record(n)) {
        n[32] = 0;
        invalidate_record_bbox(n);
        float box[6];
        if (get_record_bbox3d(const_cast<int32_t*>(o), box, 1)) set_record_cached_bbox(n, box);
      }
      if (s == SECTIONSET) {
        const int32_t next = wrapped(int64_t{n[6]} + 1);
        n[6] = next == 5 ? 1 : next;
      }
    }
    return;
  }
  if (v == 32) {
    if (level == LEVEL_ROOT) set_root_file_version(n, 320);
    zero_reference_vector(n);
    return;
  }
  if (level == LEVEL_ROOT) {
    set_root_file_version(n, 320);
    if (v != 321) zero_reference_vector(n);
  } else if (level == LEVEL_SUBOBJECT) {
    if (s == TEXTURE_BOX && oh < 24) n[22] = 0;
    if (oh < 12) zero_reference_vector(n);
  } else if (level == LEVEL_GROUP || level == LEVEL_OBJECT) {
    if (oh < 24) {
      if (get_maintype_of(s) == SURFACE || s == POLYHD || s == ICSURF) {
        n[15] = 0;
        stamp_record_modified(n, 0);
      }
      if (s == INTERSET2 && get_record_name(n)[0] == '\0') set_record_name(n, " ");
      if (s == SECTIONSET) {
        n[6] = n[6] == 1 ? 4 : wrapped(int64_t{n[6]} - 1);
        n[10] = 1;
      }
    }
    if (oh < 26) zero_reference_vector(n);
  }
}

struct Layout {
  int32_t version;
  const int32_t* current;
  int32_t* current_copy = nullptr;
};

// Writes the upgraded copy of o at n; answers its length. The tree is known good.
int64_t layout(const int32_t* o, int32_t* n, Layout& job) {
  const int32_t oh = o[W_HEADLEN], od = o[W_DATALEN];
  const int32_t nh = new_header_length(o, job.version);
  std::fill(n, n + nh, 0);
  std::copy(o, o + std::min(oh, nh), n);
  n[W_DATALEN] = 0;
  n[W_HEADLEN] = nh;
  apply_version_step(n, o, job.version);
  if (o == job.current) job.current_copy = n;
  int64_t len = nh;
  if (o[W_LISTTYPE] == NODE) {
    rec_for_each_child(o, [&](const int32_t* c) {
      len += layout(c, n + len, job);
      return true;
    });
  } else {
    std::copy(o + oh, o + oh + od, n + nh);
    len += od;
  }
  n[W_DATALEN] = wrapped(len - nh);
  return len;
}

int64_t measure(const int32_t* o, int32_t v) {
  int64_t len = new_header_length(o, v);
  if (o[W_LISTTYPE] != NODE) return len + o[W_DATALEN];
  rec_for_each_child(o, [&](const int32_t* c) {
    len += measure(c, v);
    return true;
  });
  return len;
}

bool takes_old_lights(int32_t v) { return v != 32 && v != 320 && v != 321; }

bool has_old_lights(const int32_t* root) { return rec_headlen(root) == 48 && root[22] != 0; }

// Room the SCENE of an old ROOT takes: its header and a header per light.
constexpr std::size_t kOldLightsRoom = 99 * 9 + 100;

}  // namespace

void swap_word_bytes(int32_t* w) { *w = swap_int32_bytes(*w); }

int64_t swapped_total_length(const int32_t* image) {
  return int64_t{swap_int32_bytes(image[W_DATALEN])} + swap_int32_bytes(image[W_HEADLEN]);
}

bool image_is_native_order(const int32_t* image, std::size_t words) {
  if (!image || words < 4) return false;
  const int32_t lt = image[W_LISTTYPE], st = image[W_SUBTYPE];
  if (lt == NODE) {
    if (st < 200 || st > 900) return false;
    const int32_t state = words > 5 ? get_record_display_state(image) : 0;
    return state >= -1 && state <= 2;
  }
  if ((lt >= 21 && lt <= 26) || (lt >= 31 && lt <= 36)) return st >= 100 && st <= 120;
  return false;
}

int convert_model_byte_order(int32_t* image, std::size_t words) {
  if (!image || words < 4) return 0;
  if (image_is_native_order(image, words)) return 1;
  if (!convert_record(image, image + words, 0)) return 0;
  set_status_message(761);
  return 1;
}

int64_t upgraded_tree_length(const int32_t* old_tree, int32_t version) {
  return old_tree ? measure(old_tree, version) : 0;
}

int64_t upgrade_record_layout(const int32_t* old_tree, int32_t* dst, int32_t version,
                              const int32_t* current, int32_t** current_copy) {
  if (!old_tree || !dst) return 0;
  Layout job{version, current};
  const int64_t len = layout(old_tree, dst, job);
  if (current_copy) *current_copy = job.current_copy;
  return len;
}

int convert_old_lights(int32_t* root) {
  if (!root || rec_headlen(root) <= 22) return 0;
  int made = 0;
  if (has_old_lights(root)) {
    const int count = std::clamp<int32_t>(root[22], 0, 8);
    float positions[8 * 3];
    for (int i = 1; i <= count; ++i) get_root_vector_slot(root, i, positions + 3 * (i - 1));
    const float direction[3] = {word_float(root[15]), word_float(root[16]), word_float(root[17])};
    // The SCENE goes behind the last child: the ROOT's header stays where it is.
    made = create_scene_from_light_positions(root, direction, positions, count) ? 1 : 0;
  }
  root[22] = 0;
  return made;
}

int upgrade_old_model_file(int32_t** buffer, std::size_t* capacity) {
  if (!buffer || !*buffer || !capacity) return -1;
  int32_t* old = *buffer;
  if (!model_tree_is_valid(old, *capacity, false)) {
    show_message(3301);
    return -1;
  }
  if (listdepth_of_subtype(old[W_SUBTYPE]) != LEVEL_ROOT) return 0;
  const int32_t v = get_root_file_version(old);
  if (v >= 400) return 0;
  set_status_message(v == 320 ? 3118 : 2474);

  const std::size_t total = static_cast<std::size_t>(rec_totlen(old));
  std::size_t cap = *capacity;
  if (cap * 3 / 4 < total) cap = cap * 3 / 2;
  int64_t current_at = get_root_current_record(old) - old;

  // The old lights become a SCENE in a copy of the old tree with room for it.
  int32_t* source = old;
  int32_t* scratch = nullptr;
  if (takes_old_lights(v)) {
    if (has_old_lights(old)) {
      scratch = alloc_words(total + kOldLightsRoom);
      std::copy(old, old + total, scratch);
      source = scratch;
      // Deleting an earlier SCENE moves the records behind it.
      if (const int32_t* scene = find_scene_record(source)) {
        const int64_t at = scene - source, len = rec_totlen(scene);
        if (current_at >= at + len)
          current_at -= len;
        else if (current_at >= at)
          current_at = 0;
      }
    }
    convert_old_lights(source);
  }

  const int64_t need = upgraded_tree_length(source, v);
  if (need > std::numeric_limits<int32_t>::max()) {
    free_words(scratch);
    show_message(3301);
    return -1;
  }
  cap = std::max(cap, static_cast<std::size_t>(need));
  int32_t* block = alloc_words(cap);
  int32_t* current_copy = nullptr;
  upgrade_record_layout(source, block, v, source + current_at, &current_copy);
  free_words(scratch);
  if (!model_tree_is_valid(block, cap, false)) {
    free_words(block);
    show_message(3301);
    return -1;
  }
  set_current_record_offset(block, current_copy ? static_cast<int32_t>(current_copy - block) : 0);
  clear_mesh_context_handles(block);

  free_words(old);
  *buffer = block;
  *capacity = cap;
  set_status_message(761);
  return 1;
}
