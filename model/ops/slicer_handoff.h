// Hand-off of a triangle model to an outside slice program found along the
// PATH: "layerview", else the older "slicer". The model goes to the program
// as binary STL in the private temporary folder (removed afterwards in every
// case); the program writes the slice file at the target path. Nothing is
// read back and nothing is made beforehand at the target or elsewhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The slicer page's values that are not settings; -1 means "not set". The
// layer thickness, smoothing and gap size are the settings STG_ESL_DIST,
// STG_ESL_SMOOTHING and STG_ESL_GAPS.
struct SlicerHandoffValues {
  std::string file_name;            // the slice file; empty: the document's name + ".sli"
  std::string folder;               // its folder; empty: the document's
  float start = -1.0f;              // "Start:" height
  float end = -1.0f;                // "End:" height; -2 adds the end marker "-l"
  std::vector<float> end_recent;    // the End field's recent values
  int supports = 0;                 // model type: 0 part, 1 supports ("-t")
};
SlicerHandoffValues& slicer_handoff_values();

// The values handed on, -1 for one not set (then left out).
struct SlicerBlock {
  float thickness = -1.0f;  // "-s"
  float smoothing = -1.0f;  // "-g"
  float gaps = -1.0f;       // "-f"
  float start = -1.0f;      // "-ah"
  float end = -1.0f;        // "-eh"
  int end_marker = 0;       // "-l": the page's end height is -2
  int supports = 0;         // "-t"
};

// The block for a model whose z runs up to max_z: the settings and the page's
// values; an end height that is one of the End field's recent values stands
// for the model's top.
SlicerBlock slicer_block_for(float max_z);

// The argument vector: "layerview" "-slice" <stl> "-o" <target> (old 0) or
// "slicer" "-e" <stl> "-o" <target> (old 1), then each value set ("-s",
// "-g", "-f", "-ah", "-eh", numbers as "%f" in the C locale), "-l" for an
// end height of -2 and "-t" for supports.
std::vector<std::string> slicer_argv(const std::filesystem::path& stl,
                                     const std::filesystem::path& target, const SlicerBlock& block,
                                     int old);

// Runs the program of slicer_argv found along the PATH; 1 when it exited
// with 0 (a failure is reported by the tool runner).
int slicer_run(const std::filesystem::path& stl, const std::filesystem::path& target,
               const SlicerBlock& block, int old);

// Writes the model (a group) as binary STL to the private temporary folder,
// runs layerview and, when that fails, slicer, with target (the slice file's
// full path) as their output, and removes the STL. 1 when a program made the
// slice file; 0 when nothing could be written (reported) or both failed.
int slice_via_external_slicer(int32_t* model, const std::filesystem::path& target);

// 1 for a program named "slicer" (the older argument form), else 0.
int slicer_program_form(const std::filesystem::path& program);
// The same hand-off to the slice program configured at an absolute path (a
// regular executable file, started by its argument vector, no shell); the
// argument form of slicer_program_form. 0 without trying for a program that
// is not usable.
int slice_with_program(int32_t* model, const std::filesystem::path& program,
                       const std::filesystem::path& target);
