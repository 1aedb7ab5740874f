// VDA-FS reading library: the reading context, the card scanner, the element
// parser with the callback chain that decides which elements stay, and the
// element-name table.
//
// A VDA-FS file is a sequence of 80-column cards (data in columns 1-72) that
// hold elements "NAME = KEYWORD / arg, arg, ...". A parse yields the kept
// elements in file order. Errors end the parse by a VdaError exception caught
// by vda_parse, which then answers the elements kept so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Token kinds.
enum : int32_t {
  VDA_END_OF_FILE = 257,
  VDA_END_OF_ELEMENT = 258,
  VDA_DELIMITER = 259,
  VDA_INTEGER = 260,
  VDA_REAL_ALT = 261,  // never made by the scanner
  VDA_REAL = 262,
  VDA_STRING = 263,
  VDA_FIRST_NAME = 264,  // the word before "= HEADER"
};

// Keyword codes.
enum : int32_t {
  VDA_HEADER = 265,
  VDA_END = 266,
  VDA_BEGINSET = 267,
  VDA_ENDSET = 268,
  VDA_POINT = 269,
  VDA_PSET = 270,
  VDA_MDI = 271,
  VDA_CURVE = 272,
  VDA_SURF = 273,
  VDA_CONS = 274,
  VDA_FACE = 275,
  VDA_TOP = 276,
  VDA_GROUP = 277,
  VDA_TMAT = 278,
  VDA_TLIST = 279,
  VDA_CIRCLE = 280,
};

// Callback verdicts.
enum : int {
  VDA_KEEP = 0,
  VDA_DROP = 1,
  VDA_KEEP_NO_MORE = 2,  // keep; at the start the arguments are still stored
  VDA_ABANDON = 3,       // abandons the whole parse
  VDA_DROP_STOP = 4,     // drop and call no further callback
};

// Card limits: data columns, kept characters of a header line, token text.
// A line longer than a card reads as several cards up to kVdaLineMax
// characters; a longer one ends the parse before its cards are read.
inline constexpr std::size_t kVdaDataColumns = 72;
inline constexpr std::size_t kVdaLineMax = 1024;
inline constexpr std::size_t kVdaHeaderLineMax = 73;
inline constexpr std::size_t kVdaTokenTextMax = 20;

// The owned text of a STRING token, held through one pointer so that the
// many number tokens of an element stay small.
class VdaText {
 public:
  VdaText() = default;
  VdaText(std::string_view s) { assign(s); }  // NOLINT: converts as a string does
  VdaText(const VdaText& o) { *this = o; }
  VdaText(VdaText&&) noexcept = default;
  VdaText& operator=(const VdaText& o) {
    if (this != &o) {
      if (o.p_)
        assign(o.view());
      else
        p_.reset();
    }
    return *this;
  }
  VdaText& operator=(VdaText&&) noexcept = default;
  VdaText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  std::string_view view() const {
    if (!p_) return {};
    std::uint32_t n = 0;
    std::memcpy(&n, p_.get(), sizeof n);
    return {p_.get() + sizeof n, n};
  }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }
  friend bool operator==(const VdaText& a, const VdaText& b) { return a.view() == b.view(); }

 private:
  void assign(std::string_view s) {
    const auto n = static_cast<std::uint32_t>(s.size());
    p_.reset(new char[sizeof n + s.size()]);
    std::memcpy(p_.get(), &n, sizeof n);
    if (!s.empty()) std::memcpy(p_.get() + sizeof n, s.data(), s.size());
  }
  std::unique_ptr<char[]> p_;  // the length, then the characters
};

struct VdaToken {
  int32_t kind = 0;
  int32_t integer = 0;  // INTEGER
  double real = 0;      // FLOATING-POINT
  VdaText text;         // STRING and first name
};

struct VdaNameEntry;

struct VdaElement {
  std::string name;
  int32_t keyword = 0;
  std::vector<VdaToken> args;
  VdaNameEntry* entry = nullptr;  // set when entered into a name table
};

using VdaElementList = std::vector<std::unique_ptr<VdaElement>>;

// Ends a parse (caught by vda_parse) or a conversion; carries the status.
struct VdaError : std::runtime_error {
  VdaError(int s, const std::string& what) : std::runtime_error(what), status(s) {}
  int status;
};

struct VdaContext;
// Phase 0: the element's name and keyword are known; phase 1: its arguments
// are attached. Answers a verdict.
using VdaElementCallback = std::function<int(VdaElement& element, int phase, VdaContext& context)>;
// Reading progress in bytes; answers 0 to stop (the input then ends).
using VdaProgressCallback = std::function<int(std::uint64_t done, std::uint64_t total)>;

