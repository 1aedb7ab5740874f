#include "app/menus.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/editions.h"
#include "app/language.h"
#include "app/language_table.h"
#include "platform/process.h"
#include "view/shortcuts.h"

std::string ObjetStudioExePath;
std::string OrvasetExePath;
std::string DesignPrintExePath;
std::string StratasysInstallDir;
std::string StratasysCatalystDir;
int PopupPositionsRecorded = 0;

namespace {

using K = MenuEntry::Kind;

MenuEntry item(const char* text, int id) { return {K::kCommand, id, text, false, false, {}}; }
MenuEntry check(const char* text, int id) { return {K::kCheck, id, text, true, false, {}}; }
MenuEntry sep() { return {K::kSeparator, -1, {}, false, false, {}}; }
MenuEntry popup(const char* text, Menu items) {
  return {K::kSubmenu, -1, text, false, false, std::move(items)};
}

// --- Conditions of the builders' rows ----------------------------------

using Cond = bool (*)(const MenuEdition&);

bool ed_in(const MenuEdition& e, std::initializer_list<int> list) {
  return std::find(list.begin(), list.end(), e.edition) != list.end();
}
bool any_variant(const MenuEdition& e) { return e.sizvet || e.prinzo || e.mvp; }

bool c_ed4(const MenuEdition& e) { return e.edition == 4; }
bool c_ed5(const MenuEdition& e) { return e.edition == 5; }
bool c_ed3(const MenuEdition& e) { return e.edition == 3; }
bool c_ed1(const MenuEdition& e) { return e.edition == 1; }
bool c_ed2(const MenuEdition& e) { return e.edition == 2; }
bool c_ed45(const MenuEdition& e) { return ed_in(e, {4, 5}); }
bool c_ed4_arm(const MenuEdition& e) { return e.edition == 4 && e.digitizer_arm; }
bool c_ring(const MenuEdition& e) { return e.ring_cnc != 0; }
bool c_groove(const MenuEdition& e) { return e.groove_tools != 0; }
bool c_no_mvp(const MenuEdition& e) { return !e.mvp; }
bool c_no_variant(const MenuEdition& e) { return !any_variant(e); }
bool c_no_siz_prinzo(const MenuEdition& e) { return !e.sizvet && !e.prinzo; }
bool c_scale_volume(const MenuEdition& e) { return ed_in(e, {4, 5}) || (e.edition == 2 && !e.mvp); }
bool c_objet(const MenuEdition&) { return !ObjetStudioExePath.empty(); }
bool c_orvaset(const MenuEdition&) { return !OrvasetExePath.empty(); }
bool c_design(const MenuEdition&) { return !DesignPrintExePath.empty(); }
bool c_insight(const MenuEdition&) {
  return StratasysInstallDir.find("insight") != std::string::npos;
}
bool c_catalyst(const MenuEdition& e) {
  return !c_insight(e) && StratasysInstallDir.find("catalyst") != std::string::npos;
}
bool c_stratasys(const MenuEdition& e) { return c_insight(e) || c_catalyst(e); }

// One row of a builder's table: level 1 items belong to the popup, level 2
// items to the submenu of the nearest level-1 submenu row above.
struct Row {
  int level;
  K kind;
  const char* text;
  int id;
  Cond cond = nullptr;
};

Row I(int level, const char* text, int id, Cond c = nullptr) {
  return {level, K::kCommand, text, id, c};
}
Row C(int level, const char* text, int id, Cond c = nullptr) {
  return {level, K::kCheck, text, id, c};
}
Row S(int level, Cond c = nullptr) { return {level, K::kSeparator, "", -1, c}; }
Row P(const char* text, Cond c = nullptr) { return {1, K::kSubmenu, text, -1, c}; }

Menu menu_from_rows(std::initializer_list<Row> rows, const MenuEdition& ed) {
  Menu top;
  MenuEntry* current = nullptr;  // the open submenu, null when its row was left out
  for (const Row& r : rows) {
    const bool present = !r.cond || r.cond(ed);
    if (r.level == 2) {
      if (current && present) {
        MenuEntry e = r.kind == K::kSeparator ? sep()
                      : r.kind == K::kCheck   ? check(r.text, r.id)
                                              : item(r.text, r.id);
        current->sub.push_back(std::move(e));
      }
      continue;
    }
    current = nullptr;
    if (!present) continue;
    if (r.kind == K::kSubmenu) {
      top.push_back(popup(r.text, {}));
      current = &top.back();
      continue;
    }
    top.push_back(r.kind == K::kSeparator ? sep()
                  : r.kind == K::kCheck   ? check(r.text, r.id)
                                          : item(r.text, r.id));
  }
  return top;
}

int insert_popup(Menu& bar, int position, const char* caption, Menu items) {
  const auto at =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::max(position, 0)), 0, bar.size());
  bar.insert(bar.begin() + static_cast<std::ptrdiff_t>(at), popup(caption, std::move(items)));
  return 1;
}

Menu* popup_at(Menu& bar, std::size_t position) {
  if (position >= bar.size() || bar[position].kind != K::kSubmenu) return nullptr;
  return &bar[position].sub;
}

// The popup of the bar with that caption; null when it is missing.
Menu* bar_popup(Menu& bar, const char* caption) {
  for (MenuEntry& e : bar)
    if (e.kind == K::kSubmenu && e.text == caption) return &e.sub;
  return nullptr;
}

MenuEntry* find_command(Menu& menu, int id) {
  for (MenuEntry& e : menu) {
    if (e.kind == K::kSubmenu) {
      if (MenuEntry* f = find_command(e.sub, id)) return f;
    } else if (e.kind != K::kSeparator && e.id == id) {
      return &e;
    }
  }
  return nullptr;
}

}  // namespace

MenuEdition current_menu_edition() {
  MenuEdition e;
  e.edition = g_edition.edition;
  e.sizvet = g_edition.sizvet_flag;
  e.prinzo = g_edition.prinzo_flag;
  e.mvp = g_edition.mvp_flag;
  e.jewelry = g_switches.jewelry_flag;
  e.digitizer_arm = g_switches.digitizer_arm_flag;
  e.ring_cnc = g_switches.ring_cnc_flag;
  e.groove_tools = g_switches.groove_tools_flag;
  return e;
}

// --- Profile values ------------------------------------------------------

namespace {

std::string query_group(wxConfigBase& cfg, const wxString& group, const std::string& value) {
  if (!cfg.HasGroup(group)) return {};
  // Enumeration works on the current group; put the caller's back after.
  const wxString old = cfg.GetPath();
  cfg.SetPath(group);
  std::string result;
  bool matched = false;
  wxString name;
  long cookie = 0;
  for (bool more = cfg.GetFirstEntry(name, cookie); more && !matched;
       more = cfg.GetNextEntry(name, cookie)) {
    if (name.utf8_string() != value) continue;
    matched = true;
    result = cfg.Read(name, wxString()).utf8_string();
  }
  if (!matched) {
    std::vector<wxString> groups;
    for (bool more = cfg.GetFirstGroup(name, cookie); more; more = cfg.GetNextGroup(name, cookie))
      groups.push_back(name);
    for (const wxString& g : groups) {
      result = query_group(cfg, group + "/" + g, value);
      if (!result.empty()) break;
    }
  }
  cfg.SetPath(old);
  return result;
}

}  // namespace

std::string QueryRegistryValue(wxConfigBase& profile, const std::string& key,
                               const std::string& value) {
  std::string path = "/" + key;
  std::replace(path.begin(), path.end(), '\\', '/');
  return query_group(profile, wxString::FromUTF8(path), value);
}

std::string QueryRegistryValue(const std::string& key, const std::string& value) {
  wxConfigBase* profile = wxConfigBase::Get(false);
  return profile ? QueryRegistryValue(*profile, key, value) : std::string();
}

// --- The template ----------------------------------------------------------

