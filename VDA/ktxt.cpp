#include "VDA/ktxt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "util/parse_number.h"

namespace {

struct Keyword {
  const char* word;
  int32_t code;
};

// Sorted by word.
constexpr Keyword kKeywords[] = {
    {"BEGINSET", VDA_BEGINSET}, {"CIRCLE", VDA_CIRCLE}, {"CONS", VDA_CONS},
    {"CURVE", VDA_CURVE},       {"END", VDA_END},       {"ENDSET", VDA_ENDSET},
    {"FACE", VDA_FACE},         {"GROUP", VDA_GROUP},   {"HEADER", VDA_HEADER},
    {"MDI", VDA_MDI},           {"POINT", VDA_POINT},   {"PSET", VDA_PSET},
    {"SURF", VDA_SURF},         {"TLIST", VDA_TLIST},   {"TMAT", VDA_TMAT},
    {"TOP", VDA_TOP},
};

constexpr int kEof = -1;
constexpr std::size_t kBlockBytes = 64 * 1024;

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The input's bytes: the context's text, or its file read in blocks.
class Source {
 public:
  explicit Source(VdaContext& c) : file_(c.file.get()) {
    if (file_) {
      total_ = c.file_size;
      block_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(
          std::max<std::uint64_t>(total_, 1), kBlockBytes)));
      p_ = end_ = block_.data();
    } else {
      total_ = c.input.size();
      p_ = c.input.data();
      end_ = p_ + c.input.size();
    }
    start_ = p_;
  }

  int get() {
    if (p_ == end_ && !refill()) return kEof;
    return static_cast<unsigned char>(*p_++);
  }
  int peek() {
    if (p_ == end_ && !refill()) return kEof;
    return static_cast<unsigned char>(*p_);
  }
  std::uint64_t offset() const { return base_ + static_cast<std::uint64_t>(p_ - start_); }
  // The unread bytes of the block, and how many of them were used.
  const char* data() const { return p_; }
  std::size_t available() const { return static_cast<std::size_t>(end_ - p_); }
  void skip(std::size_t n) { p_ += n; }
  std::uint64_t total() const { return total_; }

 private:
  bool refill() {
    if (!file_) return false;
    base_ += static_cast<std::uint64_t>(p_ - start_);
    const std::size_t n = std::fread(block_.data(), 1, block_.size(), file_);
    p_ = start_ = block_.data();
    end_ = p_ + n;
    return n > 0;
  }

  std::FILE* file_;
  std::vector<char> block_;
  const char* start_ = nullptr;  // the block's first byte, at base_
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  std::uint64_t base_ = 0;
  std::uint64_t total_ = 0;
};

// The scanner and parser of one parse.
class Reader {
 public:
  explicit Reader(VdaContext& c) : ctx_(c), src_(c) {
    card_line_ = next_line_ = c.first_line;
    ctx_.line = c.first_line;
    const std::uint64_t total = src_.total();
    step_ = c.progress_step ? c.progress_step : (total >= 100 ? total / 100 : std::uint64_t{40000});
    next_progress_ = step_;
  }

  // ---- Cards ---------------------------------------------------------------------
  //
  // The input is read a card at a time: the non-blank characters of its data
  // columns (at most 72) and its end, a line feed or the end of input. The
  // scanner reads the card through an index; a position saved within the
  // card can be restored, the card being replaced only by a read past its end.

  using State = std::size_t;
  State save() const { return idx_; }
  void restore(State s) { idx_ = s; }

  int line() const { return idx_ > n_ ? next_line_ : card_line_; }

  static int tab_stop(int col) {
    static constexpr int stops[] = {9, 17, 25, 33, 41, 49, 57, 65, 73, 80};
    for (int s : stops)
      if (s > col) return s;
    return col + 7;
  }

  // The card ended at its 73rd column: the sequence field and the line ends
  // after it go.
  void end_card() {
    end_ = '\n';
    lines_ = 0;
    for (int i = 0; i < 7; ++i) {
      const int c = src_.peek();
      if (c == kEof || c == '\n' || c == '\r') break;
      src_.get();
    }
    for (;;) {
      const int c = src_.peek();
      if (c == kEof || (c >= 32 && c != 127)) break;
      src_.get();
      if (c == '\n') ++lines_;
    }
    continues_ = lines_ == 0 && src_.peek() != kEof;
  }

