/*
 * Saves and restores a form's window state and bounds and the column widths of its grids. The
 * form's section is handled first, then the component walk opens one section per grid, so form
 * values must not be read or written after the walk has begun.
 */
#include "BTL_FormIni.h"

#include "BTL_FormStateVCL.h"
#include "BTL_Paths.h"
#include "BTL_StringList.h"
#include "BTL_Tools.h"

namespace BTL {

using namespace System::Sysutils;

CFormIni::CFormIni(IFormState& form, bool gridsEnabled) : form_(form), gridsEnabled_(gridsEnabled) {}

// own_ is declared before form_ and so is built first; swapping the members would bind form_ to a
// null object.
CFormIni::CFormIni(Forms::TForm* form, bool gridsEnabled)
    : own_(std::make_unique<CFormStateOf>(form)), form_(*own_), gridsEnabled_(gridsEnabled) {}

UnicodeString CFormIni::GetFileName() const {
  return GetFormIniFolder() + form_.GetName() + u".ini";
}

void CFormIni::Restore() {
  const UnicodeString file = GetFileName();
  // A missing file or a form of fixed size skips only the window part; the grid widths below are
  // still read.
  if (FileExists(file) && form_.IsSizeable()) {
    Open(u"Form", file);
    form_.SetWindowState(ReadInteger(u"WindowState", form_.GetWindowState()));
    // Asks the form rather than the file, since the form may have refused the stored state. Bounds
    // are applied to a normal window only.
    if (form_.GetWindowState() == wsNormal) {
      const int left = ReadInteger(u"Left", form_.GetLeft());
      const int top = ReadInteger(u"Top", form_.GetTop());
      const int width = ReadInteger(u"Width", form_.GetWidth());
      const int height = ReadInteger(u"Height", form_.GetHeight());
      // Comes before SetBounds so that automatic placement does not override the restored
      // position.
      form_.SetPositionDesigned();
      form_.SetBounds(left, top, width, height);
    }
    KeepFormOnDesktop(form_);
  }
  for (IComponentState* c : form_.ComponentWalk()) ReadControl(*c);
}

void CFormIni::Store() {
  Open(u"Form", GetFileName());
  WriteInteger(u"Version", 0);
  WriteInteger(u"WindowState", form_.GetWindowState());
  WriteInteger(u"Left", form_.GetLeft());
  WriteInteger(u"Top", form_.GetTop());
  WriteInteger(u"Height", form_.GetHeight());
  WriteInteger(u"Width", form_.GetWidth());
  for (IComponentState* c : form_.ComponentWalk()) WriteControl(*c);
}

void CFormIni::LoadGrids() {
  gridsEnabled_ = true;
  for (IComponentState* c : form_.ComponentWalk()) ReadControl(*c);
}

void CFormIni::ReadControl(IComponentState& control) {
  IGridState* grid = control.AsDrawGrid();
  if (!grid || !gridsEnabled_) return;
  Open(grid->GetName(), GetFileName());
  const UnicodeString text = ReadString(u"ColWidths", UnicodeString());
  if (text.IsEmpty()) return;
  const CStringList items(text);
  // Widths stored for another number of columns are dropped as a whole: "50,80,120" fits only a
  // grid with 3 columns. An item that is not a number keeps its column's present width.
  if (items.Count() != grid->GetColCount()) return;
  for (int i = 0; i < items.Count(); ++i)
    grid->SetColWidth(i, StrToIntDef(items.Strings(i), grid->GetColWidth(i)));
}

void CFormIni::WriteControl(IComponentState& control) {
  IGridState* grid = control.AsDrawGrid();
  if (!grid || !gridsEnabled_) return;
  Open(grid->GetName(), GetFileName());
  UnicodeString text;
  for (int i = 0; i < grid->GetColCount(); ++i) {
    if (i) text += u',';
    text += IntToStr(grid->GetColWidth(i));
  }
  WriteBracketed(u"ColWidths", text);
}

}  // namespace BTL
