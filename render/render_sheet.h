// The render properties sheet: a modal "Render properties" sheet holding the
// render pages in their tab order - Materials, Lights, Scene, Textures and
// the ray tracer's settings; the ray tracer page joins the page table when
// it is built. Besides OK and Cancel it has "Apply" (redraws
// the views on request; with the ray-trace window's plug-in loaded it also
// writes the materials and starts a render) and "Auto" (every change
// redraws at once). Auto's state is handed to the pages and kept only when
// the Materials page ends with OK. The sheet records the undo step of a
// texture page working on a selection of surfaces when it opens and drops or
// undoes it once, on the first page's OK or Cancel.
#pragma once

#include <wx/propdlg.h>

class CLightPage;
class CMaterialPage;
class CScenePage;
class CRaylunePage;
class CTexturePage;
class wxButton;
class wxCheckBox;
class wxEvtHandler;

// Pages by their place in the full sheet.
enum RenderPage : int { kRenderPageMaterials = 0, kRenderPageLights = 1, kRenderPageScene = 2,
                        kRenderPageTextures = 3, kRenderPageRaylune = 4 };
constexpr int IDC_RENDERAPPLY_BUTTON = 30771;
constexpr int IDC_RENDERAPPLY_CHECK = 30772;

// Whether the page is built into the sheet.
bool render_page_built(int page);

class CRenderSheet : public wxPropertySheetDialog {
 public:
  // The sheet opened on `page` (the Materials page when that one is not built).
  CRenderSheet(wxWindow* parent, int page);
  ~CRenderSheet() override;
  void OnInitDialog();
  void OnApplyButton();
  void OnAutoApply(bool on);
  // Called by a page's OK and Cancel; each acts on the first call of an
  // opening only.
  void OnPageOK();
  void OnPageCancel();
  void Accept();
  void Reject();

  CMaterialPage* material_page() const { return materials_; }
  CLightPage* light_page() const { return lights_; }
  CTexturePage* texture_page() const { return textures_; }
  CScenePage* scene_page() const { return scene_; }
  CRaylunePage* raylune_page() const { return raylune_; }
  wxButton* apply_button() const { return apply_; }
  wxCheckBox* auto_check() const { return auto_; }
  int auto_apply() const { return auto_apply_; }
  // The full sheet's number of the shown page.
  int ActivePage() const;

 private:
  void HandAutoApply();
  CMaterialPage* materials_ = nullptr;
  CLightPage* lights_ = nullptr;
  CTexturePage* textures_ = nullptr;
  CScenePage* scene_ = nullptr;
  CRaylunePage* raylune_ = nullptr;
  wxButton* apply_ = nullptr;
  wxCheckBox* auto_ = nullptr;
  int auto_apply_ = 0;
  bool undo_done_ = false;
  int last_page_ = -1;
};

// The open sheet, or null.
CRenderSheet* open_render_sheet();
// Runs the sheet modally on the page, then refreshes and redraws the views.
void OnRenderProperties(int page);
// A model to work on and no operation or macro recording running.
bool render_properties_enabled();
// Binds Define Materials..., Define Lights..., Define Scene..., Define
// Textures... and Raylune settings... of the Render menu, each opening the
// sheet on its page.
void install_render_sheet_commands(wxEvtHandler* handler);
