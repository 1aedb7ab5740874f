// Direct output of VDA-FS, IGES (from a temporary VDA-FS file), QNR and OBJ,
// called by the Save As command and the hand-off to printing programs beside
// the file output dispatcher.
//
// The scope code chooses the records: OUT_DXF (38) the whole model,
// OUT_DXF_CURRENT (39) the entity passed, OUT_DXF_VISIBLE (40) a copy of the
// visible objects. For VDA-FS and IGES a mesh entity brings the question
// whether to write its triangles as surfaces.
//
// Each answers the writer's result: nonzero on success, 0 after a message,
// 2 when the user cancelled the surface question. IGES writes line sets and
// meshes (as 3D curves, unless the question made them surfaces) directly;
// records that need the VDA-FS file and the outside converter show "The
// converter vdatoiges is not available." and answer 0. The VDA-FS
// writers are not part of this edition yet: a write that gets that far shows
// "Writing <format> files is not available.", writes nothing and answers 0.
// OBJ goes through write_obj_file (formats/obj_write.h), named by the path's
// stem.
// QNR goes through write_qnr_file (formats/qnr_writer.h), which shows nothing
// of its own: 0 means nothing was written (an old file stays whole).
#pragma once

#include <cstdint>
#include <filesystem>

// The creator tag the writers put into their file headers.
inline constexpr const char* kOutputCreator = "TARVOLUND";

// con_mode: the CON-parameter mode of the VDA writer; surface_naming its
// surface naming (the Save As command passes 0 and 1).
int output_vda_file(int32_t* entity, const std::filesystem::path& path, const char* creator,
                    int con_mode, int surface_naming, int scope);

// temp_vda: the temporary VDA-FS file the caller named in the temporary
// folder; it is removed on every path. The options in the order of the IGES
// options dialog's settings: trim representation (1 splines), flags (1
// explicit), surface representation (1 rational B-splines), tolerance.
int output_iges_file(int32_t* entity, const std::filesystem::path& path,
                     const std::filesystem::path& temp_vda, const char* creator, int trim_form,
                     int flags, int surface_form, float tolerance, int scope);

// With OUT_DXF_CURRENT, no entity and several nodes selected: the selected
// nodes' records together.
int output_qnr_file(int32_t* entity, const std::filesystem::path& path, const char* creator,
                    int scope);

int output_obj_file(int32_t* entity, const std::filesystem::path& path, const char* creator,
                    int scope);
