#include "app/language.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <set>

#include "app/language_table.h"
#include "core/file_io.h"
#include "core/folder_registry.h"
#include "core/shell.h"
#include "model/io/entity_names.h"
#include "platform/process.h"

namespace {

constexpr LanguageInfo kLanguages[] = {
    {1033, "0409", 40847, "english"},   {1035, "040b", 40848, "finnish"},
    {1031, "0407", 40849, "german"},    {1036, "040c", 40850, "french"},
    {1034, "040a", 40851, "spanish"},   {1040, "0410", 40852, "italian"},
    {2070, "0816", 40853, "portuguese"}, {1043, "0413", 40854, "dutch"},
    {1053, "041d", 40855, "swedish"},   {1044, "0414", 40856, "norvegian"},
    {1030, "0406", 40857, "danish"},    {1051, "041b", 40858, "slovak"},
    {1055, "041f", 40859, "turkish"},   {1045, "0415", 40860, "polish"},
    {1038, "040e", 40861, "hungarian"}, {1029, "0405", 40862, "czech"},
    {1049, "0419", 40863, "russian"},   {1024, "0400", 40864, "unknown2"},
    {1024, "0400", 40865, "unknown3"},  {1024, "0400", 40866, "unknown4"},
    {1024, "0400", 40867, "unknown5"},
};

const LanguageInfo* language_by_id(int id) {
  for (const LanguageInfo& l : kLanguages)
    if (l.id == id) return &l;
  return nullptr;
}

const LanguageInfo* language_by_code(std::string_view code) {
  for (const LanguageInfo& l : kLanguages)
    if (code == l.code) return &l;
  return nullptr;
}

// The Windows code page of a language that has no UTF-8 file.
const char* code_page_of(std::string_view code) {
  if (code == "0405" || code == "041b" || code == "0415" || code == "040e") return "CP1250";
  if (code == "0419") return "CP1251";
  if (code == "041f") return "CP1254";
  return "CP1252";
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    uint32_t cp = 0;
    if (c >= 0xc2 && c <= 0xdf) {
      len = 2;
      cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      len = 3;
      cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10ffff)))
      return false;
    i += len;
  }
  return true;
}

// The bytes in UTF-8 from a single-byte code page; a byte the code page
// leaves undefined becomes U+FFFD. False when the code page is unknown.
bool code_page_to_utf8(std::string_view in, const char* code_page, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", code_page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  std::array<char, 4096> buf;
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  while (left > 0) {
    char* dst = buf.data();
    std::size_t room = buf.size();
    const std::size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf.data(), static_cast<std::size_t>(dst - buf.data()));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += "\xef\xbf\xbd";
      ++src;
      --left;
    }
  }
  iconv_close(cd);
  return true;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first two tokens of a line (blanks, tabs and line ends separate them).
std::vector<std::string_view> tokens(std::string_view line, std::size_t at_most) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (out.size() < at_most) {
    while (i < line.size() && is_separator(line[i])) ++i;
    if (i == line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && !is_separator(line[i])) ++i;
    out.push_back(line.substr(start, i - start));
  }
  return out;
}

// "\n", "\r" and (with tabs) "\t" become control characters; any other
// backslash is dropped.
std::string unescape(std::string_view s, bool tabs) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out.push_back(s[i]);
      continue;
    }
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (next == 'n' || next == 'r' || (tabs && next == 't')) {
      out.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : '\t');
      ++i;
    }
  }
  return out;
}

// The printf conversions of a text, as printf would read them
// ("%%" is none).
std::vector<std::string_view> conversions(std::string_view s) {
  constexpr std::string_view kFlags = "-+ #0'I";
  constexpr std::string_view kLength = "hlLqjzZt";
  auto digits = [&](std::size_t j) {
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    return j;
  };
  // "*", "*m$" or digits.
  auto amount = [&](std::size_t j) {
    if (j < s.size() && s[j] == '*') {
      const std::size_t k = digits(j + 1);
      return k > j + 1 && k < s.size() && s[k] == '$' ? k + 1 : j + 1;
    }
    return digits(j);
  };
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 1 < s.size() && s[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    if (const std::size_t k = digits(j); k > j && k < s.size() && s[k] == '$') j = k + 1;
    while (j < s.size() && kFlags.find(s[j]) != std::string_view::npos) ++j;
    j = amount(j);
    if (j < s.size() && s[j] == '.') j = amount(j + 1);
    while (j < s.size() && kLength.find(s[j]) != std::string_view::npos) ++j;
    if (j < s.size()) ++j;
    out.push_back(s.substr(i, j - i));
    i = j - 1;
  }
  return out;
}

