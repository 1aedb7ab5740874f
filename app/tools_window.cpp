#include "app/tools_window.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/command_ids.h"
#include "app/frame_commands.h"
#include "app/main_frame.h"
#include "app/message_boxes.h"
#include "app/operation_mode.h"
#include "app/owner_draw_button.h"
#include "app/pictures.h"
#include "app/rv_tree_ctrl.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/ops/triangle_skin.h"
#include "view/interaction_state.h"

using namespace tools_ids;

namespace {

CToolsWindowDlg* g_tools = nullptr;
int g_operation_mode = 1;
int g_selection_level = 0;
// Switched off by interactive operations until they end.
bool g_repair_buttons_on = true;
bool g_all_on = true;

bool reduced_edition() { return IsSizvetEdition() != 0; }

// The toolkit takes window ids below 32767: the two controls above it are
// moved below.
constexpr int win(int id) { return id >= 32767 ? id - 2000 : id; }

// A button of the window: its command for the frame (0: handled here), and
// the mode whose group holds it (0 every mode).
struct ToolButton {
  int id;
  const char* caption;
  const char* tip;
  int picture;  // 0 a text button
  int command;
  int mode;
  int x, y;
};

constexpr int kBig = 48, kRow = 26;
constexpr ToolButton kButtons[] = {
    {kVerify, "Verify", "Verify the model", 10624, ID_VERIFY, 1, 16, 122},
    {kRepair, "Repair", "Repair the model", 10628, ID_REPAIR, 1, 72, 122},
    {kSelfIntersect, "Self-intersect", "Remove self-intersections", 10632, ID_SOLID_REMOVESELF, 1, 128, 122},
    {kFillGap, "Fill Gap", "Fill the picked gap with triangles", 10636, ID_FILL_GAP, 1, 16, 200},
    {kJoinGaps, "Join Gaps", "Join two gap curves with a surface", 10640, ID_SOLID_JOINGAPS, 1, 72, 200},
    {kFixOffset, "Offset", "Offset the selected model into a solid", 10652, ID_OFFSET, 1, 128, 200},
    {kDelete, "Delete", "Delete the selected objects", 10648, ID_EDIT_DELETE, 1, 16, 278},
    {kLocateErrors, "Locate errors", "Locate the errors one by one", 10834, ID_LOCATEERRORS_ACTIVE, 1, 72, 278},
    {kTriangleEdit, "Triangle edit", "Edit triangles", 10838, 0, 1, 128, 278},
    {kEdgeShow, "Show", "Show the edge lines", 0, 0, 2, 14, 122},
    {kEdgeAdd, "Add", "Add an edge line", 0, ID_EDITSURFACES_ADDEDGELINE, 2, 88, 122},
    {kEdgeAddSeg, "Add Seg", "Add an edge line segment", 0, ID_EDITSURFACES_ADD_EDGEL_SEG, 2, 162, 122},
    {kEdgeDelete, "Delete", "Delete an edge line", 0, ID_EDITSURFACES_DELETEEDGELINE, 2, 14, 122 + kRow},
    {kEdgeDeleteSeg, "Delete Seg", "Delete an edge line segment", 0, ID_EDITSURFACES_DELETE_EDGEL_SEG, 2, 88,
     122 + kRow},
    {kEdgePick, "Pick", "Pick an edge line", 0, ID_EDITSURFACES_PICKEDGELINE, 2, 162, 122 + kRow},
    {kEdgeSplit, "Split", "Split an edge line", 0, ID_EDITSURFACES_SPLITEDGELINE, 2, 14, 122 + 2 * kRow},
    {kEdgeJoin, "Join", "Join edge lines", 0, ID_EDITSURFACES_MERGEEDGELINE, 2, 88, 122 + 2 * kRow},
    {kEdgeDraw, "Draw", "Draw an edge line", 0, ID_EDITSURFACES_SKETCHEDGELINE, 2, 162, 122 + 2 * kRow},
    {kPick, "Pick", "Pick the object to paint", 0, 0, 2, 14, 228},
    {kPaint, "Paint", "Paint at the selection level", 0, 0, 2, 128, 228},
    {kTemplate, "Template", "Add a texture from a template", 0, 0, 2, 14, 228 + kRow},
    {kText, "Text", "Add a text as a texture", 0, 0, 2, 128, 228 + kRow},
    {kAddTexture, "Add texture", "Add an image as a texture", 0, 0, 2, 14, 228 + 2 * kRow},
    {kDeleteTexture, "Delete texture", "Delete the picked texture", 0, 0, 2, 128, 228 + 2 * kRow},
    {kCircle, "Circle", "Add a circle", 0, 0, 2, 14, 228 + 3 * kRow},
    {kArrow, "Arrow", "Add an arrow", 0, 0, 2, 128, 228 + 3 * kRow},
    {kApplyTexture, "Apply texture", "Apply the texture", 0, 0, 2, 14, 228 + 4 * kRow},
    {kAcceptTexture, "Accept texture", "Accept the texture", 0, 0, 2, 128, 228 + 4 * kRow},
    {kAdvanced, "Advanced options", "Advanced texture options", 0, 0, 2, 14, 228 + 5 * kRow},
    {kSplit, "Split", "Split the model", 0, ID_CURVE_CUTTER, 3, 14, 122},
    {kConnect, "Connect", "Connect models", 0, ID_CONNECT_MODELS, 3, 100, 122},
    {kHollow, "Hollow", "Hollow the model", 0, ID_SHELL, 3, 14, 180},
    {kDrainHole, "Drain hole", "Add a drain hole", 0, ID_DRAIN_HOLE, 3, 100, 180},
    {kOffset, "Offset", "Add material by offset", 0, ID_OFFSET, 3, 14, 238},
    {kExtrude, "Extrude", "Add material by extrusion", 0, ID_EXTRUDE_ICSURF, 3, 100, 238},
};

struct GroupBox {
  int id;
  const char* title;
  int mode;
  int y, h;
};
constexpr GroupBox kGroups[] = {
    {kAutoRepairGroup, "Automatic repair", 1, 104, 74}, {kGapGroup, "Gap filling", 1, 182, 74},
    {kManualGroup, "Manual repair", 1, 260, 74},        {kEdgeGroup, "Edge lines", 2, 104, 104},
    {kPaintGroup, "Painting and annotating", 2, 210, 180},
    {kSplitGroup, "Split and Connect", 3, 104, 52},     {kHollowGroup, "Hollow and Drain hole", 3, 162, 52},
    {kMaterialGroup, "Add Material", 3, 220, 52},
};
// The group whose bottom the help pane follows in each mode.
int last_group_of(int mode) { return mode == 2 ? kPaintGroup : mode == 3 ? kMaterialGroup : kManualGroup; }

// Hidden in the reduced edition.
bool reduced_hides(int id) {
  return id == kFixOffset || id == kHollow || id == kDrainHole || id == kOffset || id == kExtrude ||
         id == kHollowGroup || id == kMaterialGroup;
}

const ToolButton* button_of(int id) {
  for (const ToolButton& b : kButtons)
    if (b.id == id || win(b.id) == id) return &b;
  return nullptr;
}

constexpr int kModePictures = 10857, kSelectionPictures = 10664, kCurvePicture = 10821;
constexpr int kModeIds[3] = {kFixModel, kPaintTexture, kPrintPreparation};
constexpr int kSelectionIds[5] = {kPart, kShell, kSurface, kTriangle, kCurve};
const char* const kModeNames[3] = {"Fix Model", "Paint Texture", "Print Preparation"};
const char* const kSelectionNames[5] = {"Part", "Shell", "Surface", "Triangle", "Curve"};

// The texture hook a paint button runs, or null.
void (*texture_action(int id))() {
  ToolsTextureHooks& h = tools_texture_hooks();
  switch (id) {
    case kPick: return h.pick;
    case kAddTexture: return h.add_texture;
    case kDeleteTexture: return h.delete_texture;
    case kApplyTexture: return h.apply_texture;
    case kAcceptTexture: return h.accept_texture;
    case kCircle: return h.circle;
    case kArrow: return h.arrow;
    case kText: return h.text;
    case kTemplate: return h.html_template;
    case kAdvanced: return h.advanced_options;
    default: return nullptr;
  }
}

bool texture_ready(int id) {
  if (id == kPaint) return tools_texture_hooks().paint != nullptr;
  if (id == kEdgeShow) return tools_texture_hooks().edge_lines != nullptr;
  return texture_action(id) != nullptr;
}

void show_tree_info(const char* text) { tools_set_hint(text ? text : ""); }

void push_hint_id(int id) { tools_push_hint(GetLangTextOr(id, "Draw the curve with the left mouse button")); }
void pop_hint() { tools_pop_hint(); }

void show_tool_set(int mode) {
  if (!g_main_frame) return;
  if (mode == 1) g_main_frame->ShowModelTreeBar();
  g_main_frame->ShowToolsWindow();
  if (g_tools) g_tools->SetMode(mode);
}

}  // namespace