Menu menu_template() {
  Menu file = {
      item("&New\tCtrl+N", ID_FILE_NEW),
      item("&Open...\tCtrl+O", ID_FILE_OPEN),
      item("&Close", ID_DOCUMENT_CLOSE),
      sep(),
      item("&Save\tCtrl+S", ID_FILE_SAVE),
      item("Save &As...", ID_FILE_SAVE_AS),
      sep(),
      item("Pa&ge Setup...", ID_FILE_PRINT_SETUP),
      item("Print Pre&view", ID_FILE_PRINT_PREVIEW),
      item("&Print...\tCtrl+P", ID_FILE_PRINT),
      item("Print Curves...", ID_PRINT_CURVES),
      sep(),
      item("Send &Email ...", ID_FILE_SEND_MAIL),
      item("File Settings...", ID_FILE_CUSTOMIZE),
      item("Update in &Orvaset", ID_ORVASET_EXPORT),
      sep(),
      item("&Read from Library", ID_OPENOBJECTLIBRARY),
      item("S&tore to Library", ID_SAVEOBJECTLIBRARY),
      sep(),
      item("&Insert...", ID_FILE_INSERT),
      popup("Open Recently Used &Files ", {item("Recent file", ID_FILE_MRU_FILE1)}),
      sep(),
      item("E&xit", ID_APP_EXIT),
  };
  file[20].sub[0].grayed = true;

  Menu edit = {
      item("&Undo\tCtrl+Z", ID_EDIT_UNDO),
      item("&Redo\tCtrl+Y", ID_EDIT_REDO),
      sep(),
      item("Cu&t\tCtrl+X", ID_EDIT_CUT),
      item("&Copy\tCtrl+C", ID_EDIT_COPY),
      item("&Paste\tCtrl+V", ID_EDIT_PASTE),
      item("&Delete\tDel", ID_EDIT_DELETE),
      item("&Rename...", ID_EDIT_RENAME),
      sep(),
      item("Paste to Surface...\tCtrl+G", ID_PASTE_TO_SURFACE),
      item("Paste to Array", ID_SURF_CREATE_ARRAY),
      sep(),
      check("Old Selection &Mode\tEsc", ID_EDIT_SELECTIONMODE),
      popup("Selection Mode",
            {check("Part", ID_SELECTIONMODE_PART), check("Shell", ID_SELECTIONMODE_SHELL),
             check("Surface", ID_SELECTIONMODE_SURFACE), check("Gap", ID_SELECTIONMODE_GAP)}),
      item("Poly&gon Selection...", ID_EDIT_POLYGONSELECTION),
      item("Invert Selection", ID_EDIT_INVERT_SELECTION),
      popup("Groups",
            {item("Select Group", ID_GROUP_SELECTGROUP), item("Create Group", ID_GROUP_CREATEGROUP),
             item("Add to Group", ID_GROUP_ADDTOGROUP),
             item("Delete from Group", ID_GROUP_DELETEFROMGROUP)}),
      sep(),
      item("Copy &Image", ID_POPUP_COPYIMAGE),
      item("Save Clip Curves", ID_EDIT_SAVE_CLIPDATA),
      sep(),
      item("Create Macro", ID_EDIT_MACRO_CREATE),
      item("Run Macro", ID_EDIT_MACRO_RUN),
      sep(),
      item("&New Shell\tCtrl+T", ID_EDIT_ADD),
      sep(),
      item("Shortcuts...", ID_EDIT_SHORTCUTS),
      item("Preferences...", ID_EDIT_CUSTOMIZE),
  };

  Menu toolbars = {
      item("&Model Window\tF8", CG_ID_VIEW_MYDIALOGBAR),
      item("Display Options Window", CG_ID_VIEW_COLORSDLG),
      item("C&omponent Window", CG_ID_VIEW_COMPONENTDLG),
      item("Selection Window\tCtrl+F8", CG_ID_VIEW_SELECTIONDLG),
      item("View window", CG_ID_VIEW_VIEWDLG),
      sep(),
      item("&Standard Toolbar", ID_VIEW_TOOLBAR),
      item("&Viewing Toolbar", CG_ID_VIEW_VIEWBAR),
      item("Viewing Planes Toolbar", CG_ID_VIEW_DIR_TOOLBAR),
      item("Clipping Toolbar", CG_ID_CLIPPINGTOOLBAR),
      item("3D Printer colors Toolbar", CG_ID_PRINT3DCOL_TOOLBAR),
      item("&Dialog Toolbar", CG_ID_DIALOGTOOLBAR),
      item("S&how Toolbar", CG_ID_SHOW_TOOLBAR),
      item("Status&bar", ID_VIEW_STATUS_BAR),
      sep(),
      item("&Faceted Toolbar", CG_ID_VIEW_TOOLSTOOLBAR),
      item("&Faceted Toolbar", CG_ID_VIEW_TOOLSCVLTOOLBAR),
      item("&Faceted Toolbar", CG_ID_VIEW_TOOLSMVPTOOLBAR),
      item("D&imensions Toolbar", ID_VIEW_TOOLBARS_DIMENSIONSTOOLBAR),
      item("Errors Toolbar", CG_ID_SHOW_CVL_TOOLBAR),
      item("&Transform Toolbar", ID_VIEW_TOOLBARS_TRANSFORMTOOLBAR),
      sep(),
      item("&Curve Toolbar", CG_ID_CURVESTOOLBAR),
      item("S&urface Toolbar", CG_ID_SURFACESTOOLBAR),
      item("Combi&ne Toolbar", CG_ID_COMBINETOOLBAR),
      item("&Render Toolbar", CG_ID_RENDERTOOLBAR),
      item("&Orvaset Toolbar", CG_ID_VIEW_ORVASET_TOOLBAR),
  };

  Menu view = {
      popup("&Zoom", {item("&Selection...\tShift+right", ID_VIEWMODE_DRAW_BOX),
                      item("&Continuous...\tShift+left", ID_VIEWMODE_ZOOM),
                      item("&In", ID_ZOOM_HALF), item("&Out", ID_ZOOM_DOUBLE)}),
      popup("&Pan", {item("&Rubberband...\tCtrl+right", ID_VIEWMODE_DRAW_LINE),
                     item("&Continuous...\tCtrl+left", ID_VIEWMODE_PAN)}),
      popup("&Move Viewpoint...",
            {item("Around &Object Center...\tCtrl+Shift+left", ID_VIEWMODE_ROTATEPT),
             item("Around &Target Point...\tCtrl+Shift+right", ID_VIEWMODE_ROTATE_FIXP),
             check("&Freeze Center Point", ID_VIEWMODE_FIXP_FREEZE)}),
      sep(),
      popup("Ortho &View",
            {item("Front (+X)", ID_VIEW_DIRECTIONS_X), item("Right (+Y)", ID_VIEW_DIRECTIONS_Y),
             item("Top (+Z)", ID_VIEW_DIRECTIONS_Z), item("Back (-X)", ID_VIEW_DIRECTIONS_XMINUS),
             item("Left (-Y)", ID_VIEW_DIRECTIONS_YMINUS),
             item("Bottom (-Z)", ID_VIEW_DIRECTIONS_ZMINUS),
             item("Perspective (3D)", ID_VIEWDIRECTIONS_DEFAULT)}),
      sep(),
      popup("&Spin View",
            {item("Around &X-axis", ID_VIEW_AUTOROT_X), item("Around &Y-axis", ID_VIEW_AUTOROT_Y),
             item("Around &Z-axis", ID_VIEW_AUTOROT_Z)}),
      sep(),
      item("&Light Position...", ID_VIEWMODE_LIGHTPOS),
      sep(),
      item("&Quad View", ID_VIEW_PROJECTIONS),
      item("&Unify Quad View", ID_FOURVIEWS_UNIFY),
      sep(),
      item("&Hide Object", ID_VIEW_HIDEOBJECT),
      item("&Show Object\tF2", ID_VIEW_DISPLOBJECT),
      item("&Blink Object\tF3", ID_VIEW_BLINK),
      item("&Fit Object\tF4", ID_VIEW_FITOBJECT),
      sep(),
      item("&Hide All\tF5", ID_VIEW_ERASEALL),
      item("&Show All\tF6", ID_VIEW_DISPLAYALL),
      item("&Fit All\tF7", ID_VIEW_DRAWALL),
      sep(),
      popup("Display S&urface", {item("&Trim Curves", ID_VIEW_DISPLAY_TRIMCURVES)}),
      popup("Display Te&xture", {item("T&exture Markers", ID_VIEW_DISPLAY_TEX_MARKERS),
                                 item("Te&xture Images", ID_VIEW_DISPLAY_TEX_IMAGES)}),
      popup("&Display Errors",
            {item("All Error Triangles", ID_VIEW_DISPLAY_TR_ALL_ERRORS),
             item("&Duplicate Triangles", ID_VIEW_DISPLAY_TR_DUPLICATE),
             item("&Multi Edge Triangles", ID_VIEW_DISPLAY_TR_3EDGES),
             item("&Intersecting Triangles", ID_VIEW_DISPLAY_TR_INTERSECTING),
             item("&Overlapping Triangles", ID_VIEW_DISPLAY_TR_OVERLAPPING),
             item("Gaps", ID_VIEW_DISPLAY_GAPS), item("Thin walls", ID_VIEW_DISPLAY_THINWALLS),
             item("No draft", ID_VIEW_DISPLAY_NODRAFT)}),
      sep(),
      item("Show Errors Only", ID_VIEW_SHOWERRORSONLY),
      sep(),
      item("Object P&roperties...", ID_POPUP_PROPERTIES),
      sep(),
      item("&Model Tree Window\tF8", CG_ID_VIEW_MYDIALOGBAR),
      item("Tools &Window", ID_VIEW_TOOLSWINDOW),
      popup("&Toolbars", std::move(toolbars)),
      sep(),
      popup("&Standard", {check("&EU", ID_VIEW_STANDARD_EU), check("&US", ID_VIEW_STANDARD_US)}),
  };

  Menu help = {
      item("&Tip of the Day...", CG_IDS_TIPOFTHEDAY),
      sep(),
      item("&Help Topics\tF1", ID_HELP_FINDER),
      item("&What's New?", ID_HELP_CHANGES),
      sep(),
      check("Show Command Tips", ID_SHOW_COMMAND_TIPS),
      item("Show Hidden Message Boxes", ID_SHOW_HIDDEN_MSGBOXES),
      sep(),
      item("&Introduction to Fixing...", ID_SHOW_INSTRUCTIONS),
      item("Tutorial Documents...", ID_SHOW_TUTORIALS),
      sep(),
      item("&About Tarvolund Caldra Veltra...", ID_APP_ABOUT),
  };

  return {popup("&File", std::move(file)), popup("&Edit", std::move(edit)),
          popup("&View", std::move(view)), popup("&Help", std::move(help))};
}

int delete_menu_command(Menu& popup, int id) {
  for (auto it = popup.begin(); it != popup.end(); ++it) {
    if (it->kind == K::kSubmenu) {
      if (delete_menu_command(it->sub, id)) return 1;
    } else if (it->kind != K::kSeparator && it->id == id) {
      popup.erase(it);
      return 1;
    }
  }
  return 0;
}

int delete_menu_position(Menu& popup, int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= popup.size()) return 0;
  popup.erase(popup.begin() + position);
  return 1;
}