  // A card that goes on with the line of the last one: the line, when longer
  // than kVdaLineMax, ends the parse before the card is read.
  void check_line_length() {
    if (!continues_) {
      line_start_ = src_.offset();
      return;
    }
    continues_ = false;
    if (src_.offset() - line_start_ < kVdaLineMax) return;
    ctx_.line_too_long = true;
    print(ctx_.program + ": line " + std::to_string(card_line_) + " is longer than " +
          std::to_string(kVdaLineMax) + " characters\n");
    throw VdaError(1, "line too long");
  }

  void load_card() {
    card_line_ = next_line_;
    n_ = 0;
    idx_ = 0;
    end_ = kEof;
    lines_ = 0;
    if (ctx_.cancelled) return;
    if (ctx_.progress && src_.offset() >= next_progress_) {
      next_progress_ = src_.offset() + step_;
      if (!ctx_.progress(src_.offset(), src_.total())) {
        ctx_.cancelled = true;
        return;
      }
    }
    check_line_length();
    if (fast_card()) return;
    int col = 0;
    for (;;) {
      int c = src_.get();
      if (c == kEof) break;
      if (c == '\r') continue;
      if (c == '\n') {
        end_ = '\n';
        lines_ = 1;
        break;
      }
      if (c == '\t') {
        col = tab_stop(col);
        c = ' ';
      } else {
        ++col;
      }
      if (col > static_cast<int>(kVdaDataColumns)) {
        end_card();
        break;
      }
      if (c != ' ') card_[n_++] = static_cast<char>(c);
    }
    next_line_ = card_line_ + lines_;
  }

