// The "Textures" page of the render properties: lists the texture areas of
// the selected surface or surfaces and edits them. Every change is written at
// once into the area records (texture_record_ops.h, texture_placement.h);
// OK keeps the changes, Cancel puts the surface's texture list back (one
// surface) or leaves it to the sheet's undo step (several surfaces).
//
// Modes (fixed when the page opens, texture_picks.h): 0 nothing to texture,
// the list empty and New disabled; 1 a selection of surfaces, entry i of n
// standing for the matching area from the end of each selected surface's
// list, the list starting empty; 2 the current surface, entry i its area i;
// 3 as 2 for the surface of the current texture area. Number edits are read
// and written in the C locale and clamped to their ranges.
#pragma once

#include <wx/panel.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "texture/texture_record_ops.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxGLCanvas;
class wxListCtrl;
class wxListEvent;
class wxRadioButton;
class wxSlider;
class wxSpinButton;
class wxSpinEvent;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

// Control ids of the page.
enum : int {
  IDC_TEXAREA_LISTCTL = 31329,
  IDC_TEXNEW_BTN = 30042,
  IDC_TEXDELETE_BTN = 30081,
  IDC_TEXCOPY_BTN = 30100,
  IDC_TEXTYPE_COMBO = 31201,
  IDC_TEXMAT_COMBO = 31208,
  IDC_TEXWRAP_BOTUP = 30534,
  IDC_TEXWRAP_SIDEW = 30512,
  IDC_TEXWRAPEXEC_BTN = 30134,
  IDC_TEXCORNERS_BTN = 30067,
  IDC_TEXCENTER_BTN = 30116,
  IDC_TEXAROUND_BTN = 30124,
  IDC_TEXWHOLE_BTN = 30130,
  IDC_TEXIMAGE_EDIT = 31280,
  IDC_TEXIMAGE_LABEL = 31297,
  IDC_TEXSETIMAGE_BTN = 30143,
  IDC_TEXIMAGE_PREVIEW = 31298,
  IDC_TEXMIRVERT_RADIO = 30626,
  IDC_TEXMIRHOR_RADIO = 30629,
  IDC_TEXMIREXEC_BTN = 30152,
  IDC_TEXROT90_RADIO = 30607,
  IDC_TEXROT180_RADIO = 30616,
  IDC_TEXROT270_RADIO = 30622,
  IDC_TEXROTEXEC_BTN = 30148,
  IDC_TEXADAPT_CHECK = 31281,
  IDC_TEXREPSIDEW_EDIT = 31291,
  IDC_TEXREPSIDEW_SPIN = 31290,
  IDC_TEXREPBOTUP_EDIT = 31292,
  IDC_TEXREPBOTUP_SPIN = 31289,
  IDC_TEXWID_EDIT = 31287,
  IDC_TEXHEI_EDIT = 31288,
  IDC_TEXSIZECHANGE_BTN = 30157,
  IDC_TEXTRANSP_CHECK = 31282,
  IDC_TEXBLUR_CHECK = 31283,
  IDC_TEXBUMP_EDIT = 31309,
  IDC_TEXBUMP_SLIDER = 31308,
  IDC_TEXPATTERN_COMBO = 31213,
  IDC_TEXVEINMAT_COMBO = 31215,
  IDC_TEXVEINMAT_LABEL = 31312,
  IDC_TEXDENSITYX_EDIT = 31314,
  IDC_TEXDENSITYY_EDIT = 31318,
  IDC_TEXDENSITYZ_EDIT = 31320,
  IDC_TEXPATREP_EDIT = 31322,
  IDC_TEXPATREP_SPIN = 31324,
  IDC_TEXPATSCA_EDIT = 31327,
  IDC_BNDOBJ_COMBO = 31216,
  IDC_PROJ_VERTZ_RADIO = 30492,
  IDC_PROJ_HORX_RADIO = 30550,
  IDC_PROJ_HORY_RADIO = 30558,
  IDC_PROJ_REFLECT_RADIO = 30572,
  IDC_PROJ_CENTER_RADIO = 30563,
  IDC_PROJ_CNT_HOR_RADIO = 30597,
  IDC_PROJ_NORMAL_RADIO = 30567,
};

