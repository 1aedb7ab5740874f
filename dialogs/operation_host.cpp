#include "dialogs/operation_host.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <vector>

#include "app/language.h"
#include "app/menus.h"
#include "app/window_texts.h"

const int kHostAnchorIds[kMaxHostPages] = {30773, 30774, 30775, 30776, 30777,
                                           30778, 30779, 30780, 30781, 30782};

namespace {

// Dialog units of the host's template.
constexpr int kAnchorY[kMaxHostPages] = {10, 13, 19, 25, 29, 34, 38, 44, 49, 55};

}  // namespace

// ---- MasterPage ----

MasterPage::~MasterPage() {
  if (host_) host_->PageGone(this);
  DestroyPageWindow();
}

void MasterPage::CreatePageWindow(wxWindow* host) {
  if (window_) return;
  window_ = new wxPanel(host, wxID_ANY);
  window_->Hide();
  window_->Disable();
  BuildControls(window_);
  OnInitDialog();
}

void MasterPage::DestroyPageWindow() {
  if (!window_) return;
  wxPanel* w = window_;
  window_ = nullptr;
  w->Destroy();
}

bool MasterPage::OnInitDialog() {
  LoadControls();
  return true;
}

bool MasterPage::SavePageData() { return window_ ? SaveControls() : true; }

// ---- MasterDialog ----

MasterDialog::MasterDialog(const std::string& caption, int has_help, const int* anchor_ids,
                           wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Dialog", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU),
      m_caption(caption),
      has_help_(has_help) {
  for (int i = 0; i < kMaxHostPages; ++i)
    m_anchorIds[i] = anchor_ids ? anchor_ids[i] : kHostAnchorIds[i];
  SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
  SetClientSize(ConvertDialogToPixels(wxSize(240, 95)));
  for (int i = 0; i < kMaxHostPages; ++i) {
    const int x = (i == 0 || i == kMaxHostPages - 1) ? 10 : 9;
    auto* anchor = new wxStaticText(this, kHostAnchorIds[i], "",
                                    ConvertDialogToPixels(wxPoint(x, kAnchorY[i])),
                                    ConvertDialogToPixels(wxSize(217, 1)));
    anchor->Hide();
    anchor->Disable();
  }
  auto* ok = new wxButton(this, wxID_OK, "OK", ConvertDialogToPixels(wxPoint(15, 64)),
                          ConvertDialogToPixels(wxSize(50, 14)));
  ok->SetDefault();
  new wxButton(this, wxID_CANCEL, "Cancel", ConvertDialogToPixels(wxPoint(83, 64)),
               ConvertDialogToPixels(wxSize(50, 14)));
  new wxButton(this, wxID_HELP, "Help", ConvertDialogToPixels(wxPoint(151, 64)),
               ConvertDialogToPixels(wxSize(50, 14)));
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { OpenHelpTopic(); }, wxID_HELP);
}

MasterDialog::~MasterDialog() { RemoveAllPages(); }

MasterPageEntry* MasterDialog::AddPage(MasterPage* page, int template_id, int anchor_id) {
  int y = 0;
  for (const MasterPageEntry& e : m_pageList) {
    if (e.templateId == anchor_id) break;
    if (e.page && e.page->Window()) y += e.page->Window()->GetSize().GetHeight();
  }
  m_pageList.push_back(MasterPageEntry{0, 0, template_id, page, this});
  MasterPageEntry* entry = &m_pageList.back();
  page->host_ = this;
  page->CreatePageWindow(this);
  wxWindow* anchor = FindWindow(anchor_id);
  const int x = anchor ? anchor->GetPosition().x : 0;
  page->Window()->Move(x, y);
  page->Window()->Enable();
  page->OnPageAdded();
  entry->created = 1;
  return entry;
}

void MasterDialog::ShowPageById(int template_id) {
  if (MasterPageEntry* e = GetPageById(template_id)) ShowPage(e);
}

void MasterDialog::ShowPage(MasterPageEntry* entry) {
  if (!entry || !entry->page || !entry->page->Window()) return;
  entry->page->Window()->Show();
  entry->page->Window()->Refresh();
  entry->page->Window()->Update();
  entry->page->OnShowPage();
  entry->visible = 1;
  OnPageVisibility(entry->templateId, true);
}

void MasterDialog::HidePage(MasterPageEntry* entry) {
  if (!entry || !entry->page) return;
  entry->page->OnHidePage();
  if (entry->page->Window()) entry->page->Window()->Hide();
  entry->visible = 0;
  OnPageVisibility(entry->templateId, false);
}

void MasterDialog::HideVisiblePage() { HidePage(GetVisiblePageEntry()); }

void MasterDialog::ShowFirstPage() { ShowPage(GetFirstPage()); }