void prune_menu_template(Menu& bar, const MenuEdition& ed) {
  Menu* file = bar_popup(bar, "&File");
  Menu* edit = bar_popup(bar, "&Edit");
  Menu* view = bar_popup(bar, "&View");
  Menu* help = bar_popup(bar, "&Help");
  auto toolbars = [&]() { return view ? popup_at(*view, 32) : nullptr; };
  auto cmds = [](Menu* m, std::initializer_list<int> ids) {
    if (m)
      for (int id : ids) delete_menu_command(*m, id);
  };
  auto pos = [](Menu* m, std::initializer_list<int> list) {
    if (m)
      for (int p : list) delete_menu_position(*m, p);
  };
  auto toolbar_dialog_items = [&]() {
    Menu* tb = toolbars();
    pos(tb, {20});
    pos(tb, {4});
    cmds(tb, {CG_ID_VIEW_MYDIALOGBAR, CG_ID_VIEW_COLORSDLG, CG_ID_VIEW_SELECTIONDLG});
    if (ed.mvp) cmds(tb, {CG_ID_VIEW_COMPONENTDLG, CG_ID_VIEW_VIEWDLG});
    cmds(tb, {CG_ID_DIALOGTOOLBAR, CG_ID_SHOW_TOOLBAR, CG_ID_VIEW_TOOLSCVLTOOLBAR,
              CG_ID_VIEW_TOOLSMVPTOOLBAR, CG_ID_VIEW_TOOLSTOOLBAR, CG_ID_CURVESTOOLBAR,
              CG_ID_SURFACESTOOLBAR, CG_ID_COMBINETOOLBAR, CG_ID_RENDERTOOLBAR,
              CG_ID_VIEW_ORVASET_TOOLBAR});
  };

  // Every edition.
  cmds(file, {ID_FILE_CUSTOMIZE});
  cmds(toolbars(), {CG_ID_VIEW_COMPONENTDLG});

  switch (ed.edition) {
    case 1:
      pos(toolbars(), {20});
      cmds(toolbars(),
           {CG_ID_SHOW_CVL_TOOLBAR, CG_ID_VIEW_TOOLSCVLTOOLBAR, CG_ID_VIEW_TOOLSMVPTOOLBAR,
            ID_VIEW_TOOLBARS_TRANSFORMTOOLBAR, CG_ID_CURVESTOOLBAR, CG_ID_SURFACESTOOLBAR,
            CG_ID_COMBINETOOLBAR, CG_ID_RENDERTOOLBAR});
      cmds(file, {ID_ORVASET_EXPORT, ID_OPENOBJECTLIBRARY, ID_SAVEOBJECTLIBRARY});
      pos(file, {14});
      cmds(edit, {ID_EDIT_SELECTIONMODE, ID_PASTE_TO_SURFACE, ID_SURF_CREATE_ARRAY});
      pos(edit, {9});
      cmds(edit, {ID_EDIT_ADD});
      pos(edit, {20});
      toolbar_dialog_items();
      pos(view, {23, 2});
      cmds(view, {ID_VIEW_TOOLSWINDOW});
      pos(help, {1});
      cmds(help, {ID_SHOW_INSTRUCTIONS, CG_IDS_TIPOFTHEDAY, ID_SHOW_COMMAND_TIPS});
      break;
    case 3:
      cmds(toolbars(), {CG_ID_SHOW_CVL_TOOLBAR, CG_ID_VIEW_TOOLSTOOLBAR, CG_ID_VIEW_TOOLSCVLTOOLBAR,
                        CG_ID_VIEW_TOOLSMVPTOOLBAR, CG_ID_CURVESTOOLBAR, CG_ID_SURFACESTOOLBAR,
                        CG_ID_COMBINETOOLBAR});
      break;
    case 2: {
      pos(edit, {25});
      cmds(edit, {ID_EDIT_ADD});
      if (ed.mvp && view) cmds(popup_at(*view, 24), {ID_VIEW_DISPLAY_NODRAFT});
      toolbar_dialog_items();
      if (any_variant(ed)) {
        pos(file, {14});
        if (ed.mvp) cmds(file, {ID_PRINT_CURVES});
        if (!ed.sizvet) cmds(file, {ID_FILE_SEND_MAIL});
      }
      if (!ed.mvp) pos(file, {14});
      cmds(file, {ID_OPENOBJECTLIBRARY, ID_SAVEOBJECTLIBRARY});
      if (any_variant(ed)) {
        cmds(edit, {ID_EDIT_SELECTIONMODE});
        if (ed.sizvet) cmds(edit, {ID_EDIT_POLYGONSELECTION});
        if (ed.mvp) {
          pos(edit, {22, 8});
          cmds(edit, {ID_EDIT_SAVE_CLIPDATA, ID_PASTE_TO_SURFACE, ID_EDIT_MACRO_CREATE,
                      ID_EDIT_MACRO_RUN, ID_SURF_CREATE_ARRAY});
          if (view) cmds(popup_at(*view, 1), {ID_VIEWMODE_DRAW_LINE});
          pos(view, {34, 33, 23, 22, 7, 6, 5, 2});
          cmds(view, {ID_VIEWMODE_LIGHTPOS, ID_FOURVIEWS_UNIFY});
        }
        pos(help, {1});
        cmds(help, {CG_IDS_TIPOFTHEDAY, ID_HELP_CHANGES});
        if (ed.mvp) cmds(help, {ID_SHOW_HIDDEN_MSGBOXES});
      }
      if (!ed.mvp) {
        cmds(file, {ID_ORVASET_EXPORT});
        cmds(edit, {ID_EDIT_SELECTIONMODE});
        pos(view, {23, 2});
        if (!ed.sizvet) pos(help, {1});
        cmds(help, {ID_SHOW_INSTRUCTIONS, CG_IDS_TIPOFTHEDAY});
      }
      break;
    }
    case 4:
      cmds(toolbars(), {CG_ID_SHOW_CVL_TOOLBAR, CG_ID_VIEW_TOOLSTOOLBAR, CG_ID_VIEW_TOOLSCVLTOOLBAR,
                        CG_ID_VIEW_TOOLSMVPTOOLBAR});
      break;
    case 5:
      cmds(toolbars(), {CG_ID_SHOW_CVL_TOOLBAR, CG_ID_VIEW_TOOLSTOOLBAR, CG_ID_VIEW_TOOLSCVLTOOLBAR,
                        CG_ID_VIEW_TOOLSMVPTOOLBAR, CG_ID_RENDERTOOLBAR});
      break;
    default:
      break;
  }
}

// --- The edition menus -------------------------------------------------

int BuildCurveMenu(Menu& bar, int position, const MenuEdition& ed) {
  if (!c_ed45(ed)) return 0;
  return insert_popup(bar, position, "&Curve",
                      menu_from_rows(
                          {
                              P("&Create"),
                              I(2, "&Free Curve...\tCtrl+F", ID_INPUT_BSPLINE),
                              I(2, "&Polygon...", ID_INPUT_POLYGON),
                              I(2, "&N-Sided...", ID_NSIDED_POLYGON),
                              I(2, "&Circle...", ID_CURVE_CIRCLE),
                              I(2, "&Arc...", ID_CURVE_ARC),
                              I(2, "&Spiral...", ID_CURVE_SPIRAL),
                              I(2, "S&urface Spiral...", ID_CURVE_SURF_SPIRAL),
                              I(2, "&Offset...", ID_CURVE_OFFSET),
                              I(2, "Offset and &Edit...", ID_CURVE_OFFSEDIT),
                              I(1, "&Edit...\tCtrl+E", ID_EDIT_POLYGON),
                              I(1, "Image Template...", ID_VIEW_IMGTMPL),
                              S(1),
                              P("&Split/Join"),
                              I(2, "&Split in Two...", ID_CURVE_SPLITINTWO),
                              S(2),
                              I(2, "Cut Two Curves...", ID_CURVE_CUTTWO),
                              I(2, "Join &Two Curves...", ID_CURVE_JOINTWO),
                              S(2),
                              I(2, "Cut One/Set of Curves...", ID_CURVE_CUTONEALL),
                              I(2, "Cut Set of Curves", ID_CURVE_CUTALL),
                              I(2, "&Join Set of Curves", ID_CURVE_JOINALL),
                              P("&Direction"),
                              C(2, "Sho&w\tCtrl+J", ID_DIRECTION_SHOW),
                              I(2, "&Open/Close", ID_CURVE_OPENCLOSE),
                              I(2, "&Set Start Point...", ID_CURVE_REVOLVE),
                              I(2, "&Reverse Direction", ID_CURVE_CHANGEDIRECTION),
                              I(1, "&Representation...", ID_CURVE_REPRESENTATION),
                              S(1),
                              I(1, "&Pick Curves...", ID_PICK_CURVES),
                              I(1, "&New Curve Set...", ID_CURVE_CURVESET),
                              I(1, "C&hange Type...", ID_CURVES_TYPE),
                              I(1, "P&rojection...", ID_CURVE_PROJECT),
                              S(1, c_ed4_arm),
                              I(1, "&MicroScribe input...", ID_MICROSCRIBE_INPUT, c_ed4_arm),
                              I(1, "MicroScribe &workarea...", ID_MICROSCRIBE_WORKAREA, c_ed4_arm),
                              I(1, "MicroScribe settin&gs...", ID_MICROSCRIBE_SETTINGS, c_ed4_arm),
                          },
                          ed));
}