  // A card whose line lies in the block and whose data columns hold no tab
  // and no carriage return, read without looking at its bytes one by one.
  bool fast_card() {
    const char* p = src_.data();
    const std::size_t avail = src_.available();
    const std::size_t data_max = std::min(avail, kVdaDataColumns + 1);
    const void* nl = std::memchr(p, '\n', data_max);
    const std::size_t len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - p) : data_max;
    if (!nl && len <= kVdaDataColumns) return false;  // the line may go on in the next block
    // A carriage return right before the line feed counts no column.
    const std::size_t data = std::min(nl && len > 0 && p[len - 1] == '\r' ? len - 1 : len,
                                      kVdaDataColumns);
    if (std::memchr(p, '\t', data) || std::memchr(p, '\r', data)) return false;
    if (len > kVdaDataColumns && p[kVdaDataColumns] == '\r') return false;  // counts no column
    for (std::size_t i = 0; i < data; ++i)
      if (p[i] != ' ') card_[n_++] = p[i];
    if (len <= kVdaDataColumns) {  // ended by its line feed
      src_.skip(len + 1);
      end_ = '\n';
      lines_ = 1;
    } else {  // the 73rd column's character ends it
      src_.skip(kVdaDataColumns + 1);
      end_card();
    }
    next_line_ = card_line_ + lines_;
    return true;
  }

  // The next non-blank character of the card's data columns, then its end.
  int read_card_char() {
    for (;;) {
      if (idx_ < n_) return static_cast<unsigned char>(card_[idx_++]);
      if (idx_ == n_) {
        ++idx_;
        return end_;
      }
      if (end_ == kEof) return kEof;
      load_card();
    }
  }

  bool comment_at(std::size_t i) const { return card_[i] == '$' && i + 1 < n_ && card_[i + 1] == '$'; }

  // read_card_char without comments ("$$" to the end of the card).
  int read_text_char() {
    const int c = read_card_char();
    if (c == '$' && idx_ < n_ && card_[idx_] == '$') {
      idx_ = n_ + 1;
      return end_;
    }
    return c;
  }

  // ---- Diagnostics ----------------------------------------------------------------

  void print(const std::string& line) {
    ctx_.messages.push_back(line);
    vda_report(&ctx_, line);
  }

  // Abandons the parse at the end of input or in error mode 2.
  void error_continue() {
    if (token_.kind == VDA_END_OF_FILE || ctx_.error_mode == 2)
      throw VdaError(1, "parse abandoned");
  }

  void report(const std::string& message) {
    print(ctx_.program + ": " + message + " in line " + std::to_string(line()) + "\n");
    error_continue();
  }

  // ---- Scanner --------------------------------------------------------------------

  // The word whose first character was just read, up to a delimiter (left
  // unread); answers the delimiter. A word never spans cards.
  int collect_word(std::string_view* word) {
    const std::size_t first = idx_ - 1;
    std::size_t i = idx_;
    while (i < n_) {
      const char c = card_[i];
      if (c == ',' || c == '/' || c == '=' || comment_at(i)) break;
      ++i;
    }
    idx_ = i;
    *word = std::string_view(card_ + first, i - first);
    return i < n_ && card_[i] != '$' ? static_cast<unsigned char>(card_[i]) : end_;
  }

  void scan_number(std::string_view word, VdaScanned* t) {
    char w[kVdaDataColumns + 1];
    const std::size_t n = word.size();
    std::memcpy(w, word.data(), n);
    w[n] = 0;
    bool dot = false;
    std::size_t d = n;
    for (std::size_t i = 0; i < n; ++i) {
      if (w[i] == '.') dot = true;
      if (w[i] == 'D' || w[i] == 'd') d = i;
    }
    if (d < n) w[d] = 'E';
    t->text.assign(word);
    const std::string_view text(w, n);
    if (dot) {
      t->kind = VDA_REAL;
      if (!parse_real(text, &t->real)) report("Unable to parse number");
    } else {
      t->kind = VDA_INTEGER;
      if (!parse_int(text, &t->integer)) report("Unable to parse number");
    }
  }

  void classify_word(std::string_view word, int delimiter, VdaScanned* t) {
    t->text.assign(word);
    t->kind = first_name_seen_ ? VDA_STRING : VDA_FIRST_NAME;
    first_name_seen_ = true;
    if (delimiter == '=') return;
    const int32_t code = vda_keyword_code(word);
    if (!code) return;
    t->kind = code;
    if (code == VDA_END) first_name_seen_ = false;
    slash_ends_ = code == VDA_END || code == VDA_BEGINSET || code == VDA_ENDSET;
  }

  void report_illegal(std::string_view word, int c) {
    std::string text = "illegal character(s) in \"" + std::string(word);
    if (c == kEof || c == 0)
      text += "<null>";
    else if (c < 32)
      text += std::string("^") + static_cast<char>(c + 64);
    else if (c < 128)
      text += static_cast<char>(c);
    else
      text += "<not ascii>";
    report(text + "\"");
    for (;;) {
      const State s = save();
      const int d = read_text_char();
      if (d == kEof || d == '\n' || d == '+' || d == ',' || d == '-' || d == '.' || d == '/' ||
          d == '=' || is_digit(d) || is_letter(d)) {
        restore(s);
        return;
      }
    }
  }

  void scan(VdaScanned* t) {
    t->kind = 0;
    t->integer = 0;
    t->real = 0;
    t->text.clear();
    const int c = read_text_char();
    if (c == kEof) {
      t->kind = VDA_END_OF_FILE;
      return;
    }
    if (c == '\n') {
      t->kind = VDA_END_OF_ELEMENT;
      return;
    }
    if (c == ',' || c == '/' || c == '=') {
      t->kind = (c == '/' && slash_ends_) ? VDA_END_OF_ELEMENT : VDA_DELIMITER;
      t->text.assign(1, static_cast<char>(c));
      return;
    }
    std::string_view word;
    const int delimiter = collect_word(&word);
    if (c == '+' || c == '-' || c == '.' || (is_digit(c) && delimiter != '=')) {
      scan_number(word, t);
      return;
    }
    if (!is_letter(c) && !is_digit(c)) report_illegal(word, delimiter);
    classify_word(word, delimiter, t);
  }

  // The parser's token source: end-of-element tokens after a delimiter or
  // another end of element are dropped.
  const VdaScanned& next() {
    for (;;) {
      scan(&token_);
      if (token_.kind == VDA_END_OF_ELEMENT &&
          (previous_ == VDA_DELIMITER || previous_ == VDA_END_OF_ELEMENT))
        continue;
      previous_ = token_.kind;
      return token_;
    }
  }

  // ---- Elements -------------------------------------------------------------------

  int run_callbacks(VdaElement& e, int phase) {
    if (ctx_.callbacks.empty()) return VDA_DROP;
    int verdict = VDA_DROP;
    for (auto it = ctx_.callbacks.rbegin(); it != ctx_.callbacks.rend(); ++it) {
      verdict = (*it)(e, phase, ctx_);
      if (verdict == VDA_DROP_STOP) return VDA_DROP;
    }
    return verdict;
  }

  // Answers whether the element stays.
  bool dispatch(VdaElement& e, int phase) {
    ctx_.line = line();
    if (phase == 0) {
      start_verdict_ = argument_verdict_ = 9;
    } else if (start_verdict_ == VDA_DROP) {
      return false;
    }
    int verdict = run_callbacks(e, phase);
    if (phase == 0) {
      if (e.keyword == VDA_HEADER) verdict = VDA_KEEP_NO_MORE;
      start_verdict_ = verdict;
      if (verdict == VDA_KEEP || verdict == VDA_DROP) argument_verdict_ = verdict;
    } else {
      argument_verdict_ = verdict == VDA_KEEP_NO_MORE ? VDA_DROP : verdict;
    }
    if (verdict == VDA_DROP) return false;
    if (verdict == VDA_ABANDON) throw VdaError(1, "parse abandoned by a callback");
    return true;
  }

  // Arguments gather in args_ and go to the element in one piece.
  void append_argument(const VdaScanned& t) {
    if (argument_verdict_ == VDA_DROP || start_verdict_ == VDA_DROP) return;
    VdaToken& a = args_.emplace_back();
    a.kind = t.kind;
    a.integer = t.integer;
    a.real = t.real;
    if (t.kind == VDA_STRING || t.kind == VDA_FIRST_NAME) a.text = t.text;
  }

  void syntax_error() {
    print(ctx_.program + ": syntax error at or near line " + std::to_string(line()) + "\n");
    error_continue();
    // Recovery at the element boundary.
    while (token_.kind != VDA_END_OF_ELEMENT && token_.kind != VDA_END_OF_FILE) next();
  }

  void read_header_lines(VdaElement& e, int32_t count) {
    const bool keep = start_verdict_ != VDA_DROP && argument_verdict_ != VDA_DROP;
    for (int32_t i = 0; i < count; ++i) {
      std::string line;
      int c = read_card_char();
      if (c == kEof) {
        report("unexpected EOF while reading HEADER");
        return;
      }
      while (c != '\n' && c != kEof) {
        if (line.size() < kVdaHeaderLineMax) line.push_back(static_cast<char>(c));
        c = read_card_char();
      }
      if (line.find("MEDUSA") != std::string::npos)
        ctx_.medusa = true;
      else if (line.find("CATIA") != std::string::npos)
        ctx_.catia = true;
      if (keep) {
        VdaToken a;
        a.kind = VDA_STRING;
        a.text = line;
        e.args.push_back(std::move(a));
      }
    }
  }

  void keep(std::unique_ptr<VdaElement> e) { out_.push_back(std::move(e)); }

  // One header element; the first name is the current token.
  void header() {
    auto e = std::make_unique<VdaElement>();
    e->name = token_.text;
    if (next().kind != VDA_DELIMITER) return syntax_error();
    if (next().kind != VDA_HEADER) return syntax_error();
    if (next().kind != VDA_DELIMITER) return syntax_error();
    const VdaScanned& n = next();
    if (n.kind != VDA_INTEGER && n.kind != VDA_REAL) return syntax_error();
    const int32_t count = n.kind == VDA_INTEGER ? n.integer : static_cast<int32_t>(0);
    if (next().kind != VDA_END_OF_ELEMENT) return syntax_error();
    e->keyword = VDA_HEADER;
    const bool started = dispatch(*e, 0);
    read_header_lines(*e, count);
    if (started && dispatch(*e, 1)) keep(std::move(e));
  }

  bool is_statement_keyword(int32_t k) const { return k >= VDA_END && k <= VDA_CIRCLE; }

  // One statement element; its label is the current token.
  void statement() {
    auto e = std::make_unique<VdaElement>();
    e->name = token_.text;
    if (next().kind != VDA_DELIMITER) return syntax_error();
    const int32_t k = next().kind;
    if (!is_statement_keyword(k)) return syntax_error();
    if (k == VDA_BEGINSET) {
      if (ctx_.set_depth++ >= 1) report("mismatched BEGINSET (SETs cannot nest)");
    } else if (k == VDA_ENDSET) {
      if (ctx_.set_depth == 0)
        report("mismatched ENDSET");
      else
        --ctx_.set_depth;
    }
    e->keyword = k;
    const bool started = dispatch(*e, 0);
    args_.clear();
    int32_t t = next().kind;
    if (t == VDA_DELIMITER) {
      for (;;) {
        const VdaScanned& a = next();
        if (a.kind != VDA_STRING && a.kind != VDA_INTEGER && a.kind != VDA_REAL)
          return syntax_error();
        if (started) append_argument(a);
        t = next().kind;
        if (t == VDA_DELIMITER) continue;
        if (t == VDA_END_OF_ELEMENT) break;
        return syntax_error();
      }
    } else if (t != VDA_END_OF_ELEMENT) {
      return syntax_error();
    }
    e->args.assign(std::make_move_iterator(args_.begin()), std::make_move_iterator(args_.end()));
    if (started && dispatch(*e, 1)) keep(std::move(e));
  }

  VdaElementList parse() {
    ctx_.set_depth = 0;
    try {
      for (;;) {
        const int32_t k = next().kind;
        if (k == VDA_END_OF_FILE) break;
        if (k == VDA_FIRST_NAME)
          header();
        else if (k == VDA_STRING)
          statement();
        else
          syntax_error();
      }
    } catch (const VdaError&) {
    }
    ctx_.line = line();
    if (ctx_.set_depth > 0)
      print(ctx_.program + ": mismatched BEGINSET (" + std::to_string(ctx_.set_depth) +
            " ENDSET(s) missing)\n");
    return std::move(out_);
  }

  std::vector<VdaScanned> scan_all() {
    std::vector<VdaScanned> out;
    try {
      for (;;) {
        out.push_back(next());
        if (token_.kind == VDA_END_OF_FILE) break;
      }
    } catch (const VdaError&) {
    }
    ctx_.line = line();
    return out;
  }

 private:
  VdaContext& ctx_;
  Source src_;
  // The current card: n_ characters, then its end end_ (a line feed after
  // lines_ line ends, or the end of input); idx_ the next to read. Its first
  // line is card_line_, the next card's next_line_.
  char card_[kVdaDataColumns];
  std::size_t n_ = 0;
  std::size_t idx_ = 1;  // past the empty card: the first read loads one
  int end_ = '\n';
  int lines_ = 0;
  int card_line_ = 1;
  int next_line_ = 1;
  std::uint64_t step_ = 0;
  std::uint64_t next_progress_ = 0;
  bool continues_ = false;         // the last card ended inside its line
  std::uint64_t line_start_ = 0;  // where the line of the current card began
  bool first_name_seen_ = false;
  bool slash_ends_ = false;
  int32_t previous_ = VDA_END_OF_ELEMENT;  // so empty cards at the start vanish
  VdaScanned token_;
  std::vector<VdaToken> args_;
  int start_verdict_ = 9;
  int argument_verdict_ = 9;
  VdaElementList out_;
};

}  // namespace