void MasterDialog::ShowNextPage() { ShowPage(GetNextPage()); }

MasterPageEntry* MasterDialog::GetFirstPage() {
  return m_pageList.empty() ? nullptr : &m_pageList.front();
}

MasterPageEntry* MasterDialog::GetNextPage() {
  for (auto it = m_pageList.begin(); it != m_pageList.end(); ++it) {
    if (!it->visible) continue;
    ++it;
    return it == m_pageList.end() ? GetFirstPage() : &*it;
  }
  return GetFirstPage();
}

MasterPageEntry* MasterDialog::GetVisiblePageEntry() {
  for (MasterPageEntry& e : m_pageList)
    if (e.visible) return &e;
  return nullptr;
}

MasterPage* MasterDialog::GetVisiblePage() {
  MasterPageEntry* e = GetVisiblePageEntry();
  return e ? e->page : nullptr;
}

MasterPageEntry* MasterDialog::GetPageById(int template_id) {
  for (MasterPageEntry& e : m_pageList)
    if (e.templateId == template_id) return &e;
  return nullptr;
}

void MasterDialog::DestroyPage(MasterPageEntry* entry) {
  if (!entry || !entry->created) return;
  entry->created = 0;
  if (entry->page) {
    entry->page->host_ = nullptr;
    entry->page->OnHidePage();
    entry->page->OnPageRemoved();
    entry->page->DestroyPageWindow();
  }
  entry->page = nullptr;
}

void MasterDialog::PageGone(MasterPage* page) {
  for (MasterPageEntry& e : m_pageList)
    if (e.page == page) {
      e.page = nullptr;
      e.created = 0;
      e.visible = 0;
    }
}

void MasterDialog::RemovePage(MasterPageEntry* entry) {
  if (!entry) return;
  DestroyPage(entry);
  m_pageList.remove_if([entry](const MasterPageEntry& e) { return &e == entry; });
}

void MasterDialog::RemoveAllPages() {
  for (MasterPageEntry& e : m_pageList) DestroyPage(&e);
  m_pageList.clear();
}

void MasterDialog::LayoutPages(int anchor_id) {
  std::vector<PageSize> sizes;
  for (const MasterPageEntry& e : m_pageList) {
    if (!e.page || !e.page->Window()) continue;
    const wxSize s = e.page->Window()->GetClientSize();
    sizes.push_back({s.GetWidth(), s.GetHeight()});
  }
  int pages_height = 0;
  for (const PageSize& s : sizes) pages_height += s.height;
  wxWindow* ok = FindWindow(wxID_OK);
  wxWindow* cancel = FindWindow(wxID_CANCEL);
  wxWindow* help = FindWindow(wxID_HELP);
  if (!ok || !cancel || !help) return;
  const wxSize button = ok->GetSize();
  const PageSize outer = host_outer_size(sizes, button.GetWidth(), button.GetHeight());
  wxWindow* anchor = FindWindow(anchor_id);
  wxWindow* target = anchor && anchor->GetParent() ? anchor->GetParent() : this;
  target->SetLabel(wxString::FromUTF8(m_caption));
  target->SetSize(outer.width, outer.height);
  const HostButtons places =
      host_button_places(GetClientSize().GetWidth(), button.GetWidth(), has_help_ != 0);
  ok->Move(places.ok_x, pages_height);
  cancel->Move(places.cancel_x, pages_height);
  if (places.help_x >= 0) {
    help->Move(places.help_x, pages_height);
    help->Show();
  } else {
    help->Hide();
  }
}

// ---- OKCancelDialog ----

OKCancelDialog::OKCancelDialog(const std::string& caption, int has_help, const int* anchor_ids,
                               wxWindow* parent)
    : MasterDialog(caption, has_help, anchor_ids, parent) {
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
}

OKCancelDialog::~OKCancelDialog() { RemoveAllPages(); }

void OKCancelDialog::InitPages() {
  if (initialised_) return;
  initialised_ = true;
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_OKCANCEL_DIALOG, texts);
  for (int i = 0; i < m_pages.Count(); ++i) {
    auto* page = static_cast<MasterPage*>(m_pages.At(i));
    AddPage(page, page->GetTemplateId(), AnchorId(i));
    ShowPageById(page->GetTemplateId());
  }
  if (m_pages.Count() > 0) LayoutPages(AnchorId(0));
}

int OKCancelDialog::ShowModal() {
  InitPages();
  const int result = wxDialog::ShowModal();
  // As the dialog's window ends: the pages' windows go, their fields stay.
  RemoveAllPages();
  return result;
}

void OKCancelDialog::OnOK() {
  if (m_pages.SaveAll() >= 0) return;
  EndModal(wxID_OK);
}