int BuildSurfaceMenu(Menu& bar, int position, const MenuEdition& ed) {
  if (!ed_in(ed, {3, 4, 5})) return 0;
  return insert_popup(bar, position, "&Surface",
                      menu_from_rows(
                          {
                              I(1, "&Primitive...", ID_CREATE_PRIMITIVE, c_ed45),
                              I(1, "E&xtrude...", ID_SURFACE_EXTRUDE, c_ed45),
                              I(1, "&Rotate...", ID_SURFACE_ROTATE, c_ed45),
                              I(1, "&Skin...", ID_SURFACE_SKIN, c_ed4),
                              I(1, "&Fit to Curves...", ID_SOLID_FITSURFACE, c_ed4),
                              I(1, "&Text Input...", ID_TRUETYPE_TEXT, c_ed45),
                              S(1, c_ed45),
                              I(1, "Bu&ild...\tCtrl+B", ID_SURFACE_BUILD, c_ed45),
                              I(1, "Sec&tion Placement...\tCtrl+W", ID_SECTION_PARAMS, c_ed45),
                              I(1, "Cr&eate Silhouette...", ID_CREATE_SILHOUETTE, c_ed45),
                              I(1, "&Apply Silhouette", ID_APPLY_SILHOUETTE, c_ed45),
                              S(1, c_ed45),
                              P("Res&hape", c_ed45),
                              I(2, "&Offset...", ID_SURFACE_OFFSET),
                              I(2, "&Extend...", ID_SURFACE_EXTEND),
                              I(2, "&Fillet...", ID_SURFACE_FILLET),
                              I(2, "&Refine...", ID_SURFACE_REFINE),
                              I(2, "&Split...", ID_SURFACE_SPLIT),
                              I(2, "&Top to Bottom", ID_SURFACE_TOP_BOTTOM),
                              I(2, "&Cross to Length", ID_SURFACE_CROSS_LENGTH),
                              P("&Normals"),
                              I(2, "&Flip\tCtrl+L", ID_SURFACE_ORIENT),
                              I(2, "&Auto-Orient", ID_SURFACE_ORIENTALL),
                              S(1),
                              I(1, "&Clean-Up...", ID_SURFACE_OPTIMIZE, c_ed4),
                              I(1, "Cop&y All", ID_COPY_SURF),
                              I(1, "Copy &Visible", ID_COPY_SURF_VIS),
                              S(1, c_ring),
                              I(1, "Rin&g CNC...", ID_RING_CNC, c_ring),
                          },
                          ed));
}

int BuildCombineMenu(Menu& bar, int position, const MenuEdition& ed) {
  if (!c_ed45(ed)) return 0;
  return insert_popup(bar, position, "Com&bine",
                      menu_from_rows(
                          {
                              I(1, "Trim &Curve/Surface...", ID_TRIMCURVESURF, c_ed4),
                              I(1, "Trim &Surface/Surface...", ID_TRIMSURFSURF),
                              I(1, "Trim Surface/&All...", ID_TRIMSURFALL),
                              I(1, "&Union All/All", ID_SURFACE_UNIONALL),
                              S(1),
                              I(1, "&Rolling Ball Blend...", ID_ROLLINGBALL),
                              I(1, "&Variable Radius Blend...", ID_TRIM_VARIABLE),
                              S(1),
                              I(1, "&Delete Trim...", ID_SURFACE_UNTRIM),
                              I(1, "&Invert Cut Part...", ID_SURFACE_INVERTCUT),
                              I(1, "&Edit Trimcurves...", ID_EDIT_TRIMCURVES),
                              I(1, "R&eshape Blend...", ID_RESHAPE_BLEND, c_ed4),
                              I(1, "Multiple Blend...", ID_MULTIPLE_BLEND),
                              S(1),
                              I(1, "Com&bine Settings...", ID_COMBINE_SETTINGS),
                          },
                          ed));
}

namespace {

// An absolute path, else empty: a printing program is never looked up
// relative to the working folder.
std::string absolute_or_empty(const std::string& text) {
  return !text.empty() && std::filesystem::path(text).is_absolute() ? text : std::string();
}

std::string joined(const std::string& folder, const char* program) {
  if (folder.empty()) return {};
  return (std::filesystem::path(folder) / program).string();
}

}  // namespace

int BuildFacetedMenu(Menu& bar, int position, const MenuEdition& ed, const ProfileLookup& lookup) {
  if (!c_ed45(ed)) return 0;
  auto query = [&](const char* key, const char* value) {
    return lookup ? absolute_or_empty(lookup(key, value)) : std::string();
  };
  ObjetStudioExePath =
      query("SOFTWARE\\Graffiti Software Industries Ltd.\\Objet Studio", "RenderEXE");
  std::string orvaset = query("SOFTWARE\\Quendle\\QuendleCorp System Software", "Orvaset Folder");
  if (orvaset.empty()) orvaset = query("SOFTWARE\\Quendle\\Orvaset Software 7.3", "Orvaset Folder");
  if (orvaset.empty()) orvaset = query("SOFTWARE\\Quendle\\Orvaset Software 7.2", "Orvaset Folder");
  OrvasetExePath = joined(orvaset, "Orvaset");
  DesignPrintExePath =
      joined(query("SOFTWARE\\Contex\\3D-Print Software", "DESIGNprint Folder"), "DESIGNprint");
  StratasysInstallDir = query("SOFTWARE\\Stratasys, Inc.\\General", "Install Directory");
  StratasysCatalystDir = StratasysInstallDir;

  return insert_popup(bar, position, "F&aceted",
                      menu_from_rows(
                          {
                              I(1, "&Triangulate...", ID_MARRANT_TRIANGULATE),
                              I(1, "&Verify...", ID_VERIFY),
                              I(1, "&Repair...", ID_REPAIR),
                              S(1),
                              I(1, "Ed&it Triangles ...", ID_EDIT_TRIANGLES_DELETE),
                              I(1, "Fill &Gap\tCtrl+I", ID_FILL_GAP),
                              I(1, "&Extrude Gap...", ID_DROP_GAP, c_ed4),
                              S(1),
                              I(1, "S&plit...", ID_CURVE_CUTTER),
                              I(1, "&Boolean...", ID_BOOLEAN),
                              I(1, "&Multiple Join...", ID_BOOLEAN_MULTIPLE),
                              I(1, "&Offset...", ID_OFFSET, c_ed4),
                              I(1, "S&hell...", ID_SHELL, c_ed4),
                              I(1, "R&efine", ID_REFINE),
                              I(1, "Re&duce...", ID_REDUCE_TRIANGLES),
                              I(1, "Red&uce File...", ID_REDUCE_STL_FILE, c_ed5),
                              S(1),
                              I(1, "Sli&ces...", ID_SLICE_GENERATE),
                              I(1, "&Mark Support...", ID_SUPPORT_MARK),
                              S(1),
                              I(1, "From i&mage...", ID_IMAGETOTR),
                              S(1, c_objet),
                              I(1, "&Objet Studio", ID_PLATFORM_OBJETSTUDIO, c_objet),
                              S(1, c_orvaset),
                              I(1, "&Orvaset", ID_PLATFORM_ORVASET, c_orvaset),
                              S(1, c_design),
                              I(1, "&DESIGNprint", ID_PLATFORM_CONTEX, c_design),
                              S(1, c_stratasys),
                              I(1, "Stratasys Insight", ID_PLATFORM_INSIGHT, c_insight),
                              I(1, "Stratasys Catalyst", ID_PLATFORM_INSIGHT, c_catalyst),
                              S(1),
                              I(1, "Batch Process...", ID_RP_BATCH_PROCESS),
                              S(1, c_groove),
                              I(1, "Groove Measure...", ID_GROOVE_MEASURE, c_groove),
                              I(1, "STL Chop...", ID_STL_CHOP, c_groove),
                              S(1),
                              I(1, "Faceted &Settings...", ID_EDIT_FA_PREFERENCES),
                          },
                          ed));
}

int BuildDimensionsMenu(Menu& bar, int position, const MenuEdition& ed) {
  return insert_popup(bar, position, "&Dimensions",
                      menu_from_rows(
                          {
                              I(1, "&Point Value...", ID_POPUP_DIMENS_POINT),
                              I(1, "&Distance...", ID_POPUP_DIMENS_DIST),
                              I(1, "&Angle...", ID_POPUP_DIMENS_ANGLE),
                              I(1, "&Radius...", ID_POPUP_DIMENS_RADIUS),
                              I(1, "&Volume...", ID_DIMENSIONS_VOLUME),
                              S(1),
                              P("&2D Drawing...", c_no_variant),
                              I(2, "&Generate", ID_2D_DRAWING),
                              I(2, "&Open", ID_2D_DRAWING_OPEN),
                              I(1, "&2D Settings...", ID_2D_DRAWING_SETTINGS, c_no_variant),
                              S(1, c_no_variant),
                              I(1, "&Mark-up...", ID_POPUP_DIMENSIONING),
                              P("&Object Info..."),
                              I(2, "&Show", ID_POPUP_DIMENS_MODELINFO),
                              I(2, "&Copy to Clipboard", ID_DIMENS_EXPORTMINFO),
                              S(1),
                              P("&Status"),
                              C(2, "&Mark-ups on/off", ID_DIMENSIONS_SHOWANNOTATIONS),
                              I(2, "&Delete Mark-ups", ID_DIMENSIONS_DELETEANNOTATIONS),
                          },
                          ed));
}

