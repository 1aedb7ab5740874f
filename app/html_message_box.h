// HTML message boxes: modeless windows showing a caller's HTML text (written
// to a page file of its own in the private temporary folder, deleted when the
// box closes) or a named page of the program's html folder. Any number may be
// open; the next box opens where the last one was closed. No scripts run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxHtmlWindow;

// The text with &, <, >, " and ' written as HTML entities, for names that go
// into a box's text.
std::string html_escape(const std::string& text);

// The page file into the HTML window: read whole, shown as HTML; an error
// page when it cannot be read. False then.
bool show_html_file(wxHtmlWindow* window, const std::string& path);

class CHtmlMessageBox : public wxDialog {
 public:
  // mode 0: `text` is the page's HTML; otherwise the name of a page of the
  // html folder. Sizes above 100 in both directions are taken, else the
  // window keeps its own.
  CHtmlMessageBox(int mode, const std::string& text, int width, int height);
  ~CHtmlMessageBox() override;
  const std::string& PageFile() const { return page_file_; }
  // The Close button, Enter and Escape: the box asks to be closed.
  void RequestClose();

 private:
  void OnSize(wxSizeEvent& e);
  int mode_ = 0;
  std::string page_file_;
  wxHtmlWindow* browser_ = nullptr;
};

// The open boxes, in the order they opened, with their page files.
class CHtmlMsgboxList {
 public:
  struct Entry {
    CHtmlMessageBox* box;
    std::string file;
  };
  void Add(CHtmlMessageBox* box, const std::string& file);
  // Forgets the box and deletes its page file (a failure is ignored).
  void Remove(CHtmlMessageBox* box);
  const Entry* Find(const CHtmlMessageBox* box) const;
  std::size_t Count() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
};
CHtmlMsgboxList& html_msgbox_list();

// Open a box (nothing for a null text or without the toolkit); the box, or null.
CHtmlMessageBox* ShowHtmlMessage(const char* text, int width, int height);
CHtmlMessageBox* ShowHtmlMessagePage(const char* page, int width, int height);
// The close request: hides the box, unlists it (its page file deleted) and
// destroys it. 1 for a null box, else 0.
int OnCloseHtmlMessageBox(CHtmlMessageBox* box);
