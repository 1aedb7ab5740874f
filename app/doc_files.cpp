#include "app/doc_files.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/io/entity_names.h"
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

namespace {

// The first group of that subtype directly under a ROOT.
int32_t* top_group_of(const int32_t* root, int32_t subtype) {
  int32_t* found = nullptr;
  if (root == nullptr || listdepth_of_subtype(rec_subtype(root)) != 0) return nullptr;
  rec_for_each_child(const_cast<int32_t*>(root), [&](int32_t* g) {
    if (rec_subtype(g) == subtype) found = g;
    return found == nullptr;
  });
  return found;
}

}  // namespace

namespace {

using Words = std::vector<int32_t>;

// The material records of a MATERIALS group, as copies.
std::vector<Words> materials_of(const int32_t* group) {
  std::vector<Words> out;
  rec_for_each_child(const_cast<int32_t*>(group), [&](int32_t* m) {
    out.emplace_back(m, rec_end(m));
    return true;
  });
  return out;
}

std::string name_of(const Words& m) { return get_record_name(m.data()); }

bool has_name(const std::vector<Words>& list, const std::string& name, bool skip_default) {
  for (const Words& m : list)
    if (name_of(m) == name && !(skip_default && name == "default")) return true;
  return false;
}

// Grows the model buffer for n more words; false when it cannot.
bool model_room_for(std::size_t n) {
  const std::size_t want = static_cast<std::size_t>(rec_totlen(model_buffer)) + n + 64;
  return want <= model_buffer_capacity || grow_model_buffer(nullptr, &model_buffer, want);
}

// A copy of group's header holding the records as its children; empty when
// they cannot be put together.
Words group_of(const int32_t* group, const std::vector<Words>& records) {
  Words g(group, group + rec_headlen(group));
  g[W_DATALEN] = 0;
  std::size_t need = g.size();
  for (const Words& m : records) need += m.size();
  Words built(need + 16, 0);
  std::copy(g.begin(), g.end(), built.begin());
  for (const Words& m : records)
    if (lastinsert(built.data(), built.data(), m.data()) == nullptr) return {};
  built.resize(static_cast<std::size_t>(rec_totlen(built.data())));
  return built;
}

// For each material of base in order, incoming's of the same name when it has
// one, else base's; then incoming's materials that base lacks.
std::vector<Words> materials_by_name(const std::vector<Words>& base, const std::vector<Words>& incoming) {
  std::vector<Words> result;
  for (const Words& m : base) {
    const Words* pick = &m;
    for (const Words& f : incoming)
      if (name_of(f) == name_of(m)) pick = &f;
    result.push_back(*pick);
  }
  for (const Words& f : incoming)
    if (!has_name(base, name_of(f), false)) result.push_back(f);
  return result;
}

// A copy of the scene group theirs followed by the lights of mine.
Words scene_merged(const int32_t* mine, const int32_t* theirs) {
  std::vector<Words> children;
  rec_for_each_child(const_cast<int32_t*>(theirs), [&](int32_t* r) {
    children.emplace_back(r, rec_end(r));
    return true;
  });
  rec_for_each_child(const_cast<int32_t*>(mine), [&](int32_t* r) {
    if (rec_subtype(r) == LIGHTOBJ) children.emplace_back(r, rec_end(r));
    return true;
  });
  return group_of(theirs, children);
}

// The model's MATERIALS group made of a copy of its header and the records.
bool replace_model_materials(int32_t* group, const std::vector<Words>& records) {
  const Words built = group_of(group, records);
  if (built.empty()) return false;
  const std::size_t old = static_cast<std::size_t>(rec_totlen(group));
  const std::ptrdiff_t at = group - model_buffer;
  if (built.size() > old && !model_room_for(built.size() - old)) return false;
  return replace_record(model_buffer + at, model_buffer, built.data()) != 0;
}

// Renames the records under list (the MATERIALS group left out) that use the
// material old to new.
void rename_material_uses(int32_t* list, const std::string& from, const std::string& to) {
  rec_for_each_child(list, [&](int32_t* r) {
    if (rec_subtype(r) == MATERIALS) return true;
    if (from == get_record_material_name(r)) set_record_material_name(r, to.c_str());
    if (rec_datalen(r) > 0 && rec_listtype(r) == NODE) rename_material_uses(r, from, to);
    return true;
  });
}

}  // namespace

SchemeConflict scheme_conflicts(const int32_t* file_root) {
  SchemeConflict c;
  if (model_buffer == nullptr || file_root == nullptr) return c;
  c.scene = top_group_of(model_buffer, SCENE) && top_group_of(file_root, SCENE);
  c.materials = top_group_of(model_buffer, MATERIALS) && top_group_of(file_root, MATERIALS);
  return c;
}