int BuildTransformMenu(Menu& bar, int position, const MenuEdition& ed) {
  if (!ed_in(ed, {2, 3, 4, 5})) return 0;
  return insert_popup(bar, position, "&Transform",
                      menu_from_rows(
                          {
                              P("&Move"),
                              I(2, "&Interactive...\tF9", ID_TRANS_MOVE_INTER),
                              I(2, "&Numeric...\tCtrl+F9", ID_TRANS_MOVE_EDITPT),
                              S(2),
                              I(2, "To &Origin", ID_TRANS_MOVE_TO_ORIGIN),
                              I(2, "&Point-to-Point...", ID_TRANS_MOVE_PTTOPT, c_no_mvp),
                              I(2, "In &User Plane...", ID_TRANS_MOVE_USERPLANE, c_no_mvp),
                              P("&Rotate"),
                              I(2, "&Interactive...\tF11", ID_TRANS_ROTATE_INTER),
                              I(2, "&Numeric...\tCtrl+F11", ID_TRANS_ROTATE_NUMERIC),
                              S(2, c_no_mvp),
                              I(2, "&Triangle-to-Plane...", ID_TRANS_ROTATE_FACET, c_no_mvp),
                              I(2, "&Plane-to-Plane...", ID_TRANS_ROTATE_TRIANG, c_no_mvp),
                              P("&Scale"),
                              I(2, "&Interactive...\tF10", ID_TRANS_SCALE_INTER),
                              I(2, "&Numeric...\tCtrl+F10", ID_TRANS_SCALE_NUMERIC),
                              S(2, c_no_mvp),
                              I(2, "&MM to Inches", ID_TRANS_SCALE_MMTOINCH, c_no_mvp),
                              I(2, "In&ches to MM", ID_TRANS_SCALE_INCHTOMM, c_no_mvp),
                              I(2, "Convert Unit...", ID_TRANS_SCALE_CONVERTUNIT, c_no_mvp),
                              I(2, "&Volume...", ID_TRANS_SCALE_VOLUME, c_scale_volume),
                              P("M&irror"),
                              I(2, "&Interactive...", ID_TRANS_MIRROR_INTER),
                              I(2, "&Numeric...\tCtrl+M", ID_TRANS_MIRROR_NUMERIC),
                              S(1),
                              P("Fi&x Point"),
                              C(2, "&Show Fix Point", ID_TRANS_FIXP_SHOW),
                              S(2),
                              I(2, "&Interactive...\tF12", ID_TRANS_FIXP_INTER),
                              I(2, "&Numeric...\tAlt+F12", ID_TRANS_FIXP_NUMERIC),
                              I(2, "To &origin\tAlt+F12", ID_TRANS_FIXP_TO_ORIGIN),
                              S(2, c_no_mvp),
                              I(2, "&Copy", ID_TRANS_FIXP_COPY, c_no_mvp),
                              I(2, "&Paste", ID_TRANS_FIXP_PASTE, c_no_mvp),
                              C(2, "&Freeze", ID_TRANS_FIXP_FREEZE, c_no_mvp),
                              P("&User Plane", c_no_mvp),
                              I(2, "to &Points...", ID_TRANS_REFPL_POINTS),
                              I(2, "to &Triangle...", ID_TRANS_REFPL_TRIANGLE),
                              I(2, "to &Viewing Plane", ID_TRANS_REFPL_VIEW),
                              S(1, c_no_mvp),
                              I(1, "&Duplicate\tCtrl+D", ID_TRANS_DUPLICATE, c_no_mvp),
                              I(1, "R&epeat Trans\tCtrl+R", ID_TRANS_REPEAT, c_no_mvp),
                              I(1, "&Paste to Surface...\tCtrl+G", ID_PASTE_TO_SURFACE, c_ed3),
                              S(1, c_ed4),
                              P("De&form", c_ed45),
                              I(2, "&Bend...", ID_SURFACE_BEND),
                              I(2, "&Taper...", ID_SURFACE_TAPER),
                              I(2, "T&wist...", ID_SURFACE_TWIST),
                              I(2, "&Stretch...", ID_SURFACE_STRETCH),
                              I(2, "B&end Numeric...", ID_SURFACE_BEND_NUMERIC),
                              I(2, "T&aper Numeric...", ID_SURFACE_TAPER_NUMERIC),
                              I(2, "Tw&ist Numeric...", ID_SURFACE_TWIST_NUMERIC),
                              I(2, "Stret&ch Numeric...", ID_SURFACE_STRETCH_NUMERIC),
                              I(1, "Pr&oject to Surface...", ID_PROJECT_SURFACE, c_ed4),
                              I(1, "&Paste to Surface...\tCtrl+G", ID_PASTE_TO_SURFACE, c_ed4),
                              I(1, "Paste along &Curve...\tCtrl+G", ID_TRANSFORM_SPACECURVE, c_ed4),
                          },
                          ed));
}

int BuildJewelryMenu(Menu& bar, int position, const MenuEdition& ed) {
  if (!ed_in(ed, {3, 4}) || !ed.jewelry) return 0;
  return insert_popup(bar, position, "&Jewelry",
                      menu_from_rows(
                          {
                              I(1, "&Build...", ID_JEWELRY_BUILD),
                              I(1, "&Order...", ID_JEWELRY_ORDER),
                              S(1),
                              I(1, "&Save...", ID_JEWELRY_SAVE),
                              I(1, "&Delete...", ID_JEWELRY_DELETE),
                              S(1),
                              I(1, "Jewelry Start...", ID_JEWELRY_START),
                              I(1, "Jewelry Shank...", ID_JEWELRY_SHANK),
                              I(1, "Jewelry Setting...", ID_JEWELRY_SETTING),
                              I(1, "Jewelry Stone...", ID_JEWELRY_STONE),
                              I(1, "Jewelry Other...", ID_JEWELRY_OTHER),
                              I(1, "Jewelry Finish...", ID_JEWELRY_FINISH),
                          },
                          ed));
}

int BuildCreateGeometryMenu(Menu& bar, int position, const MenuEdition& ed) {
  if (!c_ed2(ed) || ed.sizvet || ed.prinzo) return 0;
  return insert_popup(
      bar, position, "Create &Geometry",
      menu_from_rows(
          {
              I(1, "&New Shell\tCtrl+T", ID_EDIT_ADD, c_no_mvp),
              S(1, c_no_mvp),
              I(1, "Plane", ID_MARRANT_PLANE),
              I(1, "Box", ID_MARRANT_BOX),
              I(1, "Sphere", ID_MARRANT_SPHERE),
              I(1, "Cylinder", ID_MARRANT_CYLINDER),
              I(1, "Cone", ID_MARRANT_CONE),
              I(1, "Torus", ID_MARRANT_TORUS),
              S(1),
              I(1, "Create 3D Text...", ID_TRUETYPE_TEXT),
              S(1),
              P("&Curve Input"),
              I(2, "&Polygon...", ID_INPUT_POLYGON),
              I(2, "&N-Sided...", ID_NSIDED_POLYGON),
              S(2),
              I(2, "&Free Curve..\tCtrl+F", ID_INPUT_BSPLINE),
              I(2, "&Circle...", ID_CURVE_CIRCLE),
              I(1, "Curve &Edit...\tCtrl+E", ID_EDIT_POLYGON_CVL),
              S(1),
              I(1, "Pic&k Curves...", ID_PICK_CURVES_CVL, c_no_mvp),
              P("Curve &Direction", c_no_mvp),
              I(2, "&Open/Close", ID_CURVE_OPENCLOSE),
              I(2, "&Set Start Point...", ID_CURVE_REVOLVE),
              I(2, "&Reverse Direction", ID_CURVE_CHANGEDIRECTION),
              P("Curve C&ombine", c_no_mvp),
              I(2, "&Split in Two...", ID_CURVE_SPLITINTWO),
              S(2),
              I(2, "Cut Two Curves...", ID_CURVE_CUTTWO),
              I(2, "Joint &Two Curves...", ID_CURVE_JOINTWO),
              S(2),
              I(2, "Cut One/Set of Curves...", ID_CURVE_CUTONEALL),
              I(2, "Cut Set of Curves", ID_CURVE_CUTALL),
              I(2, "Join Set of Curves", ID_CURVE_JOINALL),
              I(1, "Cur&ve Representation...", ID_CURVE_REPRESENTATION_CVL, c_no_mvp),
              S(1, c_no_mvp),
              P("&Extrude Surface"),
              I(2, "from &Gap...", ID_DROP_GAP),
              I(2, "from &Curve...", ID_SURFACE_EXTRUDE_CVL),
              I(2, "from &Surface...", ID_EXTRUDE_ICSURF),
              P("&Rotate Surface"),
              I(2, "from &Curve...", ID_SURFACE_ROTATE_CVL),
              I(1, "Fit to C&urves...", ID_SOLID_FITSURFACE, c_no_mvp),
              I(1, "S&kin Surface...", ID_SURFACE_SKIN_CVL, c_no_mvp),
              I(1, "ST&L Surface...", ID_SURFACE_STL, c_no_mvp),
              I(1, "From i&mage...", ID_IMAGETOTR, c_no_mvp),
              S(1, c_no_mvp),
              I(1, "Cop&y All", ID_COPY_SURF, c_no_mvp),
          },
          ed));
}

int BuildModifySurfacesMenu(Menu& bar, int position, const MenuEdition& ed) {
  if (!c_ed2(ed) || ed.sizvet) return 0;
  return insert_popup(bar, position, "Modify S&urfaces",
                      menu_from_rows(
                          {
                              I(1, "Verify Surfaces...", ID_VERIFY),
                              I(1, "Triangulate...", ID_TRIANGULATE),
                              S(1, c_no_mvp),
                              P("Surface &Normals", c_no_mvp),
                              I(2, "&Flip\tCtrl+L", ID_SURFACE_ORIENT),
                              I(2, "&Auto-Orient", ID_SURFACE_ORIENTALL),
                              P("Surface &Trim", c_no_mvp),
                              I(2, "Trim &Curve/Surface...", ID_TRIMCURVESURF),
                              I(2, "Trim &Surface/Surface...", ID_TRIMSURFSURF),
                              I(2, "Trim Surface/&All...", ID_TRIMSURFALL),
                              I(2, "&Union All/All", ID_SURFACE_UNIONALL),
                              S(2),
                              I(2, "&Delete Trim..", ID_SURFACE_UNTRIM),
                              I(2, "&Invert Cut Part...", ID_SURFACE_INVERTCUT),
                              I(2, "&Edit Trimcurves...", ID_EDIT_TRIMCURVES),
                              I(2, "&Fix Touching...", ID_SURFACE_TOUCHING_TRIMS),
                              I(2, "Show Triangular", ID_SURFACE_TRIANGULAR),
                              I(1, "Surface R&efine...", ID_SURFACE_REFINE_CVL, c_no_mvp),
                          },
                          ed));
}

