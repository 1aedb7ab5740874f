// The host of the operations' parameter pages: MasterPage, the base of every
// page; MasterDialog, which creates the pages as child windows, stacks them
// top to bottom and sizes itself around them with OK, Cancel and Help under
// them; OKCancelDialog, the host the operation commands build.
//
// The caller owns the page objects: the host creates and destroys only their
// windows, so the pages' fields can be read after the host has closed.
#pragma once

#include <list>
#include <string>

#include <wx/dialog.h>

#include "dialogs/page_slots.h"

class wxPanel;
class wxWindow;
class MasterDialog;

// Template of the host and the ids of its controls.
constexpr int IDD_OKCANCEL_DIALOG = 10240;
constexpr int kHostAnchorFirst = 30773;
// The anchor table every operation passes: 30773 to 30782.
extern const int kHostAnchorIds[kMaxHostPages];

class MasterPage : public PageExchange {
 public:
  explicit MasterPage(int template_id) : template_id_(template_id) {}
  ~MasterPage() override;
  MasterPage(const MasterPage&) = delete;
  MasterPage& operator=(const MasterPage&) = delete;

  // The page's window while it exists, else null.
  wxPanel* Window() const { return window_; }
  // Creates the window, disabled, as a child of the host, builds its
  // controls and runs OnInitDialog.
  void CreatePageWindow(wxWindow* host);
  void DestroyPageWindow();

  // Loads the fields into the controls; answers true.
  virtual bool OnInitDialog();
  virtual void OnShowPage() {}
  virtual void OnHidePage() {}
  virtual void OnPageAdded() {}
  virtual void OnPageRemoved() {}
  virtual int GetTemplateId() const { return template_id_; }

  // Controls into fields with their checks (nothing without a window).
  bool SavePageData() override;

 protected:
  // Builds the page's controls into the panel and sizes it.
  virtual void BuildControls(wxPanel* /*panel*/) {}
  // Fields into controls.
  virtual void LoadControls() {}
  // Controls into fields; false when a check failed (message shown).
  virtual bool SaveControls() { return true; }

 private:
  friend class MasterDialog;
  int template_id_;
  wxPanel* window_ = nullptr;
  MasterDialog* host_ = nullptr;  // the host whose list holds the page
};

struct MasterPageEntry {
  int created = 0;
  int visible = 0;
  int templateId = 0;
  MasterPage* page = nullptr;
  MasterDialog* host = nullptr;
};

class MasterDialog : public wxDialog {
 public:
  MasterDialog(const std::string& caption, int has_help, const int* anchor_ids, wxWindow* parent);
  ~MasterDialog() override;

  MasterPageEntry* AddPage(MasterPage* page, int template_id, int anchor_id);
  void ShowPageById(int template_id);
  void ShowPage(MasterPageEntry* entry);
  void HidePage(MasterPageEntry* entry);
  void HideVisiblePage();
  void ShowFirstPage();
  void ShowNextPage();
  MasterPageEntry* GetFirstPage();
  MasterPageEntry* GetNextPage();
  MasterPageEntry* GetVisiblePageEntry();
  MasterPage* GetVisiblePage();
  MasterPageEntry* GetPageById(int template_id);
  void DestroyPage(MasterPageEntry* entry);
  void RemovePage(MasterPageEntry* entry);
  void RemoveAllPages();
  void LayoutPages(int anchor_id);

  // A page object destroyed before its host: its entry forgets it.
  void PageGone(MasterPage* page);

  virtual int PageHook(int value) = 0;
  virtual void OnPageVisibility(int template_id, bool shown) = 0;

 protected:
  int HasHelp() const { return has_help_; }
  int AnchorId(int i) const { return m_anchorIds[i]; }

 private:
  std::list<MasterPageEntry> m_pageList;
  int m_anchorIds[kMaxHostPages] = {};
  std::string m_caption;
  int has_help_ = 0;
};

class OKCancelDialog : public MasterDialog {
 public:
  OKCancelDialog(const std::string& caption, int has_help, const int* anchor_ids,
                 wxWindow* parent);
  ~OKCancelDialog() override;

  // 1, or 0 when ten pages are already stored.
  int AddChildPage(MasterPage* page) { return m_pages.Add(page); }
  // Builds the pages and lays the host out (done by ShowModal).
  void InitPages();
  int ShowModal() override;

  int PageHook(int) override { return 0; }
  void OnPageVisibility(int, bool) override {}

 private:
  void OnOK();
  PageSlots m_pages;
  bool initialised_ = false;
};
