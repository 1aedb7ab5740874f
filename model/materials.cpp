#include "model/materials.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "core/alloc.h"
#include "core/finders.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/native_file.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"

namespace {

using EntryList = std::vector<std::unique_ptr<MaterialEntry>>;

EntryList g_list;
EntryList g_snapshot;
bool g_have_snapshot = false;
MaterialEntry* g_current = nullptr;
double g_ambient_light = 1.0;
int g_use_materials = 1;
uint64_t g_generation = 1;

// The cache of material_lookup_cached.
std::string g_cached_name;
const MaterialEntry* g_cached = nullptr;
uint64_t g_cached_generation = 0;

// MATPROP points written per material.
constexpr int kPropPoints = 15;

void relink() {
  for (std::size_t i = 0; i < g_list.size(); ++i)
    g_list[i]->next = i + 1 < g_list.size() ? g_list[i + 1].get() : nullptr;
  ++g_generation;
}

void copy_name(char (&to)[kMaterialNameSize], const char* name) {
  const std::size_t n = name ? strnlen(name, kMaterialNameSize - 1) : 0;
  std::memset(to, 0, kMaterialNameSize);
  if (n) std::memcpy(to, name, n);
}

MaterialEntry* find_entry(const char* name) {
  if (!name) return nullptr;
  for (const auto& e : g_list)
    if (std::strncmp(e->name, name, kMaterialNameSize) == 0) return e.get();
  return nullptr;
}

float channel(double v) { return static_cast<float>(std::min(v, 1.0)); }

void set_rgba(float out[4], const MaterialEntry& e, double k) {
  out[0] = channel(e.r * k);
  out[1] = channel(e.g * k);
  out[2] = channel(e.b * k);
  out[3] = 1.0f;
}

template <typename Fn>
int with_current(Fn&& fn) {
  if (!g_current) return 0;
  fn(*g_current);
  ++g_generation;
  return 1;
}

int set_current_factor(int k, double v) {
  return with_current([&](MaterialEntry& e) { e.factor[k] = v; });
}

// The material record's MATPROP list, or null.
const int32_t* property_list(const int32_t* material) {
  const int32_t* list = nullptr;
  rec_for_each_child(material, [&](const int32_t* c) {
    list = c;
    return false;
  });
  return list && rec_subtype(list) == MATPROP ? list : nullptr;
}

// The second value of point k (from 1); `absent` when the list has none.
double property(const int32_t* list, int k, double absent) {
  if (!list) return absent;
  const int w = 2 * (k - 1) + 1;
  return w < rec_datalen(list) ? word_float(list[rec_headlen(list) + w]) : absent;
}

void entry_from_record(const int32_t* m, MaterialEntry& e) {
  e = default_material_entry();
  copy_name(e.name, record_name(m).c_str());
  const int32_t* list = property_list(m);
  double p[13];
  material_properties_get(m, p);
  e.r = static_cast<float>(p[0]);
  e.g = static_cast<float>(p[1]);
  e.b = static_cast<float>(p[2]);
  for (int k = 0; k < 5; ++k) e.factor[k] = p[3 + k];
  e.factor[kMatMirroring] = p[8] > 0.5 ? p[9] : 0.0;
  e.factor[kMatTransparency] = p[10] > 0.5 ? p[11] : 0.0;
  e.overlay_alpha = p[10] > 0.5 ? p[12] : 0.0;
  e.factor[kMatRefraction] = property(list, 14, 1.6);
  e.factor[kMatBump] = property(list, 15, 0.0);
}

// A MATERIAL record of the entry (15 property points).
std::vector<int32_t> record_of_entry(const MaterialEntry& e) {
  const double t = e.factor[kMatTransparency], mirror = e.factor[kMatMirroring];
  const double props[kPropPoints] = {e.r,
                                     e.g,
                                     e.b,
                                     e.factor[kMatAmbient],
                                     e.factor[kMatDiffuse],
                                     e.factor[kMatSpecular],
                                     e.factor[kMatShininess],
                                     e.factor[kMatEmission],
                                     t > 0 ? 1.0 : 0.0,
                                     t,
                                     e.overlay_alpha > 0 ? e.overlay_alpha : t,
                                     mirror > 0 ? 1.0 : 0.0,
                                     mirror,
                                     e.factor[kMatRefraction],
                                     e.factor[kMatBump]};
  const int32_t mat_head = get_header_length_for_subtype(MATERIAL);
  const int32_t prop_head = get_header_length_for_subtype(MATPROP);
  std::vector<int32_t> rec(static_cast<std::size_t>(mat_head + prop_head + 2 * kPropPoints), 0);
  init_record(rec.data(), NODE, MATERIAL);
  int32_t* prop = rec.data() + mat_head;
  init_record(prop, POLYL2, MATPROP);
  for (int k = 0; k < kPropPoints; ++k) {
    prop[prop_head + 2 * k] = float_word(static_cast<float>(k + 1));
    prop[prop_head + 2 * k + 1] = float_word(static_cast<float>(props[k]));
  }
  prop[W_DATALEN] = 2 * kPropPoints;
  rec[W_DATALEN] = prop_head + 2 * kPropPoints;
  set_record_name(rec.data(), e.name);
  return rec;
}

std::vector<int32_t*> materials_groups() {
  std::vector<int32_t*> out;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) == MATERIALS) out.push_back(g);
    return true;
  });
  return out;
}

}  // namespace

