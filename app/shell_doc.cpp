#include "app/shell_doc.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>
#include <system_error>

#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/render_hooks.h"
#include "app/input_lock.h"
#include "app/menus.h"
#include "app/model_tree_build.h"
#include "app/message_boxes.h"
#include "app/operation_mode.h"
#include "app/operation_mode_dlg.h"
#include "app/page_setup.h"
#include "app/program_folders.h"
#include "app/rv_tree_ctrl.h"
#include "view/picking.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/shell_app.h"
#include "app/text_format.h"
#include "app/undo_history.h"
#include "app/view_move_services.h"
#include "app/viewing_dialog.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/finders.h"
#include "core/header_fields.h"
#include "core/native_file.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "formats/qnr_reader.h"
#include "formats/qnr_writer.h"
#include "mesh/mesh_context.h"
#include "model/io/direct_output.h"
#include "model/entity_kinds.h"
#include "model/io/file_input.h"
#include "model/io/file_output.h"
#include "model/io/input_merge.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/scene_merge.h"
#include "model/io/running_instance.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "select/tri_colour.h"
#include "model/io/undo_snapshots.h"
#include "select/tri_edit.h"
#include "texture/texture_cache.h"
#include "texture/texture_images.h"
#include "transform/units.h"
#include "view/object_display.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/view_hooks.h"
#include "vrml/vrml_lights.h"

namespace fs = std::filesystem;
using namespace stg;

wxIMPLEMENT_DYNAMIC_CLASS(CShellDoc, wxDocument);

namespace {

std::vector<wxString> g_opened;
CShellDoc* g_current = nullptr;
OpenStageTimes g_open_times;
DocDialogs* g_dialogs = nullptr;
// The active pane's camera on the node, the view told: the fit of a
// paste's or a delete's result.
void fit_active_pane(ModelNode* node) { CShellDoc::FitPanesToNode(node, 0); }

DocViewHooks g_view_hooks{redraw_all_views, fit_active_pane, nullptr};

// With drawing held: the other models hidden when asked, the node and its
// subtree made visible, the panes fitted to it (see FitPanesToNode). False
// without a node.
bool show_node_and_fit(ModelNode* node, int hide_others, int all_panes) {
  int32_t* rec = model_node_entity(node);
  if (rec == nullptr) return false;
  scene_draw_hold(1);
  if (hide_others) CShellView::HideAllObjects();
  if (auto update = view_hooks().tree_update_states) update(rec, kTreeVisible, 1, 1, 1);
  CShellDoc::FitPanesToNode(node, all_panes);
  scene_draw_hold(0);
  return true;
}

constexpr int ID_FILE_SAVE_AS_CMD = 57604;
constexpr int ID_FILE_SAVE_RV_CMD = 20399;
constexpr int kMruFirst = 57616;

std::string lang_or(int id, const char* fallback) {
  std::string text = GetLangText(id);
  return text.empty() ? std::string(fallback) : text;
}

std::string untitled_text() { return lang_or(41085, "Untitled"); }

bool quiet_mode() { return g_switches.quiet_mode_flag != 0; }
bool program_busy() { return GetOperationStatus() != 0; }
bool full_product() { return is_full_product(g_edition); }

std::string setting_string(int32_t id) {
  std::string s;
  settings_get_string(id, s);
  return s;
}

void redraw(const char* reason) {
  if (g_view_hooks.redraw_all_views) g_view_hooks.redraw_all_views(reason);
}

void add_to_recent(const std::string& path) {
  if (CShellApp* app = shell_app())
    if (wxDocManager* m = app->doc_manager()) m->AddFileToHistory(wxString::FromUTF8(path));
}

// The caption follows the model name.
void show_model_name(const std::string& name) {
  CShellApp* app = shell_app();
  // A remote-controlled run keeps the caption its controller looks for.
  if (app == nullptr || quiet_mode()) return;
  app->SetDocumentTitle(name);
  if (auto* top = dynamic_cast<wxTopLevelWindow*>(app->GetTopWindow())) top->SetTitle(wxString::FromUTF8(app->window_title()));
}

// Node-less sink: the model list is built without a control.
class ListOnlySink : public ModelTreeSink {
 public:
  void* AddItem(void*, const TreeItemSpec&) override { return nullptr; }
};

// The model while a file is read in its place: its records leave the model
// buffer with their meshes, the buffer holds an empty ROOT for the read.
// Restore puts them back; otherwise the destructor releases their meshes.
class KeptModel {
 public:
  KeptModel() : words_(model_buffer, rec_end(model_buffer)), units_(model_units) {
    // The meshes belong to the copy now: the new root releases none.
    rec_for_each_child(model_buffer, [](int32_t* g) {
      if (rec_subtype(g) == ICKTXT) set_record_word26_ptr(g, 0);
      return true;
    });
    model_buffer_new_root();
  }
  ~KeptModel() {
    if (!kept_) return;
    std::vector<MeshContext*> meshes;
    rec_for_each_child(words_.data(), [&](int32_t* g) {
      if (rec_subtype(g) == ICKTXT)
        if (MeshContext* m = mesh_context_from_handle(get_record_word26_ptr(g))) meshes.push_back(m);
      return true;
    });
    mesh_contexts_drop(meshes.data(), meshes.size());
  }
  KeptModel(const KeptModel&) = delete;
  KeptModel& operator=(const KeptModel&) = delete;

