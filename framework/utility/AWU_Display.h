// Measuring displays: what a running measurement shows the user (the
// function, a bar counting down the remaining seconds, the result so far and
// a Cancel button). The null display shows nothing; CDisplay uses the
// framework's measuring dialog, CAddInDisplay the add-in's progress dialog.
#pragma once
#include <cstddef>
#include <memory>

#include "AWE_FormCreator.h"

class TAWU_DLG_Measure;
class TProgressDLG;

namespace AWU {

// The caller's description of the running function, read in place: a word,
// the name, the texts per language (the current language first) and, at
// byte 64 of the host's layout, the unit.
struct CDisplayRecord {
  AWE::CLanguageTextRecord Head;  // word, name, first language text
  UnicodeString MoreTexts[13];
  UnicodeString Unit;

  const UnicodeString& Name() const { return Head.Name; }
  UnicodeString LanguageText() const { return AWE::GetLanguageText(Head); }
};
#if defined(__i386__)
static_assert(offsetof(CDisplayRecord, Unit) == 64);
#endif

// Seconds left of a duration, counted up: 0 when nothing is left, 1 for up
// to a second, else the whole seconds left plus one.
int RemainingSeconds(int totalMs, int elapsedMs);

// The null display: every operation does nothing.
class ADisplay {
 public:
  virtual ~ADisplay() = default;
  virtual void Show() {}
  virtual void Hide() {}
  virtual bool IsCancelled() { return false; }
  virtual void SetFunction(const CDisplayRecord* /*record*/) {}
  virtual void StartCountdown(int /*durationMs*/) {}
  virtual void StartMeasuring(int /*durationMs*/) {}
  virtual void SetCountdownPosition(int /*elapsedMs*/) {}
  virtual void SetMeasuringPosition(int /*elapsedMs*/) {}
  virtual void SetResult(const UnicodeString& /*result*/, int /*elapsedMs*/) {}
};

// On the framework's measuring dialog, made on first use.
class CDisplay : public ADisplay {
 public:
  CDisplay();
  ~CDisplay() override;
  void Show() override;
  void Hide() override;
  bool IsCancelled() override;
  void SetFunction(const CDisplayRecord* record) override;
  void StartCountdown(int durationMs) override;
  void StartMeasuring(int durationMs) override;
  void SetCountdownPosition(int elapsedMs) override;
  void SetMeasuringPosition(int elapsedMs) override;
  void SetResult(const UnicodeString& result, int elapsedMs) override;
  // The dialog, null before the first operation that needs it.
  TAWU_DLG_Measure* Dialog() const { return dialog_.get(); }

 private:
  TAWU_DLG_Measure& Dlg();
  std::unique_ptr<TAWU_DLG_Measure> dialog_;
};

// On the add-in's progress dialog, made on first use. Short functions (2 s
// or less) and the first 400 ms of a function show nothing.
class CAddInDisplay : public ADisplay {
 public:
  CAddInDisplay();
  ~CAddInDisplay() override;
  void Show() override;
  void Hide() override;
  bool IsCancelled() override;
  void SetFunction(const CDisplayRecord* record) override { record_ = record; }
  void StartCountdown(int durationMs) override;
  void StartMeasuring(int durationMs) override;
  void SetCountdownPosition(int elapsedMs) override;
  void SetMeasuringPosition(int elapsedMs) override;
  void SetResult(const UnicodeString& result, int elapsedMs) override;
  TProgressDLG* Dialog() const { return dialog_.get(); }

 private:
  enum EPhase { phCountdown, phMeasuring };
  TProgressDLG& Dlg();
  void Start(int durationMs, EPhase phase);
  void UpdatePosition(int elapsedMs, EPhase phase);
  const CDisplayRecord* record_ = nullptr;
  std::unique_ptr<TProgressDLG> dialog_;
};

// The null display, from load to unload.
ADisplay& GetNullDisplay();
// The dialog display and the progress display, each made on first request
// and destroyed at unload.
CDisplay& GetDialogDisplay();
CAddInDisplay& GetAddInDisplay();

}  // namespace AWU
