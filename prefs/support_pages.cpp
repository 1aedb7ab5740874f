#include "prefs/support_pages.h"

#include <charconv>
#include <limits>
#include <string>

#include "app/number_fields.h"
#include "app/settings_ids.h"
#include "model/operation_values.h"
#include "prefs/number_text.h"
#include "prefs/platforms.h"

using namespace stg;

namespace {

SupportPageSpec make_gen() {
  SupportPageSpec s{PrefPage::kSuppGen, 10248, 0};
  s.fields = {{30945, 0, "Angle", 7},          {30947, 0, "Minarea", 8},
              {30949, 0, "Steep ", 104},        {30951, 0, "Edge offs.", 14},
              {30953, 0, "Non-supp offs", 15},  {30955, 0, "Vertical", 105},
              {30957, 0, "Teeth contact", 16},  {30959, 0, "Portal dist", 106},
              {30961, 0, "Cliff dist", 107}};
  return s;
}

SupportPageSpec make_web() {
  SupportPageSpec s{PrefPage::kSuppWeb, 10249, 1, 1, IDC_SUPP_WEB_SUPP, IDC_SUPP_NO_WEB_SUPP};
  s.checks = {{IDC_SUP_WEB_PROFILE, "Create profile", 91},
              {IDC_SUPP_WEB_DASH_UP, "Up ", 96},
              {IDC_SUPP_WEB_DASH_DOWN, "Down", 100}};
  s.teeth_up = IDC_SUPP_WEB_DASH_UP;
  s.teeth_down = IDC_SUPP_WEB_DASH_DOWN;
  s.fields = {{30971, 0, "x", 18},
              {30952, 0, "y", 19},
              {30954, 0, "Rotate", 20},
              {30966, 0, "Up overlap", 21},
              {30964, 0, "Down overlap", 22},
              {30956, 0, "Distance", 23, 27, true},
              {30960, 0, "Base length", 24, 28, true},
              {30958, 0, "Tip lenght", 25, 29, true},
              {30962, 0, "Height", 26, 30, true}};
  return s;
}

SupportPageSpec make_chain() {
  SupportPageSpec s{PrefPage::kSuppEdge, 10250, 2, 2, IDC_SUPP_EDGE_SUPP, IDC_SUPP_NO_EDGE_SUPP};
  s.checks = {{IDC_SUPP_EDGE_DASH_UP, "Up ", 97}, {IDC_SUPP_EDGE_DASH_DOWN, "Down", 101}};
  s.teeth_up = IDC_SUPP_EDGE_DASH_UP;
  s.teeth_down = IDC_SUPP_EDGE_DASH_DOWN;
  s.fields = {{30974, 0, "Spacing", 32},
              {30975, 0, "Area widht", 59},
              {30976, 0, "Cross length", 33},
              {30977, 0, "Root lenght", 34},
              {30978, 0, "Root height", 118},
              {30979, 0, "Up overlap", 35},
              {30980, 0, "Down overlap", 36},
              {30985, 0, "Distance", 37, 41, true},
              {30987, 0, "Base length", 38, 42, true},
              {30989, 0, "Tip lenght", 39, 43, true},
              {30990, 0, "Height", 40, 44, true}};
  return s;
}

SupportPageSpec make_point() {
  SupportPageSpec s{PrefPage::kSuppPoint, 10252, 3, 5, IDC_SUPP_POINT_SUPP, IDC_SUPP_NO_POINT_SUPP};
  s.fields = {{30991, 0, "Plates", 74},        {30992, 0, "Max area", 73},
              {30993, 0, "Plate length", 75},  {30994, 0, "Root lenght", 76},
              {30996, 0, "Root height", 120},  {30995, 0, "Up overlap", 77},
              {30997, 0, "Down overlap", 78}};
  return s;
}

SupportPageSpec make_gusset() {
  SupportPageSpec s{PrefPage::kSuppGusset, 10254, 4, 4, IDC_SUPP_GUSSET_SUPP,
                    IDC_SUPP_NO_GUSSET_SUPP};
  s.fields = {{31004, 0, "Max length", 66},    {31005, 0, "Max angle", 63},
              {31006, 0, "Min angle", 62},     {31007, 0, "Spacing", 61},
              {31008, 0, "Up overlap", 64},    {31009, 0, "Side overlap", 65},
              {31010, 0, "Border offset", 68}, {31012, 0, "Wall offset", 108},
              {31014, 0, "Top Offset", 109},   {31016, 0, "Up angle", 69},
              {31018, 0, "Down angle", 70}};
  return s;
}

SupportPageSpec make_advanced() {
  SupportPageSpec s{PrefPage::kSupAdvanced, 10256, 5};
  s.checks = {{IDC_SUPP_TYPE, "Selected supports only", 0},
              {IDC_SUPP_OUTPUT_TYPE, "Area output", 111},
              {IDC_SUPP_CHAIN_ENFO, "Create", 121}};
  s.fields = {{30998, 0, "Enforcements", 124},
              {30999, 0, "Free height", 125},
              {31000, 0, "Spacing", 126},
              {31015, 0, "Free height", 122, -1, false, IDC_SUPP_CHAIN_ENFO},
              {31017, 0, "Spacing", 123, -1, false, IDC_SUPP_CHAIN_ENFO}};
  return s;
}

std::string param_text(const SupportParams& block, int code) {
  if (supp_param_type(code) == SUPP_PARAM_INTEGER)
    return std::to_string(block.integer[code]);
  return pref_number_text(static_cast<float>(block.real[code]));
}

void store_param(SupportParams& block, int code, const std::string& text) {
  if (supp_param_type(code) == SUPP_PARAM_INTEGER) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    int32_t v = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    block.integer[code] = r.ec == std::errc() ? v : 0;
    return;
  }
  float v = 0.0f;
  if (pref_number_read(text, &v)) block.real[code] = v;
}

