// View-set files (".rvs"): the named views of the Views window as text, one
// keyword and its values a line, CR LF line ends, numbers in the C locale
// (floats with six decimals). The file starts "RVVIEWSET 1.0"; each view is
// a "START VIEW" ... "END VIEW" block with five "START PANE n" blocks. The
// reader keeps what a file leaves out at the base record's values, refuses
// pane numbers outside 0..4 (their lines are ignored) and reads a file
// without the header as nothing (the list stays as it was).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "view/view_record.h"

// The record's name (at most 254 characters).
std::string view_record_name(const ViewRecord& r);
void set_view_record_name(ViewRecord& r, std::string_view name);

// The whole file text of the views.
std::string write_view_set(const std::vector<ViewRecord>& views);
// 1 with the views of the text (each started from base), 0 when the text
// does not begin with the header (views untouched). An empty text passes
// and gives no views.
int read_view_set(std::string_view text, const ViewRecord& base, std::vector<ViewRecord>& views);

// The file name a save writes: ".rvs" appended unless the name already ends
// in exactly ".rvs" and is longer than that.
std::filesystem::path view_set_file_name(const std::filesystem::path& chosen);
// Writes through a temporary file in the same folder, then renames it over
// the old one. 1, or 0 with the reason (the old file stays whole).
int save_view_set_file(const std::filesystem::path& path, const std::vector<ViewRecord>& views,
                       std::string* why);
// 1 with the views; 0 with the reason when the file cannot be read or has no
// header (views untouched).
int load_view_set_file(const std::filesystem::path& path, const ViewRecord& base,
                       std::vector<ViewRecord>& views, std::string* why);

// Whether a listed name begins with name, compared without case (a rename
// to it is refused).
bool view_name_refused(const std::vector<std::string>& names, std::string_view name);
