// CPreferenceSheet: the modal sheet that shows the pages of one preference
// group as tabs, with OK, Cancel, Defaults and Help and no Apply. Pages
// store their values only when the sheet closes with OK, each page that was
// shown during this opening in tab order.
#pragma once

#include <vector>

#include <wx/panel.h>
#include <wx/propdlg.h>

#include "prefs/preference_groups.h"
#include "prefs/support_pages.h"
#include "prefs/verify_repair_pages.h"

class wxImageList;
class wxButton;

// The base of the sheet's pages.
class PreferencePage : public wxPanel {
 public:
  PreferencePage(wxWindow* parent, PrefPage kind, int slot);
  PrefPage Kind() const { return kind_; }
  int Slot() const { return slot_; }
  // Controls into the page data and the program's values; false keeps the
  // sheet open (error names the control and the message).
  virtual bool StorePage(PageCheckError* /*error*/) { return true; }
  virtual void RestoreDefaults() {}
  bool shown = false;

 private:
  PrefPage kind_;
  int slot_;
};

class CPreferenceSheet : public wxPropertySheetDialog {
 public:
  // Builds the group's pages (onlySlot and groupSlot of the shared state as
  // set by the caller).
  CPreferenceSheet(int group, wxWindow* parent);
  ~CPreferenceSheet() override;

  const SheetPlan& Plan() const { return plan_; }
  // The tabs shown: the plan's pages that are built.
  int PageCount() const { return static_cast<int>(pages_.size()); }
  PreferencePage* ActivePage() const;
  void UpdateDefaultsButton();
  void UpdateHelpButton();
  void OnDefaults();
  void OnHelpButton();
  // The OK button: stores the shown pages; false when one refused.
  bool StorePages();
  // After a parameter file was opened: the block pages show the block.
  void ReloadSupportPages();
  // The block pages shown so far, with the texts on screen.
  std::vector<std::pair<const SupportPageSpec*, SupportPageData>> SupportEdits();

 private:
  void PageActivated();
  SheetPlan plan_;
  std::vector<PreferencePage*> pages_;
  wxImageList* images_ = nullptr;  // owned by the tab control
  wxButton* defaults_ = nullptr;
  wxButton* help_ = nullptr;
};

// Whether the sheet has the page's window; the pages of other groups'
// operations come with those operations, until then their operations run
// with the stored values.
bool pref_page_built(PrefPage page);

// Opens the group modally, or only the slot's page when only_slot is not -1
// (the operation's page "In Command"). 1 for OK, 0 for Cancel. A sheet
// without any page is not shown: the operation goes on with the stored
// values (1).
int run_preference_sheet(int group, int only_slot);

// File Settings (and the file input's question before a read) opens group 1
// through the command's sheet hook.
void install_file_settings_sheet();
