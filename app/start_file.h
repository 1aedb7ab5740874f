// The start file named on the command line: opened at once when the 3D view
// is visible, else by a 30 ms timer that looks again up to ten times and then
// opens it anyway.
#pragma once

#include <filesystem>

// What the start-file logic asks of the program.
class StartFileHost {
 public:
  virtual ~StartFileHost() = default;
  virtual bool StartViewVisible() = 0;
  // Starts the one-shot 30 ms timer (id 1234) whose tick calls
  // start_file_tick; false when it cannot be set.
  virtual bool SetStartFileTimer() = 0;
  // The immediate open (the document's OpenStartFile).
  virtual void OpenStartFileNow(const std::filesystem::path& file) = 0;
  // The open from the timer (the document's own open, folder unchanged).
  virtual void OpenStartFileLater(const std::filesystem::path& file) = 0;
};

// Start-up: nothing for an empty name; opens at once when the view is
// visible or the timer cannot be set, else keeps the file for the timer.
void start_file_begin(StartFileHost& host, const std::filesystem::path& file);
// One timer tick: counts it; while fewer than 10 ticks came and the view is
// still hidden it sets the timer again; otherwise it opens the file. The
// count is never reset, so at most one deferred open happens.
void start_file_tick(StartFileHost& host);
// Ticks counted so far.
int start_file_ticks();
// Whether a start file waits for its timer or is being opened (with the
// questions its open asks).
bool start_file_busy();
// Test support: forgets the pending file and the count.
void start_file_reset();