// Names what a language file breaks on the error stream, once a process
// (the files are read again when the language changes).
void name_once(const std::string& file_name, std::string_view what, const std::string& text) {
  static std::set<std::string> named;
  if (!named.insert(file_name + '\n' + std::string(what)).second) return;
  std::fprintf(stderr, "%s: %s\n", file_name.c_str(), text.c_str());
}

// Stores a translation unless it is longer than the bound (named on the
// error stream) or its conversions differ from the default's.
void translate(LangRow& row, std::string_view quoted, const std::string& file_name) {
  if (quoted.size() > kLanguageTextMaxBytes) {
    name_once(file_name, row.key,
              std::string("the text of ") + row.key + " is longer than " +
                  std::to_string(kLanguageTextMaxBytes) + " bytes; the default is used");
    return;
  }
  std::string text = unescape(quoted, true);
  if (conversions(text) != conversions(row.default_text)) return;
  row.translated_text = std::move(text);
  row.translated = true;
}

// A text line of a block: its key and the text between its quotes. False for
// lines to skip.
bool split_text_line(std::string_view line, std::string_view& key, std::string_view& text) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::size_t end = i;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  key = line.substr(i, end - i);
  if (key.empty()) return false;
  const std::size_t open = line.find('"', end);
  if (open == std::string_view::npos || open + 1 == line.size()) return false;
  const std::size_t close = line.find('"', open + 1);
  text = line.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                               : close - open - 1);
  return true;
}

std::filesystem::path program_dir() {
  std::filesystem::path dir = get_system_dir();
  return dir.empty() ? program_folder() : dir;
}

void fill(std::vector<LangRow>& rows, std::span<const BuiltinText> texts) {
  rows.reserve(texts.size());
  for (const BuiltinText& t : texts) {
    LangRow r;
    r.id = t.id;
    r.key = t.key;
    r.default_text = t.text;
    rows.push_back(std::move(r));
  }
}

// Message ids of the object kind names 0 to 106.
int32_t kind_name_id(int slot) {
  if (slot < 100) return 40878 + slot;
  if (slot == 100) return 40982;
  if (slot <= 104) return 40978 + (slot - 101);
  return 41205 + (slot - 105);
}

}  // namespace

std::span<const LanguageInfo> language_table() { return kLanguages; }

void CLanguageStrings::Table::index() {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    by_id.emplace(rows[i].id, i);
    by_key.emplace(rows[i].key, i);
  }
}

const LangRow* CLanguageStrings::Table::find(int32_t id) const {
  const auto it = by_id.find(id);
  return it == by_id.end() ? nullptr : &rows[it->second];
}

const LangRow* CLanguageStrings::Table::find(std::string_view key) const {
  const auto it = by_key.find(key);
  return it == by_key.end() ? nullptr : &rows[it->second];
}

CLanguageStrings::CLanguageStrings() {
  fill(menu_.rows, builtin_menu_texts());
  fill(command_.rows, builtin_command_texts());
  fill(message_.rows, builtin_message_texts());
  menu_.index();
  command_.index();
  message_.index();
  const std::span<const BuiltinText> items = builtin_dialog_items();
  for (const BuiltinDialog& d : builtin_dialogs()) {
    LangDialog dialog;
    dialog.id = d.id;
    dialog.key = d.key;
    fill(dialog.items, items.subspan(d.first, d.count));
    dialogs_.push_back(std::move(dialog));
  }
}

CLanguageStrings::~CLanguageStrings() = default;

int CLanguageStrings::SetLanguage(int language_id) {
  language_ = language_id;
  return 1;
}

int CLanguageStrings::GetLanguage() const { return language_; }

int CLanguageStrings::GetLanguageCode(std::string& code) const {
  const LanguageInfo* l = language_by_id(language_);
  code = l ? l->code : "0409";
  return 1;
}

