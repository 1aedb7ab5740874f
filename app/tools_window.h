// The Tools Window in the main frame's "Tools Window" bar: under three
// operation modes (1 Fix Model, 2 Paint Texture, 3 Print Preparation) the
// buttons of the most used operations, a selection-level switch, the two
// paint colours and a help pane whose texts the rest of the program pushes
// and pops. Fix Model and Print Preparation buttons post their commands to
// the frame, which picks the target and sets the selection level; the paint
// and texture buttons reach the texture tools through tools_texture_hooks and
// stay disabled while those are missing. The operation mode, the selection
// level and the paint colours live here and outlive the window.
#pragma once

#include <wx/panel.h>

#include <string>
#include <vector>

class COwnerDrawButton;
class wxButton;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

namespace tools_ids {
constexpr int IDD_TOOLSWINDOW = 10844;
constexpr int kFixModel = 32744, kPaintTexture = 32745, kPrintPreparation = 32746;
constexpr int kSelectionGroup = 32672, kPart = 32674, kShell = 32675, kSurface = 32676,
              kTriangle = 32677, kCurve = 32802;
constexpr int kColourGroup = 32673, kForeground = 32678, kBackground = 32679;
constexpr int kAutoRepairGroup = 32720, kVerify = 32721, kRepair = 32722, kSelfIntersect = 32723;
constexpr int kGapGroup = 32729, kFillGap = 32730, kJoinGaps = 32731, kFixOffset = 32733;
constexpr int kManualGroup = 32724, kDelete = 32726, kLocateErrors = 32727, kTriangleEdit = 32728;
constexpr int kEdgeGroup = 32680, kEdgeShow = 32681, kEdgeAdd = 32682, kEdgeAddSeg = 32683,
              kEdgeDelete = 32684, kEdgeDeleteSeg = 32798, kEdgePick = 32685, kEdgeSplit = 32686,
              kEdgeJoin = 32687, kEdgeDraw = 32688;
constexpr int kPaintGroup = 32689, kPick = 32690, kPaint = 32691, kTemplate = 32692, kText = 32693,
              kAddTexture = 32694, kDeleteTexture = 32695, kCircle = 32696, kArrow = 32697,
              kApplyTexture = 32698, kAcceptTexture = 32699, kAdvanced = 32747;
constexpr int kSplitGroup = 32734, kSplit = 32735, kConnect = 32736;
constexpr int kHollowGroup = 32741, kHollow = 32738, kDrainHole = 32742;
constexpr int kMaterialGroup = 32737, kOffset = 32739, kExtrude = 32740;
constexpr int kHelpLabel = 32702, kHelp = 32671;
}  // namespace tools_ids

// ---- Program-wide state -------------------------------------------------------

// 1 Fix Model, 2 Paint and Texture, 3 Print Preparation (1 at start).
int get_operation_mode();
void set_operation_mode(int mode);
// 1 part, 2 shell, 3 surface, 4 triangle or curve; 0 none (at start).
int get_selection_level();
void set_selection_level(int level);
// The paint colours, 0..1 each.
extern float g_paint_foreground[3];
extern float g_paint_background[3];

// ---- The help text and its stack ------------------------------------------------

// The shown text and the texts pushed under it.
struct ToolsHintStack {
  std::string text;
  std::vector<std::string> below;
  // Empties the stack and shows text; the previous text.
  std::string Set(const std::string& shown);
  // Pushes the shown text and shows the new one; the previous text.
  std::string Push(const std::string& shown);
  // Shows the text popped from the stack (an empty stack keeps the text);
  // the replaced text.
  std::string Pop();
};

// The help texts of a mode's steps: mode 2 the painting hints a) to c),
// mode 3 a) and b), and c) to e) unless reduced; mode 1 none.
std::string tools_mode_step_help(int mode, bool reduced);
// The top of the help pane: 20 pixels below the mode's last group (its bottom
// in pixels, or -1 without it: then 382 in mode 2, 319 otherwise).
int tools_help_top(int mode, int group_bottom);

