// Panels, bevels, timers and grid panels; progress bars, page controls,
// list and tree views; drawing and string grids.
#pragma once
#include <memory>
#include <vector>

#include "Controls.h"

namespace Extctrls {

using Classes::TComponent;

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };

class RTL_API TPanel : public Controls::TCustomControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TPanel(TComponent* owner);
  ~TPanel() override;
  TPanelBevel BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TPanelBevel b) { bevelOuter_ = b; }
  TPanelBevel BevelInner() const { return bevelInner_; }
  void SetBevelInner(TPanelBevel b) { bevelInner_ = b; }
  bool Bordered() const { return bordered_; }
  void SetBordered(bool on) { bordered_ = on; }

 private:
  TPanelBevel bevelOuter_ = bvRaised;
  TPanelBevel bevelInner_ = bvNone;
  bool bordered_ = false;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class RTL_API TBevel : public Controls::TGraphicControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TBevel(TComponent* owner);
  ~TBevel() override;
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape s) { shape_ = s; }
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle s) { style_ = s; }

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};

// Column and row sizes of a grid panel.
enum TSizeStyle { ssAbsolute, ssPercent, ssAuto };
struct TCellItem {
  TSizeStyle SizeStyle = ssPercent;
  double Value = 0;
};

class RTL_API TGridPanel : public TPanel {
  VCL_DECLARE_CLASS()
 public:
  explicit TGridPanel(TComponent* owner);
  ~TGridPanel() override;
  std::vector<TCellItem>& ColumnCollection() { return columns_; }
  std::vector<TCellItem>& RowCollection() { return rows_; }

 private:
  std::vector<TCellItem> columns_;
  std::vector<TCellItem> rows_;
};

// A group of radio buttons given by their captions.
class RTL_API TRadioGroup : public Controls::TCustomControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TRadioGroup(TComponent* owner);
  ~TRadioGroup() override;
  Classes::TStrings& Items() { return items_; }
  int ItemIndex() const { return itemIndex_; }
  // A changed index fires OnClick, as in the class library.
  void SetItemIndex(int index);
  int Columns() const { return columns_; }
  void SetColumns(int n) { columns_ = n; }
  UnicodeString DisplayText() const override;

 private:
  Classes::TStringList items_;
  int itemIndex_ = -1;
  int columns_ = 1;
};

// A picture, named after the resource or file that holds it.
class RTL_API TImage : public Controls::TGraphicControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;
  const UnicodeString& Picture() const { return picture_; }
  void SetPicture(const UnicodeString& name) {
    picture_ = name;
    Invalidate();
  }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool on) { stretch_ = on; }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on) { transparent_ = on; }
  UnicodeString DisplayText() const override { return picture_; }

 private:
  UnicodeString picture_;
  bool stretch_ = false;
  bool transparent_ = false;
};

// A timer on the system clock: fires OnTimer at the first message pump after
// each Interval milliseconds while it is enabled, has an interval above 0
// and an OnTimer handler.
class RTL_API TTimer : public Classes::TComponent {
  VCL_DECLARE_CLASS()
 public:
  explicit TTimer(Classes::TComponent* owner);
  ~TTimer() override;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned ms);
  void SetOnTimer(Classes::TNotifyEvent handler);
  // Whether the timer is counting down.
  bool Running() const { return running_; }
  // Runs the timers that are due at the clock's current tick.
  static void RunDueTimers();

 protected:
  virtual void Timer();

 private:
  void Update();
  Classes::TNotifyEvent onTimer_;
  bool enabled_ = true;
  unsigned interval_ = 1000;
  bool running_ = false;
  bool firing_ = false;
  std::uint32_t due_ = 0;
};

}  // namespace Extctrls

namespace Comctrls {

using Classes::TComponent;

// The bar keeps its position within Min..Max (as the window does).
class RTL_API TProgressBar : public Controls::TWinControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TProgressBar(TComponent* owner);
  ~TProgressBar() override;
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  void SetMin(int v);
  void SetMax(int v);
  void SetPosition(int v);
  void StepBy(int delta) { SetPosition(position_ + delta); }
  UnicodeString DisplayText() const override;