int CLanguageStrings::LoadLanguage(int language_id) {
  const LanguageInfo* l = language_by_id(language_id);
  if (!l) l = &kLanguages[0];
  std::filesystem::path folder;
  GetLanguagesFolder(folder);
  if (!ReadLanguageFile(folder / (std::string(l->stem) + l->code + ".lng"), l->code)) return 0;
  language_ = language_id;
  return 1;
}

int CLanguageStrings::ReadLanguageFile(const std::filesystem::path& path,
                                       const std::string& code) {
  std::uint64_t size = 0;
  const UniqueFd fd = open_regular_file(path, &size);
  if (!fd.valid()) return 0;
  const std::string name = path.filename().string();
  if (size > kLanguageFileMaxBytes) {
    name_once(name, {},
              std::to_string(size) + " bytes, more than " + std::to_string(kLanguageFileMaxBytes) +
                  "; the file is not read");
    return 0;
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size && !read_full_at(fd.get(), bytes.data(), bytes.size(), 0)) return 0;
  std::string text;
  if (starts_with(bytes, "\xef\xbb\xbf")) bytes.erase(0, 3);
  if (valid_utf8(bytes)) {
    text = std::move(bytes);
  } else if (!code_page_to_utf8(bytes, code_page_of(code), text)) {
    return 0;
  }
  if (text.empty()) return 1;

  const std::size_t eol = text.find('\n');
  const std::string_view first = std::string_view(text).substr(0, eol);
  const std::vector<std::string_view> head = tokens(first, 4);
  if (head.size() < 4 || head[0] != "RVLANGUAGE" || head[1] != "5.2" || head[2] != code)
    return 0;
  if (eol != std::string::npos) ApplyLines(std::string_view(text).substr(eol + 1), name);
  return 1;
}

void CLanguageStrings::ApplyLines(std::string_view text, const std::string& file_name) {
  enum class Block { kNone, kMenu, kCommand, kDialog, kMessage, kOther };
  Block block = Block::kNone;
  bool in_dialog = false;
  LangDialog* dialog = nullptr;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (block == Block::kNone) {
      const std::vector<std::string_view> t = tokens(line, 2);
      if (t.empty() || !starts_with(t[0], "SET")) continue;
      const std::string_view name = t.size() > 1 ? t[1] : std::string_view();
      block = name == "MENUSTRINGS"      ? Block::kMenu
              : name == "COMMANDSTRINGS" ? Block::kCommand
              : name == "DIALOGSTRINGS"  ? Block::kDialog
              : name == "MESSAGESTRINGS" ? Block::kMessage
                                         : Block::kOther;
      in_dialog = false;
      dialog = nullptr;
      continue;
    }
    if (starts_with(line, "//")) continue;
    std::string_view key, quoted;
    const std::vector<std::string_view> t = tokens(line, 2);
    if (t.empty()) continue;
    if (starts_with(t[0], "ENDSET")) {
      block = Block::kNone;
      continue;
    }
    if (block == Block::kOther) continue;
    if (block == Block::kDialog) {
      if (!in_dialog) {
        if (!starts_with(t[0], "DIALOG")) continue;
        in_dialog = true;
        dialog = nullptr;
        if (t.size() > 1) {
          for (LangDialog& d : dialogs_) {
            if (t[1] == d.key) {
              dialog = &d;
              break;
            }
          }
        }
        continue;
      }
      if (starts_with(t[0], "ENDDIALOG")) {
        in_dialog = false;
        continue;
      }
      if (!dialog || !split_text_line(line, key, quoted)) continue;
      for (LangRow& row : dialog->items) {
        if (key == row.key) {
          translate(row, quoted, file_name);
          break;
        }
      }
      continue;
    }
    if (!split_text_line(line, key, quoted)) continue;
    Table& table = block == Block::kMenu ? menu_ : block == Block::kCommand ? command_ : message_;
    if (LangRow* row = table.find(key)) translate(*row, quoted, file_name);
  }
}

int CLanguageStrings::GetLanguagesFolder(std::filesystem::path& folder) {
  folder = program_dir() / "languages";
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) ? 1 : 0;
}

int CLanguageStrings::ParseLanguageFileName(const std::string& file_name, std::string& name,
                                            int& language_id) const {
  const LanguageInfo* l = nullptr;
  if (file_name.size() >= 8)
    l = language_by_code(std::string_view(file_name).substr(file_name.size() - 8, 4));
  const LangRow* row = FindMessageRow(l ? l->name_id : 40847);
  if (l) language_id = l->id;
  name = row ? row->text() : "";
  return row ? 1 : 0;
}

