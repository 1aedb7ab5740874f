#include "app/menus.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/language.h"
#include "core/edition.h"
#include "core/folder_registry.h"
#include "core/shell.h"
#include "platform/process.h"
#include "view/shortcuts.h"

namespace app_menus_test {

namespace fs = std::filesystem;

// The command symbols keep the ids they had before the command table.
static_assert(CG_ID_3DPRINTERMODE == 20802);
static_assert(CG_ID_VIEW_COLORSDLG == 20796);
static_assert(CG_ID_VIEW_SELECTIONDLG == 10575);
static_assert(CG_ID_VIEW_VIEWDLG == 10576);
static_assert(ID_CLIPCURVES_SHOW_BTN == 20685);
static_assert(ID_CLIPPING_ONOFF_BTN == 20684);
static_assert(ID_CREATE_PRIMITIVE == 20355);
static_assert(ID_CREATE_SILHOUETTE == 20439);
static_assert(ID_CURVE_ARC == 20373);
static_assert(ID_CURVE_CIRCLE == 20372);
static_assert(ID_CURVE_OFFSEDIT == 20513);
static_assert(ID_DIMENSIONS_DELETEANNOTATIONS == 20175);
static_assert(ID_DIMENSIONS_SHOWANNOTATIONS == 20164);
static_assert(ID_DIMENSIONS_VOLUME == 20727);
static_assert(ID_DIMENS_EXPORTMINFO == 20341);
static_assert(ID_DOCUMENT_CLOSE == 20844);
static_assert(ID_DPY_SHADED == 20307);
static_assert(ID_DPY_SHADEDANDWF == 20309);
static_assert(ID_DPY_WIREFRAME == 20308);
static_assert(ID_EDIT_COPY == 57634);
static_assert(ID_EDIT_CUT == 57635);
static_assert(ID_EDIT_DELETE == 20055);
static_assert(ID_EDIT_PASTE == 57637);
static_assert(ID_EDIT_POLYGON == 20353);
static_assert(ID_EDIT_REDO == 57644);
static_assert(ID_EDIT_TRIANGLES_DELETE == 20282);
static_assert(ID_EDIT_UNDO == 57643);
static_assert(ID_FILE_NEW == 57600);
static_assert(ID_FILE_OPEN == 57601);
static_assert(ID_FILE_SAVE == 57603);
static_assert(ID_INPUT_BSPLINE == 20360);
static_assert(ID_INPUT_POLYGON == 20352);
static_assert(ID_LIGHT_PROPERTIES == 20496);
static_assert(ID_MODEL_PROPERTIES == 20451);
static_assert(ID_NSIDED_POLYGON == 20354);
static_assert(ID_ORVASET_EXPORT == 20830);
static_assert(ID_POPUP_DIMENSIONING == 20149);
static_assert(ID_POPUP_DIMENS_ANGLE == 20162);
static_assert(ID_POPUP_DIMENS_DIST == 20158);
static_assert(ID_POPUP_DIMENS_MODELINFO == 20163);
static_assert(ID_POPUP_DIMENS_POINT == 20156);
static_assert(ID_POPUP_DIMENS_RADIUS == 20160);
static_assert(ID_RENDER_RAYLUNE == 20460);
static_assert(ID_ROLLINGBALL == 20428);
static_assert(ID_SCENEEDIT == 20637);
static_assert(ID_SCENE_PROPERTIES == 20452);
static_assert(ID_SECTION_PARAMS == 20405);
static_assert(ID_SHOW_SEL_BBOX == 20524);
static_assert(ID_SURFACE_BUILD == 20379);
static_assert(ID_SURFACE_EXTRUDE == 20377);
static_assert(ID_SURFACE_ROTATE == 20381);
static_assert(ID_SURFACE_SKIN == 20387);
static_assert(ID_SURFACE_UNIONALL == 20388);
static_assert(ID_SURFACE_UNTRIM == 20370);
static_assert(ID_TEXTURE_PROPERTIES == 20461);
static_assert(ID_TRANS_FIXP_INTER == 20392);
static_assert(ID_TRANS_FIXP_SHOW == 20511);
static_assert(ID_TRANS_MIRROR_INTER == 20215);
static_assert(ID_TRANS_MOVE_INTER == 20319);
static_assert(ID_TRANS_ROTATE_FACET == 20246);
static_assert(ID_TRANS_ROTATE_INTER == 20213);
static_assert(ID_TRANS_SCALE_INTER == 20210);
static_assert(ID_TRIANGULATE == 20232);
static_assert(ID_TRIMCURVESURF == 20420);
static_assert(ID_TRIMSURFALL == 20427);
static_assert(ID_TRIMSURFSURF == 20426);
static_assert(ID_TRIM_VARIABLE == 20436);
static_assert(ID_VIEWDIRECTIONS_DEFAULT == 20083);
static_assert(ID_VIEWMODE_PAN == 20041);
static_assert(ID_VIEWMODE_ZOOM == 20039);
static_assert(ID_VIEW_BLINK == 20114);
static_assert(ID_VIEW_BOXMODE == 20053);
static_assert(ID_VIEW_DISPLAYALL == 20414);
static_assert(ID_VIEW_DISPLAY_GAPS == 20784);
static_assert(ID_VIEW_DISPLAY_TEX_IMAGES == 20563);
static_assert(ID_VIEW_DISPLAY_TEX_MARKERS == 20562);
static_assert(ID_VIEW_DISPLAY_THINWALLS == 20786);
static_assert(ID_VIEW_DISPLAY_TRIMCURVES == 20530);
static_assert(ID_VIEW_DISPLAY_TR_3EDGES == 20713);
static_assert(ID_VIEW_DISPLAY_TR_ALL_ERRORS == 20714);
static_assert(ID_VIEW_DISPLAY_TR_DUPLICATE == 20688);
static_assert(ID_VIEW_DISPLAY_TR_INTERSECTING == 20690);
static_assert(ID_VIEW_DISPLAY_TR_OPP_NORMAL == 20815);
static_assert(ID_VIEW_DISPLAY_TR_OVERLAPPING == 20689);
static_assert(ID_VIEW_DRAWALL == 20180);
static_assert(ID_VIEW_ERASEALL == 20112);
static_assert(ID_VIEW_IMGTMPL == 20505);
static_assert(ID_VIEW_TB_X == 20084);
static_assert(ID_VIEW_TB_Y == 20086);
static_assert(ID_VIEW_TB_Z == 20088);
static_assert(ID_ZOOM_HALF == 20018);
static_assert(ID_FIT_TO_CURVES == 20357);
static_assert(ID_APP_EXIT == 57665);
static_assert(ID_APP_ABOUT == 57664);
static_assert(ID_INDICATOR_INFO == 20679);
static_assert(ID_INDICATOR_LOCATION == 20680);
static_assert(ID_VIEW_STATUS_BAR == 59393);
static_assert(ID_REPAIR == 20029 && ID_VERIFY == 20098);

namespace {

using Texts = std::vector<std::string>;

// The texts of a menu's items, "-" for a separator.
Texts texts(const Menu& m) {
  Texts out;
  for (const MenuEntry& e : m) out.push_back(e.kind == MenuEntry::kSeparator ? "-" : e.text);
  return out;
}

const Menu& popup_of(const Menu& bar, const std::string& caption) {
  for (const MenuEntry& e : bar)
    if (e.kind == MenuEntry::kSubmenu && e.text == caption) return e.sub;
  static const Menu none;
  ADD_FAILURE() << "no popup " << caption;
  return none;
}

bool holds(const Menu& m, int id) {
  for (const MenuEntry& e : m)
    if ((e.kind == MenuEntry::kSubmenu && holds(e.sub, id)) ||
        (e.kind != MenuEntry::kSubmenu && e.kind != MenuEntry::kSeparator && e.id == id))
      return true;
  return false;
}

MenuEdition edition(int number) {
  MenuEdition e;
  e.edition = number;
  return e;
}
MenuEdition mvp() {
  MenuEdition e = edition(2);
  e.mvp = 1;
  return e;
}

Menu build(const MenuEdition& e, const ProfileLookup& lookup = nullptr) {
  return build_main_menu(e, lookup);
}

struct BarCase {
  const char* name;
  MenuEdition edition;
  Texts bar;
};

TEST(MainMenu, MenuBarsFollowTheEdition) {
  MenuEdition siz = edition(2), prinzo = edition(2), jewel3 = edition(3), jewel4 = edition(4),
              jewel2 = edition(2), jewel5 = edition(5);
  siz.sizvet = 1;
  prinzo.prinzo = 1;
  jewel2.jewelry = jewel3.jewelry = jewel4.jewelry = jewel5.jewelry = 1;
  const Texts ed2 = {"&File",
                     "&Edit",
                     "&View",
                     "&Dimensions",
                     "&Transform",
                     "Create &Geometry",
                     "Modify S&urfaces",
                     "&Fix Model",
                     "&Modify Faceted",
                     "Color and Texture",
                     "&Print Preparation",
                     "&Help"};
  const BarCase cases[] = {
      {"1", edition(1), {"&File", "&Edit", "&View", "&Dimensions", "&Fix Model", "&Help"}},
      {"2", edition(2), ed2},
      {"2 Morvel Pro", mvp(), ed2},
      {"2 jewelry", jewel2, ed2},
      {"2 Sizvet Veltra",
       siz,
       {"&File", "&Edit", "&View", "&Dimensions", "&Transform", "&Fix Model", "&Print Preparation",
        "&Help"}},
      {"2 Prinzo Veltra",
       prinzo,
       {"&File", "&Edit", "&View", "&Dimensions", "&Transform", "&Fix Model", "&Modify Faceted",
        "Color and Texture", "&Print Preparation", "&Help"}},
      {"3",
       edition(3),
       {"&File", "&Edit", "&View", "&Surface", "&Dimensions", "&Transform", "&Render", "&Help"}},
      {"3 jewelry",
       jewel3,
       {"&File", "&Edit", "&View", "&Surface", "&Dimensions", "&Transform", "&Jewelry", "&Render",
        "&Help"}},
      {"4 jewelry",
       jewel4,
       {"&File", "&Edit", "&View", "&Curve", "&Surface", "Com&bine", "F&aceted", "&Dimensions",
        "&Transform", "&Jewelry", "&Render", "&Help"}},
      {"5 jewelry",
       jewel5,
       {"&File", "&Edit", "&View", "&Curve", "&Surface", "Com&bine", "F&aceted", "&Dimensions",
        "&Transform", "&Help"}},
  };
  for (const BarCase& c : cases) EXPECT_EQ(texts(build(c.edition)), c.bar) << c.name;
}

TEST(MainMenu, EveryEditionLosesFileSettingsAndTheComponentWindow) {
  MenuEdition siz = edition(2), prinzo = edition(2);
  siz.sizvet = 1;
  prinzo.prinzo = 1;
  for (const MenuEdition& e :
       {edition(1), edition(2), mvp(), siz, prinzo, edition(3), edition(4), edition(5)}) {
    const Menu bar = build(e);
    EXPECT_FALSE(holds(bar, ID_FILE_CUSTOMIZE)) << e.edition;
    EXPECT_FALSE(holds(bar, CG_ID_VIEW_COMPONENTDLG)) << e.edition;
    const Texts help = texts(popup_of(bar, "&Help"));
    for (const char* kept : {"&Help Topics\tF1", "Tutorial Documents..."})
      EXPECT_NE(std::find(help.begin(), help.end(), kept), help.end()) << e.edition << kept;
    EXPECT_TRUE(holds(popup_of(bar, "&Help"), ID_APP_ABOUT));
  }
}

TEST(MainMenu, LaterEditionsLoseOnlyToolbarItems) {
  const Menu full = menu_template();
  for (int ed : {3, 4, 5}) {
    const Menu bar = build(edition(ed));
    for (const char* name : {"&File", "&Edit", "&Help"}) {
      Menu expected = popup_of(full, name);
      delete_menu_command(expected, ID_FILE_CUSTOMIZE);
      EXPECT_EQ(texts(popup_of(bar, name)), texts(expected)) << ed << name;
    }
  }
  const Texts toolbars4 = texts(popup_of(build(edition(4)), "&View")[32].sub);
  EXPECT_EQ(toolbars4, (Texts{"&Model Window\tF8",
                              "Display Options Window",
                              "Selection Window\tCtrl+F8",
                              "View window",
                              "-",
                              "&Standard Toolbar",
                              "&Viewing Toolbar",
                              "Viewing Planes Toolbar",
                              "Clipping Toolbar",
                              "3D Printer colors Toolbar",
                              "&Dialog Toolbar",
                              "S&how Toolbar",
                              "Status&bar",
                              "-",
                              "D&imensions Toolbar",
                              "&Transform Toolbar",
                              "-",
                              "&Curve Toolbar",
                              "S&urface Toolbar",
                              "Combi&ne Toolbar",
                              "&Render Toolbar",
                              "&Orvaset Toolbar"}));
}

TEST(MainMenu, EditionOneFileAndToolbars) {
  const Menu bar = build(edition(1));
  EXPECT_EQ(
      texts(popup_of(bar, "&File")),
      (Texts{"&New\tCtrl+N", "&Open...\tCtrl+O", "&Close", "-", "&Save\tCtrl+S", "Save &As...", "-",
             "Pa&ge Setup...", "Print Pre&view", "&Print...\tCtrl+P", "Print Curves...", "-",
             "Send &Email ...", "-", "&Insert...", "Open Recently Used &Files ", "-", "E&xit"}));
  const Menu& view = popup_of(bar, "&View");
  const Menu* toolbars = nullptr;
  for (const MenuEntry& e : view)
    if (e.text == "&Toolbars") toolbars = &e.sub;
  ASSERT_TRUE(toolbars);
  EXPECT_EQ(texts(*toolbars),
            (Texts{"View window", "&Standard Toolbar", "&Viewing Toolbar", "Viewing Planes Toolbar",
                   "Clipping Toolbar", "3D Printer colors Toolbar", "Status&bar", "-",
                   "D&imensions Toolbar"}));
  EXPECT_EQ(texts(popup_of(bar, "&Fix Model")),
            (Texts{"&Verify...", "&Flip\tCtrl+L", "Auto-&Orient"}));
  const Texts dims = texts(popup_of(bar, "&Dimensions"));
  EXPECT_NE(std::find(dims.begin(), dims.end(), "&2D Drawing..."), dims.end());
}

TEST(MainMenu, MorvelProViewAndShortMenus) {
  const Menu bar = build(mvp());
  const Menu& view = popup_of(bar, "&View");
  EXPECT_EQ(texts(view), (Texts{"&Zoom",
                                "&Pan",
                                "-",
                                "Ortho &View",
                                "-",
                                "&Quad View",
                                "-",
                                "&Hide Object",
                                "&Show Object\tF2",
                                "&Blink Object\tF3",
                                "&Fit Object\tF4",
                                "-",
                                "&Hide All\tF5",
                                "&Show All\tF6",
                                "&Fit All\tF7",
                                "-",
                                "&Display Errors",
                                "-",
                                "Show Errors Only",
                                "-",
                                "Object P&roperties...",
                                "-",
                                "&Model Tree Window\tF8",
                                "Tools &Window",
                                "&Toolbars"}));
  EXPECT_EQ(texts(view[1].sub), (Texts{"&Continuous...\tCtrl+left"}));
  EXPECT_FALSE(holds(view[16].sub, ID_VIEW_DISPLAY_NODRAFT));
  EXPECT_EQ(view[16].sub.size(), 7u);
  EXPECT_EQ(texts(view[24].sub),
            (Texts{"&Standard Toolbar", "&Viewing Toolbar", "Viewing Planes Toolbar",
                   "Clipping Toolbar", "3D Printer colors Toolbar", "Status&bar", "-",
                   "D&imensions Toolbar", "Errors Toolbar", "&Transform Toolbar"}));

  const Texts dims = texts(popup_of(bar, "&Dimensions"));
  EXPECT_EQ(std::find(dims.begin(), dims.end(), "&2D Drawing..."), dims.end());
  EXPECT_EQ(texts(popup_of(bar, "&Modify Faceted")), (Texts{"Reduce..."}));
  EXPECT_EQ(texts(popup_of(bar, "&Print Preparation")),
            (Texts{"S&plit...", "&Connect...", "-", "Hollow...", "&Drain Hole...", "Offset..."}));
  const Menu& transform = popup_of(bar, "&Transform");
  for (int id :
       {ID_TRANS_MOVE_PTTOPT, ID_TRANS_MOVE_USERPLANE, ID_TRANS_ROTATE_FACET,
        ID_TRANS_ROTATE_TRIANG, ID_TRANS_SCALE_MMTOINCH, ID_TRANS_SCALE_INCHTOMM,
        ID_TRANS_SCALE_CONVERTUNIT, ID_TRANS_SCALE_VOLUME, ID_TRANS_FIXP_COPY, ID_TRANS_FIXP_PASTE,
        ID_TRANS_FIXP_FREEZE, ID_TRANS_REFPL_POINTS, ID_TRANS_DUPLICATE, ID_TRANS_REPEAT})
    EXPECT_FALSE(holds(transform, id)) << id;
  EXPECT_TRUE(holds(transform, ID_TRANS_FIXP_TO_ORIGIN));
}

TEST(MainMenu, MorvelProFileEditAndHelp) {
  const Menu bar = build(mvp());
  EXPECT_EQ(
      texts(popup_of(bar, "&File")),
      (Texts{"&New\tCtrl+N", "&Open...\tCtrl+O", "&Close", "-", "&Save\tCtrl+S", "Save &As...", "-",
             "Pa&ge Setup...", "Print Pre&view", "&Print...\tCtrl+P", "-", "Update in &Orvaset",
             "-", "&Insert...", "Open Recently Used &Files ", "-", "E&xit"}));
  EXPECT_EQ(texts(popup_of(bar, "&Edit")),
            (Texts{"&Undo\tCtrl+Z", "&Redo\tCtrl+Y", "-", "Cu&t\tCtrl+X", "&Copy\tCtrl+C",
                   "&Paste\tCtrl+V", "&Delete\tDel", "&Rename...", "-", "Selection Mode",
                   "Poly&gon Selection...", "Invert Selection", "Groups", "-", "Copy &Image", "-",
                   "Shortcuts...", "Preferences..."}));
  EXPECT_EQ(texts(popup_of(bar, "&Help")),
            (Texts{"&Help Topics\tF1", "-", "Show Command Tips", "-", "&Introduction to Fixing...",
                   "Tutorial Documents...", "-", "&About Tarvolund Caldra Veltra..."}));
}

TEST(MainMenu, SizvetVeltraPrintPreparation) {
  MenuEdition siz = edition(2);
  siz.sizvet = 1;
  const Menu bar = build(siz);
  EXPECT_EQ(texts(popup_of(bar, "&Print Preparation")),
            (Texts{"S&plit...", "&Connect...", "-", "&Platforms...", "&Move to Platform"}));
  const Texts dims = texts(popup_of(bar, "&Dimensions"));
  EXPECT_EQ(std::find(dims.begin(), dims.end(), "&2D Settings..."), dims.end());
}

TEST(MainMenu, DeletingByPositionBeyondTheEndChangesNothing) {
  Menu m = {MenuEntry{MenuEntry::kCommand, 1, "a", false, false, {}}};
  EXPECT_EQ(delete_menu_position(m, 1), 0);
  EXPECT_EQ(delete_menu_position(m, -1), 0);
  EXPECT_EQ(delete_menu_command(m, 2), 0);
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(delete_menu_command(m, 1), 1);
  EXPECT_TRUE(m.empty());
}

// --- Printing programs -------------------------------------------------

using Values = std::map<std::pair<std::string, std::string>, std::string>;

ProfileLookup lookup_of(const Values& values) {
  return [values](const std::string& key, const std::string& value) {
    const auto it = values.find({key, value});
    return it == values.end() ? std::string() : it->second;
  };
}

Texts faceted_tail(const Values& values) {
  const Menu bar = build(edition(4), lookup_of(values));
  const Texts all = texts(popup_of(bar, "F&aceted"));
  const auto from = std::find(all.begin(), all.end(), "From i&mage...");
  const auto to = std::find(all.begin(), all.end(), "Batch Process...");
  return Texts(from + 1, to);
}

TEST(MainMenu, PrintingProgramsComeFromTheProfile) {
  const std::string quendle = "SOFTWARE\\Quendle\\";
  EXPECT_EQ(faceted_tail({}), (Texts{"-"}));
  EXPECT_TRUE(OrvasetExePath.empty());

  EXPECT_EQ(faceted_tail({{{quendle + "Orvaset Software 7.2", "Orvaset Folder"}, "/opt/orv72"}}),
            (Texts{"-", "&Orvaset", "-"}));
  EXPECT_EQ(OrvasetExePath, "/opt/orv72/Orvaset");

  faceted_tail({{{quendle + "QuendleCorp System Software", "Orvaset Folder"}, "/opt/sys"},
                {{quendle + "Orvaset Software 7.3", "Orvaset Folder"}, "/opt/orv73"}});
  EXPECT_EQ(OrvasetExePath, "/opt/sys/Orvaset");

  const std::string objet = "SOFTWARE\\Graffiti Software Industries Ltd.\\Objet Studio";
  const std::string strat = "SOFTWARE\\Stratasys, Inc.\\General";
  const std::string contex = "SOFTWARE\\Contex\\3D-Print Software";
  EXPECT_EQ(faceted_tail({{{objet, "RenderEXE"}, "/opt/objet/render"},
                          {{contex, "DESIGNprint Folder"}, "/opt/dp"},
                          {{strat, "Install Directory"}, "/opt/stratasys/catalyst"}}),
            (Texts{"-", "&Objet Studio", "-", "&DESIGNprint", "-", "Stratasys Catalyst", "-"}));
  EXPECT_EQ(ObjetStudioExePath, "/opt/objet/render");
  EXPECT_EQ(DesignPrintExePath, "/opt/dp/DESIGNprint");
  EXPECT_EQ(StratasysCatalystDir, "/opt/stratasys/catalyst");

  // The word is searched in lower case only; the folder is kept anyway.
  EXPECT_EQ(faceted_tail({{{strat, "Install Directory"}, "/opt/Insight"}}), (Texts{"-"}));
  EXPECT_EQ(StratasysInstallDir, "/opt/Insight");
  // A relative path is no program location.
  EXPECT_EQ(faceted_tail({{{objet, "RenderEXE"}, "render"}}), (Texts{"-"}));
  EXPECT_TRUE(ObjetStudioExePath.empty());
}

TEST(MainMenu, ProfileValuesAreFoundInTheKeyOrBelowIt) {
  wxStringInputStream in(
      "[SOFTWARE/Stratasys, Inc./General]\n"
      "Other=x\n"
      "[SOFTWARE/Stratasys, Inc./General/Deeper/Deepest]\n"
      "Install Directory=/opt/insight\n"
      "[SOFTWARE/Contex/3D-Print Software]\n"
      "DESIGNprint Folder=/opt/dp\n"
      "[SOFTWARE/Empty]\n"
      "RenderEXE=\n"
      "[SOFTWARE/Empty/Below]\n"
      "RenderEXE=/opt/below\n"
      "[SOFTWARE/Two/A]\n"
      "RenderEXE=\n"
      "[SOFTWARE/Two/B]\n"
      "RenderEXE=/opt/b\n");
  wxFileConfig cfg(in);
  EXPECT_EQ(QueryRegistryValue(cfg, "SOFTWARE\\Stratasys, Inc.\\General", "Install Directory"),
            "/opt/insight");
  EXPECT_EQ(QueryRegistryValue(cfg, "SOFTWARE\\Contex\\3D-Print Software", "DESIGNprint Folder"),
            "/opt/dp");
  EXPECT_EQ(QueryRegistryValue(cfg, "SOFTWARE\\Contex\\3D-Print Software", "designprint folder"),
            "");
  EXPECT_EQ(QueryRegistryValue(cfg, "SOFTWARE\\Missing", "Install Directory"), "");
  // A value of the key itself ends the search, even an empty one; below it
  // the first non-empty value wins.
  EXPECT_EQ(QueryRegistryValue(cfg, "SOFTWARE\\Empty", "RenderEXE"), "");
  EXPECT_EQ(QueryRegistryValue(cfg, "SOFTWARE\\Two", "RenderEXE"), "/opt/b");
  EXPECT_EQ(cfg.GetPath(), "");
}

TEST(MainMenu, EveryCommandHasAMenuItemIdOfItsOwn) {
  std::set<int> items;
  for (const CommandTableRow& r : command_table()) {
    const int item = menu_item_id(r.id);
    EXPECT_GE(item, 0) << r.symbol;
    EXPECT_LT(item, 0x7fff) << r.symbol;
    EXPECT_EQ(menu_command_id(item), r.id) << r.symbol;
    if (command_symbol_by_id(r.id) == std::string(r.symbol)) {
      EXPECT_TRUE(items.insert(item).second) << r.symbol;
    }
  }
  EXPECT_EQ(menu_item_id(ID_FILE_OPEN), 0x7101);
  EXPECT_EQ(menu_item_id(ID_ZOOM_HALF), ID_ZOOM_HALF);
}

void collect_sets(const Menu& m, std::map<int, int>& sets, int bit) {
  for (const MenuEntry& e : m) {
    if (e.kind == MenuEntry::kSubmenu)
      collect_sets(e.sub, sets, bit);
    else if (e.kind != MenuEntry::kSeparator)
      sets[e.id] |= bit;
  }
}

// A command belongs to the shortcut sets of the editions whose menus hold
// it (6: Morvel Pro's), with every feature flag on.
TEST(MainMenu, TheCommandTableSetsFollowTheMenus) {
  std::map<int, int> sets;
  const ProfileLookup every_program = [](const std::string&, const std::string&) {
    return std::string("/opt/insight");
  };
  for (int set = 1; set <= 6; ++set) {
    MenuEdition e = edition(set == 6 ? 2 : set);
    e.mvp = set == 6;
    e.jewelry = e.digitizer_arm = e.ring_cnc = e.groove_tools = 1;
    collect_sets(build(e, every_program), sets, 1 << (set - 1));
  }
  for (const auto& [id, mask] : sets) {
    const CommandTableRow* row = command_row(id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_EQ(row->sets, mask) << row->symbol;
  }
}

TEST(MainMenu, HelpOpensPagesThatExist) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("menus_help_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "help" / "verify.htm");  // a folder, not a page
  for (const char* page : {"index.htm", "repair.htm", "whats_new.htm"})
    std::ofstream(dir / "help" / page) << "<html></html>";
  std::filesystem::create_directories(dir / "help" / "CurveEdit");
  std::ofstream(dir / "help" / "CurveEdit" / "Curve_edit.htm") << "<html></html>";
  const std::string contents = (dir / "help" / "index.htm").string();
  const struct {
    const char* topic;
    std::string page;
  } cases[] = {
      {"repair", (dir / "help" / "repair.htm").string()},
      {"whats_new", (dir / "help" / "whats_new.htm").string()},
      {"index", contents},
      {"", contents},
      {"verify", contents},        // not a file
      {"no_such_topic", contents},
      {"../help/repair", contents},  // no way out of the folder
      {"CurveEdit/Curve_edit", (dir / "help" / "CurveEdit" / "Curve_edit.htm").string()},
      {"CurveEdit/../repair", contents},
      {"/repair", contents},
      {"CurveEdit//Curve_edit", contents},
  };
  for (const auto& c : cases) EXPECT_EQ(help_page_in(dir, c.topic), c.page) << c.topic;
  EXPECT_EQ(help_file_path(), (program_folder() / "help" / "index.htm").string());
  std::filesystem::remove_all(dir);
}

// --- Paths -----------------------------------------------------------------

TEST(MenuPaths, PathsFollowTheMenus) {
  const Menu bar = build(mvp());
  EXPECT_EQ(GetCommandMenuPath(bar, ID_FILE_OPEN), "File->Open...");
  EXPECT_EQ(GetCommandMenuPath(bar, ID_VIEWMODE_DRAW_BOX), "View->Zoom->Selection...");
  EXPECT_EQ(GetCommandMenuPath(bar, ID_VIEW_TOOLBAR), "View->Toolbars->Standard Toolbar");
  // In edition 2 "Verify Surfaces..." comes before "Verify Shells...".
  EXPECT_EQ(GetCommandMenuPath(build(edition(2)), ID_VERIFY),
            "Modify Surfaces->Verify Surfaces...");
  // Not in the menus: the menu table's text.
  EXPECT_EQ(GetCommandMenuPath(bar, ID_FILE_CUSTOMIZE), "File Settings...");
}

TEST(MenuPaths, DeeperThanLevelThreeIsNotFound) {
  MenuEntry leaf{MenuEntry::kCommand, ID_FILE_SAVE_AS, "Deep", false, false, {}};
  MenuEntry l3{MenuEntry::kSubmenu, -1, "C", false, false, {leaf}};
  MenuEntry l2{MenuEntry::kSubmenu, -1, "B", false, false, {l3}};
  MenuEntry l1{MenuEntry::kSubmenu, -1, "A&&B", false, false, {l2}};
  MenuEntry l0{MenuEntry::kSubmenu, -1, "&Top", false, false, {l1}};
  const Menu bar = {l0};
  EXPECT_EQ(GetCommandMenuPath(bar, ID_FILE_SAVE_AS), "Save &As...");
  Menu shallow = {
      MenuEntry{MenuEntry::kSubmenu,
                -1,
                "&Top",
                false,
                false,
                {MenuEntry{MenuEntry::kSubmenu,
                           -1,
                           "A&&B",
                           false,
                           false,
                           {MenuEntry{MenuEntry::kCommand, 7, "x\ty", false, false, {}}}}}}};
  EXPECT_EQ(GetCommandMenuPath(shallow, 7), "Top->A&B->x");
}

// --- Captions and labels ----------------------------------------------------

TEST(MenuCaptions, KeysFromCaptions) {
  EXPECT_EQ(menu_caption_to_key("&File"), "File");
  EXPECT_EQ(menu_caption_to_key("Open Recently Used &Files "), "Open_Recently_Used_Files_");
  EXPECT_EQ(menu_caption_to_key("&2D Drawing..."), "2D_Drawing___");
  EXPECT_EQ(menu_caption_to_key("Color and Texture"), "Color_and_Texture");
  EXPECT_EQ(menu_caption_to_key("&Split/Join"), "Split_Join");
}

// A program folder with a "languages" folder for the test's language files.
class MenuLanguages : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("rv-menus-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "languages");
    set_system_dir(dir_.c_str());
    PopupPositionList().clear();
    PopupPositionsRecorded = 0;
  }
  void TearDown() override {
    set_system_dir(nullptr);
    shell_services_reset();
    fs::remove_all(dir_);
    shortcuts_free();
  }
  void write(const std::string& name, const std::string& code, const std::string& menu_lines) {
    std::ofstream(dir_ / "languages" / name, std::ios::binary)
        << "RVLANGUAGE 5.2 " << code << " x\nSET MENUSTRINGS\n"
        << menu_lines << "ENDSET\n";
  }
  fs::path dir_;
};

TEST_F(MenuLanguages, CommandsAndPopupsAreTranslated) {
  write("french040c.lng", "040c",
        "ID_FILE_OPEN \"&Ouvrir...\"\n"
        "MENU_File \"&Fichier\"\n"
        "MENU_2D_Drawing___ \"Dessin &2D...\"\n"
        "MENU_Curve_Input \"Entree de courbes\"\n"
        "MENU_Create_Geometry \"Creer\"\n");
  CLanguageStrings strings;
  ASSERT_EQ(strings.LoadLanguage(1036), 1);
  Menu bar = build(edition(2));
  TranslateMenuCommands(bar, strings);
  TranslatePopupCaptions(bar, 1, strings);
  TranslatePopupCaptions(bar, 0, strings);
  EXPECT_EQ(bar[0].text, "&Fichier");
  EXPECT_EQ(bar[0].sub[1].text, "&Ouvrir...");
  const Menu& create = popup_of(bar, "Creer");
  bool curve_input = false;
  for (const MenuEntry& e : create) curve_input = curve_input || e.text == "&Curve Input";
  EXPECT_TRUE(curve_input) << "a submenu without a row keeps its caption";
  const Texts dims = texts(popup_of(bar, "&Dimensions"));
  EXPECT_NE(std::find(dims.begin(), dims.end(), "Dessin &2D..."), dims.end());
  EXPECT_EQ(PopupPositionsRecorded, 1);
}

// One command in two menus under two texts: a language file repeating the
// command table's default keeps each menu's own text; a translation replaces
// the first.
TEST_F(MenuLanguages, DefaultTextInALanguageFileKeepsTheMenusOwnText) {
  write("english0409.lng", "0409", "ID_TRUETYPE_TEXT \"&Text Input...\"\n");
  write("german0407.lng", "0407", "ID_TRUETYPE_TEXT \"&Texteingabe...\"\n");
  CLanguageStrings english, german;
  ASSERT_EQ(english.LoadLanguage(1033), 1);
  ASSERT_EQ(german.LoadLanguage(1031), 1);
  Menu bar = build(mvp());
  TranslateMenuCommands(bar, english);
  const Texts create = texts(popup_of(bar, "Create &Geometry"));
  EXPECT_NE(std::find(create.begin(), create.end(), "Create 3D Text..."), create.end());
  TranslateMenuCommands(bar, german);
  const Texts translated = texts(popup_of(bar, "Create &Geometry"));
  EXPECT_NE(std::find(translated.begin(), translated.end(), "&Texteingabe..."), translated.end());
}

TEST_F(MenuLanguages, ALaterLanguageFindsTranslatedPopupsByPosition) {
  write("german0407.lng", "0407", "MENU_Edit \"&Bearbeiten\"\nMENU_Zoom \"&Vergroessern\"\n");
  write("french040c.lng", "040c", "MENU_Edit \"&Edition\"\nMENU_Zoom \"&Zoomer\"\n");
  CLanguageStrings german, french;
  ASSERT_EQ(german.LoadLanguage(1031), 1);
  ASSERT_EQ(french.LoadLanguage(1036), 1);
  Menu bar = build(edition(2));
  TranslatePopupCaptions(bar, 1, german);
  TranslatePopupCaptions(bar, 0, german);
  EXPECT_EQ(bar[1].text, "&Bearbeiten");
  EXPECT_EQ(bar[2].sub[0].text, "&Vergroessern");
  TranslatePopupCaptions(bar, 0, french);
  EXPECT_EQ(bar[1].text, "&Edition");
  EXPECT_EQ(bar[2].sub[0].text, "&Zoomer");
}

TEST_F(MenuLanguages, LabelsComeFromTheShortcutTable) {
  write("french040c.lng", "040c", "ID_FILE_NEW \"&Nouveau\\tCtrl+Q\"\n");
  CLanguageStrings strings;
  ASSERT_EQ(strings.LoadLanguage(1036), 1);
  ASSERT_EQ(shortcut_load_builtin_set(4), 1);
  Menu bar = build(edition(4));
  TranslateMenuCommands(bar, strings);
  EXPECT_EQ(bar[0].sub[0].text, "&Nouveau\tCtrl+Q");
  UpdateShortcutLabels(bar);
  EXPECT_EQ(bar[0].sub[0].text, "&Nouveau\tCtrl+N");
  const Menu& transform = popup_of(bar, "&Transform");
  // Two items show "Ctrl+G"; only the first command is bound to it.
  EXPECT_EQ(transform[transform.size() - 2].text, "&Paste to Surface...\tCtrl+G");
  EXPECT_EQ(transform.back().text, "Paste along &Curve...");
  // The mouse hints of the view's modes are no keys.
  EXPECT_EQ(popup_of(bar, "&View")[0].sub[0].text, "&Selection...");

  shortcut_table().clear();
  UpdateShortcutLabels(bar);
  EXPECT_EQ(popup_of(bar, "&Curve")[1].text, "&Edit...");
  EXPECT_EQ(bar[0].sub[0].text, "&Nouveau");
}

TEST_F(MenuLanguages, MorvelProLabels) {
  ASSERT_EQ(shortcut_load_builtin_set(6), 1);
  Menu bar = build(mvp());
  UpdateShortcutLabels(bar);
  EXPECT_EQ(bar[0].sub[1].text, "&Open...\tCtrl+O");
  const Menu& create = popup_of(bar, "Create &Geometry");
  Texts t = texts(create);
  EXPECT_NE(std::find(t.begin(), t.end(), "Curve &Edit...\tCtrl+E"), t.end());
  EXPECT_EQ(popup_of(bar, "&View")[1].sub[0].text, "&Continuous...");
}

}  // namespace

}  // namespace app_menus_test