float g_paint_foreground[3] = {1, 0, 0};
float g_paint_background[3] = {1, 1, 1};

int get_operation_mode() { return g_operation_mode; }
void set_operation_mode(int mode) {
  if (mode >= 1 && mode <= 3) g_operation_mode = mode;
}
int get_selection_level() { return g_selection_level; }
void set_selection_level(int level) {
  if (level >= 0 && level <= 4) g_selection_level = level;
}

ToolsTextureHooks& tools_texture_hooks() {
  static ToolsTextureHooks hooks;
  return hooks;
}

std::string ToolsHintStack::Set(const std::string& shown) {
  std::string old = std::move(text);
  below.clear();
  text = shown;
  return old;
}

std::string ToolsHintStack::Push(const std::string& shown) {
  below.push_back(text);
  std::string old = text;
  text = shown;
  return old;
}

std::string ToolsHintStack::Pop() {
  if (below.empty()) return text;
  std::string old = std::move(text);
  text = std::move(below.back());
  below.pop_back();
  return old;
}

std::string tools_mode_step_help(int mode, bool reduced) {
  if (mode == 2)
    return "a) " + GetLangTextOr(41448, "Pick the object, then paint it at the selection level") + "\r\n" +
           "b) " + GetLangTextOr(41457, "Add a texture from an image, a text, a circle or an arrow") +
           GetLangTextOr(41449, ", then apply and accept it") + "\r\n" + "c) " +
           GetLangTextOr(41472, "Edge lines split the model into surfaces to paint");
  if (mode == 3) {
    std::string s = "a) " + GetLangTextOr(41497, "Split the model or connect models") + "\r\n" + "b) " +
                    GetLangTextOr(41498, "Connect the parts of a split model");
    if (!reduced)
      s += "\r\nc) " + GetLangTextOr(41499, "Hollow the model to save material") + "\r\nd) " +
           GetLangTextOr(41501, "Add a drain hole to a hollowed model") + "\r\ne) " +
           GetLangTextOr(41500, "Add material by offset or extrusion");
    return s;
  }
  return std::string();
}

