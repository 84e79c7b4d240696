/*
 * Behaviour of panels, pictures, pickers, tabs, lists, trees and grids, whose state lives in plain
 * fields and vectors. Setters that fire a change event store the value first, so the handler reads
 * the new state; OnChanging and OnSelectCell are asked beforehand and can refuse. Tab sheets and
 * their page control point at each other, so joining, leaving and destruction on either side must
 * update both. The string grid keeps a text table that has to follow the row and column counts of
 * its base class.
 */
#include "ExtCtrls.h"

#include <algorithm>
#include <cmath>

namespace Extctrls {

VCL_DEFINE_CLASS(TPanel, Controls::TCustomControl)
VCL_DEFINE_CLASS(TBevel, Controls::TGraphicControl)
VCL_DEFINE_CLASS(TGridPanel, TPanel)

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {}
TPanel::~TPanel() = default;
TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {}
TBevel::~TBevel() = default;
TGridPanel::TGridPanel(TComponent* owner) : TPanel(owner) {}
TGridPanel::~TGridPanel() = default;

VCL_DEFINE_CLASS(TRadioGroup, Controls::TCustomControl)
VCL_DEFINE_CLASS(TImage, Controls::TGraphicControl)

TRadioGroup::TRadioGroup(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
TRadioGroup::~TRadioGroup() = default;

void TRadioGroup::SetItemIndex(int index) {
  // An index outside the list means no selection: with three items, 3 becomes -1. An unchanged
  // index returns before Click, so a handler that sets the same index again does not recurse.
  if (index < -1 || index >= items_.Count()) index = -1;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  Invalidate();
  Click();
}

UnicodeString TRadioGroup::DisplayText() const {
  UnicodeString t = Caption();
  // Caption "Mode" with items A and B and index 1 gives the lines "Mode", "( ) A" and "(x) B".
  for (int i = 0; i < items_.Count(); ++i)
    t += UnicodeString(u"\n") + (i == itemIndex_ ? u"(x) " : u"( ) ") + items_.Strings(i);
  return t;
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {}
TImage::~TImage() = default;

}  // namespace Extctrls

namespace Comctrls {

VCL_DEFINE_CLASS(TProgressBar, Controls::TWinControl)
VCL_DEFINE_CLASS(TTabSheet, Controls::TWinControl)
VCL_DEFINE_CLASS(TPageControl, Controls::TWinControl)
VCL_DEFINE_CLASS(TListView, Controls::TWinControl)
VCL_DEFINE_CLASS(TTreeView, Controls::TWinControl)

VCL_DEFINE_CLASS(TDateTimePicker, Controls::TWinControl)

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetColor(Graphics::clWindow);
}
TDateTimePicker::~TDateTimePicker() = default;

void TDateTimePicker::SetDateTime(System::TDateTime v) {
  if (v == dateTime_) return;
  dateTime_ = v;
  Invalidate();
  if (OnChange) OnChange(this);
}

bool TDateTimePicker::EnterText(const UnicodeString& text) {
  System::TDateTime entered = 0;
  const bool date = kind_ == dtkDate;
  if (!(date ? System::Sysutils::TryStrToDate(text, entered) : System::Sysutils::TryStrToTime(text, entered)))
    return false;
  // The whole part of the value is the day, the fraction the time. With 45000.75 stored, entering
  // the date 45010 gives 45010.75, and entering the time 0.25 gives 45000.25.
  const double day = std::floor(static_cast<double>(dateTime_));
  const double time = static_cast<double>(dateTime_) - day;
  SetDateTime(date ? std::floor(static_cast<double>(entered)) + time
                   : day + (static_cast<double>(entered) - std::floor(static_cast<double>(entered))));
  return true;
}

UnicodeString TDateTimePicker::DisplayText() const {
  if (kind_ == dtkTime) return System::Sysutils::TimeToStr(dateTime_);
  System::Word y, m, d;
  System::Sysutils::DecodeDate(dateTime_, y, m, d);
  // Pads day and month to two digits, so 5 March 2024 shows as 05.03.2024 whatever the user's date
  // format is.
  auto two = [](int v) { return (v < 10 ? UnicodeString(u"0") : UnicodeString()) + System::Sysutils::IntToStr(v); };
  return two(d) + u"." + two(m) + u"." + System::Sysutils::IntToStr(y);
}

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {}
TProgressBar::~TProgressBar() = default;

void TProgressBar::SetMin(int v) {
  min_ = v;
  // The other limit is dragged along because std::clamp in SetPosition needs min_ <= max_. Raising
  // Min to 150 over a Max of 100 gives the range 150..150 and moves the position to 150.
  if (max_ < min_) max_ = min_;
  SetPosition(position_);
}

void TProgressBar::SetMax(int v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  SetPosition(position_);
}

void TProgressBar::SetPosition(int v) {
  v = std::clamp(v, min_, max_);
  if (v == position_) return;
  position_ = v;
  Invalidate();
}

UnicodeString TProgressBar::DisplayText() const {
  return System::Sysutils::IntToStr(position_) + u"/" + System::Sysutils::IntToStr(max_);
}

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {}

// Leaves the page control first, so that its page list and active page keep no pointer to a
// destroyed sheet.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* pc) {
  if (pc == pageControl_) return;
  if (pageControl_) {
    auto& p = pageControl_->pages_;
    p.erase(std::remove(p.begin(), p.end(), this), p.end());
    // No other page is activated in its place; the page control then has no active page.
    if (pageControl_->active_ == this) pageControl_->active_ = nullptr;
  }
  pageControl_ = pc;
  if (pc) {
    // The sheet must be listed and its pageControl_ set before SetActivePage, which ignores
    // foreign pages and shows or hides only listed ones. The first sheet becomes active, later
    // ones start hidden.
    pc->pages_.push_back(this);
    SetParent(pc);
    SetAlign(Controls::alClient);
    if (!pc->active_) pc->SetActivePage(this);
    else SetVisible(false);
  }
}

int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  const auto& p = pageControl_->pages_;
  return static_cast<int>(std::find(p.begin(), p.end(), this) - p.begin());
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }

