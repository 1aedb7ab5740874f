#include "vrml/vrml_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <system_error>

#include "util/parse_number.h"
#include "vrml/vrml_node.h"

QvReader* currentReader = nullptr;
QvTrace* currentTrace = nullptr;

// ---------------------------------------------------------------- atoms

namespace {

const char kEmptyName[1] = "";

// Names are packed into chunks; entries chain in 1999 buckets.
class AtomTable {
 public:
  const char* intern(std::string_view name) {
    if (name.empty()) return kEmptyName;
    uint32_t h = 0;
    int s = 0;
    for (char ch : name) {
      h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(ch))) << s;
      s += 5;
      if (s > 24) s -= 24;
    }
    Entry*& head = buckets_[h % kBuckets];
    for (Entry* e = head; e; e = e->next)
      if (e->hash == h && e->name[0] == name[0] && std::string_view(e->name) == name) return e->name;
    char* copy = store(name);
    entries_.push_back(Entry{copy, h, head});
    head = &entries_.back();
    return copy;
  }

 private:
  static constexpr size_t kBuckets = 1999;
  static constexpr size_t kChunk = 4000;
  struct Entry {
    const char* name;
    uint32_t hash;
    Entry* next;
  };
  char* store(std::string_view name) {
    const size_t need = name.size() + 1;
    char* at;
    if (need >= kChunk) {
      chunks_.push_back(std::make_unique<char[]>(need));
      at = chunks_.back().get();
    } else {
      if (chunk_free_ < need) {
        chunks_.push_back(std::make_unique<char[]>(kChunk));
        chunk_at_ = chunks_.back().get();
        chunk_free_ = kChunk;
      }
      at = chunk_at_;
      chunk_at_ += need;
      chunk_free_ -= need;
    }
    std::memcpy(at, name.data(), name.size());
    at[name.size()] = '\0';
    return at;
  }
  std::vector<Entry*> buckets_ = std::vector<Entry*>(kBuckets, nullptr);
  std::deque<Entry> entries_;
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* chunk_at_ = nullptr;
  size_t chunk_free_ = 0;
};

AtomTable& atom_table() {
  static AtomTable* table = new AtomTable;  // lives until the process ends
  return *table;
}

}  // namespace

QvAtom::QvAtom() : name_(kEmptyName) {}

QvAtom QvAtom::intern(std::string_view name) { return QvAtom(atom_table().intern(name)); }

// ---------------------------------------------------------------- classes

bool qv_is_blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ',';
}

static bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool is_digit(int c) { return c >= '0' && c <= '9'; }
static bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool qv_is_name_start(int c) { return is_alpha(c) || c == '_'; }
bool qv_is_name_char(int c) { return is_alpha(c) || is_digit(c) || c == '_'; }
bool qv_is_name_safe(int c) {
  c &= 0xff;
  if (is_space(c) || c < 0x20 || c == 0x7f) return false;
  return !(c == '+' || c == '\'' || c == '"' || c == '\\' || c == '{' || c == '}');
}

// ---------------------------------------------------------------- trace

QvTrace::QvTrace(int level_, int convert_, const std::filesystem::path& trace_path, bool keep_)
    : level(level_), convert(convert_), keep(keep_) {
  if (level != 0 && !trace_path.empty()) out = std::fopen(trace_path.c_str(), "w");
  currentTrace = this;
}

QvTrace::~QvTrace() {
  if (out) std::fclose(out);
  if (currentTrace == this) currentTrace = nullptr;
}

void QvTrace::printf(const char* format, ...) {
  if (!out) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
}

static void keep_message(const char* text) {
  if (currentTrace && currentTrace->keep && currentTrace->messages.size() < QvTrace::kKeptMessages)
    currentTrace->messages.emplace_back(text);
}

void reportReadError(QvReader* reader, const char* format, ...) {
  char message[10000];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (!reader) reader = currentReader;
  if (reader) reader->countReadError();
  keep_message(message);
  if (currentTrace && currentTrace->level != 0) {
    QvText where;
    if (reader) reader->whereText(where);
    currentTrace->printf("VRML read error: %s\n%s\n", message, where.c_str());
  }
}

