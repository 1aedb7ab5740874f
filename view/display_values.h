// Display values of the 3D view and of model drawing: what is drawn and how,
// the error display switches, the colours, the highlight of selected objects,
// the colour display mode and the view's two fit and marker switches. The
// settings fill them at start-up; the view reads them when it draws.
#pragma once

#include <array>
#include <cstddef>

using RgbColour = std::array<float, 3>;

// The built-in display palette, which "Restore defaults" copies back.
constexpr std::size_t kPaletteSize = 14;
constexpr std::array<RgbColour, kPaletteSize> kDefaultPalette{{
    {1.0f, 0.5f, 1.0f}, {0.0f, 1.0f, 0.5f}, {0.5f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.5f},
    {0.5f, 0.5f, 0.75f}, {0.847f, 0.847f, 0.847f}, {0.0f, 0.0f, 0.5f}, {1.0f, 0.0f, 0.0f},
    {0.847f, 0.847f, 0.847f}, {1.0f, 0.5f, 0.5f}, {1.0f, 0.5f, 0.25f}, {0.75f, 0.75f, 0.75f},
    {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}}};

struct DisplayValues {
  int model_shaded = 1;            // STG_DPY_MODELSHADED
  int model_wireframe = 0;         // STG_DPY_MODELWIREFRAME
  int model_double_side = 0;       // STG_DPY_MODELDOUBLESIDE
  int wireframe_fog = 0;           // STG_DPY_WFFOGMODE
  int blink_when_selected = 0;     // STG_DPY_BLINK_WHEN_SEL
  int curves_use_zbuffer = 1;      // STG_VIEW_CRV_USEZBUFFER
  int show_all_curves = 1;         // STG_VIEW_SHOW_CRVALL
  int show_local_curves = 1;       // STG_VIEW_SHOW_CRVLOCAL
  int show_faceted = 1;            // STG_VIEW_SHOW_FACETED
  int show_surfaces = 1;           // STG_VIEW_SHOW_SURFACES
  int shading_accuracy = 1;        // STG_VIEW_SHADINGACCURACY
  int use_clipping = 1;            // STG_VIEW_USECLIPPING
  int use_box_mode = 0;            // STG_VIEW_USEBOXMODE
  int clipped_in_wireframe = 0;    // STG_VIEW_CLIPPEDINWF
  int clipped_transparent = 0;     // STG_VIEW_CLIPPEDTRANSP
  int autodraw = 1;                // STG_VIEW_AUTODRAW
  float selection_highlight = -1;  // STG_VIEW_SELHIGHLIGHT, percent; -1 default
  int open_model_tree = 0;         // STG_VIEW_OPENMTREE
  int show_trim_curves = 0;        // STG_VIEW_SHOW_TRIMCURVES
  int show_texture_images = 0;     // STG_VIEW_SHOW_TEXIMAGES
  int show_texture_arrows = 1;     // STG_VIEW_SHOW_TEXARROWS: texture area frames
  int back_face_darkening = 1;     // textured back faces darker than their fronts
  int sticky_dimension = 0;        // STG_STICKY_DIMENSION
  int sliding_background = 1;      // STG_VIEW_SLIDINGBKG

  // Triangle colours of STL files: shown, read, written, read with inverted
  // and written with inverted RGB (STG_VIEW_SHOW_STL_COLORS to
  // STG_VIEW_OUTINV_STL_COLORS, in that order).
  std::array<int, 5> stl_colours{0, 0, 0, 0, 0};
  // Error display switches.
  int show_opposite_normals = 1;   // STG_VIEW_SHOW_OPP_NORMAL_TR
  int show_overlapping = 1;        // STG_VIEW_SHOW_OVERLAPPING_TR
  int show_duplicates = 1;         // STG_VIEW_SHOW_DUPLICATE_TR
  int show_intersecting = 1;       // STG_VIEW_SHOW_INTERSECTING_TR
  int show_edge_errors = 1;        // STG_VIEW_SHOW_EDGE_ERR_TR
  int show_gaps = 1;               // STG_VIEW_SHOW_GAPS
  int show_thin_walls = 1;         // STG_VIEW_SHOW_THINWALLS
  int show_undercuts = 1;          // STG_VIEW_SHOW_UNDERCUTS

  // The display palette, components 0..1: command result colours 1 to 4
  // (entries 0-3, STG_DPY_FRONTCOLOR, STG_DPY_SUR2 to STG_DPY_SUR4), back
  // faces (4, STG_DPY_BACKCOLOR), background (6, STG_DPY_BACKGROUND), repair
  // errors (7, STG_DPY_ERRORS) and warnings (9, STG_DPY_PROBLEM); the other
  // entries are fixed.
  std::array<RgbColour, kPaletteSize> palette = kDefaultPalette;
  RgbColour& front() { return palette[0]; }
  RgbColour& surface2() { return palette[1]; }
  RgbColour& surface3() { return palette[2]; }
  RgbColour& surface4() { return palette[3]; }
  RgbColour& back() { return palette[4]; }
  RgbColour& background() { return palette[6]; }
  RgbColour& errors() { return palette[7]; }
  RgbColour& problem() { return palette[9]; }
  const RgbColour& front() const { return palette[0]; }
  const RgbColour& surface2() const { return palette[1]; }
  const RgbColour& surface3() const { return palette[2]; }
  const RgbColour& surface4() const { return palette[3]; }
  const RgbColour& back() const { return palette[4]; }
  const RgbColour& background() const { return palette[6]; }
  const RgbColour& errors() const { return palette[7]; }
  const RgbColour& problem() const { return palette[9]; }
  // Background and model colour of the image drawn for a remote caller in
  // quiet mode.
  RgbColour quiet_image_background{0.0f, 0.0f, 0.5f};
  RgbColour quiet_image_front{1.0f, 0.5f, 1.0f};
};

extern DisplayValues g_display_values;
inline DisplayValues& display_values() { return g_display_values; }

// Brightening of selected objects: the percent / 100, or 0.3 for -1.
void set_highlight_percent(float percent);
float get_highlight_factor();

// The colour display mode 1 to 3; the setter ignores other values and
// answers its argument.
int set_lighting_mode(int mode);
int get_lighting_mode();

// Fit the view when the view direction changes; the setter answers the old value.
int set_view_setting12(int flag);
int get_view_setting12();
// Texture marker shown at once; the setter answers the old value.
int set_view_setting13(int flag);
int get_view_setting13();

// Back to the start values.
void display_values_reset();