  // Whatever the read left goes; the kept model is the model again.
  void Restore() {
    model_buffer_new_root();
    model_buffer_resize(nullptr, words_.size() + 64);
    std::copy(words_.begin(), words_.end(), model_buffer);
    last_input_record = model_buffer;
    model_units = units_;
    kept_ = false;
  }

 private:
  std::vector<int32_t> words_;
  int units_;
  bool kept_ = true;
};

// The dialogs the program shows (shell_doc_dialogs.cpp).
}  // namespace

DocDialogs& toolkit_doc_dialogs();

DocDialogs& doc_dialogs() { return g_dialogs ? *g_dialogs : toolkit_doc_dialogs(); }
void set_doc_dialogs(DocDialogs* dialogs) { g_dialogs = dialogs; }
const OpenStageTimes& last_open_stage_times() { return g_open_times; }

DocViewHooks& doc_view_hooks() { return g_view_hooks; }

RenderHooks& render_hooks() {
  static RenderHooks hooks;
  return hooks;
}
CShellDoc* current_document() { return g_current; }
const std::vector<wxString>& opened_document_paths() { return g_opened; }

void install_document_recovery_opener() {
  set_recovery_document_opener([](const fs::path& path, const std::string& name) {
    CShellDoc* doc = current_document();
    if (doc == nullptr) return 0;
    doc->m_nOpenMode = 3;
    doc->OnNewDocument();
    const std::string open_dir = doc->m_strOpenDir;
    // The questions of the open show the model's own name, not the snapshot's.
    doc->SetOpenTitle(name);
    const int opened = doc->OpenDocumentFile(path.string());
    doc->SetOpenTitle(std::nullopt);
    if (opened != 1) return 0;
    doc->TakeRecoveredName(name, open_dir);
    return 1;
  });
}

// ---- lifecycle ---------------------------------------------------------------

CShellDoc::CShellDoc() {
  m_strOpenDir = (GetProgramDir() / "Samples").string();
  const std::string open_dir = setting_string(STG_OPEN_DIRECTORY);
  if (!open_dir.empty()) m_strOpenDir = open_dir;
  SetTitleFromPath("");
  g_current = this;
  install_document_recovery_opener();
  BindCommands();
  BindEditCommands();
  BindDisplayCommands();
  BindTransformCommands();
}

CShellDoc::~CShellDoc() {
  free_document_clipboards(*this);
  if (g_current == this) g_current = nullptr;
}

void CShellDoc::BindCommands() {
  install_view_move_services();
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (SaveModified()) OnNewDocument();
  }, ID_FILE_NEW);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnDocumentClose(); }, ID_DOCUMENT_CLOSE);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenOrInsertFiles(1); }, ID_FILE_OPEN);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenOrInsertFiles(0); }, ID_FILE_INSERT);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnFileSave(); }, ID_FILE_SAVE);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnFileSaveAs(); }, ID_FILE_SAVE_AS_CMD);
  Bind(wxEVT_MENU, [](wxCommandEvent&) {}, ID_FILE_SAVE_RV_CMD);
  Bind(wxEVT_MENU, [](wxCommandEvent&) { run_page_setup(wxTheApp ? wxTheApp->GetTopWindow() : nullptr); },
       ID_FILE_PRINT_SETUP);
  // View > Hide Object: every selected node is hidden.
  Bind(wxEVT_MENU, [](wxCommandEvent&) {
    if (CRVTreeCtrl* tree = model_tree_ctrl(); tree && current_node) tree->DoPopupHide();
  }, ID_VIEW_HIDEOBJECT);
  // Recent files, under the ids of the menu template.
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnFileMruFile(e.GetId() - kMruFirst); }, kMruFirst, kMruFirst + 15);
  for (int id : {ID_FILE_NEW, ID_DOCUMENT_CLOSE, ID_FILE_OPEN, ID_FILE_INSERT, ID_FILE_SAVE,
                 ID_FILE_SAVE_AS_CMD, ID_FILE_SAVE_RV_CMD, ID_FILE_PRINT_SETUP, ID_VIEW_HIDEOBJECT})
    note_command_handler(id);
  auto idle_rule = [](wxUpdateUIEvent& e) { e.Enable(!program_busy()); };
  for (int id : {ID_FILE_NEW, ID_DOCUMENT_CLOSE, ID_FILE_OPEN, ID_FILE_INSERT, ID_FILE_PRINT_SETUP})
    Bind(wxEVT_UPDATE_UI, idle_rule, id);
  // The recent files of the File menu.
  for (int id = kMruFirst; id <= kMruFirst + 15; ++id) note_command_handler(id);
  // An entry is enabled while it holds a file: the greyed placeholder of an
  // empty list shares the first entry's id.
  Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) {
    CShellApp* app = shell_app();
    wxFileHistory* history = app && app->doc_manager() ? app->doc_manager()->GetFileHistory() : nullptr;
    const int index = e.GetId() - kMruFirst;
    e.Enable(!program_busy() && history && static_cast<std::size_t>(index) < history->GetCount());
  }, kMruFirst, kMruFirst + 15);
  auto save_rule = [](wxUpdateUIEvent& e) { e.Enable(!program_busy() && current_node != nullptr); };
  for (int id : {ID_FILE_SAVE, ID_FILE_SAVE_AS_CMD, ID_FILE_SAVE_RV_CMD, ID_VIEW_HIDEOBJECT})
    Bind(wxEVT_UPDATE_UI, save_rule, id);
}

