// The program's profile: what the toolkit keeps between runs (recent files,
// bar layouts, dialog sizes), in a text file beside the settings file in the
// user's configuration folder ("Tarvolund/<application>.ini"). It is written
// through a temporary file, so a failed write leaves the old one whole.
#pragma once

#include <filesystem>
#include <string>

// Opens the profile of the application name (blanks dropped from the file
// name) and makes it the toolkit's configuration. 1, or 0 without a
// configuration folder (the profile then lives in memory only).
int profile_open(const std::string& app_name);
// Writes pending changes; 1 on success or when nothing is pending.
int profile_flush();
// Flushes and closes the profile.
void profile_close();
// The profile file (empty when none).
std::filesystem::path profile_path();

// A string entry of a section; `fallback` when missing.
std::string profile_get_string(const std::string& section, const std::string& key,
                               const std::string& fallback = {});
void profile_set_string(const std::string& section, const std::string& key,
                        const std::string& value);
