// The document's jewelry routines: ring parts from the catalogue opened into
// the model and placed by the stored placements, and the Build, Save, Delete
// and Order commands.
#include <wx/event.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/jewelry_db.h"
#include "app/jewelry_dialog_hooks.h"
#include "app/language.h"
#include "app/message_boxes.h"
#include "app/model_bar.h"
#include "app/object_library_dialog.h"
#include "app/shell_doc.h"
#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "model/io/clipboard.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "transform/model_utils.h"
#include "view/scene_images.h"

namespace fs = std::filesystem;

namespace {

void redraw(const char* reason) {
  if (auto f = doc_view_hooks().redraw_all_views) f(reason);
}

std::string text_or(int32_t id, const char* english) {
  std::string text = GetLangString(id);
  return text.empty() ? std::string(english) : text;
}

// The first top-level record of the model with that name, or null.
int32_t* top_level_named(const std::string& name) {
  int32_t* found = nullptr;
  if (!model_buffer) return nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    const char* n = get_record_name(c);
    if (n && std::string_view(n) == name) {
      found = c;
      return false;
    }
    return true;
  });
  return found;
}

// The model file of an item code, or none (the catalogue has no row, or
// the geometry leaves the jewelry model folder: said in a box).
std::optional<fs::path> item_model(const std::string& code, bool go_on_without_row) {
  std::string geometry;
  const int found = jewelry_db().GetJewelryValues2(code, &geometry);
  if (!found && !go_on_without_row) return std::nullopt;
  if (geometry.empty()) return std::nullopt;
  auto path = jewelry_geometry_path(geometry, g_switches.jewelry_model_folder);
  if (!path) {
    const std::string text = "The geometry \"" + geometry + "\" of item \"" + code +
                             "\" lies outside the jewelry model folder.";
    MsgBoxOk(text.c_str());
  }
  return path;
}

// The object library folder set to the jewelry model folder for the life of
// a command, when that folder is set.
class LibraryFolderScope {
 public:
  LibraryFolderScope() : old_(get_objlib_dir()) {
    if (!g_switches.jewelry_model_folder.empty()) set_objlib_dir(g_switches.jewelry_model_folder.c_str());
  }
  LibraryFolderScope(const LibraryFolderScope&) = delete;
  LibraryFolderScope& operator=(const LibraryFolderScope&) = delete;
  ~LibraryFolderScope() { set_objlib_dir(old_.c_str()); }

 private:
  fs::path old_;
};

}  // namespace

int CShellDoc::ReplaceJewelryPart(const std::string& name) {
  int32_t* rec = top_level_named(name);
  if (!rec) return 1;
  ModelNode* node = model_node_find(rec);
  if (!node) return 0;
  selection_clear();
  if (!delete_selected_or_current(node)) return 0;
  selection_clear();
  current_node = nullptr;
  RebuildModelTree(1, 1, model_buffer, 1, 1);
  SetModifiedFlag(1);
  CModelDialogBar::ShowNodeStatus(nullptr);
  return 1;
}

namespace {

// The part's model opened into the model; only when it opened is the first
// part of the name it replaces (one that was there before) removed. 1 when
// it opened.
int open_part(CShellDoc& doc, const fs::path& path, const char* replaces) {
  const bool had_old = replaces && top_level_named(replaces);
  if (doc.OpenInFolder(path.string()) != 1) return 0;
  if (had_old && !doc.ReplaceJewelryPart(replaces)) return 0;
  doc.SetModifiedFlag(1);
  return 1;
}

// The course of the Select routines: the item read (no row: nothing, not
// even a redraw), its model opened, and only when it opened the part it
// replaces removed and the parts moved by place; then the redraw.
void load_part(CShellDoc& doc, const std::string& code, const char* name, void (*place)(), const char* reason) {
  const auto path = item_model(code, false);
  if (!path) return;
  if (open_part(doc, *path, name)) place();
  redraw(reason);
}

}  // namespace

void CShellDoc::DoJewelryShank(int, const std::string& code) {
  load_part(*this, code, "shank", [] {
    // The dependants back from the old shank, then onto the new one.
    move_named_objects(0, "setting");
    move_named_objects(0, "stone");
    take_shank_placement();
    move_named_objects(1, "setting");
    move_named_objects(1, "stone");
  }, "DoJewelryShank");
}

void CShellDoc::DoJewelrySetting(int, const std::string& code) {
  load_part(*this, code, "setting", [] {
    move_named_objects_by_setting(0, "stone");
    take_setting_placement();
    move_named_objects_by_setting(1, "stone");
    // The setting it replaced is gone: only the new one moves.
    move_named_objects(1, "setting");
  }, "DoJewelrySetting");
}

void CShellDoc::DoJewelryStone(int, const std::string& code) {
  load_part(*this, code, "stone", [] {
    move_named_objects(1, "stone");
    move_named_objects_by_setting(1, "stone");
  }, "DoJewelryStone");
}

void CShellDoc::DoJewelryOther(int, const std::string& code) {
  if (const auto path = item_model(code, true)) open_part(*this, *path, nullptr);
}

namespace {

void take_texture(const std::string& code, int environment, const char* reason) {
  std::string texture;
  if (!jewelry_db().GetJewelryValues3(code, &texture)) return;
  // The name after the last separator; the folder before it.
  std::string file = texture;
  for (char& c : file)
    if (c == '\\') c = '/';
  take_scene_image(environment, fs::path(file));
  redraw(reason);
}

}  // namespace