bool CShellDoc::IsModified() const { return modified_; }

void CShellDoc::Modify(bool modified) {
  modified_ = modified;
  wxDocument::Modify(modified);
}

bool CShellDoc::OnNewDocument() {
  ResetDocument();
  SetTitleFromPath("");
  SetDocumentSaved(false);
  viewing_page_reset_for_new_document();
  redraw("CShellDoc::OnNewDocument");  // the emptied model, not the old picture
  return true;
}

int CShellDoc::ResetDocument() {
  const bool plain_new = m_nOpenMode == 0 || m_nOpenMode == 1;
  if (!model_is_empty()) undo_history().ClearAll();
  free_document_clipboards(*this);
  g_repair_question_asked = 0;
  m_nOpenMode = 1;
  if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->DeleteAllTreeItems();
  selection_clear();
  tri_edit_reset();
  tri_colour_reset();
  model_buffer_new_root();
  model_list_free();
  FreeDocumentTextures();
  if (g_view_hooks.reset_view) g_view_hooks.reset_view();
  const RenderHooks& rh = render_hooks();
  if (rh.reset_view) rh.reset_view();
  if (rh.reset_scene_to_default) rh.reset_scene_to_default();
  SetModifiedFlag(0);
  current_node = nullptr;
  (void)plain_new;
  return 1;
}

// The document's texture images and the cache files this run made go; the
// kept sets stay (the preview makes itself a new pair).
void CShellDoc::FreeDocumentTextures() {
  clear_texture_cache();
  free_texture_images_except_sets(1);
}