bool vda_set_input_file(VdaContext& context, const std::filesystem::path& path) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  context.file.reset(f, [](std::FILE* p) { std::fclose(p); });
  context.file_size = size;
  context.input.clear();
  return true;
}

VdaElementList vda_parse(VdaContext& context) {
  context.cancelled = false;
  context.line_too_long = false;
  return Reader(context).parse();
}

std::vector<VdaScanned> vda_scan_all(VdaContext& context) {
  context.cancelled = false;
  context.line_too_long = false;
  return Reader(context).scan_all();
}

const char* vda_token_kind_name(int32_t code) {
  switch (code) {
    case VDA_END_OF_FILE: return "END-OF-FILE";
    case VDA_END_OF_ELEMENT: return "END-OF-ELEMENT";
    case VDA_DELIMITER: return "DELIMITER";
    case VDA_INTEGER: return "INTEGER";
    case VDA_REAL_ALT:
    case VDA_REAL: return "FLOATING-POINT";
    case VDA_STRING:
    case VDA_FIRST_NAME: return "STRING";
    default: break;
  }
  for (const Keyword& k : kKeywords)
    if (k.code == code) return k.word;
  return "<unknown>";
}

int32_t vda_keyword_code(std::string_view word) {
  const auto it = std::lower_bound(std::begin(kKeywords), std::end(kKeywords), word,
                                   [](const Keyword& k, std::string_view w) { return k.word < w; });
  if (it != std::end(kKeywords) && word == it->word) return it->code;
  return 0;
}

