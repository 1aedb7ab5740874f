#include "render/render_sheet.h"

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>

#include "app/command_ids.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/render_sheet_undo.h"
#include "app/shell_doc.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/materials.h"
#include "model/model_list.h"
#include "render/light_page.h"
#include "render/material_page.h"
#include "render/ray_trace_window.h"
#include "render/scene_page.h"
#include "render/raylune_page.h"
#include "render/texture_page.h"
#include "texture/texture_record_ops.h"
#include "view/redraw.h"
#include "view/scene_edit.h"
#include "view/scene_settings.h"

namespace {

CRenderSheet* g_sheet = nullptr;

// The built pages in tab order.
constexpr int kBuiltPages[] = {kRenderPageMaterials, kRenderPageLights, kRenderPageScene, kRenderPageTextures,
                               kRenderPageRaylune};

int tab_of(int page) {
  for (std::size_t i = 0; i < std::size(kBuiltPages); ++i)
    if (kBuiltPages[i] == page) return static_cast<int>(i);
  return 0;
}

}  // namespace

bool render_page_built(int page) {
  for (int p : kBuiltPages)
    if (p == page) return true;
  return false;
}

CRenderSheet::CRenderSheet(wxWindow* parent, int page)
    : wxPropertySheetDialog(parent, wxID_ANY, GetLangTextOr(40382, "Render properties"), wxDefaultPosition,
                            wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  g_sheet = this;
  CreateButtons(wxOK | wxCANCEL);
  wxBookCtrlBase* book = GetBookCtrl();
  materials_ = new CMaterialPage(book);
  lights_ = new CLightPage(book);
  scene_ = new CScenePage(book);
  textures_ = new CTexturePage(book);
  raylune_ = new CRaylunePage(book);
  book->AddPage(materials_, GetLangTextOr(10000, "Materials"));
  book->AddPage(lights_, GetLangTextOr(10362, "Lights"));
  book->AddPage(scene_, GetLangTextOr(10358, "Scene"));
  book->AddPage(textures_, GetLangTextOr(10361, "Textures"));
  book->AddPage(raylune_, GetLangTextOr(10360, "Raylune settings"));
  materials_->ok_hook = textures_->ok_hook = scene_->ok_hook = [this] { OnPageOK(); };
  materials_->cancel_hook = textures_->cancel_hook = scene_->cancel_hook = [this] { OnPageCancel(); };
  raylune_->ok_hook = [this] { OnPageOK(); };
  raylune_->cancel_hook = [this] { OnPageCancel(); };
  raylune_->modified_hook = [] {
    if (CShellDoc* doc = current_document()) doc->SetModifiedFlag(1);
  };

  // Apply and Auto after OK and Cancel.
  wxSizer* buttons = GetInnerSizer();
  apply_ = new wxButton(this, IDC_RENDERAPPLY_BUTTON, GetLangTextOr(30771, "Apply"));
  auto_ = new wxCheckBox(this, IDC_RENDERAPPLY_CHECK, GetLangTextOr(30772, "Auto"), wxDefaultPosition,
                         wxSize(180, -1));
  // The button row is the inner sizer's last sizer.
  wxSizer* row = nullptr;
  for (wxSizerItem* item : buttons->GetChildren())
    if (item->IsSizer()) row = item->GetSizer();
  if (row) {
    row->Insert(0, apply_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 7);
    row->Insert(1, auto_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 15);
  } else {
    buttons->Add(apply_, 0, wxALL, 4);
    buttons->Add(auto_, 0, wxALL, 4);
  }
  apply_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnApplyButton(); });
  auto_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { OnAutoApply(e.IsChecked()); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Accept(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Reject(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Reject(); });
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
    if (e.GetEventObject() != GetBookCtrl()) return;
    if (last_page_ == kRenderPageMaterials) materials_->OnKillActive();
    last_page_ = ActivePage();
    if (last_page_ == kRenderPageMaterials) materials_->OnSetActive();
    if (last_page_ == kRenderPageTextures) textures_->OnSetActive();
    if (last_page_ == kRenderPageScene) scene_->OnSetActive();
  });

  OnInitDialog();
  LayoutDialog();
  book->SetSelection(static_cast<std::size_t>(tab_of(page)));
  last_page_ = ActivePage();
}

CRenderSheet::~CRenderSheet() {
  if (g_sheet == this) g_sheet = nullptr;
}

