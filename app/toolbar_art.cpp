#include "app/toolbar_art.h"

#include <wx/artprov.h>

#include <cstring>

#include "app/command_ids.h"
#include "app/language.h"
#include "app/status_texts.h"
#include "view/shortcuts.h"

namespace {

struct SvgRow {
  const char* name;
  const char* text;
};

const SvgRow kSvgRows[] = {
#include "toolbar_pictures.inc"
};

// Every command that stands on a toolbar.
const ToolPicture kPictures[] = {
    {ID_FILE_NEW, "document-new", "file_new"},
    {ID_FILE_OPEN, "document-open", "file_open"},
    {ID_DOCUMENT_CLOSE, "", "file_close"},
    {ID_FILE_SAVE, "document-save", "file_save"},
    {ID_EDIT_CUT, "edit-cut", "edit_cut"},
    {ID_EDIT_COPY, "edit-copy", "edit_copy"},
    {ID_EDIT_PASTE, "edit-paste", "edit_paste"},
    {ID_EDIT_DELETE, "edit-delete", "edit_delete"},
    {ID_EDIT_UNDO, "edit-undo", "edit_undo"},
    {ID_EDIT_REDO, "edit-redo", "edit_redo"},
    {ID_ORVASET_EXPORT, "", "orvaset_export"},
    {ID_VIEW_ERASEALL, "", "hide_all"},
    {ID_VIEW_DISPLAYALL, "", "show_all"},
    {ID_VIEW_BLINK, "", "blink"},
    {ID_VIEWMODE_PAN, "", "pan_mode"},
    {ID_VIEW_DRAWALL, "zoom-fit-best", "fit_all"},
    {ID_VIEWMODE_ZOOM, "", "zoom_mode"},
    {ID_ZOOM_HALF, "zoom-in", "zoom_in"},
    {ID_DPY_WIREFRAME, "", "wireframe"},
    {ID_DPY_SHADED, "", "shaded"},
    {ID_DPY_SHADEDANDWF, "", "shaded_wire"},
    {ID_SHOW_SEL_BBOX, "", "selection_box"},
    {ID_VIEW_BOXMODE, "", "box_mode"},
    {ID_VIEW_TB_X, "", "view_x"},
    {ID_VIEW_TB_Y, "", "view_y"},
    {ID_VIEW_TB_Z, "", "view_z"},
    {ID_VIEWDIRECTIONS_DEFAULT, "", "view_3d"},
    {CG_ID_VIEW_COLORSDLG, "", "display_options"},
    {CG_ID_3DPRINTERMODE, "", "printer_colors"},
    {ID_VERIFY, "", "verify"},
    {ID_REPAIR, "", "repair"},
    {ID_TRIANGULATE, "", "triangulate"},
    {ID_EDIT_TRIANGLES_DELETE, "", "edit_triangles"},
    {ID_TRANS_ROTATE_FACET, "", "rotate_facet"},
    {CG_ID_VIEW_SELECTIONDLG, "", "selection_window"},
    {CG_ID_VIEW_VIEWDLG, "", "view_window"},
    {ID_CLIPPING_ONOFF_BTN, "", "clipping"},
    {ID_CLIPCURVES_SHOW_BTN, "", "clip_curves"},
    {ID_VIEW_DISPLAY_TRIMCURVES, "", "trim_curves"},
    {ID_VIEW_DISPLAY_TEX_MARKERS, "", "texture_markers"},
    {ID_VIEW_DISPLAY_TEX_IMAGES, "", "texture_images"},
    {ID_VIEW_DISPLAY_TR_DUPLICATE, "", "duplicate_tri"},
    {ID_VIEW_DISPLAY_TR_OVERLAPPING, "", "overlapping_tri"},
    {ID_VIEW_DISPLAY_TR_INTERSECTING, "", "intersecting_tri"},
    {ID_VIEW_DISPLAY_TR_3EDGES, "", "multi_edge_tri"},
    {ID_VIEW_DISPLAY_TR_OPP_NORMAL, "", "inverted_normal"},
    {ID_VIEW_DISPLAY_TR_ALL_ERRORS, "", "all_errors"},
    {ID_VIEW_DISPLAY_GAPS, "", "gaps"},
    {ID_VIEW_DISPLAY_THINWALLS, "", "thin_walls"},
    {ID_POPUP_DIMENS_POINT, "", "point_value"},
    {ID_POPUP_DIMENS_DIST, "", "distance"},
    {ID_POPUP_DIMENS_ANGLE, "", "angle"},
    {ID_POPUP_DIMENS_RADIUS, "", "radius"},
    {ID_POPUP_DIMENSIONING, "", "markup"},
    {ID_DIMENSIONS_VOLUME, "", "volume"},
    {ID_POPUP_DIMENS_MODELINFO, "", "model_info"},
    {ID_DIMENS_EXPORTMINFO, "", "copy_info"},
    {ID_DIMENSIONS_SHOWANNOTATIONS, "", "markups_on_off"},
    {ID_DIMENSIONS_DELETEANNOTATIONS, "", "delete_markups"},
    {ID_TRANS_MOVE_INTER, "", "move"},
    {ID_TRANS_SCALE_INTER, "", "scale"},
    {ID_TRANS_ROTATE_INTER, "", "rotate"},
    {ID_TRANS_MIRROR_INTER, "", "mirror"},
    {ID_TRANS_FIXP_INTER, "", "fix_point"},
    {ID_TRANS_FIXP_SHOW, "", "show_fix_point"},
    {ID_INPUT_BSPLINE, "", "free_curve"},
    {ID_INPUT_POLYGON, "", "polygon"},
    {ID_NSIDED_POLYGON, "", "n_sided"},
    {ID_CURVE_CIRCLE, "", "circle"},
    {ID_CURVE_ARC, "", "arc"},
    {ID_CURVE_OFFSEDIT, "", "offset_curve"},
    {ID_EDIT_POLYGON, "", "edit_polygon"},
    {ID_VIEW_IMGTMPL, "", "image_template"},
    {ID_CREATE_PRIMITIVE, "", "primitive"},
    {ID_SURFACE_EXTRUDE, "", "extrude"},
    {ID_SURFACE_ROTATE, "", "revolve"},
    {ID_SURFACE_SKIN, "", "skin"},
    {ID_FIT_TO_CURVES, "", "fit_to_curves"},
    {ID_SURFACE_BUILD, "", "build_surface"},
    {ID_SECTION_PARAMS, "", "section"},
    {ID_CREATE_SILHOUETTE, "", "silhouette"},
    {ID_TRIMCURVESURF, "", "trim_curve_surface"},
    {ID_TRIMSURFSURF, "", "trim_surface_surface"},
    {ID_TRIMSURFALL, "", "trim_surface_all"},
    {ID_SURFACE_UNIONALL, "", "union_all"},
    {ID_ROLLINGBALL, "", "rolling_ball"},
    {ID_TRIM_VARIABLE, "", "variable_blend"},
    {ID_SURFACE_UNTRIM, "", "untrim"},
    {ID_MODEL_PROPERTIES, "", "materials"},
    {ID_LIGHT_PROPERTIES, "", "lights"},
    {ID_SCENE_PROPERTIES, "", "scene"},
    {ID_TEXTURE_PROPERTIES, "", "textures"},
    {ID_SCENEEDIT, "", "scene_edit"},
    {ID_RENDER_RAYLUNE, "", "render"},
};

}  // namespace

