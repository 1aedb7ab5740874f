// The surface fitter of the smooth gap filling (mesh/repair/smooth_fill.h): the gap
// border curves go to the external fitter `patchfit` as a VDA-FS file in the
// private temporary folder; the surface it writes back is read, trimmed by
// the border's parameter images and left in the gap's temporary model.
//
// model_init installs fit_gap_surface as the mesh library's gap fitter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct RecordBuffer;

// Fits a surface through the curve record `curve` (a curve, or a list of
// curves) of the temporary model `model` within `accuracy`:
//  - the curves are prepared (B-spline and Bezier forms sampled into
//    polylines, an open polyline with equal ends closed without its last
//    point, polylines thinned within 0.01), and the sampling density (points
//    per unit of length) is measured;
//  - they are written as VDA-FS to "fitCurves.vda" in a private folder of
//    the fit (run_fitter), the fitter runs with the output stem "fitSurf"
//    there and writes stem + "0.vda";
//  - the surface read back is put, with a trim set of the curves' parameter
//    images, under the curves' top-level object.
// Answers the surface record, or null when none was made; every temporary
// file is removed either way and the curve record is as it was (the model
// may have moved).
int32_t* fit_gap_surface(RecordBuffer* model, int32_t* curve, float accuracy);

// The fitter's argument vector (reals "%f" in the C locale).
std::vector<std::string> patchfit_arguments(const std::string& curves_file,
                                            const std::string& output_stem, float accuracy,
                                            double density);

// Name of the group of the fitted surface: the curves' object name cut just
// after its last "." (part.stl gives part.fit), whole when it has no "." or
// its only "." is its first character (part gives partfit), then "fit".
std::string fitted_group_name(const std::string& object_name);

// ---- The fitter's runner (also Fit to Curves) -------------------------------------------

// One run of the fitter.
struct FitterRun {
  float tolerance = 0.01f;
  int degree_u = 3, degree_v = 3;
  // Starts a tool by name (no folder) with its argument vector; 1 when it
  // exited with 0.
  int (*start)(const std::string& tool, const std::vector<std::string>& args) = nullptr;
  // Asked after the curves file was written, with the fit's folder, the
  // curves file and the "-sd" text; may change the degrees; false ends the
  // run.
  std::function<bool(const std::filesystem::path& folder, const std::filesystem::path& curves,
                      const std::string& density, FitterRun* run)>
      before_fit;
};

// Prepares the curves of the record at offset `rec` of m in place, writes
// them to a private folder of the fit (mkdtemp, mode 0700, in the private
// temporary folder), starts the fitter there and reads its file: the records
// read (the surface first, then the curves) go to *read. Curves of total
// length 0 are refused with message 3736. On false the record is restored
// from `saved`; the folder is removed either way. The prepared curves stay on
// true; *prepared then holds a copy of them.
bool run_fitter(RecordBuffer* m, std::ptrdiff_t rec, const std::vector<int32_t>& saved,
                FitterRun* run, std::vector<int32_t>* read, std::vector<int32_t>* prepared);

// The fitter's argument vector with the degrees.
std::vector<std::string> patchfit_arguments(const std::string& curves_file,
                                            const std::string& output_stem, float accuracy,
                                            double density, int degree_u, int degree_v);

// A real as "%f" makes it in the C locale.
std::string fit_real_text(double v);

// The read file's curves as the trim set of the surface `surface` (a grid of
// nu x nv patches): two domain frames with margin 1, then each curve as a 2D
// curve with x and y swapped, of the listtype of the i-th input curve of
// `saved` (a record or a list of them) less 10, POLYG2 for an open 3D
// polyline with equal ends. `curves` runs from the record after the surface
// to the end of the read records. Empty on failure.
std::vector<int32_t> fitted_trim_set(const int32_t* surface, const std::vector<int32_t>& saved,
                                     const int32_t* curves, const int32_t* curves_end);

// The trim set after the surface at offset `surface` (within the list at
// offset `parent`): open 2D polylines deleted; an empty set deleted; else,
// when every loop is the domain boundary or lies outside the domain, the
// set is deleted (the surface stays untrimmed).
void settle_fitted_trim_set(RecordBuffer* m, std::ptrdiff_t parent, std::ptrdiff_t surface);

// Reads a VDA-FS file of the fitter or the parameter-line program without
// touching the program's model: the records read, the surfaces first, then
// the curves in file order, go to *read. False when reading failed (the
// reader reported why).
bool read_fitter_file(const std::filesystem::path& file, std::vector<int32_t>* read);
