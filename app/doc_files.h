// The file side of the document that needs no window: the filter rows of the
// open and save dialogs, the file a save writes, the names of one-file-per-
// object STL saves and the batch import of matching files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/edition.h"

// One row of the open dialog's filter list.
struct OpenFilterRow {
  std::string label;     // "STL (*.stl,*.astl,*.ast)"
  std::string patterns;  // "*.stl;*.astl;*.ast"
  int type = 0;          // file type code, 0: decided from the name
};
// The rows an edition offers, of the types whose reader reads
// (file_type_readable); cad: the CAD configuration is present.
std::vector<OpenFilterRow> open_filter_rows(const EditionValues& e, bool cad);

// One row of the Save As dialog.
struct SaveTypeRow {
  int type = 0;          // file type code of model/io/file_input.h
  std::string label;     // "Tarvolund (*.cvl)"
  std::string patterns;  // "*.cvl"
  int code = 0;          // default write code of the output dispatcher
};
// The rows an edition offers. The full product (edition 2 with the Morvel
// Pro flag): ".cvl" and ".qnr"; the others STL first, then ".cvl", ".qnr",
// IGES and DXF.
std::vector<SaveTypeRow> save_type_rows(const EditionValues& e);
// Whether the edition is the full product.
bool is_full_product(const EditionValues& e);

// The toolkit's filter text of rows: "label|patterns|label|patterns".
template <class Row>
std::string filter_text(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& r : rows) {
    if (!text.empty()) text += '|';
    text += r.label + '|' + r.patterns;
  }
  return text;
}

// Whether a file name matches one of the ";"-separated patterns ("*" and
// "?" wildcards), letters compared without case.
bool name_matches_patterns(std::string_view name, std::string_view patterns);

// The file a save writes and whether it is native (else QNR). With the
// model-name target: folder + title + the edition's extension. With a path:
// the path; without a dot the edition's extension is appended; "rv" or
// "cvl" are native, "qnr" QNR, any other extension is replaced by the
// edition's own.
struct SaveTarget {
  std::filesystem::path path;
  bool native = true;
};
SaveTarget save_target_for(bool model_name_target, const std::filesystem::path& title_folder,
                           const std::string& title, const std::filesystem::path& path,
                           bool full_product);

// A model name made into a bare file name: path separators, ".." runs, a
// leading dot, control characters and the characters that file dialogs
// refuse become "_"; empty becomes "object".
std::string bare_file_name(std::string_view name);
// The file of object `index` in a one-file-per-object STL save: numbered,
// base + index + ".stl" (base is the chosen path without extension and with
// "-"); otherwise folder / bare name + ".stl".
std::filesystem::path per_object_stl_path(const std::filesystem::path& folder,
                                          const std::string& base, bool numbered, int index,
                                          std::string_view name);
// The files of a numbered one-file-per-object save (base + 0 .. count - 1 +
// ".stl") that exist already, in number order.
std::vector<std::filesystem::path> existing_numbered_files(const std::string& base, int count);
// "No STL files created", "1 STL file created", "n STL files created".
std::string stl_files_created_text(int n);

// Batch import: loads every file of the folder whose name matches the
// pattern, in name order, by absolute path, and deletes a file only after
// its load succeeded. 0 when the folder cannot be read or nothing matches;
// else 1.
int load_and_delete_matching_files(const std::filesystem::path& folder, std::string_view pattern,
                                   const std::function<int(const std::filesystem::path&)>& load);