int CLanguageStrings::GetLanguageName(int language_id, std::string& name) const {
  const LanguageInfo* l = language_by_id(language_id);
  const LangRow* row = l ? FindMessageRow(l->name_id) : nullptr;
  if (!row) return 0;
  name = row->text();
  return 1;
}

void CLanguageStrings::TranslateMenuItems(MenuTextTarget& menu) const {
  const int n = menu.ItemCount();
  for (int i = 0; i < n; ++i) {
    if (const LangRow* row = FindMenuRow(menu.ItemId(i))) menu.SetItemText(i, row->text());
  }
}

void CLanguageStrings::UpdateCoreNames() const {
  for (int slot = 0; slot < 107; ++slot) {
    if (const LangRow* row = FindMessageRow(kind_name_id(slot))) set_kind_name(slot, row->text());
  }
}

const LangRow* CLanguageStrings::FindMenuRowByKey(std::string_view key) const {
  return menu_.find(key);
}
const LangRow* CLanguageStrings::FindMenuRow(int32_t id) const {
  return menu_.find(id);
}
const LangRow* CLanguageStrings::FindCommandRowByKey(std::string_view key) const {
  return command_.find(key);
}
const LangRow* CLanguageStrings::FindCommandRow(int32_t id) const {
  return command_.find(id);
}
const LangRow* CLanguageStrings::FindMessageRowByKey(std::string_view key) const {
  return message_.find(key);
}
const LangRow* CLanguageStrings::FindMessageRow(int32_t id) const {
  return message_.find(id);
}

const LangDialog* CLanguageStrings::FindDialogByKey(std::string_view key) const {
  for (const LangDialog& d : dialogs_)
    if (key == d.key) return &d;
  return nullptr;
}

const std::vector<LangRow>* CLanguageStrings::FindDialogStrings(int32_t dialog_id) const {
  for (const LangDialog& d : dialogs_)
    if (d.id == dialog_id) return &d.items;
  return nullptr;
}

const LangRow* CLanguageStrings::FindDialogItemByKey(const std::vector<LangRow>& items,
                                                     std::string_view key) {
  for (const LangRow& r : items)
    if (key == r.key) return &r;
  return nullptr;
}

const LangRow* CLanguageStrings::FindDialogItem(const std::vector<LangRow>& items, int32_t id) {
  for (const LangRow& r : items)
    if (r.id == id) return &r;
  return nullptr;
}

CLanguageStrings& language_strings() {
  static CLanguageStrings strings;
  return strings;
}

std::string& GetLangString(std::string& out, int32_t id, int selector) {
  const CLanguageStrings& s = language_strings();
  const LangRow* row = nullptr;
  switch (selector) {
    case 0:
      row = s.FindMessageRow(id);
      if (!row) row = s.FindCommandRow(id);
      if (!row) row = s.FindMenuRow(id);
      break;
    case 1: row = s.FindMessageRow(id); break;
    case 2: row = s.FindCommandRow(id); break;
    case 3: row = s.FindMenuRow(id); break;
    default: break;
  }
  out = row ? unescape(row->text(), true) : std::string();
  return out;
}

std::string GetLangString(int32_t id, int selector) {
  std::string out;
  GetLangString(out, id, selector);
  return out;
}

void ApplyDialogLangTexts(int32_t dialog_id, DialogTextTarget& window) {
  const std::vector<LangRow>* items = language_strings().FindDialogStrings(dialog_id);
  if (!items) return;
  for (const LangRow& row : *items) {
    const std::string text = unescape(row.text(), false);
    if (row.id == dialog_id)
      window.SetTitle(text);
    else
      window.SetItemText(row.id, text);
  }
}

std::string lang_table_text(int32_t id) {
  const CLanguageStrings& s = language_strings();
  const LangRow* row = s.FindMessageRow(id);
  if (!row) row = s.FindCommandRow(id);
  if (!row) row = s.FindMenuRow(id);
  return row ? row->text() : std::string();
}

void install_language_services() {
  ShellServices& s = shell_services();
  s.get_lang_text = [](int id) { return lang_table_text(id); };
  s.interface_language_id = [] { return language_strings().GetLanguage(); };
}
