// Fit to Curves: a Bezier surface through a 3D curve or a list of 3D curves
// of the model, made by the fitter tool (patchfit) and trimmed by the
// curves' parameter images; for a ruled surface the parameter-line tool
// (paramline) offers the two ruling directions first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The fit settings (the "Fit to Curves" preferences).
struct FitToCurvesSettings {
  int surface_mode = 0;    // 0 Curved, 1 Plane, 2 Ruled
  float tolerance = 0.1f;  // model units
};
FitToCurvesSettings& fit_to_curves_settings();

// What the fit asks of the views: the two candidate rulings shown while the
// ruling question is asked (null: not shown).
struct FitToCurvesHooks {
  void (*show_rulings)(const int32_t* red, const int32_t* yellow) = nullptr;
};
FitToCurvesHooks& fit_to_curves_hooks();

// The surface made from the curves of the record (a 3D curve or a list of
// them in the model), placed with its trim set at the end of the group that
// holds the record; or null, with the record as it was and no file left.
int32_t* fit_surface_to_curves(int32_t* record);

// With several tree items selected, fit_surface_to_curves on each selected
// record in turn (in selection order; their places taken before the first
// fit), answering the last surface made; else on the record.
int32_t* fit_surface_to_selection(int32_t* record);

// Runs the parameter-line tool on the curves file (its direction file in
// `folder`) and asks "Select ruler direction: red (YES) or yellow (NO).":
// -1 for Yes (red: the surface straight in v), -2 for No (yellow: straight in
// u), 0 when the tool or its file failed.
int ask_ruled_direction(const std::filesystem::path& folder, const std::filesystem::path& curves,
                        const std::string& density);
