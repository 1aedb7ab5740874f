// Support parameter file: the 127 named settings of the support generator
// propgen, one program-wide record, access by index, and the ".par" text file.
//
// The file is whitespace-separated tokens, each parameter its keyword and its
// value. The writer puts one parameter a line in index order, "keyword value":
// an integer right-aligned in six characters ("%6d"), a real with six decimals
// of its single-precision value ("%6.6f"), always with a decimal point whatever
// the locale. The reader takes the keywords in any order; a token beginning
// with '#' is skipped, any other unknown token is reported on the error stream
// ("propgen(0): unknown support parameter: TOKEN") and skipped. Tokens may be
// of any length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

inline constexpr int SUPP_PARAM_COUNT = 127;

// Parameter types as supp_param_access reports them.
inline constexpr int SUPP_PARAM_REAL = 0;
inline constexpr int SUPP_PARAM_INTEGER = 1;

// Error codes of the file operations.
inline constexpr int SUPP_ERR_MEMORY = 1;  // out of memory while reading
inline constexpr int SUPP_ERR_OPEN = 2;    // the file cannot be opened
inline constexpr int SUPP_ERR_WRITE = 3;   // a write failed
inline constexpr int SUPP_ERR_READ = 4;    // reading the file failed

// The parameters in index order: an integer parameter uses its integer slot,
// a real parameter its real slot; the other slot stays 0.
struct SupportParams {
  double real[SUPP_PARAM_COUNT] = {};
  int32_t integer[SUPP_PARAM_COUNT] = {};

  bool operator==(const SupportParams&) const = default;
};

// The program-wide record; all zero at start.
extern SupportParams support_params;

// Keyword and type (SUPP_PARAM_REAL or SUPP_PARAM_INTEGER) of parameter index
// 0 to 126; null keyword for another index.
const char* supp_param_keyword(int index);
int supp_param_type(int index);

// Direction 0 stores *real (as a double) or *integer into parameter index,
// direction 1 fetches it (a real converted to single precision). *type (may be
// null) gets the parameter's type. 0 for an index outside 0-126, another
// direction, or a null slot of the parameter's type.
int supp_param_access(int direction, int index, float* real, int32_t* integer, int* type,
                      SupportParams* rec);
// Whether the token is known: '#' first gives index -1 (a comment, skipped);
// otherwise the table's first keyword equal to it (case-sensitive).
int supp_param_lookup(int* index, const std::string& token);
void supp_params_clear(SupportParams* rec);

// Clears the record, then reads the file to its end. *token (may be null)
// gets each token as it is handed over. 0 with *err = SUPP_ERR_MEMORY or
// SUPP_ERR_READ when memory or the file failed; unknown tokens never fail.
int supp_params_read(std::FILE* f, SupportParams* rec, int* err, std::string* token);
// The line of parameter index (keyword, blank, value, line end); empty for an
// index outside 0-126.
std::string supp_param_line(int index, const SupportParams* rec);
// Writes the line of one parameter; 0 when it could not be written whole.
int supp_param_write(int index, std::FILE* f, const SupportParams* rec);
// Writes all 127 lines; 0 with *err = SUPP_ERR_WRITE on a failed write.
int supp_params_write(std::FILE* f, const SupportParams* rec, int* err);

// Writes the record to path through a new file in the same folder that
// replaces the old one only when complete; 0 when it failed (the old file
// stays as it was).
int supp_params_save(const SupportParams* rec, const std::filesystem::path& path);
// Reads path into the record; 0 when it cannot be opened (the record stays as
// it was) or reading failed.
int supp_params_load(SupportParams* rec, const std::filesystem::path& path);
