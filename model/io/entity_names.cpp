#include "model/io/entity_names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/io/file_input.h"
#include "model/entity_kinds.h"
#include "model/front_utils.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/io/stl_records.h"

namespace {

constexpr int kKindCount = 107;

constexpr const char* kDefaultKindNames[kKindCount] = {
    "Unknown", "Undef. trs", "Triangles", "Verified", "Repaired", "Intersecting",
    "Intersecting neighbors", "Duplicate", "Duplicate neighbors", "Duplicate", "Isolated",
    "At gaps", "At gap neighbors", "Offset", "Shell", "Generic", "Gaps", "Duplicate",
    "Multi Edges", "Isolated", "Edges", "Inconsistent", "Inters", "Vinters", "Eolaps", "Volaps",
    "Olaps", "Trim", "Bezier", "B-spline", "Errors", "3D curves", "Surface", "OK surface",
    "Bezier", "B-Spline", "Duplicate", "Bad surface", "Upfacing", "No draft", "Downfacing",
    "Multi Edges", "Overlapping", "Fill gap", "Stitch gap", "Split", "Pin", "Boolean",
    "Contour", "Hatch", "Bad Offset", "Reduce", "Refine", "Separate", "Split", "Connect", "Thin",
    "Plane", "Box", "Sphere", "Cylinder", "Cone", "Torus", "Plane", "Box", "Sphere", "Cylinder",
    "Cone", "Torus", "Polyline", "Drop gap", "Extruded", "Curve", "Spline", "Downfacing",
    "Surface", "Upfacing", "Parting", "Profiles", "Sections", "Upfacing", "Upfacing", "Vertical",
    "Downfacing", "Downfacing", "Supports", "Enforcement", "Soft support", "Contour", "Contour",
    "Base", "Volume", "Platform", "Platform", "Build", "Extruded", "Rotated", "Blend", "Twist",
    "Bend", "Taper", "Skin", "Offset", "Projected", "Silhouettes", "Trim", "Texture"};

// The kind names shown, English until the interface language renames them.
std::array<std::string, kKindCount>& kind_names() {
  static std::array<std::string, kKindCount> names = [] {
    std::array<std::string, kKindCount> n;
    for (int i = 0; i < kKindCount; ++i) n[static_cast<std::size_t>(i)] = kDefaultKindNames[i];
    return n;
  }();
  return names;
}

constexpr int kFileNameHeader = 48;

// Width of the tree's number prefix for the ROOT's child count.
int prefix_width() {
  const int n = model_buffer ? count_child_records(model_buffer) : 0;
  if (n <= 9) return 3;
  if (n <= 99) return 4;
  if (n <= 999) return 5;
  if (n <= 9999) return 6;
  return 7;
}

// The FILE_NAME (or PROJECT_NAME) record holding path, in words.
std::vector<int32_t> filename_record(const std::string& path, int32_t subtype) {
  const std::size_t data = path.size() / 4 + 1;
  std::vector<int32_t> r(kFileNameHeader + data, 0);
  r[W_LISTTYPE] = POLYL2;
  r[W_SUBTYPE] = subtype;
  r[W_HEADLEN] = kFileNameHeader;
  r[W_DATALEN] = static_cast<int32_t>(data);
  std::memcpy(&r[6], "Filename", 9);
  std::memcpy(r.data() + kFileNameHeader, path.data(), path.size());
  return r;
}

std::string filename_text(const int32_t* rec) {
  if (rec_headlen(rec) < kFileNameHeader || rec_datalen(rec) <= 0) return {};
  const char* s = reinterpret_cast<const char*>(rec + kFileNameHeader);
  const std::size_t cap = static_cast<std::size_t>(rec_datalen(rec)) * 4;
  return std::string(s, strnlen(s, cap));
}

}  // namespace

void strip_paren_suffix(std::string& name) {
  const std::size_t p = name.find('(');
  if (p == std::string::npos) return;
  name.resize(p);
  while (!name.empty() && name.back() == ' ') name.pop_back();
}

void set_name_suffix(std::string& name, const std::string& text, int width) {
  strip_paren_suffix(name);
  const std::string suffix = " (" + text + ")";
  const int room = width - 1 - prefix_width();
  const int keep = std::max(0, room - static_cast<int>(suffix.size()));
  if (static_cast<int>(name.size()) > keep) name.resize(static_cast<std::size_t>(keep));
  name += suffix;
  if (static_cast<int>(name.size()) > width - 1) name.resize(static_cast<std::size_t>(width - 1));
}

void set_record_name_suffix(int32_t* rec, const std::string& text) {
  if (!rec) return;
  std::string name = get_record_name(rec);
  set_name_suffix(name, text, 32);
  set_record_name(rec, name.c_str());
}