void reportDebugError(const char* operation, const char* format, ...) {
  char message[10000];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  keep_message(message);
  if (currentTrace && currentTrace->level != 0)
    currentTrace->printf("VRML error in %s(): %s\n", operation, message);
}

// ---------------------------------------------------------------- files

struct QvReader::File {
  std::FILE* f = nullptr;
  std::filesystem::path path;       // as opened
  std::filesystem::path canonical;  // for the cycle test
  std::vector<char> buf = std::vector<char>(1 << 16);
  size_t pos = 0;  // of the reader's window while another file is current
  size_t len = 0;
  uint64_t base = 0;  // file offset of buf[0]
  uint64_t size = 0;
  bool eof = false;
  // The includer's put-back characters and text while an Inline file is read.
  std::string saved_pushed;
  std::string saved_putback;
  ptrdiff_t saved_putback_pos = -1;
  // And its line, version and header state, restored when the Inline closes.
  int saved_line = 1;
  float saved_version = 1.0f;
  bool saved_header_scanned = false;
  bool saved_header_valid = true;
  ~File() {
    if (f) std::fclose(f);
  }
};

QvReader::QvReader(const std::filesystem::path& path) {
  currentReader = this;
  if (!pushFile(path)) reportReadError(this, "File open error: \"%s\"", path.c_str());
}

QvReader::~QvReader() {
  files_.clear();
  if (currentReader == this) currentReader = nullptr;
}

bool QvReader::pushFile(const std::filesystem::path& path) {
  // Without blocking on a FIFO; only regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::FILE* f = nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(f = fdopen(fd, "rb"))) {
    ::close(fd);
    return false;
  }
  auto file = std::make_unique<File>();
  file->f = f;
  std::error_code ec;
  file->path = std::filesystem::absolute(path, ec);
  if (ec) file->path = path;
  file->canonical = std::filesystem::weakly_canonical(path, ec);
  file->size = static_cast<uint64_t>(st.st_size);
  if (File* includer = current()) {
    includer->pos = static_cast<size_t>(cur_ - buf_begin_);
    includer->saved_pushed = std::move(pushed_);
    includer->saved_putback = std::move(putback_);
    includer->saved_putback_pos = putback_pos_;
    includer->saved_line = line_;
    includer->saved_version = version_;
    includer->saved_header_scanned = header_scanned_;
    includer->saved_header_valid = header_valid_;
  }
  putback_.clear();
  putback_pos_ = -1;
  pushed_.clear();
  cur_ = end_ = buf_begin_ = file->buf.data();
  files_.push_back(std::move(file));
  line_ = 1;
  version_ = 1.0f;
  header_scanned_ = false;
  header_valid_ = true;
  last_was_end_ = false;
  return true;
}

void QvReader::closeCurrentFile() {
  if (files_.size() <= 1) return;  // the main file closes with the reader
  files_.pop_back();
  File* f = current();
  buf_begin_ = f->buf.data();
  cur_ = buf_begin_ + f->pos;
  end_ = buf_begin_ + f->len;
  pushed_ = std::move(f->saved_pushed);
  f->saved_pushed.clear();
  putback_ = std::move(f->saved_putback);
  putback_pos_ = f->saved_putback_pos;
  f->saved_putback.clear();
  f->saved_putback_pos = -1;
  line_ = f->saved_line;
  version_ = f->saved_version;
  header_scanned_ = f->saved_header_scanned;
  header_valid_ = f->saved_header_valid;
  last_was_end_ = false;
}

const std::filesystem::path& QvReader::currentPath() const {
  static const std::filesystem::path none;
  return files_.empty() ? none : files_.back()->path;
}

bool QvReader::atEnd() {
  if (putback_pos_ >= 0 && static_cast<size_t>(putback_pos_) < putback_.size()) return false;
  if (!pushed_.empty()) return false;
  const File* f = current();
  return !f || (f->eof && cur_ == end_);
}

uint64_t QvReader::bytesLeft() const {
  uint64_t n = putback_pos_ >= 0 ? putback_.size() - static_cast<size_t>(putback_pos_) : 0;
  n += pushed_.size();
  if (const File* f = current()) {
    const uint64_t at = f->base + static_cast<uint64_t>(cur_ - buf_begin_);
    if (f->size > at) n += f->size - at;
  }
  return n;
}