// Lets the user choose an image file, copies it into the texture cache and
// gives the cache folder and the cached file's name: 1; 0 when cancelled.
// The dialog opens in the folder last chosen, else in the textures folder.
int choose_texture_image_file(std::filesystem::path* folder, std::string* file);
// The file chooser it uses (a wxFileDialog); tests put their own.
using ImageFileChooser = std::function<bool(const std::filesystem::path& start, std::filesystem::path* chosen)>;
void set_image_file_chooser(ImageFileChooser chooser);

class CTexturePage : public wxPanel {
 public:
  explicit CTexturePage(wxWindow* parent);
  ~CTexturePage() override;
  CTexturePage(const CTexturePage&) = delete;
  CTexturePage& operator=(const CTexturePage&) = delete;

  // The sheet's OK and Cancel hooks, run first by OnOK and OnCancel.
  std::function<void()> ok_hook, cancel_hook;

  // Fixes the mode, fills the controls and loads the entries.
  void OnInitDialog();
  void OnOK();
  void OnCancel();
  void OnSetActive();
  int IsModified() const { return m_modified; }

  int mode() const;
  int entry_count() const { return m_count; }
  int current_index() const { return m_current; }
  wxListCtrl* list() const { return list_; }
  // The list's row made the only selected one (-1: none) and shown, as a
  // click on the list does.
  void ClickRow(int row);
  // The text of a cell of the list.
  std::string RowText(int row, int column) const;
  // Whether the control of the id is shown (its own flag).
  bool Shown(int id) const;

 private:
  enum Group { kProperties, kMaterialPlacement, kImage, kSize, kTransparency, kBump, kPattern,
               kPatternDetails, kBounding, kGroups };

  void Build();
  void AddToGroup(Group g, wxWindow* w) { groups_[g].push_back(w); }
  void ShowGroup(Group g, bool show);
  void HideAll();
  void FillMaterialCombos();
  void FillCombo(wxChoice* combo, const std::string& select);
  void AddRow(const TextureAreaInfo& e);
  void UpdateRow(int row, const TextureAreaInfo& e);
  void Renumber(int from);
  void EnableEntryButtons(bool on);
  void UpdateImageLabel();
  void LoadPreview(const std::filesystem::path& folder, const std::string& file);
  TextureAreaInfo* Current() const;
  bool Selection() const;

  void OnListClick();
  void ApplyType(int row);
  void FillKind();
  void ShowKind();
  void ApplyPattern(int row);
  void ShowPatternDetails();

  void OnNew();
  void OnCopy();
  void OnDelete();
  // The material or vein material combo: the entry's field and the area's
  // material.
  void OnMaterialCombo(wxChoice* combo, std::string TextureAreaInfo::*field);
  // A wrap, mirror or rotation radio: the entry's field.
  void OnRadio(int TextureAreaInfo::*field, int value);
  // Its Execute button: the operation on the selection or the current area
  // with the entry's field, then a redraw for the reason (none: no redraw).
  void OnExecute(int TextureAreaInfo::*field, int (*on_selection)(int, int, int), int (*on_area)(int32_t*, int),
                 const char* reason);
  void OnCheck(int id);
  void OnNumberEdit(int id);
  void OnSpin(int id);
  void OnSlider();
  void OnBounding();
  void OnProjection(int method);
  void OnSetImage();
  void OnPlace(int id);
  void OnWhole();
  void SetText(int id, const std::string& text);
  int32_t* Edited() const;

  int m_modified = 0;
  int m_current = -1;
  int m_count = 0;
  int m_boundingCount = 0;
  int m_kind = 0;
  int m_pattern = 0;
  std::ptrdiff_t edited_offset_ = -1;
  std::list<TextureAreaInfo> entries_;
  std::vector<wxWindow*> groups_[kGroups];
  wxListCtrl* list_ = nullptr;
  wxButton *new_ = nullptr, *delete_ = nullptr, *copy_ = nullptr;
  wxChoice *type_ = nullptr, *material_ = nullptr, *pattern_ = nullptr, *vein_ = nullptr,
           *bounding_ = nullptr;
  wxStaticText* material_label_ = nullptr;
  wxStaticText* vein_label_ = nullptr;
  wxStaticText* image_label_ = nullptr;
  wxGLCanvas* preview_ = nullptr;
  std::map<int, wxWindow*> controls_;
};

// Bump depth 0..100 and the slider's position 0..255.
int bump_slider_position(double depth);
double bump_depth_of_slider(int position);