std::string number_prefix_name(int number, const std::string& text, int width) {
  std::string s = std::to_string(number) + ". " + text;
  if (width > 0 && static_cast<int>(s.size()) > width - 1) s.resize(static_cast<std::size_t>(width - 1));
  return s;
}

std::string entity_display_name(const int32_t* rec) {
  std::string s;
  if (!rec) return s;
  const int32_t level = listdepth_of_subtype(rec_subtype(rec));
  if (level == LEVEL_GROUP)
    s = get_record_name(rec);
  else if (level == LEVEL_OBJECT)
    s = kind_name(get_record_word20(rec));
  const std::size_t p = s.rfind('.');
  if (p != std::string::npos) s.resize(p);
  return s;
}

std::string entity_name_copy(const int32_t* rec) {
  if (!rec) return {};
  std::string s = get_record_name(rec);
  strip_paren_suffix(s);
  return s;
}

void strip_from_first_dot(std::string& text) {
  const std::size_t p = text.find('.');
  if (p != std::string::npos) text.resize(p);
}

const char* kind_name(int32_t code) {
  if (code < 0 || code >= kKindCount) code = 0;
  return kind_names()[static_cast<std::size_t>(code)].c_str();
}

void set_kind_name(int32_t code, const std::string& text) {
  if (code < 0 || code >= kKindCount) return;
  kind_names()[static_cast<std::size_t>(code)] = text;
}

int32_t entity_level(const int32_t* rec) { return rec ? listdepth_of_subtype(rec_subtype(rec)) : -1; }
bool entity_has_depth(const int32_t* rec, int32_t level) { return rec && entity_level(rec) == level; }

int add_filename_record(int32_t** parent, int32_t* root, const std::string& path,
                        std::size_t* inserted) {
  if (inserted) *inserted = 0;
  if (!parent || !*parent || !root || path.empty()) return 0;
  const int32_t level = entity_level(*parent);
  if (level != LEVEL_ROOT && level != LEVEL_GROUP) return 0;
  std::vector<int32_t> rec;
  if (level == LEVEL_ROOT) {
    // The scratch group is sized from the path.
    std::vector<int32_t> child = filename_record(path, PROJECT_NAME);
    std::vector<int32_t> group(1000, 0);
    init_record(group.data(), NODE, GROUP);
    const int32_t h = rec_headlen(group.data());
    group.resize(static_cast<std::size_t>(h) + child.size(), 0);
    set_record_name(group.data(), "Project");
    std::copy(child.begin(), child.end(), group.begin() + h);
    group[W_DATALEN] = static_cast<int32_t>(child.size());
    rec = std::move(group);
  } else {
    rec = filename_record(path, FILE_NAME);
  }
  const std::size_t n = rec.size();
  if (root == model_buffer) {
    const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
    if (used + n + 16 > model_buffer_capacity) {
      const std::ptrdiff_t off = *parent - model_buffer;
      grow_model_buffer_or_exit(nullptr, &model_buffer, (used + n) * 3 / 2);
      root = model_buffer;
      *parent = model_buffer + off;
    }
  }
  if (!firstinsert(*parent, root, rec.data())) return 0;
  if (inserted) *inserted = n;
  return 1;
}

std::string entity_get_filename(int32_t* rec) {
  if (!rec) return {};
  int32_t* list = rec;
  const int32_t level = entity_level(rec);
  if (level > LEVEL_GROUP && model_buffer) {
    // A record below group level is replaced by its group.
    int32_t* p = find_parent_record(rec, model_buffer);
    while (p && entity_level(p) > LEVEL_GROUP) p = find_parent_record(p, model_buffer);
    if (!p) return {};
    list = p;
  }
  std::string found;
  rec_for_each_child(list, [&](int32_t* c) {
    if (rec_subtype(c) == FILE_NAME) {
      found = filename_text(c);
      return false;
    }
    if (is_project_group(c)) {
      found = filename_text(c + rec_headlen(c));
      return false;
    }
    return true;
  });
  return found;
}

std::string model_get_filename() { return model_buffer ? entity_get_filename(model_buffer) : ""; }

int model_set_filename(const std::string& path) {
  if (!model_buffer) model_block_init();
  std::ptrdiff_t removed = 0;
  if (rec_datalen(model_buffer) > 0) {
    int32_t* first = model_buffer + rec_headlen(model_buffer);
    if (is_project_group(first)) {
      removed = rec_totlen(first);
      if (!delete_record(first, model_buffer)) return 0;
    }
  }
  int32_t* root = model_buffer;
  std::size_t inserted = 0;
  const int ok = add_filename_record(&root, model_buffer, path, &inserted);
  const std::ptrdiff_t net = static_cast<std::ptrdiff_t>(inserted) - removed;
  if (net != 0 && model_list_head) model_nodes_shift(model_list_head->next, net);
  return ok;
}