std::string CShellDoc::FolderOfPath(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string CShellDoc::FileNameOfPath(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void CShellDoc::SetTitleFromPath(const std::string& path) {
  const std::string untitled = untitled_text();
  if (path.empty()) {
    m_szTitleDir = m_strOpenDir;
    m_szTitle = untitled;
    show_model_name(untitled);
    SetTitle(wxString::FromUTF8(untitled + (full_product() ? ".qnr" : ".cvl")));
    return;
  }
  if (m_szTitle != untitled) return;
  const fs::path p(path);
  const int type = file_type_from_name(p.stem().string(), p.extension().string());
  if (type != FT_NATIVE_SIBLING && type != FT_NATIVE_SEALED && g_edition.edition != 2) {
    SetTitle(wxString::FromUTF8(untitled));
    return;
  }
  m_szTitle = p.stem().string();
  show_model_name(m_szTitle);
  SetTitle(wxString::FromUTF8(path));
  SetFilename(wxString::FromUTF8(path), false);
  if (p.has_parent_path()) m_szTitleDir = FolderOfPath(path);
}

int CShellDoc::SaveModified() {
  if (program_busy()) {
    MsgBoxOk(GetOperationError().c_str());
    return 0;
  }
  if (!IsModified()) return 1;
  // A modified model is asked about whenever it holds anything, also when
  // the current node draws nothing.
  if (m_bAutoSave || model_is_empty()) return 1;
  const std::string name = m_szTitleDir + m_szTitle + (full_product() ? ".qnr" : ".cvl");
  const std::string question = lang_or(40660, "Save changes to ") + name + " ?";
  const int answer = MsgBoxYesNoCancel(question.c_str());
  if (answer == 2) return 0;
  if (answer == 1) {
    // The model name's file, or Save As while the model has none.
    if (m_szTitle == untitled_text()) {
      OnFileSaveAs();
      return IsModified() ? 0 : 1;
    }
    return SaveDocumentFile(name);
  }
  return 1;
}

bool CShellDoc::OnSaveModified() {
  if (shell_session_ending()) return true;
  return SaveModified() != 0;
}

bool CShellDoc::OnCloseDocument() {
  undo_history().ClearAll();
  free_document_clipboards(*this);
  g_repair_question_asked = 0;
  selection_clear();
  if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->DeleteAllTreeItems();
  model_list_free();
  tri_colour_reset();
  model_release_meshes();
  FreeDocumentTextures();
  current_node = nullptr;
  modified_ = false;
  return true;
}

void CShellDoc::TakeRecoveredName(const std::string& name, const std::string& open_dir) {
  // The snapshot's own name is a temporary file's, which goes.
  m_strOpenDir = name.empty() ? open_dir : FolderOfPath(name);
  SetTitleFromPath("");
  SetFilename(wxString(), false);
  if (!name.empty()) SetTitleFromPath(name);
  Modify(true);
}

void CShellDoc::OnDocumentClose() {
  if (!SaveModified()) return;
  m_nOpenMode = 0;
  OnNewDocument();
}

void CShellDoc::OnFileMruFile(int index) {
  CShellApp* app = shell_app();
  wxFileHistory* history = app && app->doc_manager() ? app->doc_manager()->GetFileHistory() : nullptr;
  if (history == nullptr || index < 0 || static_cast<std::size_t>(index) >= history->GetCount()) return;
  const std::string entry = history->GetHistoryFile(static_cast<std::size_t>(index)).utf8_string();
  if (IsModified() && !SaveModified()) return;
  m_nOpenMode = 3;
  // The entry is opened by its own path: the working folder stays.
  const int r = OpenDocumentFile(entry, true);
  if (r == 1 || r == 2) {
    if (r == 1) m_strOpenDir = FolderOfPath(entry);
    add_to_recent(entry);
  } else {
    history->RemoveFileFromHistory(static_cast<std::size_t>(index));
  }
}

// ---- opening -------------------------------------------------------------------

bool CShellDoc::OpenStartFile(const wxString& path) {
  wxFileName name(path);
  name.MakeAbsolute();
  return OpenInFolder(name.GetFullPath().utf8_string()) == 1;
}

int CShellDoc::OpenInFolder(const std::string& path) {
  std::error_code ec;
  const fs::path abs = fs::absolute(path, ec);
  if (ec) return 0;
  const int r = OpenDocumentFile(abs.string());
  if (r == 1) {
    m_strOpenDir = FolderOfPath(abs.string());
    SetTitleFromPath(abs.string());
    add_to_recent(abs.string());
  }
  return r;
}

bool CShellDoc::OnOpenDocument(const wxString& path) {
  return OpenInFolder(path.utf8_string()) == 1;
}

int CShellDoc::CheckInputFileType(const std::string& path) {
  const fs::path p(path);
  const int t = file_type_from_name(p.stem().string(), p.extension().string());
  if (t == 0) {
    const std::string ext = p.extension().empty() ? lang_or(41016, "Unknown") : p.extension().string();
    const std::string text = format_inserts(lang_or(40551, "I do not know how to open %1!s! files"), {ext});
    MsgBoxOk(text.c_str());
    return 0;
  }
  if (t == FT_PAR) {
    MsgBoxOk("Can not open support parameter files as geometry.");
    return 0;
  }
  return t;
}

int CShellDoc::OpenDocumentFile(const std::string& path, bool in_place) {
  bool was_modified = IsModified();
  if (program_busy()) {
    MsgBoxOk("Opening files is forbidden during calculation");
    add_to_recent(path);
    return 2;
  }
  g_opened.push_back(wxString::FromUTF8(path));
  EnableUserInput(0);
  SetOperationError("Sorry, file open operation unfinished");
  const std::string before_dir = m_strOpenDir;
  int e = 0;
  const int t = CheckInputFileType(path);
  if (t != 0) {
    if (chosen_file_type == 0 && t == FT_UG) {
      MsgBoxOk("File type suffix not unique. Please select either Unigraphics or ProEngineer file input");
    } else {
      bool go = true;
      if (t == FT_NATIVE_SEALED) {
        std::string typed;
        go = doc_dialogs().AskPassword(false, &typed);
        // The reader takes the password for this one read and wipes it.
        if (go) password_text = std::move(typed);
      } else {
        password_text = std::nullopt;
      }
      if (go) {
        m_strOpenDir = FolderOfPath(path);
        // The tree's bar comes before the model: showing it after the first
        // frame would lay the view out, fit and draw the whole model again.
        const bool bar_was_shown = model_tree_bar_shown();
        show_model_tree_bar();
        BeginBusyCursor();
        std::optional<KeptModel> kept;
        if (in_place && !model_is_empty()) {
          selection_clear();
          if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->DeleteAllTreeItems();
          current_node = nullptr;
          kept.emplace();
        }
        e = LoadMyDocument(path, 0, nullptr, nullptr, 1);
        tri_colour_reset();  // its picks name records by offset
        if (kept && e != 1) {
          kept->Restore();
          RebuildModelTree(1, 0, model_buffer, 1, 1);
          redraw("OpenDocumentFile: model kept");
        }
        EndBusyCursor();
        if (e != 1 && !bar_was_shown) hide_model_tree_bar();
        password_text = std::nullopt;
        m_strOpenDir = e == 1 ? FolderOfPath(path) : before_dir;
        if (e == 1 && in_place) {
          // What New would have reset, now that the file took the model's place.
          kept.reset();
          undo_history().ClearAll();
          FreeDocumentTextures();
          SetTitleFromPath("");
          SetDocumentSaved(false);
          was_modified = false;
        }
        if (e == 1 && !m_bLibraryLoad) SetTitleFromPath(open_title_ ? *open_title_ : path);
        if (e == 1) viewing_page_reset_for_new_document();
        // The model's texture images go into the cache under the names its
        // records then carry.
        if (e == 1) collect_texture_files(nullptr, fs::path(FolderOfPath(path)));
      }
    }
  }
  int show_units = 1;
  settings_get_int(STG_CHOOSE_UNITS_DLG_SHOW, show_units);
  if (e == 1 && show_units && !quiet_mode()) {
    float ext[3] = {0, 0, 0};
    int choice = -1;
    switch (model_units) {
      case UNIT_MM: choice = 1; break;
      case UNIT_CM: choice = 2; break;
      case UNIT_INCH: choice = 0; break;
      case UNIT_M: choice = 3; break;
      default: break;
    }
    float box[6];
    if (record_box(model_buffer, box))
      for (int k = 0; k < 3; ++k) ext[k] = box[k + 3] - box[k];
    if (doc_dialogs().AskUnits(&choice, ext)) {
      static const int codes[4] = {UNIT_INCH, UNIT_MM, UNIT_CM, UNIT_M};
      set_object_units(model_buffer, choice >= 0 && choice < 4 ? codes[choice] : UNIT_MM);
    }
  }
  SetModifiedFlag(was_modified);
  EnableUserInput(1);
  if (e == 1) {
    int show_chooser = 1;
    settings_get_int(STG_OPERATION_MODE_DLG_SHOW, show_chooser);
    const bool chooser_type = t == FT_NATIVE || t == FT_NATIVE_SIBLING || t == FT_STL ||
                              t == FT_VRML || t == FT_QNR;
    if (g_edition.edition == 2 && show_chooser && chooser_type && !quiet_mode())
      ChooseOperationMode("OnOpenDocument:opmode = viewing");
    else
      show_model_tree_bar();
  }
  return e;
}

void CShellDoc::OnChooseOperationMode() { ChooseOperationMode("OnChooseOperationMode"); }

void CShellDoc::ChooseOperationMode(const char* reason) {
  HideOperationModeBar();
  const int mode = doc_dialogs().ChooseOperationMode();
  if (mode == 4) {
    ShowOperationModeBar();
  } else if (mode >= 1 && mode <= 3) {
    redraw("OnOpenDocument");
    SetOperationTabs(mode, 0);
  }
  redraw(reason);
}

int CShellDoc::LoadMyDocument(const std::string& path, int merge, int32_t* parent, int32_t* records,
                              int select) {
  int result_kind = IR_CALLER;
  std::string short_name, base_name;
  OpenStageTimes& times = g_open_times;
  times = OpenStageTimes{};
  auto lap = std::chrono::steady_clock::now();
  auto stage = [&lap](double* out) {
    const auto now = std::chrono::steady_clock::now();
    *out = std::chrono::duration<double>(now - lap).count();
    lap = now;
  };
  if (records == nullptr) {
    if (!model_is_empty() && current_node != nullptr) undo_history().RecordStep("Input", undo_model_snapshot);
    reserve_model_for_file(path);
    result_kind = 0;
    int32_t* recs = nullptr;
    if (processfile(path, &result_kind, &short_name, &base_name, &recs) == nullptr) return 0;
    records = recs;
  }
  stage(&times.read);
  const bool replace = model_is_empty() && parent == nullptr && merge == 0;
  if (!replace) ResolveSchemeConflicts(result_kind == IR_NATIVE ? work_buffer : records);
  // Whether the model listed parts before (nodes beside the ROOT's).
  const bool had_parts = !replace && model_list_head != nullptr && model_list_head->next != nullptr;
  const int parts_before = had_parts ? count_child_records(model_buffer) : 0;
  int32_t* merged = merge_input_into_model(replace ? 1 : 0, result_kind, parent, short_name, base_name, "", "",
                                           records);
  if (merged == nullptr) return 0;
  // Merged into a model with parts as at most one more part: the tree's
  // selection (and the fit) goes to the merged records; else to the whole
  // model.
  const std::ptrdiff_t merged_at =
      had_parts && count_child_records(model_buffer) <= parts_before + 1 ? merged - model_buffer : 0;
  // A VRML file's lights replace the scene's.
  if (result_kind == IR_VRML) vrml_apply_lights_to_scene(model_buffer);
  if (render_hooks().scene_settings_from_model) render_hooks().scene_settings_from_model(model_buffer);
  stage(&times.merge);
  RebuildModelTree(1, 0, model_buffer + merged_at, 1, select);
  stage(&times.tree);
  // A native file fits the active pane; every other kind shows the loaded
  // node alone in every pane (FitNodeAfterLoad, its redraw timed apart).
  if (result_kind == IR_NATIVE) {
    if (g_view_hooks.fit_node_after_load) g_view_hooks.fit_node_after_load(current_node);
  } else {
    show_node_and_fit(current_node ? current_node : model_list_head, 1, 1);
  }
  stage(&times.fit);
  redraw("LoadMyDocument: read file");
  stage(&times.redraw);
  return 1;
}

void CShellDoc::FitPanesToNode(ModelNode* node, int all_panes) {
  if (all_panes) {
    view_fit_all_panes(node, 1);
    return;
  }
  pane_fit_camera(get_active_pane(), node, 1);
  if (CShellView* view = get_active_view()) view->ViewChanged();
}

void CShellDoc::FitNodeAfterLoad(ModelNode* node) {
  if (show_node_and_fit(node ? node : model_list_head, 1, 1)) redraw("LoadMyDocument: read file");
}

void CShellDoc::RefreshNodeAndFit(ModelNode* node, int hide_others) {
  if (show_node_and_fit(node, hide_others, 0)) redraw("CShellDoc::RefreshNodeAndFit");
}

void CShellDoc::ResolveSchemeConflicts(int32_t* file_records) {
  scene_merge_normalize(file_records);
  project_group_normalize(model_buffer, file_records);
  const bool scenes = both_have_scene(model_buffer, file_records);
  const bool materials = both_have_materials(model_buffer, file_records);
  if (!scenes && !materials) return;
  int scene_choice = kSchemeMerge, material_choice = kSchemeKeepAll;
  if (!quiet_mode()) doc_dialogs().AskSchemes(&scene_choice, &material_choice);
  if (scenes) {
    if (scene_choice == kSchemeIncoming) {
      scene_delete(model_buffer);
    } else if (scene_choice == kSchemeCurrent) {
      scene_delete(file_records);
    } else {
      scene_merge(&model_buffer, &model_buffer_capacity, file_records);
      scene_delete(file_records);
    }
  }
  if (materials) {
    if (material_choice == kSchemeIncoming) {
      materials_delete(model_buffer);
    } else if (material_choice == kSchemeCurrent) {
      materials_delete(file_records);
    } else {
      if (material_choice == kSchemeMerge) {
        materials_merge_replace(&model_buffer, &model_buffer_capacity, file_records);
      } else {
        materials_merge_rename(&model_buffer, &model_buffer_capacity, file_records);
      }
      materials_delete(file_records);
    }
  }
}

int CShellDoc::RebuildModelTree(int clear, int fit, int32_t* root, int how, int select) {
  CRVTreeCtrl* tree = model_tree_ctrl();
  forget_picks();
  // Triangle-edit picks name records and triangles of the old model.
  tri_edit_reset();
  if (clear) {
    selection_clear();
    if (tree) tree->DeleteAllTreeItems();
    model_list_free();
    current_node = nullptr;
    if (fit && g_view_hooks.reset_view) g_view_hooks.reset_view();
  }
  int r = 1;
  if (tree) {
    r = tree->BuildTree(0);
    if (select) r = tree->SelectNode(root, how);
  } else {
    ListOnlySink sink;
    r = build_model_tree(sink);
    ModelNode* node = root ? model_node_find(root) : nullptr;
    if (!node) node = model_list_head;
    if (select && node) {
      current_node = node;
      selection_add(node);
    }
  }
  return r;
}

void CShellDoc::OpenOrInsertFiles(int open) {
  // Open keeps the model until a file has loaded in its place.
  if (open && IsModified() && !SaveModified()) return;
  m_nOpenMode = 3;
  chosen_file_type = 0;
  OpenDialogRequest req;
  req.open = open != 0;
  req.rows = open_filter_rows(g_edition, shell_app() && shell_app()->catia_v5_config());
  int start = m_nLastOpenFilter;
  if (start < 1) {
    if (full_product()) {
      start = 3;
    } else if (g_edition.edition >= 3) {
      start = 1;
    } else {
      start = 1;
      settings_get_int(STG_FILE_OPEN_FILTER, start);
    }
  }
  if (start < 1 || start > static_cast<int>(req.rows.size())) start = 1;
  req.filter_index = start;
  req.folder = m_strOpenDir;
  const bool ok = quiet_mode() ? true : doc_dialogs().RunOpen(req);
  if (ok) {
    settings_set_int(STG_FILE_OPEN_FILTER, req.filter_index);
    const int idx = req.filter_index;
    const int type = idx >= 1 && idx <= static_cast<int>(req.rows.size()) ? req.rows[idx - 1].type : 0;
    // File > Insert keeps the QNR memos and scale data of the open model's file.
    qnr_insert_reading = open ? 0 : 1;
    // The first file that loads takes the model's place; the others join it.
    bool in_place = open != 0;
    for (const std::string& path : req.paths) {
      m_nLastOpenFilter = idx;
      chosen_file_type = type;
      m_strOpenDir = FolderOfPath(path);
      if (OpenDocumentFile(path, in_place) == 1) {
        add_to_recent(path);
        if (!in_place) SetModifiedFlag(1);
        in_place = false;
      }
    }
    qnr_insert_reading = 0;
    settings_set_string(STG_OPEN_DIRECTORY, m_strOpenDir);
  }
  chosen_file_type = 0;
}

int CShellDoc::LoadAndDeleteMatchingFiles(const std::string& folder, const std::string& pattern) {
  return load_and_delete_matching_files(folder, pattern, [this](const fs::path& p) {
    return LoadMyDocument(p.string(), 0, nullptr, nullptr, 1);
  });
}

// ---- saving --------------------------------------------------------------------

bool CShellDoc::OnSaveDocument(const wxString& path) { return SaveDocumentFile(path.utf8_string()) == 1; }

int CShellDoc::SaveDocumentFile(const std::string& path) {
  if (model_list_head == nullptr && model_is_empty()) return 1;
  const SaveTarget target =
      save_target_for(m_nSaveTarget == 1, m_szTitleDir, m_szTitle, path, full_product());
  if (!target.native) {
    // QNR: the whole model; a failed or stopped write leaves an old file.
    if (output_qnr_file(nullptr, target.path, kOutputCreator, OUT_DXF) != 1) {
      if (!progress_stop_flag) report_cannot_write(target.path, qnr_write_error());
      progress_stop_flag = 0;
      return 0;
    }
    SetModifiedFlag(0);
    return 1;
  }
  if (model_list_head == nullptr) RebuildModelTree(1, 0, model_buffer, 1, 1);
  const int r = output_model_file(nullptr, target.path, OUT_NATIVE);
  if (r) {
    SetModifiedFlag(0);
    copy_texture_images_to_folder(fs::path(target.path).parent_path());
  }
  return r ? 1 : 0;
}

void CShellDoc::OnFileSave() {
  if (quiet_mode()) {
    // Without dialogs: the model name's file when the model has one.
    if (m_szTitle != untitled_text() && IsModified()) {
      const int keep = m_nSaveTarget;
      m_nSaveTarget = 1;
      SaveDocumentFile("");
      m_nSaveTarget = keep;
    }
    return;
  }
  BeginBusyCursor();
  if (!full_product() || m_szTitle == untitled_text()) {
    EndBusyCursor();
    OnFileSaveAs();
    return;
  }
  if (IsModified()) {
    const int keep = m_nSaveTarget;
    m_nSaveTarget = 1;
    SaveDocumentFile("");
    m_nSaveTarget = keep;
  } else {
    SetStatusText("No changes: nothing saved!");
  }
  EndBusyCursor();
}

int CShellDoc::SaveOneFilePerObject(const SaveDialogRequest& req, int text) {
  const fs::path chosen(req.path);
  const fs::path folder = chosen.parent_path();
  std::string base = (folder / chosen.stem()).string() + "-";
  int written = 0;
  bool all = true;
  for (ModelNode* n = model_list_head; n != nullptr; n = n->next) {
    if (n->tree_kind != 2) continue;
    const int32_t* rec = model_node_entity(n);
    if (!rec || !entity_has_model_object(rec, 1)) continue;
    const fs::path file = per_object_stl_path(folder, base, req.numbered, written, n->name ? n->name : "");
    if (output_model_file(n, file, text ? OUT_STL_TEXT : OUT_STL_BINARY)) {
      ++written;
    } else {
      all = false;
      break;
    }
  }
  SetStatusText(stl_files_created_text(written).c_str());
  return all && written > 0;
}

void CShellDoc::OnFileSaveAs() {
  EnableUserInput(0);
  SetOperationError("Sorry, file save operation unfinished");
  BeginBusyCursor();
  struct End {
    ~End() {
      EnableUserInput(1);
      EndBusyCursor();
    }
  } end;
  SaveDialogRequest req;
  req.rows = m_saveTypes = save_type_rows(g_edition);
  int start = full_product() ? 2 : 1;
  settings_get_int(STG_FILE_SAVE_FILTER, start);
  if (m_bAutoSave) start = 1;
  if (start > static_cast<int>(req.rows.size())) start = static_cast<int>(req.rows.size());
  if (start < 1) start = 1;
  req.filter_index = start;
  req.folder = m_strOpenDir;
  for (ModelNode* n = model_list_head; n != nullptr; n = n->next)
    if (n->tree_kind == 2 && entity_has_model_object(model_node_entity(n), 1)) ++req.object_count;
  if (!m_szTitle.empty()) {
    std::string name = m_szTitle;
    std::string checked = name;
    output_name_check_suffix(0, {}, &checked, req.rows[static_cast<std::size_t>(start) - 1].type);
    req.file_name = checked;
  }
  if (m_bAutoSave) {
    req.path = (fs::path(m_strOpenDir) / req.file_name).string();
    req.one_per_object = true;
  } else if (quiet_mode() || !doc_dialogs().RunSave(req)) {
    return;
  }
  settings_set_int(STG_FILE_SAVE_FILTER, req.filter_index);
  if (!m_bAutoSave) m_strOpenDir = FolderOfPath(req.path);
  settings_set_string(STG_SAVE_DIRECTORY, m_strOpenDir);
  if (req.filter_index < 1 || req.filter_index > static_cast<int>(m_saveTypes.size())) return;
  const SaveTypeRow& row = m_saveTypes[static_cast<std::size_t>(req.filter_index) - 1];
  int t = row.type;
  int c = row.code;
  if (t == FT_NATIVE_SIBLING && req.encrypt) t = FT_NATIVE_SEALED;
  std::string path = req.path;
  // Encrypt turns a native name into a protected one.
  if (t == FT_NATIVE_SEALED) path = fs::path(path).replace_extension(".rve").string();
  const bool per_object = t == FT_STL && req.one_per_object;
  if (!per_object && !output_name_check_suffix(1, m_strOpenDir, &path, t)) return;
  if (t == FT_STL) {
    static const int codes[2][3] = {{OUT_STL_BINARY_CURRENT, OUT_STL_BINARY_VISIBLE, OUT_STL_BINARY},
                                    {OUT_STL_TEXT_CURRENT, OUT_STL_TEXT_VISIBLE, OUT_STL_TEXT}};
    c = codes[req.stl_text ? 1 : 0][req.scope >= 0 && req.scope <= 2 ? req.scope : 2];
  }
  int r = 0;
  switch (t) {
    case FT_NATIVE_SEALED: {
      std::string typed;
      if (!doc_dialogs().AskPassword(true, &typed)) return;
      if (typed.empty()) {
        MsgBoxOk("An empty password cannot protect a file.");
        return;
      }
      // The writer seals with the password for this one write.
      native_file_password = std::move(typed);
      r = output_model_file(nullptr, path, OUT_NATIVE);
      native_file_password = std::nullopt;
      break;
    }
    case FT_NATIVE_SIBLING:
      r = output_model_file(nullptr, path, OUT_NATIVE);
      break;
    case FT_STL:
      if (per_object) {
        r = SaveOneFilePerObject(req, req.stl_text);
      } else {
        ModelNode* node = (c == OUT_STL_BINARY_CURRENT || c == OUT_STL_TEXT_CURRENT) ? current_node
                          : (c == OUT_STL_BINARY || c == OUT_STL_TEXT)             ? model_list_head
                                                                                    : nullptr;
        r = output_model_file(node, path, c);
      }
      break;
    case FT_DXF:
      r = output_model_file(model_list_head, path, OUT_DXF);
      break;
    case FT_IGES: {
      static const int scopes[3] = {OUT_DXF_CURRENT, OUT_DXF_VISIBLE, OUT_DXF};
      c = scopes[req.scope >= 0 && req.scope <= 2 ? req.scope : 2];
      int32_t* entity = c == OUT_DXF_CURRENT && current_node ? model_node_entity(current_node) : nullptr;
      const fs::path temp_vda = make_numbered_path(get_temp_dir(), "vda_", "");
      // 2: the surface question was cancelled.
      r = output_iges_file(entity, path, temp_vda, kOutputCreator, 0, 1, 1, 0.001f, c) == 1;
      break;
    }
    case FT_QNR:
      // A failed or stopped write leaves an old file.
      r = output_qnr_file(nullptr, path, kOutputCreator, c) == 1;
      if (!r && !progress_stop_flag) report_cannot_write(path, qnr_write_error());
      progress_stop_flag = 0;
      break;
    default:
      MsgBoxOk((path + ": cannot write file").c_str());
      return;
  }
  if (!r) return;
  // Only a whole-model native write leaves nothing unsaved.
  if ((t == FT_NATIVE_SIBLING || t == FT_NATIVE_SEALED) && c == OUT_NATIVE) {
    SetModifiedFlag(0);
    if (m_szTitle == untitled_text()) SetTitleFromPath(path);
  }
  if (!per_object) add_to_recent(path);
}