int tools_help_top(int mode, int group_bottom) {
  if (group_bottom < 0) return mode == 2 ? 382 : 319;
  return group_bottom + 20;
}

std::string tools_set_hint(const std::string& text) {
  if (!g_tools) return std::string();
  std::string old = g_tools->Hints().Set(text);
  g_tools->ShowHint();
  return old;
}

std::string tools_push_hint(const std::string& text) {
  if (!g_tools) return std::string();
  std::string old = g_tools->Hints().Push(text);
  g_tools->ShowHint();
  return old;
}

std::string tools_pop_hint() {
  if (!g_tools) return std::string();
  std::string old = g_tools->Hints().Pop();
  g_tools->ShowHint();
  return old;
}

int tools_window_hidden() {
  if (!g_main_frame) return 1;
  return g_main_frame->IsToolsWindowVisible() ? 0 : 1;
}

namespace {

bool shown() { return g_tools && !tools_window_hidden(); }

// The hint in the shown window, else in a message box.
void hint_or_message(std::string (*show)(const std::string&), const std::string& text) {
  if (shown())
    show(text);
  else
    MsgBoxOk(text.c_str());
}

}  // namespace

void tools_show_hint_or_message(const std::string& text) { hint_or_message(tools_push_hint, text); }

void tools_set_hint_or_message(const std::string& text) { hint_or_message(tools_set_hint, text); }