int BuildRenderMenu(Menu& bar, int position, const MenuEdition& ed) {
  if (!ed_in(ed, {3, 4})) return 0;
  return insert_popup(bar, position, "&Render",
                      menu_from_rows(
                          {
                              C(1, "&Render mode", ID_RENDER_MODE),
                              S(1),
                              I(1, "S&cene Edit...", ID_SCENEEDIT),
                              S(1),
                              I(1, "Define &Materials...", ID_MODEL_PROPERTIES),
                              I(1, "Define &Lights...", ID_LIGHT_PROPERTIES),
                              I(1, "Define &Textures...", ID_TEXTURE_PROPERTIES),
                              I(1, "Define &Scene...", ID_SCENE_PROPERTIES),
                              I(1, "R&aylune settings...", ID_RENDER_RAYLUNESETTINGS),
                              S(1),
                              P("&Bounding surface"),
                              I(2, "&Define", ID_BOUND_OBJ_DEFINE),
                              I(2, "&Assign", ID_BOUND_OBJ_ASSIGN),
                              I(2, "&Find", ID_BOUND_OBJ_FIND),
                              I(1, "&Delete Textures", ID_TEXTURES_DELETE),
                              S(1),
                              I(1, "&Raylune...", ID_RENDER_RAYLUNE),
                              S(1),
                              I(1, "&VR Export...", ID_VRDIALOG),
                          },
                          ed));
}

int BuildFixModelMenu(Menu& bar, int position, const MenuEdition& ed) {
  if (!ed_in(ed, {1, 2})) return 0;
  return insert_popup(bar, position, "&Fix Model",
                      menu_from_rows(
                          {
                              I(1, "&Verify...", ID_VERIFY, c_ed1),
                              I(1, "&Flip\tCtrl+L", ID_SURFACE_ORIENT, c_ed1),
                              I(1, "Auto-&Orient", ID_SURFACE_ORIENTALL, c_ed1),
                              I(1, "Verify Shells...", ID_VERIFY, c_ed2),
                              I(1, "Repair Shells...", ID_REPAIR, c_ed2),
                              I(1, "Remove Self-intersections...", ID_SOLID_REMOVESELF, c_ed2),
                              S(1, c_ed2),
                              C(1, "Locate Errors", ID_LOCATEERRORS_ACTIVE, c_ed2),
                              I(1, "Edit &Triangles...", ID_EDIT_TRIANGLES_DELETE, c_ed2),
                              I(1, "&Fill Gaps\tCtrl+I", ID_FILL_GAP, c_ed2),
                              I(1, "&Join Gaps...", ID_SOLID_JOINGAPS, c_ed2),
                              S(1, c_ed2),
                              I(1, "Fix Normals Automatically", ID_FIXNORMALS_AUTO, c_ed2),
                              I(1, "Flip Selected Normals", ID_FLIPSELECTIONNORMALS, c_ed2),
                              I(1, "Flip Triangle Normals", ID_FIXNORMALS_BYTRIANGLE, c_ed2),
                              I(1, "Check Thin Walls...", ID_FIXMODEL_CHECKTHINWALLS, c_ed2),
                              S(1, c_ed2),
                              P("Delete Errors", c_ed2),
                              I(2, "Duplicate Triangles", ID_DEL_STL_DUPL),
                              I(2, "Overlapping Triangles", ID_DEL_STL_OLAPS),
                              I(2, "Intersecting Triangles", ID_DEL_STL_INTERS),
                              I(2, "Multi Edge Triangles", ID_DEL_STL_3EDGE),
                              I(2, "Inverted Triangles", ID_DEL_STL_INV_NRM),
                              I(2, "All Error Triangles", ID_DEL_STL_ALL),
                          },
                          ed));
}

int BuildModifyFacetedMenu(Menu& bar, int position, const MenuEdition& ed) {
  if (!c_ed2(ed) || ed.sizvet) return 0;
  return insert_popup(bar, position, "&Modify Faceted",
                      menu_from_rows(
                          {
                              I(1, "&Boolean...", ID_BOOLEAN, c_no_mvp),
                              I(1, "&Multiple Join...", ID_BOOLEAN_MULTIPLE, c_no_mvp),
                              S(1, c_no_mvp),
                              I(1, "Reduce...", ID_REDUCE_TRIANGLES),
                              I(1, "Refine...", ID_REFINE, c_no_mvp),
                              S(1, c_no_mvp),
                              I(1, "Reduce File...", ID_REDUCE_STL_FILE, c_no_mvp),
                              S(1, c_no_mvp),
                              I(1, "&Check Draft Angle...", ID_PARTING, c_no_mvp),
                              I(1, "Split at &Parting Line...", ID_MOLD_SPLIT, c_no_mvp),
                          },
                          ed));
}

int BuildColorAndTextureMenu(Menu& bar, int position, const MenuEdition& ed) {
  if (!c_ed2(ed) || ed.sizvet) return 0;
  return insert_popup(bar, position, "Color and Texture",
                      menu_from_rows(
                          {
                              P("Edit Surfaces"),
                              I(2, "Show Edge Lines", ID_EDITSURFACES_AUTOEDGELINEDETECTION),
                              I(2, "Pick Edge Line", ID_EDITSURFACES_PICKEDGELINE),
                              I(2, "Add Edge Line", ID_EDITSURFACES_ADDEDGELINE),
                              I(2, "Add Edge Line Segment", ID_EDITSURFACES_ADD_EDGEL_SEG),
                              I(2, "Delete Edge Line", ID_EDITSURFACES_DELETEEDGELINE),
                              I(2, "Delete Edge Line Segment", ID_EDITSURFACES_DELETE_EDGEL_SEG),
                              I(2, "Split Edge Line", ID_EDITSURFACES_SPLITEDGELINE),
                              I(2, "Merge Edge Line", ID_EDITSURFACES_MERGEEDGELINE),
                              I(2, "Sketch Edge Line", ID_EDITSURFACES_SKETCHEDGELINE),
                              P("Paint"),
                              I(2, "Part", ID_PAINT_PART),
                              I(2, "Shell", ID_PAINT_SHELL),
                              I(2, "Surface", ID_PAINT_SURFACE),
                              I(2, "Triangle", ID_PAINT_TRIANGLE),
                              I(2, "Paint by Color", ID_PAINT_PAINTBYCOLOR),
                              P("Texture/Annotation"),
                              I(2, "Apply Text", ID_TEXTURE_APPLYTEXT),
                              I(2, "Apply Template", ID_TEXTURE_APPLYTEMPLATE),
                              I(2, "Apply Arrow", ID_TEXTURE_APPLYARROW),
                              I(2, "Apply Circle", ID_TEXTURE_APPLYCIRCLE),
                              I(2, "Apply Texture Map", ID_TEXTURE_APPLYTEXTUREMAP),
                              S(2),
                              I(2, "Replace Texture", ID_TEXTURE_REPLACETEXTURE),
                              I(2, "Delete Texture", ID_TEXTURE_DELETETEXTURE),
                              S(2),
                              I(2, "Circle Options", ID_TEXTURE_CIRCLEOPTIONS),
                              I(2, "Arrow Options", ID_TEXTURE_ARROWOPTIONS),
                          },
                          ed));
}

int BuildPrintPreparationMenu(Menu& bar, int position, const MenuEdition& ed) {
  if (!c_ed2(ed)) return 0;
  return insert_popup(bar, position, "&Print Preparation",
                      menu_from_rows(
                          {
                              I(1, "S&plit...", ID_CURVE_CUTTER),
                              I(1, "&Connect...", ID_CONNECT_MODELS),
                              S(1, c_no_siz_prinzo),
                              I(1, "Hollow...", ID_SHELL, c_no_siz_prinzo),
                              I(1, "&Drain Hole...", ID_DRAIN_HOLE, c_no_siz_prinzo),
                              I(1, "Offset...", ID_OFFSET, c_no_siz_prinzo),
                              S(1, c_no_mvp),
                              I(1, "&Platforms...", ID_PLATFORM_ADD, c_no_mvp),
                              P("&Move to Platform", c_no_mvp),
                              I(2, "Move &Position", ID_MOVE_POSITIVE),
                              I(2, "Move &Center", ID_MOVE_CENTER),
                              I(2, "Move &Level", ID_MOVE_LEVEL),
                              I(1, "&Z-compensate...", ID_STL_ZCOMPEN, c_no_variant),
                              S(1, c_no_variant),
                              P("S&upports", c_no_variant),
                              I(2, "&Hatch Support...", ID_SUPPORTS_GENERATE),
                              I(2, "&Volume Support...", ID_VOLUME_SUPPORT),
                              I(2, "Curve Support...", ID_FFCURVE_SUPPORT),
                              I(2, "&Mark Support...", ID_SUPPORT_MARK),
                              S(2),
                              I(2, "Support &Settings...", ID_SUPPORTS_SETTINGS),
                              S(1, c_no_variant),
                              I(1, "Sli&ces...", ID_SLICE_GENERATE, c_no_variant),
                              I(1, "&Fix slices...", ID_SLICE_FIX, c_no_variant),
                          },
                          ed));
}

