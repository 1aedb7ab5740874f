// The program's temporary folder, numbered files in it, the start of
// external programs, and the system log.
//
// The temporary folder is a private per-user subfolder ("morvel-" and the
// user id) of the first of TMP, TEMP, TEMPDIR, TMPDIR that is set, else of
// /tmp, or of the folder the preferences name. It is made with mode 0700 and
// refused when it is a symbolic link or belongs to another user; once set it
// is exported as TMP, TEMP and TMPDIR, so that child programs use it too.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Program-wide state of this module.
struct TempFilesState {
  std::filesystem::path folder;  // empty until set
  std::string folder_text;       // the preferences' folder (STG_TEMP_DIRECTORY), as written
  std::FILE* log = nullptr;      // the open system log
  int batch_mode = 0;            // set by batch runs: spawn errors are not shown
};
TempFilesState& temp_files_state();
// Test support: closes the log and forgets the folder.
void temp_files_reset();

// Sets the folder from the environment when it is still empty, then exports
// it. 1, or 0 (folder left empty, a message shown) when the folder is refused.
int temp_dir_init();
// The private subfolder of `folder` (the preference's folder) becomes the
// temporary folder and is exported. 1, or 0 (nothing changed) when refused.
int temp_dir_set(const std::filesystem::path& folder);
// The temporary folder (empty until set).
const std::filesystem::path& get_temp_dir();

// Reserves and answers the first free path folder/name + "000".."999" (+ "."
// + extension when one is given), creating the file empty (mode 0600,
// O_CREAT|O_EXCL). The temporary folder stands in for an empty folder or one
// that is not a writable folder. Empty when all 1000 numbers are taken or no
// folder is set.
std::filesystem::path make_numbered_path(const std::filesystem::path& folder,
                                         const std::string& name, const std::string& extension);

// The path with every blank replaced by "%20" (tool command lines).
std::string tool_path_escape_blanks(const std::string& path);

// The system log "RVsystem.log" in the user home folder, created anew.
int syslog_open();
void syslog_close();
// Writes the text as it is (no formatting), flushed; syslog_write adds a line
// feed. 0 when the log is not open.
int syslog_write_text(const char* text);
int syslog_write(const char* text);
