// The writer's progress dialog: one bar over the entries of a run, moved at
// the writer's check points, where a Cancel of the user takes effect.
#pragma once
#include <memory>

#include "U_BTL_ProgressDLG.h"

namespace VARD {

class CImportProgress {
 public:
  CImportProgress();
  ~CImportProgress();
  CImportProgress(const CImportProgress&) = delete;
  CImportProgress& operator=(const CImportProgress&) = delete;

  // Set up, cancellable, for `entries` devices, at position 0.
  void BeginDatabaseWrite(int entries);
  void Start();
  // One step; raises EProgressException once the user cancelled.
  void Step();
  // Moves by 20 at counts 20, 40, 60 and 80 and by 100 at every multiple of
  // 100, and only there processes messages and checks for a cancel.
  void StepByCount(int count);
  // Bar to its end, dialog hidden.
  void Finish();

  // The dialog, created on first use and kept with the writer.
  TProgressDLG& Dialog();

 private:
  std::unique_ptr<TProgressDLG> dialog_;
};

}  // namespace VARD