void CShellDoc::DoJewelryBackground(int, const std::string& code) {
  take_texture(code, 0, "DoJewelryBackground");
}

void CShellDoc::DoJewelryEnvironment(int, const std::string& code) {
  take_texture(code, 1, "DoJewelryEnvironment");
}

void CShellDoc::StartJewelry() {
  wxCommandEvent new_document(wxEVT_MENU, ID_FILE_NEW);
  ProcessEvent(new_document);
  reset_jewelry_placements();
}

namespace {

// A field of the save dialog as a number, or a box naming it.
bool field_number(const std::string& text, const char* field, double* out) {
  const std::optional<double> v = jewelry_number(text);
  if (!v) {
    const std::string why = std::string(field) + ": \"" + text + "\" is not a number.";
    MsgBoxOk(why.c_str());
    return false;
  }
  *out = *v;
  return true;
}

const char* const kTypeWords[] = {"shank", "setting", "stone", "other"};

}  // namespace

void CShellDoc::OnJewelrySave() {
  auto dialog = jewelry_dialog_hooks().CJewelrySaveDlg;
  if (!dialog) return;
  const LibraryFolderScope folder;
  JewelrySaveFields fields;
  if (dialog(&fields) != 1) return;
  JewelryPartRow row;
  row.description = fields.part_name;
  row.item_lookup_code = fields.item_lookup_code;
  row.type = kTypeWords[fields.part_type >= 0 && fields.part_type < 3 ? fields.part_type : 3];
  if (!field_number(fields.cost, "Cost", &row.price) || !field_number(fields.x, "X", &row.x) ||
      !field_number(fields.y, "Y", &row.y) || !field_number(fields.z, "Z", &row.z))
    return;
  if (run_object_library_jewelry_store(fields.part_name) != 1) return;
  row.geometry = jewelry_geometry_text(last_library_folder(), fields.part_name, g_switches.jewelry_model_folder);
  int code = 0;
  std::string why;
  const int r = jewelry_db().InsertPart(row, &code, &why);
  if (r == 1) return;
  std::string text;
  if (r == 0) {
    text = "Cannot connect to the jewelry database (" + jewelry_db().connect_string() + ")";
    if (!why.empty()) text += ":\n" + why;
  } else {
    text = text_or(40631, "ExecuteSQL failed with code %d");
    if (const std::size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(code));
  }
  MsgBoxOk(text.c_str());
}

int remove_jewelry_library_items(const std::vector<std::string>& items) {
  int removed = 0;
  for (const std::string& item : items) {
    const fs::path dct(item);
    const fs::path base = fs::path(dct).replace_extension();
    jewelry_db().RemoveItemData(
        jewelry_geometry_text(base.parent_path(), base.filename().string(), g_switches.jewelry_model_folder));
    std::error_code ec;
    fs::remove(fs::path(base) += ".bmp", ec);
    fs::remove(fs::path(base) += ".dct", ec);
    if (MsgBoxYesNo(text_or(40630, "Remove also the .rv geometry file from the HDD?").c_str()) == 1)
      fs::remove(fs::path(base) += ".rv", ec);
    ++removed;
  }
  return removed;
}

void CShellDoc::OnJewelryDelete() {
  std::vector<std::string> items;
  if (run_object_library_jewelry_delete(&items) != 1) return;
  remove_jewelry_library_items(items);
}

void CShellDoc::OnJewelryOrder() {
  auto dialog = jewelry_dialog_hooks().CJewelryOrderDlg;
  if (!dialog) return;
  const JewelryOrderTexts items{m_strJewelryItems[kJewelryShank], m_strJewelryItems[kJewelrySetting],
                                m_strJewelryItems[kJewelryStone], m_strJewelryItems[kJewelryOther]};
  if (dialog(items) != 1) return;
  MsgBoxOk("Sorry, we have not yet implemented the\ndatabase connection for Jewelry Order.");
}

void CShellDoc::OnJewelryBuild() {
  for (std::string& s : m_strJewelryItems) s.clear();
  auto pick = [this](int kind) {
    std::string list;
    jewelry_db().GetJewelryValues1(kTypeWords[kind], &list);
    if (ReadFromLibrary(1, list) != 1) return false;
    m_strJewelryItems[kind] += m_strChosenItem;
    return true;
  };
  if (!pick(kJewelryShank)) return;
  take_shank_placement();
  if (!pick(kJewelrySetting)) return;
  take_setting_placement();
  move_named_objects(1, "setting");
  redraw("");
  if (!pick(kJewelryStone)) return;
  move_named_objects(1, "stone");
  move_named_objects_by_setting(1, "stone");
  redraw("");
  if (MsgBoxYesNo(text_or(40714, "Do you want to include other options?").c_str()) != 1) return;
  pick(kJewelryOther);
}

void CShellDoc::TakeJewelryItem(const std::string& item_file) {
  m_strChosenItem.clear();
  const fs::path base = fs::path(item_file).replace_extension();
  std::vector<JewelryItemRow> rows;
  jewelry_db().CheckItemData(
      jewelry_geometry_text(base.parent_path(), base.filename().string(), g_switches.jewelry_model_folder), &rows);
  for (const JewelryItemRow& r : rows) {
    m_strChosenItem += r.item_lookup_code + ";" + r.price + ";";
    set_pending_translation(r.x, r.y, r.z);
  }
}
