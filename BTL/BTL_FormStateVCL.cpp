/*
 * Lets the form-state store work on real forms by passing its calls on to the form, and wraps the
 * windowed controls found in the component walk in small adapters that this object owns.
 */
#include "BTL_FormStateVCL.h"

#include <climits>

#include "BTL_AFC_AAuto_FormCreator.h"
#include "BTL_Tools.h"
#include "ExtCtrls.h"

namespace BTL {

// One object serves as both component and grid. For a control that is no draw grid grid_ is null,
// so the grid methods may be called only through a non-null AsDrawGrid result.
class CFormStateOf::CComponentState : public IComponentState, public IGridState {
 public:
  explicit CComponentState(Classes::TComponent* c) : grid_(dynamic_cast<Grids::TDrawGrid*>(c)) {}
  IGridState* AsDrawGrid() override { return grid_ ? this : nullptr; }
  UnicodeString GetName() const override { return grid_->Name(); }
  int GetColCount() const override { return grid_->ColCount(); }
  int GetColWidth(int col) const override { return grid_->ColWidths(col); }
  void SetColWidth(int col, int width) override { grid_->SetColWidths(col, width); }

 private:
  Grids::TDrawGrid* grid_;
};

CFormStateOf::CFormStateOf(Forms::TForm* form) : form_(form) {}
CFormStateOf::~CFormStateOf() = default;

UnicodeString CFormStateOf::GetName() const { return form_->Name(); }

bool CFormStateOf::IsSizeable() const {
  return form_->BorderStyle() == Forms::bsSizeable || form_->BorderStyle() == Forms::bsSizeToolWin;
}

int CFormStateOf::GetWindowState() const { return form_->WindowState(); }

void CFormStateOf::SetWindowState(int state) {
  // A stored number outside this range is ignored and the form keeps its state.
  if (state >= Forms::wsNormal && state <= Forms::wsMaximized)
    form_->SetWindowState(static_cast<Forms::TWindowState>(state));
}

int CFormStateOf::GetLeft() const { return form_->Left(); }
int CFormStateOf::GetTop() const { return form_->Top(); }
int CFormStateOf::GetWidth() const { return form_->Width(); }
int CFormStateOf::GetHeight() const { return form_->Height(); }
void CFormStateOf::SetPositionDesigned() { form_->SetPosition(Forms::poDesigned); }
void CFormStateOf::SetBounds(int left, int top, int width, int height) {
  form_->SetBounds(left, top, width, height);
}

CRect CFormStateOf::GetDesktopRect() const {
  // Without a screen the desktop is practically unbounded. The limits are halved so that Right -
  // Left still fits an int: 1073741823 + 1073741824 is exactly INT_MAX.
  if (!Forms::Screen) return {INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};
  const Types::TRect r = Forms::Screen->DesktopRect();
  return {r.Left, r.Top, r.Right, r.Bottom};
}

void CFormStateOf::MakeFullyVisible() { form_->MakeFullyVisible(); }

std::vector<IComponentState*> CFormStateOf::ComponentWalk() {
  // Destroys the adapters of the previous walk, so pointers from one walk are valid only until the
  // next one or the end of this object.
  walk_.clear();
  const CComponents components(form_, Controls::TWinControl::StaticClass());
  std::vector<IComponentState*> out;
  for (std::uint32_t i = 0; i < components.Count(); ++i) {
    // Each adapter is allocated on its own, so the pointers handed out stay valid while walk_
    // grows.
    walk_.push_back(std::make_unique<CComponentState>(components[i]));
    out.push_back(walk_.back().get());
  }
  return out;
}

// The adapter lives only for this call; the overload for IFormState does the work through it.
void KeepFormOnDesktop(Forms::TForm* form) {
  CFormStateOf state(form);
  KeepFormOnDesktop(static_cast<IFormState&>(state));
}

}  // namespace BTL
