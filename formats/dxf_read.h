// The DXF file reader: small state machines over the group-code and value
// lines of a DXF file (release 12 text layout) for the sections, the header
// variables, the LTYPE and LAYER tables, the blocks and the entities. Every
// entity of the ENTITIES section goes to the import (formats/dxf_import.h)
// as soon as it is parsed; the entities of a block stay with the block for
// later INSERTs. The end of the file ends every state: what was read so far
// reaches the model.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct DxfInput;

// Reads the DXF file at path into the model buffer, its groups named after
// model_name. 1 when something was read (*first, when given, is the first
// record appended to the model); then a notice names the layers the
// entities named but the file did not define. 0 after a box naming
// the file and why: it does not open or is no regular file (a FIFO, a
// device: the system's reason), or it held nothing to make.
int read_dxf_model(const std::string& model_name, const std::filesystem::path& path,
                   int32_t** first);

// The section loop over an opened input, between dxf_import_begin and
// dxf_import_finish (tests and the fuzz target feed texts through it).
void read_dxf_sections(DxfInput& in);