int vda_expect_token(const VdaContext* context, const std::string& element, const VdaToken& token,
                     int32_t kind) {
  if (token.kind == kind || (vda_is_real(token) && (kind == VDA_REAL || kind == VDA_REAL_ALT)))
    return 1;
  const std::string program = context ? context->program : "vdalib";
  vda_report(context, program + ": syntax error in element " + element + "\n");
  vda_report(context, program + ": encountered a(n) " + vda_token_kind_name(token.kind) +
                          " when expecting a(n) " + vda_token_kind_name(kind) + "\n");
  return 0;
}

void vda_report(const VdaContext* context, const std::string& line) {
  if (context && context->sink)
    context->sink(line);
  else
    std::fputs(line.c_str(), stderr);
}

bool vda_token_text(const VdaToken& token, std::string* text) {
  if (token.kind == VDA_STRING || token.kind == VDA_FIRST_NAME) {
    *text = token.text;
    return true;
  }
  if (token.kind == VDA_INTEGER) {
    char buf[kVdaTokenTextMax];
    std::snprintf(buf, sizeof buf, "%d", token.integer);
    *text = buf;
    return true;
  }
  return false;
}

bool vda_is_real(const VdaToken& token) {
  return token.kind == VDA_REAL || token.kind == VDA_REAL_ALT;
}
