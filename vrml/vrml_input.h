// The VRML parser's input: interned names, texts, the atom-keyed map, the
// reader with its file stack for Inline files, token scanners and read-error
// reporting. The parser never throws; scanners return false when they fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QvNode;

// An interned, immutable name. Two atoms are equal exactly when their names
// are; comparison is by identity. The default atom is the empty name.
class QvAtom {
 public:
  QvAtom();
  static QvAtom intern(std::string_view name);
  const char* c_str() const { return name_; }
  std::string_view view() const { return name_; }
  bool empty() const { return name_[0] == '\0'; }
  friend bool operator==(QvAtom a, QvAtom b) { return a.name_ == b.name_; }
  friend bool operator!=(QvAtom a, QvAtom b) { return a.name_ != b.name_; }
  // The identity as a number, for hashing.
  uintptr_t id() const { return reinterpret_cast<uintptr_t>(name_); }

 private:
  explicit QvAtom(const char* interned) : name_(interned) {}
  const char* name_;
};

// A growable text.
class QvText {
 public:
  QvText() = default;
  QvText(std::string_view s) : s_(s) {}  // NOLINT(google-explicit-constructor)
  void assign(std::string_view s) { s_.assign(s); }
  void append(std::string_view s) { s_.append(s); }
  void append(char c) { s_.push_back(c); }
  void clear(bool free_storage = false) {
    s_.clear();
    if (free_storage) s_.shrink_to_fit();
  }
  const char* c_str() const { return s_.c_str(); }
  std::string_view view() const { return s_; }
  const std::string& str() const { return s_; }
  size_t size() const { return s_.size(); }
  bool empty() const { return s_.empty(); }
  friend bool operator==(const QvText& a, std::string_view b) { return a.s_ == b; }
  friend bool operator!=(const QvText& a, std::string_view b) { return a.s_ != b; }

 private:
  std::string s_;
};

// Maps an atom (by identity) to a pointer; a fixed number of buckets.
template <class V>
class QvHashMap {
 public:
  explicit QvHashMap(size_t buckets = 251) : buckets_(buckets) {}
  // False when the key was present (its value is replaced).
  bool insert(QvAtom key, V* value) {
    auto& b = buckets_[bucket(key)];
    for (auto& e : b)
      if (e.key == key) {
        e.value = value;
        return false;
      }
    b.push_back({key, value});
    return true;
  }
  V* lookup(QvAtom key) const {
    for (const auto& e : buckets_[bucket(key)])
      if (e.key == key) return e.value;
    return nullptr;
  }
  void clear() {
    for (auto& b : buckets_) b.clear();
  }
  template <class F>
  void forEach(F&& f) const {
    for (const auto& b : buckets_)
      for (const auto& e : b) f(e.key, e.value);
  }

 private:
  struct Entry {
    QvAtom key;
    V* value;
  };
  size_t bucket(QvAtom key) const { return static_cast<uint32_t>(key.id()) % buckets_.size(); }
  std::vector<std::vector<Entry>> buckets_;
};

// Trace settings of one parse: level 0 writes nothing, 1 messages, 2 values
// too. With keep set, read-error messages are also kept (at most
// kKeptMessages) for callers that want to show or test them.
struct QvTrace {
  static constexpr size_t kKeptMessages = 1000;
  QvTrace(int level, int convert, const std::filesystem::path& trace_path = {}, bool keep = false);
  ~QvTrace();
  QvTrace(const QvTrace&) = delete;
  QvTrace& operator=(const QvTrace&) = delete;
  // Writes formatted text to the trace file when it is open.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int level;
  int convert;
  std::FILE* out = nullptr;
  bool keep;
  std::vector<std::string> messages;
};

// The trace of the parse under way, or null.
extern QvTrace* currentTrace;

// Character classes of the scanners (locale-free; bytes above 127 are no
// letters, digits or blanks).
bool qv_is_blank(int c);       // white space or ','
bool qv_is_name_start(int c);  // letter or '_'
bool qv_is_name_char(int c);   // letter, digit or '_'
bool qv_is_name_safe(int c);   // allowed inside a node name

class QvReader {
 public:
  static constexpr size_t kMaxFiles = 100;
  static constexpr size_t kMaxIdentifier = 255;
  static constexpr size_t kMaxHeader = 255;
  static constexpr size_t kMaxNumber = 31;

