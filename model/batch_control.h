// Batch control files: the small text records through which long jobs are
// queued for an external batch runner and report back.
//
// The batch folder is "rylbatch.dir" in RYLBATCHDIR, else in RV_HOMEDIR,
// else in HOME; where a plain file holds that name, "1" is appended (at most
// twice). It is found once per run, created with mode 0700, and refused when
// it belongs to another user or its group or others may write it (a runner
// starts the programs its records name, so nobody else may plant one).
//
// A control record has 13 text fields (kRylId .. kRylProc), stored as one
// "KEY=value" line each. A new file is named "<ID>.ctl", created exclusively
// (an ID taken by another file is bumped until a free one is found), its
// lines ending in CR CR LF and the text followed by a NUL; a rewritten file
// has no line end after its last line and replaces the old one whole.
// Readers take a line's value up to "$", CR, LF or NUL; keys they do not know
// are ignored. Every open control file is locked whole (fcntl) while it is
// read or written.
//
// All functions work on one program-wide state, bracketed by rylbatch_init
// and rylbatch_free; the handle is non-zero for a usable state. Results: 0 for
// failure, with the reason in rylbatch_error() where one is known.
#pragma once

#include <array>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

enum RylBatchField : int {
  kRylId = 1, kRylJob, kRylStatus, kRylImage, kRylCre, kRylTrig, kRylSeq, kRylProg,
  kRylWid, kRylHei, kRylTime, kRylRdy, kRylProc
};
constexpr int kRylBatchFields = 13;
// Job states stored in the Status field by name: 1 "Queue", 2 "Spawn",
// 3 "Ready", 4 "Error", 5 "-Run-".
enum RylBatchStatus : int { kRylQueue = 1, kRylSpawn, kRylReady, kRylError, kRylRun };
// Mode of rylbatch_init that may write control files.
constexpr int kRylBatchWrite = 2;

using RylBatchValues = std::array<std::string, kRylBatchFields>;

int rylbatch_init(int mode);
int rylbatch_set_field(int handle, int number, int value);
int rylbatch_set_text(int handle, int number, std::string_view text);
// The field's text; empty for number 0 or out of range.
std::string rylbatch_get_field(int handle, int number);
// The field as an integer (the status number for kRylStatus); -1 when there is none.
int rylbatch_get_int(int handle, int number);
// Writes the fields as a new control file with the ID of now plus offset
// (bumped past IDs already taken). The ID written, or 0.
int rylbatch_write_new(int handle, int offset);
// Reads the next control file of the folder's list; its 1-based position, or 0.
int rylbatch_read_next(int handle);
// The 1-based position of the control file of that ID (left open and
// locked), or 0; the next search starts again at the beginning.
int rylbatch_find_id(int handle, int id);
// Writes the caller's fields over the control file of that ID. 1, or 0.
int rylbatch_rewrite(int handle, int id);
void rylbatch_free(int handle);
const std::string& rylbatch_error();
// The batch folder (empty until found).
const std::filesystem::path& rylbatch_folder();

// The time form of the Cre and Trig fields: "%02d%02d%02d%02d%02d" of the
// two-digit year, month, day, hour, minute.
std::string rylbatch_time_text(const std::tm& local);
// Seconds from 1 January 2000 00:00 local time to t.
long long rylbatch_seconds_since_2000(std::time_t t);
// The fields a control file's text holds (others stay as they were).
void rylbatch_parse_text(std::string_view text, RylBatchValues& fields);

// Settings of the read retries: attempts, seconds between them, lock kind
// (0 gives up at once on a held lock, 1 waits). Defaults 10, 10, 0.
void rylbatch_set_retry(int attempts, int seconds, int lock_kind);
// The clock the IDs are made from (null: the system's).
void rylbatch_set_clock(std::function<std::time_t()> clock);
// Test support: frees the state and forgets the batch folder.
void rylbatch_reset();