std::string tools_push_hint_if_visible(const std::string& text) {
  return shown() ? tools_push_hint(text) : std::string();
}

std::string tools_pop_hint_if_visible() { return shown() ? tools_pop_hint() : std::string(); }

std::string tools_set_hint_if_visible(const std::string& text) {
  return shown() ? tools_set_hint(text) : std::string();
}

int tools_not_painting() { return !tools_window_hidden() && g_operation_mode == 2 ? 0 : 1; }

int tools_set_paint_colour(COwnerDrawButton* button, const float* rgb) {
  if (!rgb || !g_tools) return 0;
  const bool fore = button == nullptr || button->GetId() == kForeground;
  float* window = fore ? g_tools->foreground : g_tools->background;
  float* program = fore ? g_paint_foreground : g_paint_background;
  for (int k = 0; k < 3; ++k) window[k] = program[k] = rgb[k];
  return 1;
}

void tools_enable_repair_buttons(int on) {
  if (!g_tools) return;
  g_repair_buttons_on = on != 0;
  for (const int id : {kVerify, kRepair, kSelfIntersect, kFillGap, kJoinGaps, kDelete, kLocateErrors,
                       kTriangleEdit, kFixOffset})
    if (wxWindow* w = g_tools->FindWindow(win(id))) w->Enable(on != 0);
}

int tools_enable_all(int on) {
  if (!g_tools) return 0;
  const bool ready = model_buffer != nullptr && current_node != nullptr;
  g_all_on = ready && on != 0;
  for (wxWindow* w : g_tools->GetChildren())
    if (w->GetId() > 0) w->Enable(ready && on != 0);
  if (!ready) return 0;
  for (const int id : {kHelp, kHelpLabel, kColourGroup, kSelectionGroup, kEdgeShow, kPaintGroup, kAdvanced,
                       kForeground, kBackground, kPart, kShell, kSurface, kTriangle, kCurve})
    if (wxWindow* w = g_tools->FindWindow(win(id))) w->Enable(id == kEdgeShow || id == kAdvanced ? texture_ready(id) : true);
  if (wxWindow* pick = g_tools->FindWindow(win(kPick))) pick->Disable();
  return 1;
}

