// The QNR file writer: the model, or a part of it, as a QNR file for the
// printing program Orvaset. The model is gathered into the conversion arrays
// (formats/qnr_collect.h) and written block by block through CQnr: header,
// scale data, vertices, faces, textures, texture faces and memos. Memo 12991
// carries the native model image, so that a file written here reads back
// into the same records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct QnrWriteOptions {
  int with_textures = 0;  // the display setting "show texture images"
  int with_colours = 1;   // the display setting "show STL colours"
  std::string version_text = "8.0";
  std::string creator;     // when not empty, the creator text instead of the edition's
  int return_protocol = 0;  // started by the printing program with -z2
  int writing_back = 0;     // the model goes back to the printing program
};
QnrWriteOptions& qnr_write_options();

// write_qnr_file (record, path); the name is not used.
int write_qnr_model(int32_t* record, const char* name, const std::filesystem::path& path);

// Writes the record (selected: the records of the selected model nodes, used
// when it holds more than one) to path. The file is written beside the target
// and renamed over it only when every write and the close succeeded. 1 when
// written; 0 when there was nothing to write (no triangle model), memory ran
// out, a write failed or the user stopped (progress_stop_flag stays set);
// then an old file at path is as it was. Texture names of the model are the
// same afterwards on every path.
int write_qnr_file(int32_t* record, const std::filesystem::path& path,
                   const std::vector<int32_t*>* selected = nullptr);
// The system's error number of the last write_qnr_file that failed to create,
// write or commit its file (ENOMEM when memory ran out); 0 after a success or
// another failure.
int qnr_write_error();
