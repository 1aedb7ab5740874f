#include "render/render_values.h"

#include "app/core_values.h"
#include "app/settings_ids.h"
#include "app/viewing_dialog.h"
#include "model/ops/triangulation_cache.h"
#include "view/clip_curve_view.h"
#include "view/scene_settings.h"

namespace {

struct RenderValues {
  int show_clip_curves = 0;
  float clip_step = 0.1f;
};

RenderValues g_render;


void ambient_in() {
  double v = 0.0;
  if (core_value_get(stg::STG_OPENGL_GLOBAMB, v)) set_gl_global_ambient(v);
}
void ambient_back() { core_value_set(stg::STG_OPENGL_GLOBAMB, get_gl_global_ambient()); }

void section_view_in() {
  int show = 0;
  if (core_value_get(stg::STG_VIEW_SHOW_CLIPCURVES, show)) set_show_clip_curves(show);
  float step = 0.0f;
  if (core_value_get(stg::STG_VIEW_CLIP_STEP, step)) set_clip_step(step);
}
void section_view_back() { core_value_set(stg::STG_VIEW_CLIP_STEP, get_clip_step()); }

void medical_in() {
  MedicalTriangulationValues& m = g_medical_triangulation;
  core_value_get(stg::STG_MARRANT_FILLGAP, m.fill_gaps);
  core_value_get(stg::STG_MARRANT_EDGELEN, m.limit_edge_length);
  core_value_get(stg::STG_MARRANT_ORIENT, m.orient);
  core_value_get(stg::STG_MARRANT_TRITOL, m.triangle_tolerance);
  core_value_get(stg::STG_MARRANT_FILLGAPTOL, m.fill_gap_tolerance);
  core_value_get(stg::STG_MARRANT_EDGELENTOL, m.edge_length_tolerance);
}
void medical_back() {
  const MedicalTriangulationValues& m = g_medical_triangulation;
  core_value_set(stg::STG_MARRANT_FILLGAP, m.fill_gaps);
  core_value_set(stg::STG_MARRANT_EDGELEN, m.limit_edge_length);
  core_value_set(stg::STG_MARRANT_ORIENT, m.orient);
  core_value_set(stg::STG_MARRANT_TRITOL, m.triangle_tolerance);
  core_value_set(stg::STG_MARRANT_FILLGAPTOL, m.fill_gap_tolerance);
  core_value_set(stg::STG_MARRANT_EDGELENTOL, m.edge_length_tolerance);
}

void arm_in() {
  int v = 0;
  if (core_value_get(stg::STG_MSCRIBE_PORTNUM, v)) arm_set_port(v);
  if (core_value_get(stg::STG_MSCRIBE_BAUDRATE, v)) arm_set_baud_rate(v);
  if (core_value_get(stg::STG_MSCRIBE_AUTOMODE, v)) arm_set_auto_mode(v);
  if (core_value_get(stg::STG_MSCRIBE_CLOSECURVES, v)) arm_set_close_curves(v);
  if (core_value_get(stg::STG_MSCRIBE_COORDUNIT, v)) arm_set_coord_unit(v);
}
void arm_back() {
  core_value_set(stg::STG_MSCRIBE_PORTNUM, arm_get_port());
  core_value_set(stg::STG_MSCRIBE_BAUDRATE, arm_get_baud_rate());
  core_value_set(stg::STG_MSCRIBE_AUTOMODE, arm_get_auto_mode());
  core_value_set(stg::STG_MSCRIBE_CLOSECURVES, arm_get_close_curves());
  core_value_set(stg::STG_MSCRIBE_COORDUNIT, arm_get_coord_unit());
}

}  // namespace

void set_show_clip_curves(int flag) { g_render.show_clip_curves = flag; }
int get_show_clip_curves() { return g_render.show_clip_curves; }
void set_clip_step(float step) { g_render.clip_step = step; }
float get_clip_step() { return g_render.clip_step; }

void render_values_install() {
  core_values_install(UpperValues::kGlobalAmbient, {ambient_in, ambient_back});
  core_values_install(UpperValues::kSectionView, {section_view_in, section_view_back});
  core_values_install(UpperValues::kMedicalTriangulation, {medical_in, medical_back});
  core_values_install(UpperValues::kDigitizerArm, {arm_in, arm_back});
  // The clipping page's clip-curve switch and slice step.
  ClipCurveHooks& clip = clip_curve_hooks();
  clip.get_show_clip_curves = get_show_clip_curves;
  clip.set_show_clip_curves = set_show_clip_curves;
  clip.get_clip_step = get_clip_step;
  clip.set_clip_step = set_clip_step;
  // The sections at the page's planes, kept and drawn by the view.
  clip.make_clip_curves = [](int slot, int axis, double level) {
    return make_clip_curves(&clip_curve_slot(slot), axis, level);
  };
  clip.free_clip_curves = free_all_clip_curves;
  clip.free_section_cache = clear_triangulation_cache;
  set_clip_curves_shown_source(get_show_clip_curves);
}

void render_values_reset() {
  g_render = RenderValues{};
  set_gl_global_ambient(0.2);
  arm_values_reset();
  g_medical_triangulation = MedicalTriangulationValues{};
}
