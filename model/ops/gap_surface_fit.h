// The surface fitter of the smooth gap filling (mesh/repair/smooth_fill.h): the gap
// border curves go to the external fitter `patchfit` as a VDA-FS file in the
// private temporary folder; the surface it writes back is read, trimmed by
// the border's parameter images and left in the gap's temporary model.
//
// model_init installs fit_gap_surface as the mesh library's gap fitter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RecordBuffer;

// Fits a surface through the curve record `curve` (a curve, or a list of
// curves) of the temporary model `model` within `accuracy`:
//  - the curves are prepared (B-spline and Bezier forms sampled into
//    polylines, an open polyline with equal ends closed without its last
//    point, polylines thinned within 0.01), and the sampling density (points
//    per unit of length) is measured;
//  - they are written as VDA-FS to a numbered "fitCurves" file, the fitter
//    runs with a numbered "fitSurf" output stem and writes stem + "0.vda";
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