int apply_scheme_choices(int32_t* file_root, int scene_choice, int material_choice) {
  const SchemeConflict c = scheme_conflicts(file_root);
  int ok = 1;
  if (c.scene) {
    int32_t* mine = top_group_of(model_buffer, SCENE);
    int32_t* theirs = top_group_of(file_root, SCENE);
    if (scene_choice == kSchemeFile) {
      delete_record(mine, model_buffer);
    } else if (scene_choice == kSchemeCurrent) {
      delete_record(theirs, file_root);
    } else {
      // The file's scene, then the model's lights.
      const Words merged = scene_merged(mine, theirs);
      if (merged.empty() || !model_room_for(merged.size())) return 0;
      mine = top_group_of(model_buffer, SCENE);
      if (!replace_record(mine, model_buffer, merged.data())) {
        ok = 0;
      } else {
        delete_record(top_group_of(file_root, SCENE), file_root);
      }
    }
  }
  if (c.materials) {
    int32_t* mine = top_group_of(model_buffer, MATERIALS);
    int32_t* theirs = top_group_of(file_root, MATERIALS);
    if (material_choice == kSchemeFile) {
      delete_record(mine, model_buffer);
    } else if (material_choice == kSchemeCurrent) {
      delete_record(theirs, file_root);
    } else {
      const std::vector<Words> model_list = materials_of(mine);
      std::vector<Words> file_list = materials_of(theirs);
      std::vector<Words> result;
      if (material_choice == kSchemeMerge) {
        result = materials_by_name(model_list, file_list);
      } else {
        // Keep all: a file material whose name the model uses takes the
        // lowest free number after it, and the file's objects follow.
        result = model_list;
        for (Words& f : file_list) {
          const std::string name = name_of(f);
          if (name == "default") continue;
          if (has_name(model_list, name, true)) {
            for (int n = 2; n < 100000; ++n) {
              Words renamed = f;
              set_record_name(renamed.data(), (name + std::to_string(n)).c_str());
              const std::string fresh = name_of(renamed);
              if (fresh == name || has_name(model_list, fresh, false) || has_name(file_list, fresh, false)) continue;
              rename_material_uses(file_root, name, fresh);
              f = renamed;
              break;
            }
          }
          result.push_back(f);
        }
      }
      if (!replace_model_materials(mine, result)) ok = 0;
      delete_record(top_group_of(file_root, MATERIALS), file_root);
    }
  }
  return ok;
}

int join_file_scheme_groups(int32_t* file_root) {
  if (file_root == nullptr) return 1;
  std::vector<int32_t*> scenes, mats;
  rec_for_each_child(file_root, [&](int32_t* g) {
    if (rec_subtype(g) == SCENE) scenes.push_back(g);
    if (rec_subtype(g) == MATERIALS) mats.push_back(g);
    return true;
  });
  if (scenes.size() < 2 && mats.size() < 2) return 1;
  // Each joined group is no larger than the groups it replaces, so the
  // records' own buffer holds it once they are gone.
  Words scene, materials;
  if (scenes.size() >= 2) {
    scene.assign(scenes[0], rec_end(scenes[0]));
    for (std::size_t i = 1; i < scenes.size() && !scene.empty(); ++i) scene = scene_merged(scene.data(), scenes[i]);
    if (scene.empty()) return 0;
  }
  if (mats.size() >= 2) {
    std::vector<Words> list = materials_of(mats[0]);
    for (std::size_t i = 1; i < mats.size(); ++i) list = materials_by_name(list, materials_of(mats[i]));
    materials = group_of(mats[0], list);
    if (materials.empty()) return 0;
  }
  const auto drop_all = [&](int32_t subtype) {
    for (int32_t* g = top_group_of(file_root, subtype); g; g = top_group_of(file_root, subtype))
      if (!delete_record(g, file_root)) return false;
    return true;
  };
  if (!scene.empty() && (!drop_all(SCENE) || !lastinsert(nullptr, file_root, scene.data()))) return 0;
  if (!materials.empty() && (!drop_all(MATERIALS) || !lastinsert(nullptr, file_root, materials.data()))) return 0;
  return 1;
}

int keep_one_project_group(const int32_t* model_root, int32_t* file_root) {
  if (file_root == nullptr) return 1;
  const bool model_has_content = model_root != nullptr && rec_datalen(model_root) > 0;
  Words first;
  for (;;) {
    int32_t* project = nullptr;
    rec_for_each_child(file_root, [&](int32_t* g) {
      if (is_project_group(g)) project = g;
      return project == nullptr;
    });
    if (project == nullptr) break;
    if (first.empty() && !model_has_content) first.assign(project, rec_end(project));
    if (!delete_record(project, file_root)) return 0;
  }
  if (!first.empty() && firstinsert(file_root, file_root, first.data()) == nullptr) return 0;
  return 1;
}