int32_t* model_add_group(const char* name) {
  if (!model_buffer) model_block_init();
  int32_t scratch[100] = {};
  init_record(scratch, NODE, GROUP);
  scratch[W_DATALEN] = 0;
  set_record_name(scratch, name ? name : "");
  entity_set_color(scratch, kind_colours[0]);
  set_group_word20(scratch, 1);
  set_record_word71(scratch, model_units);
  const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
  if (used + 100 > model_buffer_capacity) grow_model_buffer_or_exit(nullptr, &model_buffer, (used + 100) * 3 / 2);
  return lastinsert(nullptr, model_buffer, scratch);
}

int32_t* stl_source_for_group(int32_t* rec, std::vector<int32_t>* copy) {
  if (!rec) return nullptr;
  const int32_t level = entity_level(rec);
  if (level == LEVEL_OBJECT) return rec;
  if (level != LEVEL_GROUP) return nullptr;
  const int n = count_child_records(rec);
  if (n == 1) return rec + rec_headlen(rec);
  if (!copy) return nullptr;
  *copy = merge_group_polyhds_copy(rec);
  return copy->empty() ? nullptr : copy->data();
}

void report_save_error(const std::string& path) {
  std::string text = interface_text(40530, "Error saving file '%s'");  // IDS_FSAVE_ERROR
  const std::size_t at = text.find("%s");
  if (at != std::string::npos)
    text.replace(at, 2, path);
  else
    text += " " + path;
  MsgBoxOk(text.c_str());
}

int32_t* entity_previous_or_parent(int32_t* rec, int flag) {
  if (!flag || !rec || !model_buffer || rec == model_buffer) return rec;
  int32_t* parent = entity_level(rec) == LEVEL_GROUP ? model_buffer : find_parent_record(rec, model_buffer);
  if (!parent) return rec;
  int32_t* prev = nullptr;
  rec_for_each_child(parent, [&](int32_t* c) {
    if (c == rec) return false;
    prev = c;
    return true;
  });
  return prev ? prev : parent;
}

int32_t* insert_record_after(int32_t* pos, const int32_t* src) {
  if (!pos || !src || !model_buffer) return nullptr;
  const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
  const std::size_t n = static_cast<std::size_t>(rec_totlen(src));
  if (used + n + 16 > model_buffer_capacity) {
    const std::ptrdiff_t off = pos - model_buffer;
    grow_model_buffer_or_exit(nullptr, &model_buffer, (used + n) * 3 / 2);
    pos = model_buffer + off;
  }
  if (pos == model_buffer) return firstinsert(model_buffer, model_buffer, src);
  return nextinsert(pos, model_buffer, src);
}

int group_has_platform(int32_t* rec) {
  if (!rec) return 1;
  const int32_t level = entity_level(rec);
  if (level == LEVEL_ROOT || level == LEVEL_SUBOBJECT) return 0;
  int32_t* g = rec;
  if (level == LEVEL_OBJECT) {
    g = model_buffer ? find_parent_record(rec, model_buffer) : nullptr;
    if (!g) return 0;
  }
  int found = 0;
  rec_for_each_child(g, [&](const int32_t* c) {
    const int32_t k = get_record_word20(c);
    found = k == 92 || k == 93;
    return !found;
  });
  return found;
}

bool entity_has_no_triangle_kind(const int32_t* rec) {
  if (!rec) return true;
  const int32_t level = entity_level(rec);
  if (level == LEVEL_OBJECT) return get_record_word20(rec) != 2;
  if (level != LEVEL_GROUP) return true;
  bool none = true;
  rec_for_each_child(rec, [&](const int32_t* c) {
    none = get_record_word20(c) != 2;
    return none;
  });
  return none;
}

int32_t group_get_kind(const int32_t* group) { return group ? get_group_word20(group) : 0; }

bool group_flag_b_clear(int32_t* rec) {
  if (!rec || entity_level(rec) == LEVEL_ROOT || !model_buffer) return false;
  int32_t* g = rec;
  while (g && entity_level(g) > LEVEL_GROUP) g = find_parent_record(g, model_buffer);
  return g && !get_record_word22_bit1(g);
}

std::string menu_text_strip_ampersand(const std::string& text) {
  std::string s = text;
  const std::size_t p = s.find('&');
  if (p != std::string::npos) s.erase(p, 1);
  return s;
}

std::string menu_text_to_identifier(const std::string& text) {
  std::string s = menu_text_strip_ampersand(text);
  for (char& c : s)
    if (c == '.' || c == ' ' || c == '/') c = '_';
  return s;
}
