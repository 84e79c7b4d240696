// Preparing a measuring function on the tester: choosing it (the tester
// answers with its parameter definitions) and creating an instance of it.
#include "VARD_DeviceHelpers.h"
#include "VARD_Driver.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {
constexpr int kChooseAttempts = 8;
constexpr int txtChoosing = 384;
constexpr int txtCreating = 385;
}  // namespace

bool CDriver::PrepareMeasure(int kind, CMeasureParameter& definitions, AnsiString& instanceId) {
  const AnsiString name = MeasureName(kind);
  const int type = GetMeasuringType(static_cast<E_Measure>(kind));
  try {
    if (!remote_) return false;
    // What an ending left live or unanswered is ended before anything new.
    notCleared_ = !ending_.ClearForNew();
    if (notCleared_) return false;
    progress_->SetShown(false);
    progress_->BeginParameterTransfer(UnicodeString(name), GetIDSText(txtChoosing));
    progress_->Start();
    progress_->Step();

    AnsiString reply;
    bool chosen = false;
    for (int attempt = 0; attempt < kChooseAttempts && !chosen; ++attempt) {
      if (attempt > 0) {
        // Not on a line whose replies cannot be read: a tester that answers
        // is asked again.
        if (Line() >= ELine::Failing) break;
        const EWaitEnd end = Wait(0);
        if (end == EWaitEnd::Cancelled) CheckCancel();
        if (end != EWaitEnd::Elapsed) break;
      }
      stopped_ = false;
      chosen = remote_->ChooseMeasure(type, name, reply);
    }
    progress_->Step();
    if (!chosen) {
      progress_->Finish();
      return false;
    }
    definitions = remote_->ParseParameterDefinitions(reply);
    FillParameterTables();

    progress_->BeginParameterTransfer(UnicodeString(name), GetIDSText(txtCreating));
    reply = AnsiString();
    remote_->CreateInstance(type, name, reply);
    const AnsiString created = NamedInstance(reply, name);
    // The new instance is tracked at once, so that a cancel of the next step
    // still removes it from the tester; a create whose reply could not be
    // read (or did not come) is tracked as one that may have made it.
    if (!created.IsEmpty()) Left().Named(static_cast<E_Measure>(kind), created);
    else if (!remote_->Answered()) Left().MayHaveCreated(static_cast<E_Measure>(kind));
    progress_->Step();
    progress_->Step();
    if (created.IsEmpty()) {
      progress_->Finish();
      return false;
    }
    instanceId = created;
    progress_->Finish();
    return true;
  } catch (EProgressException code) {
    progress_->Finish();
    if (code != epUserCancel) throw;
    return false;
  } catch (const System::Sysutils::Exception&) {
    progress_->Finish();
    return false;
  }
}

// A refused choice or creation ends the step with a warning.
bool CDriver::PrepareStep(int kind, CMeasureParameter& definitions, AnsiString& instanceId) {
  if (PrepareMeasure(kind, definitions, instanceId)) return true;
  // A cancel the user gave is no failure of the tester, and what the last
  // ending left has been told by the ending.
  if (!progress_->Cancelled() && !notCleared_) WarnFailed(EWarning::NotPrepared);
  return false;
}

}  // namespace VARD
