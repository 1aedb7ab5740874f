// Small POSIX file helpers: an owned descriptor, whole reads and writes, and
// a file that replaces another only once it is complete.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// An open file descriptor, closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() {
    const int f = fd_;
    fd_ = -1;
    return f;
  }
  // Closes now: 0, or -1 with errno set. Closing an invalid one answers 0.
  int close();

 private:
  int fd_ = -1;
};

// Error number of open_regular_file for a path that opens but is neither a
// regular file nor a folder (a FIFO, a device, a socket).
constexpr int kNotRegularFile = -1;
// Error numbers of the writers for a target that is no regular file, by its kind.
constexpr int kIsFifo = -2;
constexpr int kIsCharDevice = -3;
constexpr int kIsBlockDevice = -4;
constexpr int kIsSocket = -5;
// A save's target that is a symbolic link to nothing.
constexpr int kDanglingLink = -6;

// The error number for a file of this mode that a save may not replace:
// EISDIR for a folder, one of the kinds above (kNotRegularFile for any
// other), 0 for a regular file.
int not_regular_error(mode_t mode);

// The system's text for an error number of these helpers ("Is a directory",
// "Not a regular file" for kNotRegularFile, "A FIFO is not a regular file"
// and the like for the kinds, "Unknown error N").
std::string file_error_text(int err);

// Opens a regular file for reading; non-blocking, so that a FIFO cannot hold
// the open. Invalid when the path does not open or is no regular file; then
// *err gets errno of the open, EISDIR for a folder or kNotRegularFile.
// Otherwise *size gets the file's length and *err 0. Either may be null.
UniqueFd open_regular_file(const std::filesystem::path& path, std::uint64_t* size,
                           int* err = nullptr);

// open_regular_file as a stdio stream for binary reading ("rb"); null on
// failure, *err set as there (ENOMEM when no stream can be had).
std::FILE* open_regular_stream(const std::filesystem::path& path, std::uint64_t* size,
                               int* err = nullptr);

// Reads exactly n bytes at offset; false on an error or an early end.
bool read_full_at(int fd, void* buf, std::size_t n, std::uint64_t offset);

// Writes all n bytes; false (errno set) on any failure.
bool write_full(int fd, const void* buf, std::size_t n);

// Mode bits of a new file as the user's umask makes them: 0666 less the
// process's file-creation mask (0600 when it cannot be read).
mode_t new_file_mode();

// Temporary files beside a target: "." + the target's name + "." + six
// letters or digits + kTemporarySuffix, this user's, mode 0600.
inline constexpr const char* kTemporarySuffix = ".rvtmp";

// The file that a save to `path` replaces, the one rule of every writer: a
// symbolic link is followed (the link stays; its target is replaced), a path
// that is no link and does not exist is a new file. Empty, with *err, for a
// link to nothing (kDanglingLink), a loop of links (ELOOP) and, when it
// exists, a file that is no regular file (not_regular_error).
std::filesystem::path replacement_target(const std::filesystem::path& path, int* err);

// Renames tmp (a temporary file beside replacement_target(target)) over
// that file. False, errno set and tmp removed, when that fails.
bool replace_with_temporary(const std::string& tmp, const std::filesystem::path& target);

// Creates a temporary file for target in target's folder (O_CREAT|O_EXCL,
// mode 0600) and holds an exclusive flock on it while the descriptor is
// open, so that remove_stale_temporaries leaves it alone. The descriptor, or
// -1 with errno set; *tmp gets its path.
int create_temporary_beside(const std::filesystem::path& target, std::string* tmp);

// Removes the temporary files (create_temporary_beside's names) of folder
// that a killed save left behind: regular files of this user, last written
// before this program started, that no process holds. Looks at a folder once
// a run: later ones are newer than the program.
void remove_stale_temporaries(const std::filesystem::path& folder);

// A file that replaces `path` whole or not at all. The bytes go to a new file
// in the same folder: an unnamed one (O_TMPFILE) where the file system
// allows, so that a killed program leaves nothing, else a temporary file of
// create_temporary_beside; the first save to a folder removes stale
// temporary files there. commit() flushes it to the disk (not with durable
// false: scratch files that only need to outlive the program), closes it and
// renames it over `path`. Every write and the close are checked.
// Dropped or discarded before the commit, the new file is removed and `path`
// stays as it was. The file replaced is replacement_target(path): a symbolic
// link is followed and stays, its target replaced in the target's folder; a
// link to nothing and a target that is no regular file are refused. An
// existing file keeps its permission bits and is refused (EACCES, EROFS) when
// it could not be written in place; a new file gets new_file_mode(), or 0600
// when it is kPrivate.
class ReplacementFile {
 public:
  enum Access { kShared, kPrivate };
  explicit ReplacementFile(const std::filesystem::path& path, Access access = kShared);
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile() { discard(); }

  // False when the new file could not be created (error() tells why).
  bool is_open() const { return fd_.valid(); }
  bool write(const void* data, std::size_t n);
  bool commit(bool durable = true);
  // Closes and removes the new file unless committed.
  void discard();
  // The new file's descriptor (-1 when not open), for a writer that needs a
  // stdio stream over it: such a writer works on a dup() of it and closes
  // its stream, checked, before the commit.
  int fd() const { return fd_.get(); }
  // errno of the last failure.
  int error() const { return error_; }
  // Bytes written so far.
  std::uint64_t written() const { return written_; }

 private:
  bool fail();
  bool link_unnamed();

  std::filesystem::path path_;
  std::filesystem::path dir_;
  std::string tmp_;      // the new file's name; empty while it has none
  bool unnamed_ = false;  // O_TMPFILE: named only by the commit
  UniqueFd fd_;
  UniqueFd lock_;        // holds the flock until the rename is done
  bool committed_ = false;
  int error_ = 0;
  std::uint64_t written_ = 0;
};