Menu build_main_menu(const MenuEdition& ed, const ProfileLookup& lookup) {
  Menu bar = menu_template();
  prune_menu_template(bar, ed);
  int pos = 3;
  pos += BuildCurveMenu(bar, pos, ed);
  pos += BuildSurfaceMenu(bar, pos, ed);
  pos += BuildCombineMenu(bar, pos, ed);
  pos += BuildFacetedMenu(bar, pos, ed, lookup);
  pos += BuildDimensionsMenu(bar, pos, ed);
  pos += BuildTransformMenu(bar, pos, ed);
  pos += BuildJewelryMenu(bar, pos, ed);
  if (!ed.sizvet && !ed.prinzo) {
    pos += BuildCreateGeometryMenu(bar, pos, ed);
    pos += BuildModifySurfacesMenu(bar, pos, ed);
  }
  pos += BuildRenderMenu(bar, pos, ed);
  pos += BuildFixModelMenu(bar, pos, ed);
  pos += BuildModifyFacetedMenu(bar, pos, ed);
  pos += BuildColorAndTextureMenu(bar, pos, ed);
  BuildPrintPreparationMenu(bar, pos, ed);
  return bar;
}

// --- Menu paths ------------------------------------------------------------

namespace {

// The caption as a path part: up to a tab that is not its first character,
// without its first "&".
std::string path_caption(std::string text) {
  if (text.size() > 999) text.resize(999);
  if (const std::size_t tab = text.find('\t'); tab != std::string::npos && tab > 0)
    text.resize(tab);
  if (const std::size_t amp = text.find('&'); amp != std::string::npos) text.erase(amp, 1);
  return text;
}

}  // namespace

int FindMenuPath(const Menu& menu, int id, int level, std::array<int, 5>& positions,
                 std::array<std::string, 4>& paths) {
  if (level < 0 || level > 3) return -1;
  const auto L = static_cast<std::size_t>(level);
  for (std::size_t p = 0; p < menu.size(); ++p) {
    positions[L] = static_cast<int>(p);
    const MenuEntry& e = menu[p];
    const std::string caption = path_caption(e.text);
    paths[L] = level == 0 ? caption : paths[L - 1] + "->" + caption;
    if (e.kind == K::kSubmenu) {
      const int found = FindMenuPath(e.sub, id, level + 1, positions, paths);
      if (found != -1) return found;
    } else if (e.kind != K::kSeparator && e.id == id) {
      return level;
    }
  }
  return -1;
}

std::string GetCommandMenuPath(const Menu& bar, int id) {
  std::array<int, 5> positions{-1, -1, -1, -1, -1};
  std::array<std::string, 4> paths;
  const int level = FindMenuPath(bar, id, 0, positions, paths);
  if (level != -1) return paths[static_cast<std::size_t>(level)];
  return GetLangString(id, 3);
}

// --- Captions ----------------------------------------------------------------

std::string menu_caption_to_key(const std::string& caption) {
  std::string key = caption;
  if (const std::size_t amp = key.find('&'); amp != std::string::npos) key.erase(amp, 1);
  for (char& c : key)
    if (c == '.' || c == ' ' || c == '/') c = '_';
  return key;
}

std::vector<PopupPosition>& PopupPositionList() {
  static std::vector<PopupPosition> list;
  return list;
}

void TranslateMenuCommands(Menu& bar, const CLanguageStrings& strings) {
  std::set<int32_t> done;
  for (const BuiltinText& t : builtin_menu_texts()) {
    if (!done.insert(t.id).second) continue;
    const LangRow* row = strings.FindMenuRow(t.id);
    // A language file that gives a command its default text (the English
    // one) leaves every menu's own text for it, such as "Create 3D Text...".
    if (!row || !row->translated || row->translated_text == row->default_text) continue;
    if (MenuEntry* e = find_command(bar, t.id)) e->text = row->translated_text;
  }
}

namespace {

void walk_popup_captions(Menu& menu, int depth, std::array<int, 4>& path, int record,
                         const CLanguageStrings& strings) {
  if (depth < 0 || depth > 3) return;
  const auto D = static_cast<std::size_t>(depth);
  for (std::size_t i = 0; i < menu.size(); ++i) {
    path[D] = static_cast<int>(i);
    MenuEntry& e = menu[i];
    if (e.kind != K::kSubmenu) continue;
    if (record) {
      PopupPosition rec;
      rec.key = "MENU_" + menu_caption_to_key(e.text);
      for (std::size_t l = 0; l <= D; ++l) rec.path[l] = path[l];
      PopupPositionList().push_back(std::move(rec));
    } else {
      for (const PopupPosition& rec : PopupPositionList()) {
        bool same = true;
        for (std::size_t l = 0; l <= D; ++l) same = same && rec.path[l] == path[l];
        if (!same) continue;
        if (const LangRow* row = strings.FindMenuRowByKey(rec.key)) e.text = row->text();
        break;
      }
    }
    walk_popup_captions(e.sub, depth + 1, path, record, strings);
  }
  path[D] = -1;
}

}  // namespace

void TranslatePopupCaptions(Menu& bar, int record, const CLanguageStrings& strings) {
  if (record) PopupPositionList().clear();
  std::array<int, 4> path{-1, -1, -1, -1};
  walk_popup_captions(bar, 0, path, record, strings);
  if (record) PopupPositionsRecorded = 1;
}

void UpdateShortcutLabels(Menu& bar) {
  for (MenuEntry& e : bar) {
    if (e.kind == K::kSubmenu) {
      UpdateShortcutLabels(e.sub);
      continue;
    }
    if (e.kind == K::kSeparator || e.id < 0 || e.text.empty()) continue;
    std::string text = e.text;
    if (const std::size_t tab = text.find('\t'); tab != std::string::npos) text.resize(tab);
    std::string label;
    if (GetShortcutLabel(e.id, label)) text += "\t" + label;
    e.text = std::move(text);
  }
}

// --- The frame's menu bar --------------------------------------------------

namespace {

Menu g_main_menu;
wxFrame* g_menu_frame = nullptr;
std::set<int> g_handled;

constexpr int kHighCommands = 0xE000;
constexpr int kHighItems = 0x7000;
constexpr int kHighCount = 0x0FFF;  // item ids stay below 0x7fff

// Hands a menu event of a relayed item to its command.
void relay_menu_event(wxCommandEvent& event) {
  const int command = menu_command_id(event.GetId());
  if (command == event.GetId() || !g_menu_frame) {
    event.Skip();
    return;
  }
  wxCommandEvent relayed(event);
  relayed.SetId(command);
  g_menu_frame->ProcessWindowEvent(relayed);
}

// Asks the command's update handlers for a relayed item and gives the item
// their answer.
void relay_update_event(wxUpdateUIEvent& event) {
  const int command = menu_command_id(event.GetId());
  if (command == event.GetId() || !g_menu_frame) {
    event.Skip();
    return;
  }
  wxUpdateUIEvent relayed(command);
  relayed.SetEventObject(event.GetEventObject());
  if (!g_menu_frame->ProcessWindowEvent(relayed)) {
    event.Skip();
    return;
  }
  if (relayed.GetSetEnabled()) event.Enable(relayed.GetEnabled());
  if (relayed.GetSetChecked()) event.Check(relayed.GetChecked());
  if (relayed.GetSetText()) event.SetText(relayed.GetText());
  if (relayed.GetSetShown()) event.Show(relayed.GetShown());
}

wxMenu* make_menu(const Menu& menu) {
  auto* m = new wxMenu;
  for (const MenuEntry& e : menu) {
    switch (e.kind) {
      case K::kSeparator:
        m->AppendSeparator();
        break;
      case K::kSubmenu:
        m->AppendSubMenu(make_menu(e.sub), wxString::FromUTF8(e.text));
        break;
      case K::kCheck: {
        wxMenuItem* it = m->AppendCheckItem(menu_item_id(e.id), wxString::FromUTF8(e.text));
        it->Check(e.checked);
        if (e.grayed) it->Enable(false);
        break;
      }
      case K::kCommand: {
        wxMenuItem* it = m->Append(menu_item_id(e.id), wxString::FromUTF8(e.text));
        if (e.grayed) it->Enable(false);
        break;
      }
    }
  }
  return m;
}

// Gives the toolkit's menu the tree's texts, item by item; items the tree
// does not have (the recent files) keep theirs.
void sync_texts(wxMenu* menu, const Menu& tree) {
  if (!menu) return;
  const std::size_t n = std::min(menu->GetMenuItemCount(), tree.size());
  for (std::size_t i = 0; i < n; ++i) {
    wxMenuItem* it = menu->FindItemByPosition(i);
    const MenuEntry& e = tree[i];
    if (!it || e.kind == K::kSeparator) continue;
    if (e.kind != K::kSubmenu && it->GetId() != menu_item_id(e.id)) continue;
    const wxString text = wxString::FromUTF8(e.text);
    if (it->GetItemLabel() != text) it->SetItemLabel(text);
    if (e.kind == K::kSubmenu) sync_texts(it->GetSubMenu(), e.sub);
  }
}

void sync_frame_menu() {
  if (!g_menu_frame) return;
  wxMenuBar* bar = g_menu_frame->GetMenuBar();
  if (!bar) return;
  const std::size_t n = std::min(bar->GetMenuCount(), g_main_menu.size());
  for (std::size_t i = 0; i < n; ++i) {
    const wxString text = wxString::FromUTF8(g_main_menu[i].text);
    if (bar->GetMenuLabel(i) != text) bar->SetMenuLabel(i, text);
    sync_texts(bar->GetMenu(i), g_main_menu[i].sub);
  }
}

namespace {

// The name a command is listed by: its menu path; for a command outside the
// menus its menu caption without the mnemonic "&", else the short form of
// its command text (after the line end), else empty.
std::string command_list_name(int id) {
  std::array<int, 5> positions{-1, -1, -1, -1, -1};
  std::array<std::string, 4> paths;
  const int level = FindMenuPath(g_main_menu, id, 0, positions, paths);
  if (level != -1) return paths[static_cast<std::size_t>(level)];
  std::string name = path_caption(GetLangString(id, 3));
  if (name.empty()) {
    name = GetLangString(id, 2);
    if (const std::size_t nl = name.rfind('\n'); nl != std::string::npos) name.erase(0, nl + 1);
  }
  return name;
}

}  // namespace

void store_menu_paths() {
  for (const CommandTableRow& r : command_table()) set_command_menu_path(r.id, command_list_name(r.id));
  RefreshShortcutDescriptions();
}

void translate_main_menu(int record) {
  CLanguageStrings& strings = language_strings();
  TranslateMenuCommands(g_main_menu, strings);
  if (record) TranslatePopupCaptions(g_main_menu, 1, strings);
  TranslatePopupCaptions(g_main_menu, 0, strings);
}

// Disables a menu item whose command nobody handles; reached only when no
// update handler took the event. A submenu's item has no command: its own
// items are asked.
void on_unhandled_update(wxUpdateUIEvent& event) {
  wxObject* source = event.GetEventObject();
  auto* menu = source && source->IsKindOf(wxCLASSINFO(wxMenu)) ? static_cast<wxMenu*>(source) : nullptr;
  const wxMenuItem* item = menu ? menu->FindItem(event.GetId()) : nullptr;
  if (!menu || (item && item->IsSubMenu()) || has_command_handler(menu_command_id(event.GetId()))) {
    event.Skip();
    return;
  }
  event.Enable(false);
}

}  // namespace