const ToolPicture* tool_picture(int32_t command) {
  for (const ToolPicture& p : kPictures)
    if (p.command == command) return &p;
  return nullptr;
}

const char* builtin_picture_svg(std::string_view name) {
  for (const SvgRow& r : kSvgRows)
    if (name == r.name) return r.text;
  return nullptr;
}

wxBitmapBundle toolbar_picture(int32_t command, const wxSize& size) {
  const ToolPicture* p = tool_picture(command);
  if (!p) return wxBitmapBundle();
  if (*p->theme_name) {
    wxBitmapBundle themed = wxArtProvider::GetBitmapBundle(wxArtID(p->theme_name), wxART_TOOLBAR, size);
    if (themed.IsOk()) return themed;
  }
  const char* svg = builtin_picture_svg(p->picture);
  return svg ? wxBitmapBundle::FromSVG(svg, size) : wxBitmapBundle();
}

std::string menu_caption_text(int32_t command) {
  const LangRow* row = language_strings().FindMenuRow(command);
  std::string text = row ? row->text() : "";
  if (text.empty()) {
    const CommandTableRow* c = command_row(command);
    text = c && c->menu_text ? c->menu_text : "";
  }
  if (const std::size_t tab = text.find('\t'); tab != std::string::npos) text.erase(tab);
  if (const std::size_t bt = text.find("\\t"); bt != std::string::npos) text.erase(bt);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
    if (text[i] == '&') ++i;
    out += text[i];
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string toolbar_tip(int32_t command) {
  std::string tip;
  if (GetToolTipText(command, tip) && !tip.empty()) return tip;
  return menu_caption_text(command);
}

std::string toolbar_prompt(int32_t command) {
  std::string prompt;
  if (GetCommandPrompt(command, prompt) && !prompt.empty()) return prompt;
  return toolbar_tip(command);
}
