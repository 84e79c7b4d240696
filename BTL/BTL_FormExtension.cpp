/*
 * Gives forms their shared services: state kept through a short-lived CFormIni per call, focus
 * renewal and the list of dropped files. It also holds a page control that filters tab indexes and
 * a component that translates when loading ends.
 */
#include "BTL_FormExtension.h"

#include <vector>

#include "BTL_FormIni.h"
#include "CTL_PageControl.h"
#include "CTL_i18n.h"

namespace BTL {

CFormExtension::~CFormExtension() {
  for (CControls* list : lists_) delete list;
}

void CFormExtension::RestoreFormState(bool withGrids) {
  if (form_) CFormIni(form_, withGrids).Restore();
}

void CFormExtension::StoreFormState(bool withGrids) {
  if (form_) CFormIni(form_, withGrids).Store();
}

void CFormExtension::LoadGridState() {
  if (form_) CFormIni(form_, true).LoadGrids();
}

void CFormExtension::RefocusActiveControl() {
  if (!form_ || !form_->Visible() || !form_->Enabled()) return;
  Controls::TWinControl* active = form_->ActiveControl();
  if (!active) return;
  form_->SetActiveControl(nullptr);
  form_->SetActiveControl(active);
}

void GetDroppedFiles(Platform::HDROP drop, Classes::TStrings& files) {
  // Releases the handle when the function is left, even if adding a name throws.
  struct Finish {
    Platform::HDROP drop;
    ~Finish() { Platform::DropFinish(drop); }
  } finish{drop};
  files.Clear();
  const unsigned count = Platform::DropQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
  for (unsigned i = 0; i < count; ++i) {
    // The first query gives the length without the terminator, so a name of 12 characters gets a
    // buffer of 13.
    const unsigned length = Platform::DropQueryFile(drop, i, nullptr, 0);
    std::vector<char16_t> name(length + 1);
    const unsigned copied = Platform::DropQueryFile(drop, i, name.data(), length + 1);
    files.Add(UnicodeString(name.data(), static_cast<int>(copied)));
  }
}

std::intptr_t ExtractAppIcon(const UnicodeString& fileName, int index) {
  return Platform::ExtractFileIcon(fileName, index);
}

}  // namespace BTL

// --- the page control and the translation component -----------------------------------------

VCL_DEFINE_CLASS(TCTL_PageControl, Comctrls::TPageControl)

TCTL_PageControl::TCTL_PageControl(Classes::TComponent* owner) : Comctrls::TPageControl(owner) {}
TCTL_PageControl::~TCTL_PageControl() = default;

void TCTL_PageControl::SetTabIndex(int index) {
  // Once a page is active, an index out of range is ignored: with 3 pages, -1 and 3 change
  // nothing. Without an active page any index is passed on.
  if (!ActivePage() || (index >= 0 && index < PageCount())) Comctrls::TPageControl::SetTabIndex(index);
}

VCL_DEFINE_CLASS(TCTL_i18n, Classes::TComponent)

TCTL_i18n::TCTL_i18n(Classes::TComponent* owner) : Classes::TComponent(owner) {}
TCTL_i18n::~TCTL_i18n() = default;

void TCTL_i18n::Loaded() {
  // Tested before the inherited Loaded, which clears csLoading; after it the condition would never
  // hold.
  if (HasState(Classes::csLoading) && !HasState(Classes::csDesigning)) Translate();
  Classes::TComponent::Loaded();
}
