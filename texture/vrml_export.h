// VRML 2.0 worlds and their binary BXM form written from a model: every
// exportable object of the model (polygon models, triangle models, surfaces
// triangulated at the level's tolerance) becomes one shape, and each texture
// that applies to it one more, behind a header with navigation, viewpoints,
// background and lights taken from the box of this export's vertices alone.
// Numbers are written in the C locale whatever the process's, VRML lines end
// in CR LF. Each shape is spooled to its own file in the private temporary
// folder (created O_CREAT|O_EXCL, "RVWRL" + a number) and the spools are
// deleted on every way out; the output replaces its file whole through a
// temporary file beside it, or is not written at all. The level run of the
// VR export command (file names per level, the report) and the copies of
// the texture images beside the output live here too, so that the command
// and the bench run one code path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct VrmlExportOptions {
  std::filesystem::path path;
  double tolerance = 1.0;
  int lod = 1;  // 1 to 3
  int remove_trims = 0;
  int export_textures = 1;
  int bxm_only = 0;
  int material_mode = 0;  // 0 View (object colours), 1 Render (materials and scene lights)
  int stl_colours = 0;
  int show_back_faces = 0;
  std::string texture_extension = "png";  // "png" or "jpg"
  // The display's specular factor and shininess (View mode).
  double view_specular = 0.5, view_shininess = 0.2;
  // Where texture images are looked for besides the texture folders.
  std::filesystem::path document_dir;
};

struct VrmlExportResult {
  int64_t triangles = 0;  // written; 0 when the output was not created
  int shapes = 0;         // shapes written
  bool written = false;   // the output file was created and is whole
  // Image names the textured shapes refer to, in the order written.
  std::vector<std::string> textures;
};

// Exports the child objects of model (a group record of the model buffer,
// listdepth 1). Messages: "Cannot create temporary file %s for surface %d"
// (that shape skipped), "Problem creating file " + path (nothing written).
VrmlExportResult vrml_export(int32_t* model, const VrmlExportOptions& options);

// The output name of level k: the base path with the level's extension
// (".bxm" or ".wrl") taken off when it ends in it, "_LOD" + k added when more
// than one level is on, then the extension.
std::filesystem::path vrml_level_path(const std::filesystem::path& base, int level, bool several,
                                      bool bxm);

struct VrmlLevelSet {
  std::filesystem::path base;
  int use[3] = {1, 0, 0};
  double tolerance[3] = {1.0, 0.5, 0.1};
};

struct VrmlLevelRun {
  std::string report;  // the command's report text (CR LF between lines)
  std::vector<std::filesystem::path> files;  // the levels' output files, in order
  std::vector<int64_t> triangles;            // per level, 0 for an error
  std::vector<std::string> textures;         // the last level's image names
};

// The command's run: every level that is on exported with options (its path,
// tolerance and LOD set here), the report lines "name: N triangles" or
// "name: error!", then the texture copies (vrml_copy_textures) of the last
// level's images beside its file. document_dir is where images are looked
// for besides the texture folders.
VrmlLevelRun vrml_export_levels(int32_t* model, const VrmlLevelSet& levels, VrmlExportOptions options,
                                const std::filesystem::path& document_dir);

// The copies of the images beside out_dir under their names with the
// texture extension: an image already of that format is left ("unchanged"),
// one found in that format is copied, any other converted; an existing
// target is never overwritten. The report text (from "Texture files
// attached:" on), empty without images.
std::string vrml_copy_textures(const std::vector<std::string>& images, const std::filesystem::path& out_dir,
                               const std::string& extension, const std::filesystem::path& document_dir);
