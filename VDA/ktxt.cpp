#include "VDA/ktxt.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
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

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_word_end(int c) { return c == kEof || c == '\n' || c == ' ' || c == ',' || c == '/' || c == '='; }

// The scanner and parser of one parse.
class Reader {
 public:
  explicit Reader(VdaContext& c) : ctx_(c) {
    ctx_.line = c.first_line;
    step_ = c.progress_step ? c.progress_step
                            : (c.input.size() >= 100 ? c.input.size() / 100 : std::uint64_t{40000});
    next_progress_ = step_;
  }

  // ---- Characters --------------------------------------------------------------

  struct State {
    std::size_t pos;
    int line;
    int col;
  };
  State save() const { return {pos_, ctx_.line, col_}; }
  void restore(const State& s) {
    pos_ = s.pos;
    ctx_.line = s.line;
    col_ = s.col;
  }

  int raw() {
    if (ctx_.cancelled || pos_ >= ctx_.input.size()) return kEof;
    if (ctx_.progress && pos_ >= next_progress_) {
      next_progress_ = pos_ + step_;
      if (!ctx_.progress(pos_, ctx_.input.size())) {
        ctx_.cancelled = true;
        return kEof;
      }
    }
    return static_cast<unsigned char>(ctx_.input[pos_++]);
  }

  int read_char() {
    for (;;) {
      const int c = raw();
      if (c == kEof) return c;
      if (c == '\r') continue;
      if (c == '\n') {
        ++ctx_.line;
        col_ = 0;
        return c;
      }
      if (c == '\t') {
        static constexpr int stops[] = {9, 17, 25, 33, 41, 49, 57, 65, 73, 80};
        int next = col_ + 7;
        for (int s : stops)
          if (s > col_) {
            next = s;
            break;
          }
        col_ = next;
        return ' ';
      }
      ++col_;
      return c;
    }
  }

  // Ends the card at its 73rd column: the sequence field and the line end go.
  void end_card() {
    for (int i = 0; i < 7; ++i) {
      const State s = save();
      const int c = raw();
      if (c == kEof) break;
      if (c == '\n' || c == '\r') {
        restore(s);
        break;
      }
    }
    for (;;) {
      const State s = save();
      const int c = raw();
      if (c == kEof) break;
      if (c >= 32 && c != 127) {
        restore(s);
        break;
      }
      if (c == '\n') ++ctx_.line;
    }
    col_ = 0;
  }

  // The next non-blank character of the card's data columns.
  int read_card_char() {
    for (;;) {
      const int c = read_char();
      if (c == kEof || c == '\n') return c;
      if (col_ > static_cast<int>(kVdaDataColumns)) {
        end_card();
        return '\n';
      }
      if (c != ' ') return c;
    }
  }

  // read_card_char without comments ("$$" to the end of the card).
  int read_text_char() {
    int c = read_card_char();
    while (c == '$') {
      const State s = save();
      if (read_card_char() != '$') {
        restore(s);
        return c;
      }
      do c = read_card_char();
      while (c != '\n' && c != kEof);
      return c;
    }
    return c;
  }

  // ---- Diagnostics ----------------------------------------------------------------

  void print(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    ctx_.messages.push_back(line);
  }

  // Abandons the parse at the end of input or in error mode 2.
  void error_continue() {
    if (token_.kind == VDA_END_OF_FILE || ctx_.error_mode == 2)
      throw VdaError(1, "parse abandoned");
  }

  void report(const std::string& message) {
    print(ctx_.program + ": " + message + " in line " + std::to_string(ctx_.line) + "\n");
    error_continue();
  }

  // ---- Scanner --------------------------------------------------------------------

  // Collects a word from its first character up to a delimiter (pushed back);
  // answers the delimiter. Only kVdaDataColumns characters are kept.
  int collect_word(int first, std::string* word) {
    word->clear();
    word->push_back(static_cast<char>(first));
    for (;;) {
      const State s = save();
      const int c = read_text_char();
      if (is_word_end(c)) {
        restore(s);
        return c;
      }
      if (word->size() < kVdaDataColumns) word->push_back(static_cast<char>(c));
    }
  }

