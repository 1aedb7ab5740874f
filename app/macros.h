// Macro parameters and macro lines.
//
// While a macro is recorded or played, every command registers the variables
// it will use (a key, a default and a range each) with the registry; during
// playback Replay overwrites them with the values of the current macro line,
// during recording RecordLine writes one line with the command and the
// current values. Outside recording and playback the registry does nothing.
//
// Line format: command symbol, ",", operation text (escaped as values are),
// ":", then "key=value," for each parameter, then ";" and a line feed.
// Numbers are written and read in the C locale. Text values escape the
// characters the line format uses: "%" followed by two upper-case hex
// digits for ",", "=", ";", ":", CR, LF and "%" itself (%2C %3D %3B %3A %0D
// %0A %25); any other "%" reads as it stands, so lines written before the
// escaping read the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Program-wide macro flags, 0 or 1.
extern int32_t macro_playing;
extern int32_t macro_recording;
extern int32_t macro_ask_params;
extern int32_t macro_stop_requested;

// One macro line: the current one is filled by the line reader before a
// command is sent during playback, and by RecordLine.
struct MacroLine {
  int32_t command = 0;     // -1 when the line names no known command
  std::string operation;   // the operation text
  std::string parameters;  // "key=value," for each parameter, without the ";"
};

// What the macro lines need of the rest of the program; null entries use the
// fallbacks noted.
struct MacroServices {
  // The command table: the symbol ("ID_EDIT_UNDO") and the display text of a
  // command id; empty when the table has none.
  std::string (*command_symbol)(int32_t id) = nullptr;
  std::string (*command_text)(int32_t id) = nullptr;
  // The name ("MACRO_DLG_CANCEL") and title of a pseudo-command below 20;
  // empty when there is none.
  std::string (*pseudo_name)(int32_t number) = nullptr;
  std::string (*pseudo_title)(int32_t number) = nullptr;
  // Writes one finished line to the open macro file; nothing is written when
  // null (no macro file is open).
  std::function<void(std::string_view line)> write_line;
  // Adds a row to the macro command list window when it is open.
  void (*list_add_row)(const std::string& operation) = nullptr;
};
MacroServices& macro_services();
// The display text of a command id from the command table; empty when none.
std::string macro_command_text(int32_t id);
void macro_services_reset();

class MacroParams {
 public:
  static constexpr int kMaxParams = 100;

  // Forgets the registered parameters (while a macro plays or records).
  void Reset();
  void AddInt(int32_t* value, std::string_view key, int32_t def, int32_t min, int32_t max);
  void AddFloat(float* value, std::string_view key, float def, float min, float max);
  void AddDouble(double* value, std::string_view key, double def, double min, double max);
  // A character buffer of `size` bytes; a replayed value is cut to size - 1
  // bytes (at a UTF-8 character boundary) and terminated.
  void AddCharString(char* buffer, std::size_t size, std::string_view key);
  template <std::size_t N>
  void AddCharString(char (&buffer)[N], std::string_view key) {
    AddCharString(buffer, N, key);
  }
  void AddString(std::string* value, std::string_view key);
  // An entity given by its place relative to the base entity.
  void AddNodeRef(int32_t* base, int32_t** entity, std::string_view key);

  // During playback, reads every registered parameter from the line. 1.
  int Replay(const MacroLine& line);
  // During recording, fills the line for the command with the registered
  // parameters and writes it to the macro file. 1.
  int RecordLine(int32_t command, MacroLine& line);

  int count() const { return static_cast<int>(entries_.size()); }

  // The result of reading one parameter: 0 kept, 1 out of range (default
  // taken), 2 missing (default taken). For tests.
  const std::vector<int>& last_results() const { return results_; }

 private:
  enum Kind : int32_t { kInt = 0, kFloat = 1, kDouble = 2, kChars = 3, kString = 4, kNodeRef = 5 };
  struct Entry {
    Kind kind = kInt;
    std::string key;
    int32_t* int_value = nullptr;
    int32_t int_def = 0, int_min = 0, int_max = 0;
    float* float_value = nullptr;
    float float_def = 0, float_min = 0, float_max = 0;
    double* double_value = nullptr;
    double double_def = 0, double_min = 0, double_max = 0;
    char* chars = nullptr;
    std::size_t chars_size = 0;
    std::string* string_value = nullptr;
    int32_t* base = nullptr;
    int32_t** entity = nullptr;
  };
  bool Active() const;
  void Add(Entry e);

  std::vector<Entry> entries_;
  std::vector<int> results_;
};

// The main frame's registry and the current line.
MacroParams& macro_params();
MacroLine& current_macro_line();
// Clears the flags, the registry, the current line and the services.
void macro_state_reset();

// The text a value takes in a line, and back.
std::string macro_escape(std::string_view value);
std::string macro_unescape(std::string_view text);

// Plain entries for the C code, on the main frame's registry and the current line.
void macro_params_reset();
void macro_params_add_int(int32_t* value, const char* key, int32_t def, int32_t min, int32_t max);
void macro_params_add_float(float* value, const char* key, float def, float min, float max);
void macro_params_add_double(double* value, const char* key, double def, double min, double max);
void macro_params_add_char_string(char* buffer, std::size_t size, const char* key);
void macro_params_add_node_ref(int32_t* base, int32_t** entity, const char* key);
int macro_params_replay();
int macro_params_record_line(int32_t command);
