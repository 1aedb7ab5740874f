#include "app/doc_files.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "model/io/file_input.h"
#include "model/io/file_output.h"

namespace fs = std::filesystem;

bool is_full_product(const EditionValues& e) { return e.edition == 2 && e.mvp_flag != 0; }

namespace {

// The row of every pattern of the typed rows, as "All Supported Files".
OpenFilterRow all_supported_row(const std::vector<OpenFilterRow>& rows) {
  std::string patterns;
  for (const OpenFilterRow& r : rows) {
    if (r.type == FT_NONE) continue;
    if (!patterns.empty()) patterns += ';';
    patterns += r.patterns;
  }
  std::string listed = patterns;
  std::replace(listed.begin(), listed.end(), ';', ',');
  return {"All Supported Files (" + listed + ")", patterns, FT_NONE};
}

}  // namespace

std::vector<OpenFilterRow> open_filter_rows(const EditionValues& e, bool cad) {
  const bool full = is_full_product(e);
  std::vector<OpenFilterRow> rows;
  // Only the types whose reader reads.
  auto add = [&](const char* label, const char* patterns, int type) {
    if (type == FT_NONE || file_type_readable(type)) rows.push_back({label, patterns, type});
  };
  add("Tarvolund (*.cvl)", "*.cvl", FT_NATIVE_SIBLING);
  add("All Files (*.*)", "*", FT_NONE);
  add("STL (*.stl,*.astl,*.ast)", "*.stl;*.astl;*.ast", FT_STL);
  add("VRML (*.wrl)", "*.wrl", FT_VRML);
  add("Quendle (*.qnr)", "*.qnr", FT_QNR);
  add("VDA (*.vda)", "*.vda", FT_VDA);
  add("IGES (*.igs,*.iges)", "*.igs;*.iges", FT_IGES);
  if (cad) {
    add("Catia (*.model,*.exp,*.dlv)", "*.model;*.exp;*.dlv", FT_CATIA);
    add("Catia V5 (*.CATPart,*.CATProduct)", "*.CATPart;*.CATProduct", FT_CATIA5);
    add("Unigraphics (*.prt)", "*.prt", FT_UG);
    add("ProEngineer (*.prt,*.asm)", "*.prt;*.asm", FT_PROE);
    add("STEP (*.step,*.stp)", "*.step;*.stp", FT_STEP);
  }
  add("DXF (*.dxf)", "*.dxf", FT_DXF);
  if (!full && e.edition != 5) {
    add("CLI (*.cli)", "*.cli", FT_CLI);
    add("SLI (*.sli)", "*.sli", FT_SLI);
    add("SSL (*.ssl)", "*.ssl", FT_SSL);
    add("SLC (*.slc)", "*.slc", FT_SLC);
  }
  if (!full) {
    add("Nastran ASCII (*.fif)", "*.fif", FT_NASTRAN);
    add("OBJ (*.obj)", "*.obj", FT_OBJ);
  }
  if (!full && e.edition != 3) add("XYZ (*.xyz)", "*.xyz", FT_XYZ);
  if (!full) {
    add("Tarvolund (*.rv,geom_*)", "*.rv;geom_*", FT_NATIVE);
    add("Tarvolund Encrypted (*.rve)", "*.rve", FT_NATIVE_SEALED);
    add("Tarvolund All (*.rv,*.rve,geom_*)", "*.rv;*.rve;geom_*", FT_NONE);
  }
  // The full product starts at "All Supported Files", the third row.
  if (full) rows.insert(rows.begin() + 2, all_supported_row(rows));
  return rows;
}

std::vector<SaveTypeRow> save_type_rows(const EditionValues& e) {
  std::vector<SaveTypeRow> rows;
  if (!is_full_product(e)) rows.push_back({FT_STL, "STL (*.stl)", "*.stl", OUT_STL_BINARY});
  rows.push_back({FT_NATIVE_SIBLING, "Tarvolund (*.cvl)", "*.cvl", OUT_NATIVE});
  rows.push_back({FT_QNR, "Quendle (*.qnr)", "*.qnr", OUT_DXF});
  if (!is_full_product(e)) rows.push_back({FT_IGES, "IGES (*.igs)", "*.igs", OUT_DXF});
  if (!is_full_product(e)) rows.push_back({FT_DXF, "DXF (*.dxf)", "*.dxf", OUT_DXF});
  return rows;
}

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool glob_match(std::string_view name, std::string_view pat) {
  std::size_t n = 0, p = 0, star = std::string_view::npos, back = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || lower(pat[p]) == lower(name[n]))) {
      ++n;
      ++p;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      back = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++back;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

std::string lower_text(std::string s) {
  for (char& c : s) c = lower(c);
  return s;
}

}  // namespace

bool name_matches_patterns(std::string_view name, std::string_view patterns) {
  while (!patterns.empty()) {
    const std::size_t cut = patterns.find(';');
    const std::string_view one = patterns.substr(0, cut);
    if (!one.empty() && glob_match(name, one)) return true;
    if (cut == std::string_view::npos) break;
    patterns.remove_prefix(cut + 1);
  }
  return false;
}

SaveTarget save_target_for(bool model_name_target, const fs::path& title_folder,
                           const std::string& title, const fs::path& path, bool full_product) {
  const char* own = full_product ? ".qnr" : ".cvl";
  SaveTarget t;
  t.native = !full_product;
  if (model_name_target) {
    t.path = title_folder / (title + own);
    return t;
  }
  t.path = path;
  const std::string ext = lower_text(path.extension().string());
  if (ext.empty()) {
    t.path += own;
  } else if (ext == ".rv" || ext == ".cvl") {
    t.native = true;
  } else if (ext == ".qnr") {
    t.native = false;
  } else {
    t.path.replace_extension(own);
  }
  return t;
}

std::string bare_file_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool bad = u < 0x20 || u == 0x7f || c == '/' || c == '\\' || c == ':' || c == '*' ||
                     c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
    out += bad ? '_' : c;
  }
  // No ".." run and no leading dot: the name stays inside its folder and
  // visible.
  for (std::size_t i = out.find(".."); i != std::string::npos; i = out.find("..", i))
    out.replace(i, 2, "__");
  if (!out.empty() && out[0] == '.') out[0] = '_';
  if (out.empty()) out = "object";
  return out;
}

fs::path per_object_stl_path(const fs::path& folder, const std::string& base, bool numbered,
                             int index, std::string_view name) {
  if (numbered) return fs::path(base + std::to_string(index) + ".stl");
  return folder / (bare_file_name(name) + ".stl");
}

std::vector<fs::path> existing_numbered_files(const std::string& base, int count) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (int i = 0; i < count; ++i) {
    fs::path p = per_object_stl_path({}, base, true, i, {});
    if (fs::exists(p, ec)) out.push_back(std::move(p));
  }
  return out;
}

std::string stl_files_created_text(int n) {
  if (n <= 0) return "No STL files created";
  if (n == 1) return "1 STL file created";
  return std::to_string(n) + " STL files created";
}

int load_and_delete_matching_files(const fs::path& folder, std::string_view pattern,
                                   const std::function<int(const fs::path&)>& load) {
  std::error_code ec;
  const fs::path dir = fs::absolute(folder, ec);
  if (ec) return 0;
  std::vector<fs::path> names;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    if (name_matches_patterns(it->path().filename().string(), pattern)) names.push_back(it->path());
  }
  if (ec || names.empty()) return 0;
  std::sort(names.begin(), names.end());
  for (const fs::path& p : names) {
    if (load(p) == 1) fs::remove(p, ec);
  }
  return 1;
}
