// The translation component placed on forms; translating does nothing here.
#pragma once
#include "Classes.h"

class TCTL_i18n : public Classes::TComponent {
  VCL_DECLARE_CLASS()
 public:
  explicit TCTL_i18n(Classes::TComponent* owner);
  ~TCTL_i18n() override;
  virtual void TranslateComponent(Classes::TComponent* component) {}
  virtual void TranslateStrings(Classes::TStrings* strings) {}
  virtual void SetLanguage(int language) {}

 protected:
  // At load time (not while designing): translates the owner, then the
  // inherited load.
  void Loaded() override;
  virtual void Translate() {}
};
