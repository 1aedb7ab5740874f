// Help > Tip of the Day...: the modal "Tip of the Day" dialog. Tips are the
// lines of the edition's tips file beside the program ("OstrelVTips.txt",
// "CaldraVTips.txt", "GlimraVTips.txt", else "MarrantVTips.txt"); lines that
// begin with a blank, a tab or ';' and empty lines are skipped, and a line
// longer than 999 characters is shown in pieces. The profile section of the
// edition ("OstrelVTip" ...) keeps where the next tip starts ("FilePos"),
// the tips file's modification time when that was saved ("TimeStamp"; a
// changed file starts again at its first tip) and "StartUp" (non-zero: not
// shown at start-up).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include <wx/dialog.h>

class wxCheckBox;
class wxWindow;
class wxEvtHandler;
class wxStaticText;

// The tips of one file, read in turn from an offset, wrapping at the end.
class TipReader {
 public:
  static constexpr int kLineBytes = 1000;  // a piece is at most 999 characters
  TipReader() = default;
  TipReader(const TipReader&) = delete;
  TipReader& operator=(const TipReader&) = delete;
  ~TipReader();
  // False when the file cannot be opened.
  bool Open(const std::filesystem::path& path);
  bool is_open() const { return file_ != nullptr; }
  // False when the offset cannot be reached.
  bool Seek(long offset);
  // Where the next tip is looked for.
  long Offset() const;
  // The next tip, its line end included; false (tip empty) when one pass
  // over the whole file finds none.
  bool Next(std::string& tip);

 private:
  std::FILE* file_ = nullptr;
};

// The profile section and tips file name of the edition.
std::string tip_profile_section(int edition);
std::string tips_file_name(int edition);
// The modification time of the file as the profile keeps it; empty when
// the file has none.
std::string tips_file_time_stamp(const std::filesystem::path& path);

class CTipDlg : public wxDialog {
 public:
  explicit CTipDlg(wxWindow* parent);
  ~CTipDlg() override;
  std::string m_tip;
  int m_showAtStartup = 1;

 private:
  void OnNextTip();
  void OnClose();
  void ReadNextTip();
  TipReader reader_;
  std::string section_;
  void ShowTip();
  wxStaticText* text_ = nullptr;
  wxCheckBox* check_ = nullptr;
};

// Whether the profile asks for a tip at start-up ("StartUp" 0 or missing).
bool tips_shown_at_startup();
// At start-up: the dialog over the parent when the profile asks for it;
// nothing else (no tip read, "FilePos" unchanged) when it does not.
void show_tip_at_startup(wxWindow* parent);

// Binds Help > Tip of the Day... (CG_IDS_TIPOFTHEDAY) on the handler.
void install_tip_of_the_day_command(wxEvtHandler* handler);
