// Every catalogue number the sources pass to the message functions has a text
// in data/messages.tsv, in English and in Finnish.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace core_message_numbers_test {

namespace fs = std::filesystem;

namespace {

// Functions whose first argument is a catalogue message number (error codes
// share the catalogue's numbers).
const char* const kMessageCalls[] = {
    "show_message",    "report_error_code", "fatal_internal_error", "set_status_message",
    "message_hook_a",  "message_hook_b",    "message_hook_c",       "message_hook_d",
    "message_begin_hook", "que_prepare_messagef", "que_prepare_float", "que_prepare_double",
    "que_prepare_choice", "que_prepare_slider", "get_msg", "get_msg_current",
    "fail_message",    "fetch_error_text", "show_file_message"};

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}
bool is_identifier(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!is_ident_char(c)) return false;
  return true;
}

// Each identifier of the text with its position.
template <class Fn>
void for_each_identifier(const std::string& text, Fn&& fn) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_ident_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && is_ident_char(text[j])) ++j;
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) fn(text.substr(i, j - i), i, j);
    i = j;
  }
}

std::size_t skip_blanks(const std::string& text, std::size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

std::string trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// The first argument of the call whose "(" is at open; empty when unbalanced.
std::string first_argument(const std::string& text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return text.substr(open + 1, i - open - 1);
    } else if (c == ',' && depth == 1) {
      return text.substr(open + 1, i - open - 1);
    }
  }
  return {};
}

// Integer constants named in the file: kName = 123.
std::map<std::string, int> named_constants(const std::string& text) {
  std::map<std::string, int> out;
  for_each_identifier(text, [&](const std::string& id, std::size_t, std::size_t end) {
    if (id.size() < 2 || id[0] != 'k') return;
    std::size_t at = skip_blanks(text, end);
    if (at >= text.size() || text[at] != '=' || (at + 1 < text.size() && text[at + 1] == '='))
      return;
    at = skip_blanks(text, at + 1);
    std::size_t stop = at;
    while (stop < text.size() && std::isdigit(static_cast<unsigned char>(text[stop]))) ++stop;
    // Whole numbers that fit an int (not 2.5, not 2^40).
    if (stop > at && stop - at < 10 &&
        (stop == text.size() || (!is_ident_char(text[stop]) && text[stop] != '.')))
      out[id] = std::stoi(text.substr(at, stop - at));
  });
  return out;
}

// Numbers an argument can take: a literal, a named constant, or the two
// branches of a conditional. Variables give nothing.
void argument_numbers(const std::string& arg, const std::map<std::string, int>& names,
                      std::vector<int>& out) {
  const std::string a = trim(arg);
  const std::size_t q = a.find('?');
  if (q != std::string::npos) {
    const std::size_t colon = a.find(':', q);
    if (colon == std::string::npos) return;
    argument_numbers(a.substr(q + 1, colon - q - 1), names, out);
    argument_numbers(a.substr(colon + 1), names, out);
    return;
  }
  if (all_digits(a)) {
    out.push_back(std::stoi(a));
  } else if (is_identifier(a)) {
    const auto it = names.find(a);
    if (it != names.end()) out.push_back(it->second);
  }
}

struct Use {
  int number;
  std::string where;
};

std::vector<Use> scan_sources(const fs::path& root) {
  std::vector<Use> uses;
  const std::set<std::string> calls(std::begin(kMessageCalls), std::end(kMessageCalls));
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string leaf = it->path().filename().string();
    if (it->is_directory()) {
      if (leaf == "tests" || leaf.rfind("build", 0) == 0 || leaf[0] == '.')
        it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    const std::string text = read_text(it->path());
    const auto names = named_constants(text);
    for_each_identifier(text, [&](const std::string& id, std::size_t, std::size_t end) {
      if (!calls.count(id)) return;
      const std::size_t open = skip_blanks(text, end);
      if (open >= text.size() || text[open] != '(') return;
      std::vector<int> numbers;
      argument_numbers(first_argument(text, open), names, numbers);
      for (int n : numbers)
        uses.push_back({n, fs::relative(it->path(), root).string() + ": " + id});
    });
  }
  return uses;
}

// Texts of the table by number and language tag.
std::map<int, std::map<std::string, std::string>> read_table(const fs::path& file) {
  std::map<int, std::map<std::string, std::string>> out;
  std::istringstream in(read_text(file));
  std::string line;
  std::vector<std::string> header;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::size_t at = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', at);
      cells.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (header.empty()) {
      header = cells;
      continue;
    }
    auto& texts = out[std::stoi(cells[0])];
    for (std::size_t i = 1; i < cells.size() && i < header.size(); ++i) texts[header[i]] = cells[i];
  }
  return out;
}

// "message N (where) has no English text" for every gap; also the numbers seen.
std::vector<std::string> gaps(const fs::path& root, std::set<int>* seen) {
  std::vector<std::string> out;
  const auto table = read_table(root / "data" / "messages.tsv");
  for (const Use& u : scan_sources(root)) {
    if (seen) seen->insert(u.number);
    const auto it = table.find(u.number);
    for (const char* lang : {"en", "fi"}) {
      const bool has = it != table.end() && it->second.count(lang) && !it->second.at(lang).empty();
      if (!has)
        out.push_back("message " + std::to_string(u.number) + " (" + u.where + ") has no " +
                      (std::string(lang) == "en" ? "English" : "Finnish") + " text");
    }
  }
  return out;
}

}  // namespace

TEST(MessageNumbers, EveryNumberTheSourcesUseHasEnglishAndFinnishTexts) {
  const fs::path root = RV_SOURCE_DIR;
  std::set<int> seen;
  EXPECT_EQ(gaps(root, &seen), std::vector<std::string>{});
  // The scan sees literals, named constants and both branches of a conditional.
  for (int n : {2089, 2091, 313, 1157, 1670, 3118, 2474, 1708})
    EXPECT_TRUE(seen.count(n)) << "the scan missed message " << n;
}

TEST(MessageNumbers, TheCheckNamesEachGap) {
  const fs::path root = fs::temp_directory_path() / ("message_numbers_" + std::to_string(::getpid()));
  fs::create_directories(root / "data");
  fs::create_directories(root / "lib" / "tests");
  std::ofstream(root / "data" / "messages.tsv") << "# table\nnum\ten\tfi\n"
                                                   "10\tTen\tKymmenen\n11\tEleven\t\n";
  std::ofstream(root / "lib" / "a.cpp")
      << "constexpr int kMsgTwelve = 12;\n"
         "void f(int v) { show_message(10); report_error_code(v ? 11 : kMsgTwelve);\n"
         "  show_message(v); que_prepare_messagef( 10 , 2, nullptr); }\n";
  std::ofstream(root / "lib" / "tests" / "a_test.cpp") << "void g() { show_message(99); }\n";
  const std::vector<std::string> want = {"message 11 (lib/a.cpp: report_error_code) has no Finnish text",
                                         "message 12 (lib/a.cpp: report_error_code) has no English text",
                                         "message 12 (lib/a.cpp: report_error_code) has no Finnish text"};
  EXPECT_EQ(gaps(root, nullptr), want);
  fs::remove_all(root);
}

}  // namespace core_message_numbers_test
