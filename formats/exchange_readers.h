// Readers of the exchange formats: VDA-FS (formats/vdafs_import.h), DXF
// (formats/dxf_read.h), OBJ (formats/obj_read.h), Nastran and XYZ points
// (formats/point_readers.h) and QNR (formats/qnr_reader.h).
#pragma once

#include <filesystem>

// Reads a VDA-FS file into the model (flags: kVdafsReadSetGroups); inches
// scales every coordinate by 1/25.4. 1 when read and converted, else 0.
int read_vdafs_file(const std::filesystem::path& path, int flags, int inches);
// Reads a DXF file into groups appended to the model buffer, named after the
// file's base name. 1 when something was read, else 0 after a box saying why
// (read_dxf_model).
int read_dxf_file(const std::filesystem::path& path);
// The triangles of a Nastran deck as a mesh group in the work buffer
// (formats/point_readers.h): 1 when read, else 0 after a box saying why.
int read_nastran_file(const std::filesystem::path& path);
// read_obj_model: the ICKTXT group of the file's faces in the work buffer.
int read_obj_file(const std::filesystem::path& path);
// The points of an XYZ file as the group "Points" appended to the model: 1
// when read, else 0 after a box saying why.
int read_xyz_file(const std::filesystem::path& path);
int read_qnr_model(const std::filesystem::path& path);
// Frees the QNR conversion tables; the kept memos and scale data too unless
// keep_table is set or File > Insert reads (qnr_insert_reading).
void qnr_conversion_reset(int keep_table);
// The unit code the QNR reader found (0 none).
int qnr_unit_code();