TPageControl::~TPageControl() {
  // A sheet that outlives the page control must not reach into its page list when it is destroyed.
  for (TTabSheet* p : pages_) p->pageControl_ = nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->PageControl() != this) return;
  active_ = page;
  for (TTabSheet* p : pages_) p->SetVisible(p == page);
}

void TPageControl::SetTabHeight(int h) {
  tabHeight_ = h;
  // The tab height sets the top of ClientRect, so the pages have to be placed again.
  Realign();
}

Types::TRect TPageControl::ClientRect() const {
  constexpr int kFrame = 4;
  // A control of 300 by 200 with no tab height set has its top at 20 + 4 = 24 and the rectangle 4,
  // 24, 296, 196. The max calls keep a very small control's rectangle empty instead of inverted.
  const int top = TabRowHeight() + kFrame;
  return Types::Rect(kFrame, top, std::max(Width() - kFrame, kFrame), std::max(Height() - kFrame, top));
}

void TPageControl::SetActivePageIndex(int index) {
  // An index out of range selects no page and hides them all.
  SetActivePage(index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr);
}

void TPageControl::SetTabIndex(int index) {
  if (index == TabIndex()) return;
  bool allow = true;
  // Asked while the old page is still active; a refusal leaves everything as it was.
  // SetActivePageIndex on its own fires neither event.
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return;
  SetActivePageIndex(index);
  if (OnChange) OnChange(this);
}

TListView::TListView(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetColor(Graphics::clWindow);
}
TListView::~TListView() = default;