 private:
  int min_ = 0, max_ = 100, position_ = 0;
};

// What a date and time picker shows and takes: the date or the time of its value.
enum TDateTimeKind { dtkDate, dtkTime };

// A date or time picker, optionally with a check box.
class RTL_API TDateTimePicker : public Controls::TWinControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TDateTimePicker(TComponent* owner);
  ~TDateTimePicker() override;
  TDateTimeKind Kind() const { return kind_; }
  void SetKind(TDateTimeKind k) {
    kind_ = k;
    Invalidate();
  }
  System::TDateTime DateTime() const { return dateTime_; }
  // Sets the value; OnChange when it differs.
  void SetDateTime(System::TDateTime v);
  // The user enters a date (date kind) or a time (time kind) in the user's
  // format: it replaces that part of the value and keeps the other. False,
  // and nothing changed, for a text that is no date (no time).
  bool EnterText(const UnicodeString& text);
  bool ShowCheckbox() const { return showCheckbox_; }
  void SetShowCheckbox(bool on) { showCheckbox_ = on; }
  bool Checked() const { return checked_; }
  void SetChecked(bool on) { checked_ = on; }
  UnicodeString DisplayText() const override;
  Classes::TNotifyEvent OnChange;

 private:
  System::TDateTime dateTime_ = 0;
  TDateTimeKind kind_ = dtkDate;
  bool showCheckbox_ = false;
  bool checked_ = true;
};

class TPageControl;

class RTL_API TTabSheet : public Controls::TWinControl {
  VCL_DECLARE_CLASS()
  friend class TPageControl;

 public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;
  TPageControl* PageControl() const { return pageControl_; }
  void SetPageControl(TPageControl* pc);
  int PageIndex() const;
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool on) { tabVisible_ = on; }

 private:
  TPageControl* pageControl_ = nullptr;
  bool tabVisible_ = true;
};

class RTL_API TPageControl : public Controls::TWinControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const { return pages_.at(static_cast<size_t>(index)); }
  TTabSheet* ActivePage() const { return active_; }
  // Shows the page and hides the others; null shows none.
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }
  void SetActivePageIndex(int index);
  int TabIndex() const { return ActivePageIndex(); }
  // The user or the program selects a tab: OnChanging may refuse, OnChange follows.
  virtual void SetTabIndex(int index);
  Classes::TNotifyEvent OnChange;
  std::function<void(System::TObject*, bool& allow)> OnChanging;
  // The size of every tab; 0 sizes a tab to its caption and font.
  int TabWidth() const { return tabWidth_; }
  void SetTabWidth(int w) { tabWidth_ = w; }
  int TabHeight() const { return tabHeight_; }
  void SetTabHeight(int h);
  // The height of the row of tabs: the tabs' height, else that of tabs sized to the font.
  int TabRowHeight() const { return tabHeight_ > 0 ? tabHeight_ : 20; }
  // Where the pages lie: below the row of tabs, inside a frame of 4 pixels.
  Types::TRect ClientRect() const override;

 private:
  friend class TTabSheet;
  std::vector<TTabSheet*> pages_;
  TTabSheet* active_ = nullptr;
  int tabWidth_ = 0, tabHeight_ = 0;
};

class RTL_API TListItem {
 public:
  UnicodeString Caption;
  Classes::TStringList SubItems;
  bool Checked = false;
  void* Data = nullptr;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
struct TListColumn {
  UnicodeString Caption;
  int Width = 50;
};

class RTL_API TListView : public Controls::TWinControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TListView(TComponent* owner);
  ~TListView() override;
  std::vector<TListColumn>& Columns() { return columns_; }
  int ItemCount() const { return static_cast<int>(items_.size()); }
  TListItem& Items(int index) { return *items_.at(static_cast<size_t>(index)); }
  TListItem& AddItem(const UnicodeString& caption);
  void ClearItems();
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  TViewStyle ViewStyle() const { return viewStyle_; }
  void SetViewStyle(TViewStyle v) { viewStyle_ = v; }
  bool CheckBoxes() const { return checkBoxes_; }
  void SetCheckBoxes(bool on) { checkBoxes_ = on; }
  Classes::TNotifyEvent OnSelectItem;