bool checked(const SupportPageData& d, int control) {
  const auto it = d.checks.find(control);
  return it != d.checks.end() && it->second != 0;
}

}  // namespace

const SupportPageSpec* support_page_spec(PrefPage page) {
  static const SupportPageSpec specs[] = {make_gen(),   make_web(),    make_chain(),
                                          make_point(), make_gusset(), make_advanced()};
  for (const SupportPageSpec& s : specs)
    if (s.page == page) return &s;
  return nullptr;
}

SupportPageData support_page_load(const SupportPageSpec& spec, const SupportParams& block) {
  SupportPageData d;
  if (spec.generate_code >= 0) d.generate = block.integer[spec.generate_code] != 0 ? 1 : 0;
  for (const SupportCheck& c : spec.checks) d.checks[c.control] = block.integer[c.code] != 0;
  for (const SupportField& f : spec.fields) d.texts[f.control] = param_text(block, f.code);
  return d;
}

void support_page_store(const SupportPageSpec& spec, const SupportPageData& data,
                        SupportParams& block) {
  if (spec.generate_code >= 0) block.integer[spec.generate_code] = data.generate ? 1 : 0;
  for (const SupportCheck& c : spec.checks) block.integer[c.code] = checked(data, c.control);
  for (const SupportField& f : spec.fields) {
    const auto it = data.texts.find(f.control);
    if (it == data.texts.end()) continue;
    store_param(block, f.code, it->second);
    if (f.second_code >= 0) store_param(block, f.second_code, it->second);
  }
}

bool support_control_enabled(const SupportPageSpec& spec, const SupportPageData& data,
                             int control) {
  const bool generate = spec.generate_code < 0 || data.generate != 0;
  for (const SupportCheck& c : spec.checks)
    if (c.control == control) return generate;
  for (const SupportField& f : spec.fields) {
    if (f.control != control) continue;
    if (f.needs_check) return checked(data, f.needs_check);
    if (f.teeth) return generate && (checked(data, spec.teeth_up) || checked(data, spec.teeth_down));
    return generate;
  }
  return true;
}

std::string support_file_default_name() { return "RVsupport.par"; }

bool support_open_file(const std::filesystem::path& path) {
  return supp_params_load(&support_params, path) != 0;
}

bool support_save_file(
    const std::filesystem::path& path,
    const std::vector<std::pair<const SupportPageSpec*, SupportPageData>>& pages) {
  SupportParams block = support_params;
  for (const auto& [spec, data] : pages)
    if (spec) support_page_store(*spec, data, block);
  return supp_params_save(&block, path) != 0;
}

// ---- Volume Support ----

namespace {

struct VolumeSetting {
  int control;
  int32_t setting;
  float PrintPrepValues::*member;
};

const VolumeSetting kVolume[] = {
    {30988, STG_VOLSUPP_SIZE, &PrintPrepValues::support_size},
    {30986, STG_VOLSUPP_ZCOMP, &PrintPrepValues::support_z_compensation},
    {30982, STG_VOLSUPP_OFFSET, &PrintPrepValues::support_offset},
    {31037, STG_VOLSUPP_BOFFSET, &PrintPrepValues::support_base_offset},
    {30984, STG_VOLSUPP_BTOP, &PrintPrepValues::support_base_top},
    {31036, STG_VOLSUPP_BBOTTOM, &PrintPrepValues::support_base_bottom},
};

// A list of the run: it starts with the setting's default.
RecentValues& volume_list(const VolumeSetting& v) {
  RecentValues& list = field_recent_values(v.setting);
  if (list.count == 0) push_recent_value(PrintPrepValues{}.*(v.member), list);
  return list;
}

}  // namespace

const std::vector<VolumeField>& volume_fields() {
  static const std::vector<VolumeField> fields = {
      {30988, 0, "Size"},   {30986, 0, "Part separation"}, {30982, 0, "Part intersection"},
      {31037, 0, "Offset"}, {30984, 0, "Top"},             {31036, 0, "Bottom"}};
  return fields;
}

VolumePageData volume_page_load() {
  const PrintPrepValues& pp = operation_values().print;
  VolumePageData d;
  d.cylinder = pp.support_type == 3 ? 1 : 0;
  d.scale = pp.support_scale;
  d.base_plate = pp.support_base;
  for (const VolumeSetting& v : kVolume) {
    float value = pp.*(v.member);
    if (v.setting == STG_VOLSUPP_BBOTTOM)
      if (const CPlatform* p = current_platform()) value = p->values[2];
    d.texts[v.control] = pref_number_text(value);
    d.lists[v.control] = pref_recent_texts(volume_list(v), std::numeric_limits<float>::quiet_NaN());
  }
  return d;
}

void volume_page_store(const VolumePageData& data) {
  PrintPrepValues& pp = operation_values().print;
  pp.support_base = data.base_plate ? 1 : 0;
  pp.support_type = data.cylinder ? 3 : 1;
  pp.support_scale = data.scale ? 1 : 0;
  for (const VolumeSetting& v : kVolume) {
    const auto it = data.texts.find(v.control);
    if (it != data.texts.end()) pref_number_read(it->second, &(pp.*(v.member)));
  }
  for (const VolumeSetting& v : kVolume) push_recent_value(pp.*(v.member), volume_list(v));
}
