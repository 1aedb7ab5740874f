#include "app/editions.h"

namespace {

const EditionRow kRows[8] = {
    {1, "OV", "Tarvolund Ostrel Veltra", "OstrelVeltraTBars8.0", "ostrelv.chm"},
    {2, "CVL", "Tarvolund Caldra Veltra", "CaldraVeltraTBars8.0", "caldrav.chm"},
    {3, "GV", "Tarvolund Glimra Veltra", "GlimraVeltraTBars8.0", "glimrav.chm"},
    {4, "MV", "Tarvolund Marrant Veltra", "MarrantVeltraTBars8.0", "marrantv.chm"},
    {5, "SZVT", "Sizvet Veltra", "SizvetVeltraTBars8.0", "3sizvet.chm"},
    {6, "PRNZO", "Prinzo Veltra", "PrinzoVeltraTBars8.0", "prinzo.chm"},
    {7, "TRMND", "Tormund Cast Geometry Design", "TormundVeltraTBars8.0", "marrantv.chm"},
    {8, "MVP", "Morvel Pro", "MorvelProTBars8.0", "mvp.chm"},
};

// Searched names and each one's own form: a row is left out when its own
// form is the name being put in.
struct NameRow {
  const char* searched;
  const char* own;
};
const NameRow kNames[] = {
    {"MorvelPro", "MorvelPro"},           {"Morvel Pro", "MorvelPro"},
    {"Ostrel Veltra", "Ostrel Veltra"},   {"OstrelVeltra", "Ostrel Veltra"},
    {"Marrant Veltra", "Marrant Veltra"}, {"MarrantVeltra", "Marrant Veltra"},
    {"Caldra Veltra", "Caldra Veltra"},   {"CaldraVeltra", "Caldra Veltra"},
    {"Sizvet Veltra", "Sizvet Veltra"},   {"SizvetVeltra", "Sizvet Veltra"},
    {"Glimra Veltra", "Glimra Veltra"},   {"GlimraVeltra", "Glimra Veltra"},
    {"Tormund Cast", "Tormund Cast"},
};

const char* edition_short_name(const EditionValues& e) {
  switch (e.edition) {
    case 1: return "Ostrel Veltra";
    case 2:
      if (e.sizvet_flag) return "Sizvet Veltra";
      return e.mvp_flag ? "MorvelPro" : "Caldra Veltra";
    case 3: return "Glimra Veltra";
    case 4: return "Marrant Veltra";
    case 5: return "Tormund Cast";
    default: return nullptr;
  }
}

// Replaces every occurrence, left to right; the inserted text is not searched
// again, so a name that holds the searched text cannot loop.
void replace_all(std::string& text, const std::string& searched, const std::string& name) {
  for (std::size_t at = text.find(searched); at != std::string::npos;
       at = text.find(searched, at + name.size())) {
    text.replace(at, searched.size(), name);
  }
}

}  // namespace

int edition_code(const EditionValues& e) {
  switch (e.edition) {
    case 2:
      if (e.sizvet_flag) return 5;
      if (e.prinzo_flag) return 6;
      return e.mvp_flag ? 8 : 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 7;
    default: return 1;
  }
}

const EditionRow& edition_row(const EditionValues& e) { return kRows[edition_code(e) - 1]; }

std::string settings_file_name(const EditionValues& e) {
  return std::string("settings") + edition_row(e).settings_code + "80.rvp";
}

std::string GetEditionProductName(const EditionValues& e) {
  switch (e.edition) {
    case 2:
    case 3:
    case 4:
    case 5: return edition_row(e).product_name;
    default: return e.sizvet_flag ? kRows[4].product_name : kRows[0].product_name;
  }
}

int product_title_normalise(std::string& text, const char* name, const EditionValues& e) {
  if (!name) name = edition_short_name(e);
  if (!name) return 0;
  const std::string put(name);
  for (const NameRow& row : kNames)
    if (put != row.own) replace_all(text, row.searched, put);
  return 1;
}

std::string NormaliseProductNames(const std::string& text, const char* name,
                                  const EditionValues& e) {
  std::string out = text;
  if (!product_title_normalise(out, name, e)) return text;
  return out;
}