struct VdaContext {
  std::string program = "vdalib";  // prefix of the messages
  int error_mode = 2;              // 2 stops at the first error, 1 reports and goes on
  int first_line = 1;
  std::vector<VdaElementCallback> callbacks;  // the newest (last) is called first
  VdaProgressCallback progress;
  std::uint64_t progress_step = 0;  // bytes between progress calls; 0: a hundredth of the input

  std::string input;              // the text, when no file is set
  std::shared_ptr<std::FILE> file;  // the input file, read in blocks
  std::uint64_t file_size = 0;

  // Results.
  bool catia = false;
  bool medusa = false;
  bool cancelled = false;  // the progress callback stopped the reading
  bool line_too_long = false;  // a line passed kVdaLineMax: the parse stopped there
  int line = 1;
  int set_depth = 0;
  std::vector<std::string> messages;  // every diagnostic line of the parse, also given to the sink
  // Takes each diagnostic line (parse and conversion); unset: standard error.
  std::function<void(const std::string& line)> sink;
};

// A diagnostic line (ending in a newline) to the context's sink, or to
// standard error without a context or sink.
void vda_report(const VdaContext* context, const std::string& line);

// Opens the file as the context's input; false when it cannot be opened.
bool vda_set_input_file(VdaContext& context, const std::filesystem::path& path);
// Parses the input; answers the kept elements (possibly partial or empty).
VdaElementList vda_parse(VdaContext& context);

// Names of token kinds and keywords ("<unknown>" for other codes).
const char* vda_token_kind_name(int32_t code);
// The keyword code of a word, 0 for none.
int32_t vda_keyword_code(std::string_view word);

// One scanned token, for tests and tools: kind, value and the word's text.
struct VdaScanned {
  int32_t kind = 0;
  int32_t integer = 0;
  double real = 0;
  std::string text;
};
// Scans the whole input through the parser's token filter (end of input
// included as VDA_END_OF_FILE); reports go to the context as in a parse.
std::vector<VdaScanned> vda_scan_all(VdaContext& context);

// Token helpers of the converters.
// 1 when the token has the kind; else reports the syntax-error lines and 0.
int vda_expect_token(const VdaContext* context, const std::string& element, const VdaToken& token,
                     int32_t kind);
// The text of a STRING token or the "%d" text of an INTEGER token, bounded to
// kVdaTokenTextMax - 1 characters for integers; false for other kinds.
bool vda_token_text(const VdaToken& token, std::string* text);
bool vda_is_real(const VdaToken& token);

// ---- Element-name table ----------------------------------------------------------

enum : int {
  VDA_STATUS_SUCCESS = 0,
  VDA_STATUS_NO_MEMORY = 1,
  VDA_STATUS_DUPLICATE = 2,
  VDA_STATUS_ILLEGAL_SYMBOL = 3,
  VDA_STATUS_ILLEGAL_ARGUMENT = 4,
};
const char* vda_status_text(int status);

// What callers hang on an entry (a converted surface); released with the table.
struct VdaPayload {
  virtual ~VdaPayload() = default;
};

struct VdaNameEntry {
  std::string name;
  VdaElement* element = nullptr;
  std::unique_ptr<VdaPayload> payload;
};

using VdaNameHash = std::size_t (*)(std::string_view name, std::size_t buckets);
// The sum of the name's bytes taken unsigned, modulo the bucket count.
std::size_t vda_name_hash(std::string_view name, std::size_t buckets);
// A hash that spreads names differing in any byte (FNV-1a), for tables of
// many buckets: names such as CUR1 to CUR50000 have few distinct sums.
std::size_t vda_name_hash_spread(std::string_view name, std::size_t buckets);

class VdaNameTable {
 public:
  explicit VdaNameTable(std::size_t buckets = 51, VdaNameHash hash = vda_name_hash);
  // Enters the element by its name (a name of digits is entered as its number);
  // answers a status.
  int insert(VdaElement* element);
  VdaNameEntry* find(std::string_view name) const;
  // A STRING token's text or an INTEGER token's number.
  VdaNameEntry* find_token(const VdaToken& token) const;
  std::size_t bucket_of(std::string_view name) const;
  std::size_t size() const { return count_; }

 private:
  std::vector<std::vector<std::unique_ptr<VdaNameEntry>>> buckets_;
  VdaNameHash hash_;
  std::size_t count_ = 0;
};
