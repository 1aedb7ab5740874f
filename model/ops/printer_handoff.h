// Hand-off of a model group to a printer maker's printing program: the group
// is written to a temporary file in the private temporary folder, the
// program is run on it and waited for, and the file is deleted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// File kind code of the QNR hand-off; any other code sends STL.
inline constexpr int kHandoffQnr = 23;

// The writers of the hand-off's files (the QNR and slice writers are
// replaceable, for tests and until the writers exist). Each answers nonzero
// when the file was written, 0 after a message.
struct PrinterHandoffWriters {
  int (*qnr)(int32_t* group, const std::filesystem::path& path);
  int (*slc)(int32_t* group, const std::filesystem::path& path);
  // The whole model (the ROOT) as QNR, for the return to the printing program.
  int (*qnr_model)(int32_t* root, const std::filesystem::path& path);
};
PrinterHandoffWriters& printer_handoff_writers();
// The default writers again (tests).
void printer_handoff_reset();

// The stem of the temporary file: the group's display name without a
// "(...)" ending, every character other than A-Z, a-z, 0-9, "_" and "-"
// turned into "_", at most 31 characters.
std::string printer_file_stem(const int32_t* group);

// Sends the group to the printing program at program (an absolute path) with
// the option text. A group with a triangle model goes as QNR (file_kind 23)
// or binary STL, a group of at least 20 INTERSET3 slice records as SLC; the
// file is "stem" + "000".."999" + its extension in the temporary folder. A
// failed write shows "Error saving file '%s'" with the path and runs
// nothing. The file is deleted afterwards in every case. 1 when the group was
// handled (also after a failure that was shown); 0 when the entity is no
// GROUP or holds neither a triangle model nor slices.
int send_to_printer_program(const std::filesystem::path& program, const std::string& option,
                            int file_kind, int32_t* group);

// Runs program with the argument vector: its file name (the part after the
// last "/", "\" or ":"), the option text (also when empty), the file; waits.
// 1 when it exited with 0; else 0 after the failure was shown.
int printer_program_argv(const std::filesystem::path& program, const std::string& option,
                         const std::filesystem::path& file);

// Whether path names a printing program that may be started: an absolute
// path to a regular file (symbolic links followed) that this user may execute.
bool printer_program_usable(const std::filesystem::path& program);

// Why pid cannot be told of the return (it is not this process's parent),
// or empty when it can.
std::string printing_program_caller_error(int pid);

// Tells the printing program that started this process that its file is
// ready: SIGUSR1 queued to pid with value as its data. Only the parent
// process is told. Empty on success, else the reason it failed.
std::string notify_printing_program(int pid, int value);
