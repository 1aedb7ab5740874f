// Economization options and the keyed polynomial cache.
#include "util/econopts.h"

#include <array>
#include <forward_list>

#include "util/bezier.h"
#include "util/poly.h"

namespace {

enum Kind : std::size_t {
  K_NONE = 0,
  K_INT = 1,
  K_FLOAT = 2,
  K_POINTER = 3,
  K_TEXT = 4,
  K_STREAM = 5,
  K_INTERVAL = 6,
  K_PATCH = 7,
  K_CALLBACK = 8,
};

constexpr std::array<Kind, kEconTags> kKinds = {K_PATCH,   K_FLOAT,  K_INT,     K_INT,    K_INT,     K_INT,
                                                K_CALLBACK, K_POINTER, K_POINTER, K_TEXT,   K_INT,     K_STREAM,
                                                K_INT,     K_POINTER, K_INTERVAL, K_INTERVAL};

// An empty value of a kind.
EconValue empty_of(std::size_t kind) {
  switch (kind) {
    case K_INT: return int32_t{0};
    case K_FLOAT: return 0.0f;
    case K_POINTER: return static_cast<void*>(nullptr);
    case K_TEXT: return static_cast<const char*>(nullptr);
    case K_STREAM: return static_cast<FILE*>(nullptr);
    case K_INTERVAL: return static_cast<const double*>(nullptr);
    case K_PATCH: return static_cast<const PatchComponents*>(nullptr);
    case K_CALLBACK: return static_cast<EconOutputCallback>(nullptr);
    default: return std::monostate{};
  }
}

struct OptionStore {
  std::array<EconValue, kEconTags> presets;
  std::array<EconValue, kEconTags> working;
  uint32_t preset_mask = 0;
  int continuity[2] = {1, 1};
  double natural[2] = {-1, 1};
  double unit[2] = {0, 1};
  OptionStore() {
    for (int t = 0; t < kEconTags; ++t) presets[t] = working[t] = empty_of(kKinds[t]);
  }
};
OptionStore g_options;

struct CacheEntry {
  int key;
  AutoRealArray polynomial;
  double value;
};
std::array<std::forward_list<CacheEntry>, kQsmSlots> g_cache;

bool valid_tag(int tag) { return tag >= 0 && tag < kEconTags; }

}  // namespace

std::size_t econ_tag_kind(int tag) { return valid_tag(tag) ? kKinds[static_cast<std::size_t>(tag)] : K_NONE; }

void econ_options_init() {
  econ_options_reset();
  g_options.natural[0] = -1;
  g_options.natural[1] = 1;
  g_options.unit[0] = 0;
  g_options.unit[1] = 1;
  qsm_cache_clear();
  bezier_basis_init();
}

void econ_options_reset() {
  auto& p = g_options.presets;
  p[0] = static_cast<const PatchComponents*>(nullptr);
  p[1] = 0.0f;
  for (int t = 2; t <= 5; ++t) p[t] = int32_t{0};
  p[6] = static_cast<EconOutputCallback>(nullptr);
  p[7] = static_cast<void*>(nullptr);
  p[10] = int32_t{0};
  p[11] = stderr;
  p[12] = int32_t{1};
  g_options.continuity[0] = g_options.continuity[1] = 1;
  g_options.preset_mask = kEconPresetMask;
}

uint32_t econ_option_set(int tag, const EconValue& value) {
  if (!valid_tag(tag) || value.index() != kKinds[static_cast<std::size_t>(tag)]) return 0;
  g_options.presets[static_cast<std::size_t>(tag)] = value;
  g_options.preset_mask |= 1u << tag;
  return 1u << tag;
}

const EconValue* econ_option_get(int tag) {
  if (!valid_tag(tag) || tag == 14 || tag == 15 || !(g_options.preset_mask & (1u << tag))) return nullptr;
  return &g_options.presets[static_cast<std::size_t>(tag)];
}

uint32_t econ_options_apply(uint32_t given) {
  for (int t = 0; t < kEconTags; ++t)
    if (!(given & (1u << t))) g_options.working[static_cast<std::size_t>(t)] = g_options.presets[static_cast<std::size_t>(t)];
  return given | g_options.preset_mask;
}

const EconValue& econ_working_value(int tag) {
  static const EconValue none;
  return valid_tag(tag) ? g_options.working[static_cast<std::size_t>(tag)] : none;
}

bool econ_set_working_value(int tag, const EconValue& value) {
  if (!valid_tag(tag) || value.index() != kKinds[static_cast<std::size_t>(tag)]) return false;
  g_options.working[static_cast<std::size_t>(tag)] = value;
  return true;
}

uint32_t econ_preset_mask() { return g_options.preset_mask; }
int econ_continuity_order(int direction) { return g_options.continuity[direction ? 1 : 0]; }
const double* econ_natural_interval() { return g_options.natural; }
const double* econ_unit_interval() { return g_options.unit; }

void econ_print_tag(int on, FILE* stream, int tag) {
  if (!on || !stream) return;
  if (tag == 8) {
    std::fputs("[T]", stream);
  } else if (tag == 9) {
    std::fputs("[D]", stream);
  } else {
    std::fprintf(stream, "[%d] ", tag);
  }
}

bool qsm_cache_find(int key, int slot, RealArray* out, double* value) {
  if (slot < 0 || slot >= kQsmSlots) return false;
  for (const CacheEntry& e : g_cache[static_cast<std::size_t>(slot)]) {
    if (e.key != key) continue;
    UtilTrap trap;
    if (util_trap_run(trap, [&] { poly_copy(&e.polynomial, out, &trap); })) return false;
    if (value) *value = e.value;
    return true;
  }
  return false;
}

bool qsm_cache_add(double value, const RealArray* polynomial, int slot, int key) {
  if (slot < 0 || slot >= kQsmSlots) return false;
  auto& list = g_cache[static_cast<std::size_t>(slot)];
  for (const CacheEntry& e : list)
    if (e.key == key) return true;
  try {
    list.emplace_front();
  } catch (const std::bad_alloc&) {
    return false;
  }
  CacheEntry& e = list.front();
  e.key = key;
  e.value = value;
  if (!real_array_copy_vector(polynomial, &e.polynomial) || e.polynomial.length != ra_length(polynomial)) {
    list.pop_front();
    return false;
  }
  return true;
}

void qsm_cache_clear() {
  for (auto& list : g_cache) list.clear();
}