MaterialEntry default_material_entry() {
  MaterialEntry e;
  copy_name(e.name, kDefaultMaterialName);
  return e;
}

MaterialEntry* get_material_list() { return g_list.empty() ? nullptr : g_list.front().get(); }

MaterialEntry* add_material(const char* name, float r, float g, float b,
                            const double factors[kMaterialFactors]) {
  try {
    auto e = std::make_unique<MaterialEntry>(default_material_entry());
    set_material_values(e.get(), name, r, g, b, factors);
    update_material_display_values(*e);
    g_list.push_back(std::move(e));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (g_list.size() > 1) g_list[g_list.size() - 2]->next = g_list.back().get();
  ++g_generation;
  return g_list.back().get();
}

void delete_material(const char* name) {
  MaterialEntry* e = find_entry(name);
  if (!e) return;
  if (g_current == e) g_current = nullptr;
  std::erase_if(g_list, [e](const auto& p) { return p.get() == e; });
  relink();
}

const MaterialEntry* material_lookup_cached(const char* name) {
  if (!name) return nullptr;
  if (g_cached_generation == g_generation && g_cached_name == name) return g_cached;
  g_cached = find_entry(name);
  g_cached_name = name;
  g_cached_generation = g_generation;
  return g_cached;
}

void clear_material_list() {
  g_list.clear();
  g_current = nullptr;
  relink();
}

int set_material_values(MaterialEntry* entry, const char* name, float r, float g, float b,
                        const double factors[kMaterialFactors]) {
  if (!entry) return 0;
  copy_name(entry->name, name);
  entry->r = r;
  entry->g = g;
  entry->b = b;
  if (factors) std::copy(factors, factors + kMaterialFactors, entry->factor);
  ++g_generation;
  return 1;
}

void update_material_display_values(MaterialEntry& e) {
  set_rgba(e.ambient_rgba, e, e.factor[kMatAmbient] * g_ambient_light);
  set_rgba(e.diffuse_rgba, e, e.factor[kMatDiffuse]);
  set_rgba(e.specular_rgba, e, e.factor[kMatSpecular]);
  set_rgba(e.emission_rgba, e, e.factor[kMatEmission]);
  e.gl_shininess = static_cast<float>(e.factor[kMatShininess] * 128.0);
}

void update_material_display_values() {
  for (const auto& e : g_list) update_material_display_values(*e);
  ++g_generation;
}

double get_ambient_light() { return g_ambient_light; }
void set_ambient_light(double level) { g_ambient_light = level; }

void set_use_materials(int flag) { g_use_materials = flag ? 1 : 0; }
int get_use_materials() { return g_use_materials; }

uint64_t material_list_generation() { return g_generation; }

int select_current_material(const char* name) {
  MaterialEntry* e = find_entry(name);
  if (!e) return 0;
  g_current = e;
  return 1;
}

MaterialEntry* get_current_material() { return g_current; }

int get_current_material_values(std::string& name, float rgb[3], double factors[kMaterialFactors]) {
  if (!g_current) return 0;
  name = g_current->name;
  rgb[0] = g_current->r;
  rgb[1] = g_current->g;
  rgb[2] = g_current->b;
  std::copy(g_current->factor, g_current->factor + kMaterialFactors, factors);
  return 1;
}

int rename_current_material(const char* name) {
  return with_current([&](MaterialEntry& e) { copy_name(e.name, name); });
}

int set_current_material_colour(double r, double g, double b) {
  return with_current([&](MaterialEntry& e) {
    e.r = static_cast<float>(r);
    e.g = static_cast<float>(g);
    e.b = static_cast<float>(b);
  });
}

int get_current_material_colour(double rgb[3]) {
  if (!g_current) return 0;
  rgb[0] = g_current->r;
  rgb[1] = g_current->g;
  rgb[2] = g_current->b;
  return 1;
}

int set_current_material_ambient(double v) { return set_current_factor(kMatAmbient, v); }
int set_current_material_diffuse(double v) { return set_current_factor(kMatDiffuse, v); }
int set_current_material_specular(double v) { return set_current_factor(kMatSpecular, v); }
int set_current_material_shininess(double v) { return set_current_factor(kMatShininess, v); }
int set_current_material_emission(double v) { return set_current_factor(kMatEmission, v); }
int set_current_material_mirroring(double v) { return set_current_factor(kMatMirroring, v); }
int set_current_material_transparency(double v) { return set_current_factor(kMatTransparency, v); }
int set_current_material_refraction(double v) { return set_current_factor(kMatRefraction, v); }
int set_current_material_bump(double v) { return set_current_factor(kMatBump, v); }

void snapshot_material_list() {
  EntryList copy;
  try {
    for (const auto& e : g_list) copy.push_back(std::make_unique<MaterialEntry>(*e));
  } catch (const std::bad_alloc&) {
    return;  // the earlier snapshot stays
  }
  g_snapshot = std::move(copy);
  g_have_snapshot = true;
}

void drop_material_snapshot() {
  g_snapshot.clear();
  g_have_snapshot = false;
}

void restore_material_list() {
  if (!g_have_snapshot) return;
  const std::string current = g_current ? g_current->name : "";
  g_list = std::move(g_snapshot);
  drop_material_snapshot();
  g_current = nullptr;
  relink();
  if (!current.empty()) select_current_material(current.c_str());
}

void material_properties_get(const int32_t* material, double props[13]) {
  static constexpr int kOrder[13] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 9, 10, 11};
  const int32_t* list = property_list(material);
  for (int i = 0; i < 13; ++i) props[i] = property(list, kOrder[i], 0.0);
}