TListItem& TListView::AddItem(const UnicodeString& caption) {
  // Items are allocated one by one, so the returned reference stays valid as the list grows, until
  // ClearItems.
  items_.push_back(std::make_unique<TListItem>());
  items_.back()->Caption = caption;
  return *items_.back();
}

void TListView::ClearItems() {
  items_.clear();
  // Reset directly, so clearing the list does not fire OnSelectItem.
  itemIndex_ = -1;
}

void TListView::SetItemIndex(int index) {
  if (index < -1 || index >= ItemCount()) index = -1;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  if (OnSelectItem) OnSelectItem(this);
}

TTreeNode& TTreeNode::AddChild(const UnicodeString& text) {
  // The child gets this node as its parent, and its address stays fixed when siblings are added.
  children_.push_back(std::make_unique<TTreeNode>(this, text));
  return *children_.back();
}

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetColor(Graphics::clWindow);
}
TTreeView::~TTreeView() = default;

void TTreeView::SetSelected(TTreeNode* node) {
  // Null clears the selection and counts as a change too.
  if (node == selected_) return;
  selected_ = node;
  if (OnChange) OnChange(this);
}

}  // namespace Comctrls

namespace Grids {

VCL_DEFINE_CLASS(TDrawGrid, Controls::TCustomControl)
VCL_DEFINE_CLASS(TStringGrid, TDrawGrid)

TDrawGrid::TDrawGrid(TComponent* owner) : TCustomControl(owner) {
  SetTabStop(true);
  SetColor(Graphics::clWindow);
}
TDrawGrid::~TDrawGrid() = default;

// At least one column remains. Columns that stay keep their own widths; only added ones get the
// default.
void TDrawGrid::SetColCount(int n) { colWidths_.resize(static_cast<size_t>(std::max(n, 1)), defaultColWidth_); }
void TDrawGrid::SetRowCount(int n) { rowHeights_.resize(static_cast<size_t>(std::max(n, 1)), defaultRowHeight_); }

void TDrawGrid::SetDefaultColWidth(int w) {
  // Also overwrites widths set for single columns, so those must be set afterwards.
  defaultColWidth_ = w;
  std::fill(colWidths_.begin(), colWidths_.end(), w);
}

void TDrawGrid::SetDefaultRowHeight(int h) {
  defaultRowHeight_ = h;
  std::fill(rowHeights_.begin(), rowHeights_.end(), h);
}

bool TDrawGrid::SelectCell(int col, int row) {
  // Checked before the handler runs, so OnSelectCell is not asked about cells outside the grid.
  // During the call Col and Row still give the old cell.
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return false;
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, col, row, can);
  if (!can) return false;
  col_ = col;
  row_ = row;
  return true;
}

TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner) { ResizeCells(); }
TStringGrid::~TStringGrid() = default;

void TStringGrid::ResizeCells() {
  // Keeps one text per cell, row first. Texts inside the new size survive; those cut off by
  // shrinking are gone even if the grid grows again.
  cells_.resize(static_cast<size_t>(RowCount()));
  for (auto& row : cells_) row.resize(static_cast<size_t>(ColCount()));
}

void TStringGrid::SetColCount(int n) {
  // The base class must change the count first, since ResizeCells reads it back.
  TDrawGrid::SetColCount(n);
  ResizeCells();
}

void TStringGrid::SetRowCount(int n) {
  TDrawGrid::SetRowCount(n);
  ResizeCells();
}

UnicodeString TStringGrid::Cells(int col, int row) const {
  // Outside the grid a read gives an empty text, and SetCells does nothing.
  if (row < 0 || col < 0 || row >= RowCount() || col >= ColCount()) return UnicodeString();
  return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void TStringGrid::SetCells(int col, int row, const UnicodeString& text) {
  if (row < 0 || col < 0 || row >= RowCount() || col >= ColCount()) return;
  cells_[static_cast<size_t>(row)][static_cast<size_t>(col)] = text;
  Invalidate();
}

}  // namespace Grids