// Each acts on the tools window and does nothing without it (answering
// empty text).
std::string tools_set_hint(const std::string& text);
std::string tools_push_hint(const std::string& text);
std::string tools_pop_hint();
void tools_show_hint_or_message(const std::string& text);
std::string tools_push_hint_if_visible(const std::string& text);
std::string tools_pop_hint_if_visible();
void tools_set_hint_or_message(const std::string& text);
std::string tools_set_hint_if_visible(const std::string& text);
// 1 when the frame's tools window bar is not shown.
int tools_window_hidden();
// 0 when the bar is shown in mode 2, else 1.
int tools_not_painting();
// Sets the foreground (button 32678) or background colour of the window and
// the program. 1, or 0 without a colour or a window.
int tools_set_paint_colour(COwnerDrawButton* button, const float* rgb);
// Enables or disables the nine Fix Model buttons.
void tools_enable_repair_buttons(int on);
// Enables or disables every button, then enables again the help pane, the
// Color and Selection mode groups, the edge-line Show button, the painting
// group, Advanced options and both colour buttons, and disables Pick. 1, or
// 0 without a model or a current node (then everything is disabled).
int tools_enable_all(int on);

// The texture tools the paint and annotation buttons run, installed by the
// texture commands; a button whose entry is null is disabled.
struct ToolsTextureHooks {
  void (*pick)() = nullptr;
  void (*paint)(int level) = nullptr;
  void (*add_texture)() = nullptr;
  void (*delete_texture)() = nullptr;
  void (*apply_texture)() = nullptr;
  void (*accept_texture)() = nullptr;
  void (*circle)() = nullptr;
  void (*arrow)() = nullptr;
  void (*text)() = nullptr;      // the HTML editor
  void (*html_template)() = nullptr;
  void (*advanced_options)() = nullptr;
  void (*edge_lines)(int command) = nullptr;
};
ToolsTextureHooks& tools_texture_hooks();

class CToolsWindowDlg : public wxPanel {
 public:
  explicit CToolsWindowDlg(wxWindow* parent);
  ~CToolsWindowDlg() override;

  void SetMode1() { SetMode(1); }
  void SetMode2() { SetMode(2); }
  void SetMode3() { SetMode(3); }
  void SetMode(int mode);
  // The selection buttons' look for the current level.
  void UpdateModeButtons();
  // Arranges the buttons for a painting or texturing step (0 the end).
  void ShowStepHelp(int step, int on);

  ToolsHintStack& Hints() { return hints_; }
  void ShowHint();
  std::string HelpText() const;
  // The window's paint colours.
  float foreground[3] = {0, 0, 0};
  float background[3] = {1, 1, 1};
  COwnerDrawButton* ColourButton(bool fore) const { return fore ? fore_ : back_; }
  // The mode and selection buttons the user presses.
  void PressMode(int mode);
  void PressSelection(int id);
  void PressTool(int id);

 private:
  wxWindow* AddButton(int id, const char* caption, int picture, const wxPoint& at, const wxSize& size);
  wxStaticBox* AddGroup(int id, const char* title, const wxRect& r, int mode);
  void LayoutMode(int mode);
  void UpdateCommandButtons();
  void PlaceHelp();
  void PickColour(bool fore);

  ToolsHintStack hints_;
  std::vector<std::pair<wxStaticBox*, int>> groups_;  // the group and its mode (0 all)
  std::vector<std::pair<wxWindow*, int>> mode_controls_;
  COwnerDrawButton* fore_ = nullptr;
  COwnerDrawButton* back_ = nullptr;
  wxStaticText* help_label_ = nullptr;
  wxTextCtrl* help_ = nullptr;
  bool initialised_ = false;
};

// The window while it exists, else null.
CToolsWindowDlg* tools_window();
// Puts the window into the tools window bar's panel.
CToolsWindowDlg* create_tools_window_in(wxWindow* panel);