CToolsWindowDlg::CToolsWindowDlg(wxWindow* parent) : wxPanel(parent, IDD_TOOLSWINDOW) {
  SetName("Tools Window");
  // Mode buttons across the top.
  for (int i = 0; i < 3; ++i) {
    wxWindow* b = AddButton(kModeIds[i], kModeNames[i], kModePictures + 4 * i, wxPoint(10 + 56 * i, 6), wxSize(50, 38));
    b->SetToolTip(wxString::Format("%s operation mode", kModeNames[i]));
    const int mode = i + 1;
    b->Bind(wxEVT_BUTTON, [this, mode](wxCommandEvent&) { PressMode(mode); });
  }
  // Selection levels and the colours.
  AddGroup(kSelectionGroup, "Selection mode", wxRect(6, 48, 160, 52), 0);
  for (int i = 0; i < 5; ++i) {
    const int slot = i == 4 ? 3 : i;  // Triangle and Curve share a place
    const int picture = i == 4 ? kCurvePicture : kSelectionPictures + 4 * i;
    wxWindow* b = AddButton(kSelectionIds[i], kSelectionNames[i], picture, wxPoint(14 + 37 * slot, 66), wxSize(33, 28));
    b->SetToolTip(wxString::Format("Selection level: %s", kSelectionNames[i]));
    const int id = kSelectionIds[i];
    b->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { PressSelection(id); });
  }
  AddGroup(kColourGroup, "Color", wxRect(172, 48, 72, 52), 0);
  for (int k = 0; k < 3; ++k) {
    foreground[k] = g_paint_foreground[k];
    background[k] = g_paint_background[k];
  }
  // The background button first, so that the foreground one lies over it.
  back_ = new COwnerDrawButton(this, kBackground, wxPoint(200, 72), wxSize(34, 22));
  fore_ = new COwnerDrawButton(this, kForeground, wxPoint(182, 64), wxSize(34, 22));
  for (COwnerDrawButton* b : {fore_, back_}) {
    b->SetChangeCallback([](COwnerDrawButton* button, float* rgb, int) { tools_set_paint_colour(button, rgb); });
    b->SetColor(b == fore_ ? foreground : background);
    b->SetToolTip(b == fore_ ? "Paint colour" : "Background colour");
    const bool fore = b == fore_;
    b->Bind(wxEVT_BUTTON, [this, fore](wxCommandEvent&) { PickColour(fore); });
  }
  for (const GroupBox& g : kGroups) AddGroup(g.id, g.title, wxRect(6, g.y, 238, g.h), g.mode);
  for (const ToolButton& t : kButtons) {
    const int width = t.id == kAdvanced ? 224 : t.mode == 2 && t.id != kEdgeShow && t.command == 0 ? 110 : 72;
    const wxSize size = t.picture ? wxSize(kBig + 4, kBig + 4) : wxSize(width, 24);
    wxWindow* b = AddButton(t.id, t.caption, t.picture, wxPoint(t.x, t.y), size);
    b->SetToolTip(t.tip);
    mode_controls_.push_back({b, t.mode});
    const int id = t.id;
    b->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { PressTool(id); });
  }
  help_label_ = new wxStaticText(this, kHelpLabel, "Help text :", wxPoint(12, 300));
  help_ = new wxTextCtrl(this, kHelp, wxString(), wxPoint(10, 320), wxSize(200, 60),
                         wxTE_MULTILINE | wxTE_READONLY);
  help_->SetBackgroundColour(*wxWHITE);
  help_->SetForegroundColour(*wxBLACK);
  // The update rules: a command whose core is missing stays off.
  Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) {
    const ToolButton* t = button_of(e.GetId());
    if (!t) return;
    const bool repair = t->mode == 1;
    if (!g_all_on || (repair && !g_repair_buttons_on))
      e.Enable(false);
    else if (t->command != 0)
      e.Enable(model_buffer != nullptr && frame_services().command_core_present(t->command) != 0);
    else if (t->id == kTriangleEdit)
      e.Enable(false);  // the view starts triangle editing from its own command
    else
      e.Enable(texture_ready(t->id) && current_node != nullptr);
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    PlaceHelp();
    e.Skip();
  });
  // Enter and Escape close nothing.
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
    const int k = e.GetKeyCode();
    if (k == WXK_RETURN || k == WXK_NUMPAD_ENTER || k == WXK_ESCAPE) return;
    e.Skip();
  });
  if (g_tools == nullptr) {
    g_tools = this;
    set_tree_help_text_sink(show_tree_info);
    EdgeSketchHooks& sketch = edge_sketch_hooks();
    sketch.tools_push_hint = push_hint_id;
    sketch.tools_pop_hint = pop_hint;
    sketch.tools_window_enable = [](int on) { tools_enable_all(on); };
    sketch.tools_default_help = [] {
      if (g_tools) g_tools->ShowStepHelp(0, 1);
    };
    interaction_state_hooks().tools_enable_repair_buttons = tools_enable_repair_buttons;
    operation_mode_hooks().show_tool_set = show_tool_set;
  }
  initialised_ = true;
  SetMode(g_operation_mode);
}