int load_materials_from_model() {
  if (!model_buffer) return 0;
  const std::vector<int32_t*> groups = materials_groups();
  if (groups.empty()) return 0;
  EntryList list;
  try {
    list.push_back(std::make_unique<MaterialEntry>(default_material_entry()));
    for (int32_t* g : groups)
      rec_for_each_child(g, [&](const int32_t* m) {
        if (rec_subtype(m) != MATERIAL) return true;
        MaterialEntry e;
        entry_from_record(m, e);
        auto same = std::find_if(list.begin(), list.end(),
                                 [&](const auto& p) { return std::strcmp(p->name, e.name) == 0; });
        if (same != list.end())
          **same = e;
        else
          list.push_back(std::make_unique<MaterialEntry>(e));
        return true;
      });
  } catch (const std::bad_alloc&) {
    return 0;
  }
  g_list = std::move(list);
  g_current = nullptr;
  for (const auto& e : g_list) update_material_display_values(*e);
  relink();
  return 1;
}

int write_materials_record() {
  if (!model_buffer) return 0;
  std::vector<std::vector<int32_t>> records;
  std::size_t words = 0;
  try {
    for (const auto& e : g_list) {
      records.push_back(record_of_entry(*e));
      words += records.back().size();
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const int32_t group_head = get_header_length_for_subtype(MATERIALS);
  if (!model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + words +
                         static_cast<std::size_t>(group_head) + 16))
    return 0;
  std::vector<int32_t> head(static_cast<std::size_t>(group_head), 0);
  init_record(head.data(), NODE, MATERIALS);
  set_record_name(head.data(), "MAT");
  // The old groups go once the new one is in (room was made for both).
  const std::vector<int32_t*> old = materials_groups();
  std::vector<std::ptrdiff_t> old_at;
  for (int32_t* g : old) old_at.push_back(g - model_buffer);
  int32_t* group = lastinsert(nullptr, model_buffer, head.data());
  if (!group) return 0;
  const std::ptrdiff_t group_at = group - model_buffer;
  for (const auto& r : records) {
    if (!lastinsert(model_buffer + group_at, model_buffer, r.data())) {
      delete_record(model_buffer + group_at, model_buffer);
      return 0;
    }
  }
  std::vector<int32_t*> doomed;
  for (std::ptrdiff_t at : old_at) doomed.push_back(model_buffer + at);
  delete_records(std::move(doomed), model_buffer);
  return 1;
}

const char* object_material_name(int32_t* rec) {
  if (!rec || get_record_listdepth(rec) != LEVEL_OBJECT || !is_surface_like_record(rec)) return nullptr;
  const char* name = get_record_material_name(rec);
  const std::size_t n = strnlen(name, 16);
  if (n == 0) {
    set_record_material_name(rec, kDefaultMaterialName);
  } else if (n == 16) {
    // A name filling its field unterminated is cut to fit with its terminator.
    const std::string cut(name, n);
    set_record_material_name(rec, cut.c_str());
  }
  return get_record_material_name(rec);
}

int read_cmat_file(const std::filesystem::path& file, std::string& name, float rgb[3],
                   double factors[kMaterialFactors]) {
  constexpr std::size_t kMaxBytes = 8192;
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  std::string bytes;
  bytes.resize(kMaxBytes + 1);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kMaxBytes || bytes.size() < 4 * sizeof(int32_t)) return 0;
  std::vector<int32_t> words(bytes.size() / 4);
  for (std::size_t i = 0; i < words.size(); ++i) {
    uint32_t w = 0;
    for (int k = 3; k >= 0; --k) w = (w << 8) | static_cast<unsigned char>(bytes[4 * i + static_cast<std::size_t>(k)]);
    words[i] = static_cast<int32_t>(w);
  }
  if (!model_tree_is_valid(words.data(), words.size(), false) || rec_subtype(words.data()) != MATERIAL) return 0;
  MaterialEntry e;
  entry_from_record(words.data(), e);
  const std::string base = file.filename().string();
  const std::size_t first = base.find_first_of("_.");
  name.clear();
  if (first != std::string::npos) {
    const std::size_t end = base.find_first_of("_.", first + 1);
    name = base.substr(first + 1, end == std::string::npos ? std::string::npos : end - first - 1);
  }
  if (name.size() > kMaterialNameSize - 1) name.resize(kMaterialNameSize - 1);
  rgb[0] = e.r;
  rgb[1] = e.g;
  rgb[2] = e.b;
  for (int k = 0; k < kMaterialFactors; ++k) factors[k] = e.factor[k];
  return 1;
}