  void scan_number(const std::string& word, VdaScanned* t) {
    std::string w = word;
    const std::size_t d = w.find_last_of("Dd");
    if (d != std::string::npos) w[d] = 'E';
    t->text = word;
    if (w.find('.') != std::string::npos) {
      t->kind = VDA_REAL;
      if (!parse_real(w, &t->real)) report("Unable to parse number");
    } else {
      t->kind = VDA_INTEGER;
      if (!parse_int(w, &t->integer)) report("Unable to parse number");
    }
  }

  void classify_word(const std::string& word, int delimiter, VdaScanned* t) {
    t->text = word;
    t->kind = first_name_seen_ ? VDA_STRING : VDA_FIRST_NAME;
    first_name_seen_ = true;
    if (delimiter == '=') return;
    const int32_t code = vda_keyword_code(word);
    if (!code) return;
    t->kind = code;
    if (code == VDA_END) first_name_seen_ = false;
    slash_ends_ = code == VDA_END || code == VDA_BEGINSET || code == VDA_ENDSET;
  }

  void report_illegal(const std::string& word, int c) {
    std::string text = "illegal character(s) in \"" + word;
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

  VdaScanned scan() {
    VdaScanned t;
    const int c = read_text_char();
    if (c == kEof) {
      t.kind = VDA_END_OF_FILE;
      return t;
    }
    if (c == '\n') {
      t.kind = VDA_END_OF_ELEMENT;
      return t;
    }
    if (c == ',' || c == '/' || c == '=') {
      t.kind = (c == '/' && slash_ends_) ? VDA_END_OF_ELEMENT : VDA_DELIMITER;
      t.text.assign(1, static_cast<char>(c));
      return t;
    }
    std::string word;
    const int delimiter = collect_word(c, &word);
    if (c == '+' || c == '-' || c == '.' || (is_digit(c) && delimiter != '=')) {
      scan_number(word, &t);
      return t;
    }
    if (!is_letter(c) && !is_digit(c)) report_illegal(word, delimiter);
    classify_word(word, delimiter, &t);
    return t;
  }

  // The parser's token source: end-of-element tokens after a delimiter or
  // another end of element are dropped.
  const VdaScanned& next() {
    for (;;) {
      token_ = scan();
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

  void append_argument(VdaElement& e, const VdaScanned& t) {
    if (argument_verdict_ == VDA_DROP || start_verdict_ == VDA_DROP) return;
    VdaToken a;
    a.kind = t.kind;
    a.integer = t.integer;
    a.real = t.real;
    if (t.kind == VDA_STRING || t.kind == VDA_FIRST_NAME) a.text = t.text;
    e.args.push_back(std::move(a));
  }

  void syntax_error() {
    print(ctx_.program + ": syntax error at or near line " + std::to_string(ctx_.line) + "\n");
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
    int32_t t = next().kind;
    if (t == VDA_DELIMITER) {
      for (;;) {
        const VdaScanned& a = next();
        if (a.kind != VDA_STRING && a.kind != VDA_INTEGER && a.kind != VDA_REAL)
          return syntax_error();
        if (started) append_argument(*e, a);
        t = next().kind;
        if (t == VDA_DELIMITER) continue;
        if (t == VDA_END_OF_ELEMENT) break;
        return syntax_error();
      }
    } else if (t != VDA_END_OF_ELEMENT) {
      return syntax_error();
    }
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
    return out;
  }

 private:
  VdaContext& ctx_;
  std::size_t pos_ = 0;
  int col_ = 0;
  std::uint64_t step_ = 0;
  std::uint64_t next_progress_ = 0;
  bool first_name_seen_ = false;
  bool slash_ends_ = false;
  int32_t previous_ = VDA_END_OF_ELEMENT;  // so empty cards at the start vanish
  VdaScanned token_;
  int start_verdict_ = 9;
  int argument_verdict_ = 9;
  VdaElementList out_;
};

}  // namespace

bool vda_set_input_file(VdaContext& context, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  context.input.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

VdaElementList vda_parse(VdaContext& context) {
  context.cancelled = false;
  return Reader(context).parse();
}

std::vector<VdaScanned> vda_scan_all(VdaContext& context) {
  context.cancelled = false;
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
  std::fprintf(stderr, "%s: syntax error in element %s\n", program.c_str(), element.c_str());
  std::fprintf(stderr, "%s: encountered a(n) %s when expecting a(n) %s\n", program.c_str(),
               vda_token_kind_name(token.kind), vda_token_kind_name(kind));
  return 0;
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