CToolsWindowDlg::~CToolsWindowDlg() {
  if (g_tools != this) return;
  g_tools = nullptr;
  set_tree_help_text_sink(nullptr);
  EdgeSketchHooks& sketch = edge_sketch_hooks();
  sketch.tools_push_hint = nullptr;
  sketch.tools_pop_hint = nullptr;
  sketch.tools_window_enable = nullptr;
  sketch.tools_default_help = nullptr;
  interaction_state_hooks().tools_enable_repair_buttons = nullptr;
  operation_mode_hooks().show_tool_set = nullptr;
}

wxWindow* CToolsWindowDlg::AddButton(int id, const char* caption, int picture, const wxPoint& at,
                                     const wxSize& size) {
  if (picture != 0 && app_picture_exists(picture)) {
    auto* b = new wxBitmapButton(this, win(id), app_picture(picture), at, size);
    if (app_picture_exists(picture + 1)) b->SetBitmapPressed(app_picture(picture + 1));
    b->SetBitmapDisabled(app_picture(picture).ConvertToDisabled());
    b->SetName(caption);
    return b;
  }
  auto* b = new wxButton(this, win(id), caption, at, size);
  b->SetName(caption);
  return b;
}

wxStaticBox* CToolsWindowDlg::AddGroup(int id, const char* title, const wxRect& r, int mode) {
  auto* box = new wxStaticBox(this, id, title, r.GetPosition(), r.GetSize());
  box->Lower();
  groups_.push_back({box, mode});
  return box;
}

void CToolsWindowDlg::SetMode(int mode) {
  set_operation_mode(mode);
  LayoutMode(get_operation_mode());
  UpdateModeButtons();
  if (get_operation_mode() == 1) {
    if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->ShowNodeInfo(current_node);
  } else {
    tools_set_hint(tools_mode_step_help(get_operation_mode(), reduced_edition()));
  }
}

void CToolsWindowDlg::LayoutMode(int mode) {
  const bool reduced = reduced_edition();
  for (auto& [box, m] : groups_)
    box->Show((m == 0 || m == mode) && !(reduced && reduced_hides(box->GetId())));
  for (auto& [w, m] : mode_controls_) w->Show((m == 0 || m == mode) && !(reduced && reduced_hides(w->GetId())));
  if (wxWindow* tri = FindWindow(win(kTriangle))) tri->Show(mode == 2);
  if (wxWindow* curve = FindWindow(win(kCurve))) curve->Show(mode != 2);
  if (reduced) {
    if (wxWindow* paint = FindWindow(win(kPaintTexture))) paint->Hide();
    if (wxWindow* print = FindWindow(win(kPrintPreparation))) print->Move(10 + 56, 6);
  }
  for (int i = 0; i < 3; ++i) {
    auto* b = dynamic_cast<wxBitmapButton*>(FindWindow(win(kModeIds[i])));
    const int picture = kModePictures + 4 * i + (i + 1 == mode ? 1 : 0);
    if (b && app_picture_exists(picture)) b->SetBitmapLabel(app_picture(picture));
  }
  PlaceHelp();
}

void CToolsWindowDlg::UpdateModeButtons() {
  const int level = get_selection_level();
  for (int i = 0; i < 5; ++i) {
    auto* b = dynamic_cast<wxBitmapButton*>(FindWindow(win(kSelectionIds[i])));
    if (!b) continue;
    const int base = i == 4 ? kCurvePicture : kSelectionPictures + 4 * i;
    const bool current = level == (i == 4 ? 4 : i + 1);
    const int picture = base + (current ? 1 : 0);
    if (app_picture_exists(picture)) b->SetBitmapLabel(app_picture(picture));
    b->Refresh();
  }
}