  // Opens path as file 0 and becomes currentReader. A file that cannot be
  // opened is a read error; the reader is then at its end.
  explicit QvReader(const std::filesystem::path& path);
  ~QvReader();
  QvReader(const QvReader&) = delete;
  QvReader& operator=(const QvReader&) = delete;

  // Scans the header first when it has not been; 1.0, 2.0 or 0.0 (bad).
  float fileVersion();
  bool headerValid() const { return header_valid_; }
  int line() const { return line_; }

  // Characters. nextChar is false at the end of the input (c is then 0);
  // unreadChar after such a read puts nothing back.
  bool nextChar(char& c) {
    if (cur_ != end_ && putback_pos_ < 0 && pushed_.empty() && header_scanned_) {
      c = *cur_++;
      last_was_end_ = false;
      return true;
    }
    return nextCharSlow(c);
  }
  void unreadChar(char c);
  // The text is read again before anything else; replaces a pending one.
  void unreadText(std::string_view text);
  // Skips blanks and comments; false only for a bad header at its first scan.
  bool skipBlanks();
  bool nextNonBlank(char& c);
  bool expectChar(char& c, char wanted);

  // Tokens; the number targets are written only on success.
  bool scanText(QvText& text);
  // identifier true: a name of name characters (empty, with true, when none
  // stands here); false: a text, interned.
  bool scanName(QvAtom& atom, bool identifier = true);
  bool scanInt(int32_t& value);
  bool scanUint(uint32_t& value);
  bool scanShort(int16_t& value);
  bool scanFloat(float& value);

  // The file stack. openInlineFile resolves name against the folder of the
  // file being read; absolute names, URLs, names leaving that folder, a file
  // already open (a cycle), a stack of kMaxFiles files and files that cannot
  // be opened are read errors and give false. Line, version and header state
  // are the Inline file's until closeCurrentFile gives the includer's back.
  bool openInlineFile(std::string_view name);
  // openInlineFile in its two steps: the checks of name, giving the file's
  // path and its canonical form (false after the refusal's read error), and
  // the opening of that path (false after the open error).
  bool resolveInlineFile(std::string_view name, std::filesystem::path& target,
                         std::filesystem::path& canonical);
  bool pushInlineFile(const std::filesystem::path& target, std::string_view name);
  // The read error "Inline file refused (why): name".
  void reportInlineRefusal(std::string_view name, const char* why);
  static constexpr const char* kInlineTooDeep = "nested too deep";
  void closeCurrentFile();
  bool atEnd();
  size_t fileDepth() const { return files_.size(); }
  const std::filesystem::path& currentPath() const;
  // Bytes not read yet in the current file (a bound for sizes read from it).
  uint64_t bytesLeft() const;

  // DEF names: the map keeps the name as written; the node gets it through
  // assignName (which may clean it).
  void defineName(QvAtom name, QvNode* node);
  QvNode* lookupName(QvAtom name) const;
  void whereText(QvText& text) const;

  // Read errors reported through this reader, Inline files included.
  size_t readErrors() const { return read_errors_; }
  void countReadError() { ++read_errors_; }

 private:
  struct File;
  File* current() const { return files_.empty() ? nullptr : files_.back().get(); }
  bool pushFile(const std::filesystem::path& path);
  void scanHeader();
  bool nextCharSlow(char& c);
  int rawGet();
  bool scanDigits(std::string& text, bool hex_allowed);
  bool scanIntegerText(std::string& text, bool sign_allowed);
  bool scanInteger(int64_t& value, bool sign_allowed);

  std::vector<std::unique_ptr<File>> files_;
  int line_ = 1;
  float version_ = 1.0f;
  bool header_scanned_ = false;
  bool header_valid_ = true;
  bool last_was_end_ = false;
  QvHashMap<QvNode> def_names_{251};
  std::string putback_;
  ptrdiff_t putback_pos_ = -1;
  // The current file's buffer window, and characters put back onto it.
  const char* buf_begin_ = nullptr;
  const char* cur_ = nullptr;
  const char* end_ = nullptr;
  std::string pushed_;
  size_t read_errors_ = 0;
};

// The reader of the parse under way, or null.
extern QvReader* currentReader;

// "VRML read error: %s\n%s\n" to the trace file; counted on the reader.
void reportReadError(QvReader* reader, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "VRML error in %s(): %s\n" to the trace file.
void reportDebugError(const char* operation, const char* format, ...) __attribute__((format(printf, 2, 3)));
