// What the base library's form helpers need of a form: its name, border
// kind, window state and bounds, the desktop, and the draw grids among its
// components. The form layer implements it for its forms.
#pragma once
#include <vector>

#include "UString.h"

namespace BTL {

enum EWindowState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

struct CRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// A draw grid (string grids included).
class IGridState {
 public:
  virtual ~IGridState() = default;
  virtual UnicodeString GetName() const = 0;
  virtual int GetColCount() const = 0;
  virtual int GetColWidth(int col) const = 0;
  virtual void SetColWidth(int col, int width) = 0;
};

// One component of the form's component walk.
class IComponentState {
 public:
  virtual ~IComponentState() = default;
  // The component as a draw grid; null for any other component.
  virtual IGridState* AsDrawGrid() = 0;
};

class IFormState {
 public:
  virtual ~IFormState() = default;
  virtual UnicodeString GetName() const = 0;
  // Sizeable or sizeable tool window border.
  virtual bool IsSizeable() const = 0;
  virtual int GetWindowState() const = 0;
  virtual void SetWindowState(int state) = 0;
  virtual int GetLeft() const = 0;
  virtual int GetTop() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  // Position mode "designed": no automatic placement.
  virtual void SetPositionDesigned() = 0;
  virtual void SetBounds(int left, int top, int width, int height) = 0;
  virtual CRect GetDesktopRect() const = 0;
  virtual void MakeFullyVisible() = 0;
  // Every component the form owns in component order, each followed by the
  // components it owns when it is a windowed control.
  virtual std::vector<IComponentState*> ComponentWalk() = 0;
};

}  // namespace BTL