void CToolsWindowDlg::PlaceHelp() {
  if (!initialised_ || !help_) return;
  const int mode = get_operation_mode();
  int bottom = -1;
  for (auto& [box, m] : groups_)
    if (box->GetId() == last_group_of(mode) && box->IsShown()) bottom = box->GetRect().GetBottom() + 1;
  if (bottom < 0 && mode == 3) {
    // Without Add Material the last shown group of the mode counts.
    for (auto& [box, m] : groups_)
      if (m == mode && box->IsShown()) bottom = std::max(bottom, box->GetRect().GetBottom() + 1);
  }
  const int top = tools_help_top(mode, bottom);
  const wxSize c = GetClientSize();
  help_->SetSize(10, top, std::max(1, c.x - 20), std::max(1, c.y - 10 - top));
  help_label_->Move(12, top - 2 - help_label_->GetSize().y);
}

void CToolsWindowDlg::ShowHint() {
  std::string shown = hints_.text;
  for (std::size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at)) shown.erase(at, 1);
  if (help_) help_->ChangeValue(wxString::FromUTF8(shown));
}

std::string CToolsWindowDlg::HelpText() const { return help_ ? help_->GetValue().utf8_string() : std::string(); }

void CToolsWindowDlg::PressMode(int mode) {
  if (mode == get_operation_mode()) {
    if (!g_main_frame) return;
    if (mode == 2) {
      if (g_main_frame->IsModelTreeBarVisible()) g_main_frame->HideModelTreeBar();
    } else {
      g_main_frame->ShowModelTreeBar();
    }
    return;
  }
  SetOperationTabs(mode, 1);
  if (get_operation_mode() != mode) SetMode(mode);
}

void CToolsWindowDlg::PressSelection(int id) {
  set_selection_level(id == kPart ? 1 : id == kShell ? 2 : id == kSurface ? 3 : 4);
  UpdateModeButtons();
}

void CToolsWindowDlg::PressTool(int id) {
  const ToolButton* t = button_of(id);
  if (!t) return;
  if (t->command != 0) {
    if (!g_main_frame) return;
    // Print Preparation's tools work on what is selected: no target pick.
    auto* event = new wxCommandEvent(wxEVT_MENU, t->command);
    if (t->mode == 3) event->SetExtraLong(kCommandWithoutTargetPick);
    wxQueueEvent(g_main_frame, event);
    return;
  }
  if (current_node == nullptr) return;
  if (id == kPaint) {
    if (get_selection_level() == 0) {
      MsgBoxOk("Sorry, no selection level selected");
      return;
    }
    if (auto paint = tools_texture_hooks().paint) paint(get_selection_level());
    return;
  }
  if (id == kEdgeShow) {
    if (auto edge = tools_texture_hooks().edge_lines) edge(id);
    return;
  }
  if (auto action = texture_action(id)) action();
}

void CToolsWindowDlg::PickColour(bool fore) {
  COwnerDrawButton* b = fore ? fore_ : back_;
  float* colour = fore ? foreground : background;
  b->PickColor(colour);
  float* program = fore ? g_paint_foreground : g_paint_background;
  for (int k = 0; k < 3; ++k) program[k] = colour[k];
  if (!fore) {
    // The foreground button lies over the background one again.
    fore_->Raise();
    fore_->Refresh();
  }
}

void CToolsWindowDlg::ShowStepHelp(int step, int on) {
  if (step == 0) {
    if (!tools_enable_all(1)) return;
    tools_set_hint(tools_mode_step_help(2, reduced_edition()));
    for (const int id : {kPick, kApplyTexture, kAcceptTexture})
      if (wxWindow* w = FindWindow(win(id))) w->Disable();
  } else if (step == kPaint) {
    tools_enable_all(0);
    fore_->Enable();
    back_->Enable();
  } else if (wxWindow* w = FindWindow(win(step))) {
    w->Enable(on != 0);
  }
  UpdateModeButtons();
}

CToolsWindowDlg* tools_window() { return g_tools; }

CToolsWindowDlg* create_tools_window_in(wxWindow* panel) {
  auto* dlg = new CToolsWindowDlg(panel);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(dlg, 1, wxEXPAND);
  panel->SetSizer(sizer);
  return dlg;
}