int CRenderSheet::ActivePage() const {
  const int sel = GetBookCtrl()->GetSelection();
  return sel >= 0 && sel < static_cast<int>(std::size(kBuiltPages)) ? kBuiltPages[sel] : kRenderPageMaterials;
}

void CRenderSheet::OnInitDialog() {
  // The step is recorded before any page changes anything.
  undo_done_ = false;
  render_sheet_begin_undo();
  materials_->OnInitDialog();
  lights_->OnInitDialog();
  scene_->OnInitDialog();
  textures_->OnInitDialog();
  raylune_->OnInitDialog();
  auto_apply_ = get_render_auto_apply() ? 1 : 0;
  apply_->Enable(!auto_apply_);
  auto_->SetValue(auto_apply_ != 0);
  HandAutoApply();
}

void CRenderSheet::HandAutoApply() {
  materials_->SetAutoApply(auto_apply_);
  lights_->SetAutoApply(auto_apply_);
  scene_->SetAutoApply(auto_apply_);
}

void CRenderSheet::OnApplyButton() {
  const bool raylune_page = ActivePage() == kRenderPageRaylune;
  if (raylune_page || (ray_trace_window && ray_trace_window->IsLoaded())) {
    write_materials_record();
    if (ray_trace_window) ray_trace_window->StartRender();
  }
  if (raylune_page) return;
  if (textures_->IsModified()) redraw_all_views("refresh_textured_selection");
  redraw_all_views("CRenderSheet::OnApplyButton");
}

void CRenderSheet::OnAutoApply(bool on) {
  auto_apply_ = on ? 1 : 0;
  apply_->Enable(!on);
  if (on) redraw_all_views("CScenePage::OnAutoApply");
  HandAutoApply();
}

void CRenderSheet::OnPageOK() {
  if (undo_done_) return;
  undo_done_ = true;
  render_sheet_drop_undo();
}

void CRenderSheet::OnPageCancel() {
  if (undo_done_) return;
  if (!textures_->IsModified()) {
    OnPageOK();
    return;
  }
  undo_done_ = true;
  render_sheet_undo_changes();
}

void CRenderSheet::Accept() {
  materials_->OnOK();
  lights_->OnOK();
  scene_->OnOK();
  textures_->OnOK();
  raylune_->OnOK();
  if (IsModal()) EndModal(wxID_OK);
}

void CRenderSheet::Reject() {
  materials_->OnCancel();
  lights_->OnCancel();
  scene_->OnCancel();
  textures_->OnCancel();
  raylune_->OnCancel();
  if (IsModal()) EndModal(wxID_CANCEL);
}

CRenderSheet* open_render_sheet() { return g_sheet; }

void OnRenderProperties(int page) {
  if (g_sheet) return;
  {
    CRenderSheet sheet(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, page);
    // The toolkit shows the first tab when the sheet appears; the asked page
    // is chosen once it is up.
    sheet.CallAfter([&sheet, page] { sheet.GetBookCtrl()->SetSelection(static_cast<std::size_t>(tab_of(page))); });
    sheet.ShowModal();
  }
  redraw_all_views("OnRenderProperties");
}

bool render_properties_enabled() {
  return !g_sheet && !model_is_empty() && GetOperationStatus() == 0 && macro_recording == 0;
}

void install_render_sheet_commands(wxEvtHandler* handler) {
  if (!handler) return;
  for (const auto& [command, page] : {std::pair{ID_MODEL_PROPERTIES, kRenderPageMaterials},
                                      std::pair{ID_LIGHT_PROPERTIES, kRenderPageLights},
                                      std::pair{ID_SCENE_PROPERTIES, kRenderPageScene},
                                      std::pair{ID_TEXTURE_PROPERTIES, kRenderPageTextures},
                                      std::pair{ID_RENDER_RAYLUNESETTINGS, kRenderPageRaylune}}) {
    const int item = menu_item_id(command);
    const int p = page;
    handler->Bind(wxEVT_MENU, [p](wxCommandEvent&) { OnRenderProperties(p); }, item);
    handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(render_properties_enabled()); }, item);
    note_command_handler(command);
  }
  ScenePropertiesHooks hooks;
  hooks.has_page = render_page_built;
  hooks.open = OnRenderProperties;
  set_scene_properties_hooks(hooks);
}