 private:
  std::vector<TListColumn> columns_;
  std::vector<std::unique_ptr<TListItem>> items_;
  int itemIndex_ = -1;
  TViewStyle viewStyle_ = vsIcon;
  bool checkBoxes_ = false;
};

class RTL_API TTreeNode {
 public:
  TTreeNode(TTreeNode* parent, const UnicodeString& text) : parent_(parent), Text(text) {}
  TTreeNode* Parent() const { return parent_; }
  int Count() const { return static_cast<int>(children_.size()); }
  TTreeNode& Item(int index) { return *children_.at(static_cast<size_t>(index)); }
  TTreeNode& AddChild(const UnicodeString& text);
  // Removes every node below this one.
  void Clear() { children_.clear(); }

 private:
  TTreeNode* parent_;
  std::vector<std::unique_ptr<TTreeNode>> children_;

 public:
  UnicodeString Text;
  bool Expanded = false;
  void* Data = nullptr;
  int ImageIndex = -1;     // the picture of the image list, -1 none
  int SelectedIndex = -1;  // the picture while selected
};

class RTL_API TTreeView : public Controls::TWinControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TTreeView(TComponent* owner);
  ~TTreeView() override;
  // The invisible root whose children are the top-level nodes.
  TTreeNode& Items() { return root_; }
  TTreeNode* Selected() const { return selected_; }
  void SetSelected(TTreeNode* node);
  Classes::TNotifyEvent OnChange;

 private:
  TTreeNode root_{nullptr, UnicodeString()};
  TTreeNode* selected_ = nullptr;
};

}  // namespace Comctrls

namespace Grids {

using Classes::TComponent;

// A grid of cells with fixed rows and columns and per-column widths.
class RTL_API TDrawGrid : public Controls::TCustomControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TDrawGrid(TComponent* owner);
  ~TDrawGrid() override;
  int ColCount() const { return static_cast<int>(colWidths_.size()); }
  virtual void SetColCount(int n);
  int RowCount() const { return static_cast<int>(rowHeights_.size()); }
  virtual void SetRowCount(int n);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int n) { fixedCols_ = n; }
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int n) { fixedRows_ = n; }
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int w);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int h);
  int ColWidths(int col) const { return colWidths_.at(static_cast<size_t>(col)); }
  void SetColWidths(int col, int w) { colWidths_.at(static_cast<size_t>(col)) = w; }
  int RowHeights(int row) const { return rowHeights_.at(static_cast<size_t>(row)); }
  void SetRowHeights(int row, int h) { rowHeights_.at(static_cast<size_t>(row)) = h; }
  int Col() const { return col_; }
  int Row() const { return row_; }
  // Moves the selection; OnSelectCell may refuse.
  bool SelectCell(int col, int row);
  std::function<void(System::TObject*, int col, int row, bool& canSelect)> OnSelectCell;

 private:
  std::vector<int> colWidths_ = std::vector<int>(5, 64);
  std::vector<int> rowHeights_ = std::vector<int>(5, 24);
  int fixedCols_ = 1, fixedRows_ = 1;
  int defaultColWidth_ = 64, defaultRowHeight_ = 24;
  int col_ = 1, row_ = 1;
};

class RTL_API TStringGrid : public TDrawGrid {
  VCL_DECLARE_CLASS()
 public:
  explicit TStringGrid(TComponent* owner);
  ~TStringGrid() override;
  void SetColCount(int n) override;
  void SetRowCount(int n) override;
  UnicodeString Cells(int col, int row) const;
  void SetCells(int col, int row, const UnicodeString& text);

 private:
  void ResizeCells();
  std::vector<std::vector<UnicodeString>> cells_;  // [row][col]
};

}  // namespace Grids
