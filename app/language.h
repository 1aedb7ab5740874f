// Interface texts in the user's language.
//
// Every text the interface shows by number (menu captions, command prompts and
// tooltips, dialog texts, messages) has an English default in the built-in
// tables (app/language_table.h). A language file translates any of them; the
// one program-wide CLanguageStrings holds the tables with their translations
// and the current language. Code asks for texts through GetLangText (core/
// shell.h, once install_language_services ran) and GetLangString; dialogs pass
// themselves to ApplyDialogLangTexts when they open.
//
// Language file: "<stem><code>.lng" in the program folder's "languages"
// folder, UTF-8 (a file that is not valid UTF-8 is read in its language's
// Windows code page). First line "RVLANGUAGE 5.2 <code> <any>", then blocks
// "SET MENUSTRINGS", "SET COMMANDSTRINGS", "SET DIALOGSTRINGS" (dialogs as
// "DIALOG <key>" ... "ENDDIALOG") and "SET MESSAGESTRINGS", each up to
// "ENDSET", of lines `KEY "text"`; lines starting with "//" are comments.
// A translation whose printf conversions differ from the default's (as
// callers use many texts as formats) is refused and the default kept, and so
// is one longer than kLanguageTextMaxBytes (named on the error stream). A
// file of more than kLanguageFileMaxBytes is not read (named there too).
// Each is named once a process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

inline constexpr std::uint64_t kLanguageFileMaxBytes = 4u << 20;
inline constexpr std::size_t kLanguageTextMaxBytes = 2048;

// One row of a text table: its built-in text and its translation.
struct LangRow {
  int32_t id = 0;
  const char* key = "";
  const char* default_text = "";
  bool translated = false;
  std::string translated_text;

  // The translation when one was loaded, else the default.
  const char* text() const { return translated ? translated_text.c_str() : default_text; }
};

// A dialog's rows; the first carries the dialog's own id and key and holds
// the window title, the others its controls' texts.
struct LangDialog {
  int32_t id = 0;
  const char* key = "";
  std::vector<LangRow> items;
};

// A row of the language table.
struct LanguageInfo {
  int id;            // Windows language id
  const char* code;  // as in the file name and header, "0409"
  int name_id;       // message with the language's name
  const char* stem;  // file name before the code, "english"
};

// The languages the program knows, English first.
std::span<const LanguageInfo> language_table();

// A dialog window whose texts ApplyDialogLangTexts sets.
class DialogTextTarget {
 public:
  virtual ~DialogTextTarget() = default;
  // Sets the window's title and redraws the window at once.
  virtual void SetTitle(const std::string& text) = 0;
  // Sets the text of the child control with that id; nothing when there is none.
  virtual void SetItemText(int32_t control_id, const std::string& text) = 0;
};

// A menu whose items TranslateMenuItems renames, by position.
class MenuTextTarget {
 public:
  virtual ~MenuTextTarget() = default;
  virtual int ItemCount() const = 0;
  // The command id of the item at that position.
  virtual int32_t ItemId(int position) const = 0;
  virtual void SetItemText(int position, const std::string& text) = 0;
};

class CLanguageStrings {
 public:
  // The built-in tables, nothing translated, language 1033.
  CLanguageStrings();
  virtual ~CLanguageStrings();
  CLanguageStrings(const CLanguageStrings&) = delete;
  CLanguageStrings& operator=(const CLanguageStrings&) = delete;

  // Makes the id current; 1.
  int SetLanguage(int language_id);
  int GetLanguage() const;
  // The current language's code, "0409" when the id is not in the table; 1.
  int GetLanguageCode(std::string& code) const;
  // Reads the language's file (English for an unknown id); on success makes
  // the given id current and answers 1, else 0 with nothing changed.
  int LoadLanguage(int language_id);
  // Reads one language file whose header must name the code; 1 on success.
  // Translations stay until a later file replaces them.
  int ReadLanguageFile(const std::filesystem::path& path, const std::string& code);
  // The program folder's "languages" folder; 1 when it exists.
  static int GetLanguagesFolder(std::filesystem::path& folder);
  // The language of a file name from its code ("german0407.lng"): its name
  // and id; an unknown code gives the name of message 40847 and leaves the id.
  // 1 when a name was found.
  int ParseLanguageFileName(const std::string& file_name, std::string& name,
                            int& language_id) const;
  // The language's name; 0 when the id is not in the table.
  int GetLanguageName(int language_id, std::string& name) const;
  // Gives each item whose command has a menu row that row's text.
  void TranslateMenuItems(MenuTextTarget& menu) const;
  // Renames the object kinds (kind_name) from messages 40878 on.
  void UpdateCoreNames() const;

  // Lookups; the first row found wins; null when none.
  const LangRow* FindMenuRowByKey(std::string_view key) const;
  const LangRow* FindMenuRow(int32_t id) const;
  const LangRow* FindCommandRowByKey(std::string_view key) const;
  const LangRow* FindCommandRow(int32_t id) const;
  const LangRow* FindMessageRowByKey(std::string_view key) const;
  const LangRow* FindMessageRow(int32_t id) const;
  const LangDialog* FindDialogByKey(std::string_view key) const;
  // The item rows of a dialog.
  const std::vector<LangRow>* FindDialogStrings(int32_t dialog_id) const;
  static const LangRow* FindDialogItemByKey(const std::vector<LangRow>& items,
                                            std::string_view key);
  static const LangRow* FindDialogItem(const std::vector<LangRow>& items, int32_t id);

 private:
  struct Table {
    std::vector<LangRow> rows;
    std::unordered_map<int32_t, std::size_t> by_id;
    std::unordered_map<std::string_view, std::size_t> by_key;
    void index();
    const LangRow* find(int32_t id) const;
    const LangRow* find(std::string_view key) const;
    LangRow* find(std::string_view key) {
      return const_cast<LangRow*>(static_cast<const Table&>(*this).find(key));
    }
  };

  void ApplyLines(std::string_view text, const std::string& file_name);

  Table menu_;
  Table command_;
  Table message_;
  std::vector<LangDialog> dialogs_;
  int language_ = 1033;
};

// The program's one instance.
CLanguageStrings& language_strings();

// The text of an id, unescaped ("\n", "\r", "\t" become control characters,
// other backslashes go). Selector 0: message, command, then menu table; 1
// message, 2 command, 3 menu table only; empty when none has the id.
std::string& GetLangString(std::string& out, int32_t id, int selector);
std::string GetLangString(int32_t id, int selector = 0);

// Sets the title and control texts of an open dialog from its rows (nothing
// when the dialog has none), translated where a translation was loaded.
void ApplyDialogLangTexts(int32_t dialog_id, DialogTextTarget& window);

// The text GetLangText gives: the message, else command, else menu row's
// text as stored; empty when none has the id.
std::string lang_table_text(int32_t id);

// Makes GetLangText and the interface language of core/shell.h answer from
// the program's instance.
void install_language_services();