wxMenuBar* make_menu_bar(const Menu& bar) {
  auto* mb = new wxMenuBar;
  for (const MenuEntry& e : bar)
    if (e.kind == K::kSubmenu) mb->Append(make_menu(e.sub), wxString::FromUTF8(e.text));
  return mb;
}

void install_main_menu(wxFrame* frame) {
  g_menu_frame = frame;
  g_main_menu = build_main_menu(
      current_menu_edition(),
      [](const std::string& k, const std::string& v) { return QueryRegistryValue(k, v); });
  translate_main_menu(1);
  UpdateShortcutLabels(g_main_menu);
  frame->SetMenuBar(make_menu_bar(g_main_menu));
  store_menu_paths();

  note_command_handler(ID_APP_EXIT);
  for (const int id : {ID_HELP_FINDER, ID_DEFAULT_HELP, ID_HELP, ID_CONTEXT_HELP}) {
    frame->Bind(
        wxEVT_MENU, [](wxCommandEvent&) { OpenHelpTopic(); }, id);
    note_command_handler(id);
  }
  frame->Bind(wxEVT_MENU, [](wxCommandEvent&) { OpenHelpPage("whats_new"); }, ID_HELP_CHANGES);
  note_command_handler(ID_HELP_CHANGES);
  frame->Bind(wxEVT_MENU, &relay_menu_event, kHighItems, kHighItems + kHighCount - 1);
  frame->Bind(wxEVT_UPDATE_UI, &relay_update_event, kHighItems, kHighItems + kHighCount - 1);
  if (wxTheApp) {
    wxTheApp->Unbind(wxEVT_UPDATE_UI, &on_unhandled_update);
    wxTheApp->Bind(wxEVT_UPDATE_UI, &on_unhandled_update);
  }
}

void main_menu_language_changed() {
  translate_main_menu(!PopupPositionsRecorded);
  UpdateShortcutLabels(g_main_menu);
  sync_frame_menu();
  store_menu_paths();
}

void main_menu_shortcuts_changed() {
  UpdateShortcutLabels(g_main_menu);
  sync_frame_menu();
}

const Menu& main_menu() { return g_main_menu; }

std::string main_menu_command_text(int id) {
  const MenuEntry* e = find_command(g_main_menu, id);
  return e ? e->text : std::string();
}

int menu_item_id(int command_id) {
  if (command_id >= kHighCommands && command_id < kHighCommands + kHighCount)
    return command_id - kHighCommands + kHighItems;
  return command_id;
}

int menu_command_id(int item_id) {
  if (item_id >= kHighItems && item_id < kHighItems + kHighCount)
    return item_id - kHighItems + kHighCommands;
  return item_id;
}

RecentFileHistory::RecentFileHistory(size_t max_files)
    : wxFileHistory(max_files, menu_item_id(ID_FILE_MRU_FILE1)) {
  SetMenuPathStyle(wxFH_PATH_SHOW_ALWAYS);
}

void RecentFileHistory::UseMenu(wxMenu* menu) {
  wxFileHistory::UseMenu(menu);
  // The menu still holds the template's placeholder; the entries come after.
  ShowPlaceholder(GetCount() == 0);
}

void RecentFileHistory::AddFileToHistory(const wxString& file) {
  // The placeholder goes first: the files then start the menu. It shares the
  // first entry's id, so it is only there while the list is empty.
  if (GetCount() == 0) ShowPlaceholder(false);
  wxFileHistory::AddFileToHistory(file);
}

void RecentFileHistory::RemoveFileFromHistory(size_t i) {
  wxFileHistory::RemoveFileFromHistory(i);
  if (GetCount() == 0) ShowPlaceholder(true);
}

void RecentFileHistory::ShowPlaceholder(bool show) {
  const int id = menu_item_id(ID_FILE_MRU_FILE1);
  for (wxList::compatibility_iterator node = GetMenus().GetFirst(); node; node = node->GetNext()) {
    auto* menu = static_cast<wxMenu*>(node->GetData());
    wxMenuItem* item = menu->FindChildItem(id);
    if (show && !item) {
      const MenuEntry* e = find_command(g_main_menu, ID_FILE_MRU_FILE1);
      item = menu->Insert(0, id, wxString::FromUTF8(e ? e->text : "Recent file"));
      item->Enable(false);
    } else if (!show && item) {
      menu->Destroy(item);
    }
  }
}

namespace {

// The places of the submenus down to the one that holds the command itself.
bool submenu_path(const Menu& menu, int id, std::vector<std::size_t>& path) {
  for (std::size_t i = 0; i < menu.size(); ++i) {
    if (menu[i].kind != K::kSubmenu) continue;
    path.push_back(i);
    for (const MenuEntry& e : menu[i].sub)
      if (e.kind != K::kSubmenu && e.id == id) return true;
    if (submenu_path(menu[i].sub, id, path)) return true;
    path.pop_back();
  }
  return false;
}

}  // namespace

wxMenu* recent_files_menu(wxFrame* frame) {
  wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
  std::vector<std::size_t> path;
  if (!bar || !submenu_path(g_main_menu, ID_FILE_MRU_FILE1, path)) return nullptr;
  wxMenu* menu = path[0] < bar->GetMenuCount() ? bar->GetMenu(path[0]) : nullptr;
  for (std::size_t k = 1; k < path.size() && menu; ++k) {
    wxMenuItem* item = path[k] < menu->GetMenuItemCount() ? menu->FindItemByPosition(path[k]) : nullptr;
    menu = item ? item->GetSubMenu() : nullptr;
  }
  return menu;
}

void show_recent_files(wxFrame* frame, wxFileHistory* history) {
  wxMenu* menu = recent_files_menu(frame);
  if (!menu || !history) return;
  history->UseMenu(menu);
  history->AddFilesToMenu(menu);
}

void note_command_handler(int id) { g_handled.insert(id); }
bool has_command_handler(int id) { return g_handled.count(id) != 0; }

std::string help_page_path(std::string_view topic) { return help_page_in(program_folder(), topic); }

namespace {

// A topic names a page inside the help folder: names of letters, digits,
// '_' and '-' parted by '/' (a subfolder's page), nothing else.
bool help_topic_inside(std::string_view topic) {
  bool at_start = true;
  for (const char c : topic) {
    if (c == '/') {
      if (at_start) return false;
      at_start = true;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') {
      at_start = false;
    } else {
      return false;
    }
  }
  return !at_start || topic.empty();
}

}  // namespace

std::string help_page_in(const std::filesystem::path& program, std::string_view topic) {
  const std::filesystem::path folder = program / "help";
  std::filesystem::path page = folder / (std::string(topic.empty() ? "index" : topic) + ".htm");
  std::error_code ec;
  if (!help_topic_inside(topic) || !std::filesystem::is_regular_file(page, ec))
    page = folder / "index.htm";
  return page.string();
}

std::string help_file_path() { return help_page_path("index"); }

namespace {

// Runs the opener with the URL, not waiting for it; false when it could
// not be started.
bool run_opener(const wxString& program, const wxString& url) {
  const wxScopedCharBuffer p = program.utf8_str();
  const wxScopedCharBuffer u = url.utf8_str();
  const char* argv[] = {p.data(), u.data(), nullptr};
  return wxExecute(argv, wxEXEC_ASYNC) > 0;
}

}  // namespace

void OpenHelpPage(std::string_view topic) {
  const wxString url =
      wxFileSystem::FileNameToURL(wxFileName(wxString::FromUTF8(help_page_path(topic))));
  // The desktop's opener, else the user's browser, else the toolkit's way.
  wxString path, opener, browser;
  if (wxGetEnv("PATH", &path) && wxFindFileInPath(&opener, path, "xdg-open") &&
      run_opener(opener, url))
    return;
  if (wxGetEnv("BROWSER", &browser) && !browser.empty() &&
      run_opener(browser.BeforeFirst(':'), url))
    return;
  wxLaunchDefaultBrowser(url);
}

void OpenHelpTopic() { OpenHelpPage("index"); }