static bool has_url_scheme(std::string_view name) {
  size_t i = 0;
  while (i < name.size() && (is_alpha(name[i]) || (i > 0 && (is_digit(name[i]) || name[i] == '+' ||
                                                             name[i] == '-' || name[i] == '.'))))
    ++i;
  return i > 1 && i < name.size() && name[i] == ':';
}

// An Inline name with its backslashes turned into slashes.
static std::string slashed(std::string_view name) {
  std::string text(name);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

bool QvReader::openInlineFile(std::string_view name) {
  std::filesystem::path target, canonical;
  return resolveInlineFile(name, target, canonical) && pushInlineFile(target, name);
}

bool QvReader::resolveInlineFile(std::string_view name, std::filesystem::path& target,
                                 std::filesystem::path& canonical) {
  namespace fs = std::filesystem;
  currentReader = this;
  const std::string text = slashed(name);
  const char* refusal = nullptr;
  if (text.empty())
    refusal = "no name";
  else if (text[0] == '/' || (text.size() > 1 && is_alpha(text[0]) && text[1] == ':'))
    refusal = "absolute name";
  else if (has_url_scheme(text))
    refusal = "URL";
  else if (files_.size() >= kMaxFiles)
    refusal = kInlineTooDeep;
  if (!refusal) {
    const fs::path rel = fs::path(text).lexically_normal();
    if (rel.empty() || *rel.begin() == "..")
      refusal = "outside the folder";
    else
      target = currentPath().parent_path() / rel;
  }
  if (!refusal) {
    std::error_code ec;
    canonical = fs::weakly_canonical(target, ec);
    const fs::path folder = fs::weakly_canonical(currentPath().parent_path(), ec);
    const fs::path inside = canonical.lexically_relative(folder);
    if (inside.empty() || *inside.begin() == "..") refusal = "outside the folder";
    for (const auto& f : files_)
      if (!refusal && f->canonical == canonical) refusal = "already open";
  }
  if (refusal) {
    reportInlineRefusal(name, refusal);
    return false;
  }
  return true;
}

void QvReader::reportInlineRefusal(std::string_view name, const char* refusal) {
  reportReadError(this, "Inline file refused (%s): \"%s\"", refusal, slashed(name).c_str());
}

bool QvReader::pushInlineFile(const std::filesystem::path& target, std::string_view name) {
  if (pushFile(target)) return true;
  reportReadError(this, "Inline file open error: \"%s\"", slashed(name).c_str());
  return false;
}

int QvReader::rawGet() {
  if (!pushed_.empty()) {
    const int c = static_cast<unsigned char>(pushed_.back());
    pushed_.pop_back();
    return c;
  }
  if (cur_ == end_) {
    File* f = current();
    if (!f || f->eof) return -1;
    f->base += f->len;
    f->len = std::fread(f->buf.data(), 1, f->buf.size(), f->f);
    cur_ = buf_begin_;
    end_ = buf_begin_ + f->len;
    if (f->len == 0) {
      f->eof = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(*cur_++);
}

// ---------------------------------------------------------------- header

void QvReader::scanHeader() {
  header_scanned_ = true;
  static constexpr struct {
    std::string_view text;
    float version;
  } kHeaders[] = {{"#VRML V1.0 ascii", 1.0f}, {"#VRML V2.0 utf8", 2.0f}};
  version_ = 0.0f;
  int c = rawGet();
  if (c == '#') {
    std::string head;
    bool overlong = false;
    while (c >= 0 && c != '\n') {
      if (head.size() < kMaxHeader)
        head.push_back(static_cast<char>(c));
      else
        overlong = true;
      c = rawGet();
    }
    if (c == '\n') ++line_;
    for (const auto& h : kHeaders)
      if (head.compare(0, h.text.size(), h.text) == 0) {
        version_ = h.version;
        break;
      }
    if (overlong) reportReadError(this, "Header line longer than %zu characters", kMaxHeader);
  } else if (c >= 0) {
    --cur_;  // just read from the buffer
  }
  header_valid_ = version_ != 0.0f;
  if (!header_valid_) reportReadError(this, "File does not have a valid header string");
}

float QvReader::fileVersion() {
  if (!header_scanned_) scanHeader();
  return version_;
}

// ---------------------------------------------------------------- characters

bool QvReader::nextCharSlow(char& c) {
  if (putback_pos_ >= 0) {
    if (static_cast<size_t>(putback_pos_) < putback_.size()) {
      c = putback_[static_cast<size_t>(putback_pos_++)];
      last_was_end_ = false;
      return true;
    }
    putback_.clear();
    putback_.shrink_to_fit();
    putback_pos_ = -1;
  }
  if (!header_scanned_) {
    scanHeader();
    if (!header_valid_) {
      c = 0;
      last_was_end_ = true;
      return false;
    }
  }
  const int r = rawGet();
  if (r < 0) {
    c = 0;
    last_was_end_ = true;
    return false;
  }
  c = static_cast<char>(r);
  last_was_end_ = false;
  return true;
}

void QvReader::unreadChar(char c) {
  if (last_was_end_) return;
  if (putback_pos_ > 0) {
    --putback_pos_;
    return;
  }
  if (putback_pos_ == 0) {
    putback_.insert(putback_.begin(), c);
    return;
  }
  if (pushed_.empty() && cur_ != buf_begin_ && cur_[-1] == c)
    --cur_;
  else
    pushed_.push_back(c);
}

void QvReader::unreadText(std::string_view text) {
  putback_.assign(text);
  putback_pos_ = 0;
  last_was_end_ = false;
}

bool QvReader::skipBlanks() {
  if (!header_scanned_) {
    scanHeader();
    if (!header_valid_) return false;
  }
  char c;
  while (nextChar(c)) {
    if (c == '\n') {
      ++line_;
    } else if (c == '#') {
      for (;;) {
        if (!nextChar(c)) {
          reportReadError(this, "EOF reached before end of comment");
          return true;
        }
        if (c == '\n') break;
      }
      ++line_;
    } else if (!qv_is_blank(static_cast<unsigned char>(c))) {
      unreadChar(c);
      return true;
    }
  }
  return true;
}

bool QvReader::nextNonBlank(char& c) { return skipBlanks() && nextChar(c); }

bool QvReader::expectChar(char& c, char wanted) {
  char got;
  if (!nextChar(got)) return false;
  if (got == wanted) {
    c = got;
    return true;
  }
  unreadChar(got);
  return false;
}

void QvReader::whereText(QvText& text) const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "\tOccurred at line %3d", line_);
  text.assign(buf);
}

// ---------------------------------------------------------------- tokens

bool QvReader::scanText(QvText& text) {
  if (!skipBlanks()) return false;
  text.clear();
  char c;
  if (!nextChar(c)) return false;
  const bool quoted = c == '"';
  if (!quoted) unreadChar(c);
  std::string s;
  while (nextChar(c)) {
    if (quoted) {
      if (c == '"') break;
      if (c == '\\') {
        if (!nextChar(c)) {
          s.push_back('\\');
          break;
        }
        if (c != '"') {
          s.push_back('\\');
          unreadChar(c);
          continue;
        }
      } else if (c == '\n') {
        ++line_;
      }
    } else if (is_space(static_cast<unsigned char>(c))) {
      unreadChar(c);
      break;
    }
    s.push_back(c);
  }
  text.assign(s);
  return true;
}

bool QvReader::scanName(QvAtom& atom, bool identifier) {
  if (!skipBlanks()) return false;
  if (!identifier) {
    QvText text;
    if (!scanText(text)) return false;
    atom = QvAtom::intern(text.view());
    return true;
  }
  char c;
  if (!nextChar(c)) {
    atom = QvAtom();
    return true;
  }
  if (!qv_is_name_start(static_cast<unsigned char>(c))) {
    unreadChar(c);
    atom = QvAtom();
    return true;
  }
  std::string name(1, c);
  bool more;
  while ((more = nextChar(c)) && qv_is_name_char(static_cast<unsigned char>(c)))
    if (name.size() < kMaxIdentifier) name.push_back(c);
  if (more) unreadChar(c);
  atom = QvAtom::intern(name);
  return true;
}

// Appends decimal (or hexadecimal) digits; false when there was none. The
// first character that is no digit is put back. Overlong texts keep being
// consumed and fail later.
bool QvReader::scanDigits(std::string& text, bool hex) {
  char c;
  bool any = false;
  while (nextChar(c)) {
    if (!(hex ? is_hex(static_cast<unsigned char>(c)) : is_digit(static_cast<unsigned char>(c)))) {
      unreadChar(c);
      break;
    }
    any = true;
    text.push_back(c);
  }
  return any;
}

bool QvReader::scanIntegerText(std::string& text, bool sign_allowed) {
  char c;
  if (!nextChar(c)) return false;
  if (sign_allowed && (c == '-' || c == '+')) {
    text.push_back(c);
    if (!nextChar(c)) return false;
  }
  if (c == '0') {
    text.push_back(c);
    char x;
    if (!nextChar(x)) return true;
    if (x == 'x') {
      text.push_back(x);
      return scanDigits(text, true);
    }
    unreadChar(x);
    scanDigits(text, false);
    return true;
  }
  if (!is_digit(static_cast<unsigned char>(c))) {
    unreadChar(c);
    return false;
  }
  text.push_back(c);
  scanDigits(text, false);
  return true;
}

// The value of an integer text under base-0 rules: 0x hexadecimal, a leading
// 0 octal (up to the first digit that is not octal), else decimal.
static bool integer_value(std::string_view text, int64_t& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 1 && text[0] == '0' && text[1] == 'x') {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
  }
  uint64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (r.ec != std::errc() || v > uint64_t{UINT32_MAX} + 1) return false;
  value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

bool QvReader::scanInteger(int64_t& value, bool sign_allowed) {
  if (!skipBlanks()) return false;
  std::string text;
  if (!scanIntegerText(text, sign_allowed)) return false;
  if (text.size() > kMaxNumber) {
    reportReadError(this, "Number longer than %zu characters", kMaxNumber);
    return false;
  }
  return integer_value(text, value);
}

bool QvReader::scanInt(int32_t& value) {
  int64_t v;
  if (!scanInteger(v, true) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool QvReader::scanUint(uint32_t& value) {
  int64_t v;
  if (!scanInteger(v, false) || v > int64_t{UINT32_MAX}) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

bool QvReader::scanShort(int16_t& value) {
  int32_t v;
  if (!scanInt(v)) return false;
  value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xffffu));
  return true;
}

bool QvReader::scanFloat(float& value) {
  if (!skipBlanks()) return false;
  std::string text;
  char c;
  if (!nextChar(c)) return false;
  if (c == '-' || c == '+') {
    text.push_back(c);
    if (!nextChar(c)) return false;
  }
  size_t digits = 0;
  bool have = true;  // c holds a character not yet used
  auto take_digits = [&] {
    while (have && is_digit(static_cast<unsigned char>(c))) {
      text.push_back(c);
      ++digits;
      have = nextChar(c);
    }
  };
  take_digits();
  if (have && c == '.') {
    text.push_back(c);
    have = nextChar(c);
    take_digits();
  }
  if (digits == 0) {
    if (have) unreadChar(c);
    return false;
  }
  if (have && (c == 'e' || c == 'E')) {
    text.push_back(c);
    have = nextChar(c);
    if (have && (c == '-' || c == '+')) {
      text.push_back(c);
      have = nextChar(c);
    }
    if (!have || !is_digit(static_cast<unsigned char>(c))) {
      if (have) unreadChar(c);
      return false;
    }
    take_digits();
  }
  if (have) unreadChar(c);
  if (text.size() > kMaxNumber) {
    reportReadError(this, "Number longer than %zu characters", kMaxNumber);
    return false;
  }
  double v;
  if (!parse_real(text, &v) || !(std::fabs(v) <= FLT_MAX)) return false;
  value = static_cast<float>(v);
  return true;
}

// ---------------------------------------------------------------- names

void QvReader::defineName(QvAtom name, QvNode* node) {
  def_names_.insert(name, node);
  node->assignName(name);
}

QvNode* QvReader::lookupName(QvAtom name) const { return def_names_.lookup(name); }
