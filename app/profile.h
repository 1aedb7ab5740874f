// The program's profile: what the toolkit keeps between runs (recent files,
// bar layouts, dialog sizes), in a text file beside the settings file in the
// user's configuration folder ("Tarvolund/<application>.ini"). It is written
// through a temporary file, so a failed write leaves the old one whole.
//
// The toolkit's parser slows down and grows on large files of repeated keys,
// so the text is checked before it parses it: a file of more than
// kProfileMaxBytes, with a line longer than kProfileLineMaxBytes, or with more
// than kProfileMaxEntries groups, keys and group levels in all is refused
// (named on the error stream). The profile then starts empty and its next
// flush replaces the refused file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class wxFileConfig;

inline constexpr std::uint64_t kProfileMaxBytes = 1u << 20;
inline constexpr std::size_t kProfileLineMaxBytes = 65536;
inline constexpr std::size_t kProfileMaxEntries = 4096;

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

// Whether a profile text keeps to the bounds; else *why (may be null) names
// the first bound it passes.
bool profile_text_within_bounds(std::string_view text, std::string* why);
// The configuration of a profile text: the toolkit's parse of a text within
// the bounds (its warnings on repeated keys and bad lines silenced), else an
// empty one with *why set as above.
std::unique_ptr<wxFileConfig> profile_parse(std::string_view text, std::string* why);
// The text of a configuration as the profile file holds it.
std::string profile_text(wxFileConfig& config);
// The text a flush writes after the profile was read from a text: its parse
// written back (empty, *why set, for a text out of bounds).
std::string profile_reparsed(std::string_view text, std::string* why);

// A string entry of a section; `fallback` when missing.
std::string profile_get_string(const std::string& section, const std::string& key,
                               const std::string& fallback = {});
void profile_set_string(const std::string& section, const std::string& key,
                        const std::string& value);
