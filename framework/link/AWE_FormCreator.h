// The add-in's form creators: they hand their form class to the host through
// the add-in object (queued until "Init" while the add-in is not linked).
#pragma once
#include "AW_AddIn.h"
#include "BTL_AFC_AAuto_FormCreator.h"

namespace AWE {

class AAddInAuto_FormCreator : public BTL::AAuto_FormCreator {
 public:
  AAddInAuto_FormCreator(System::TClass formClass, bool flag, bool owned);

 protected:
  ~AAddInAuto_FormCreator() = default;
};

template <class T>
class GAuto_FormCreator : public BTL::GFormCreatorOf<T, AAddInAuto_FormCreator> {
 public:
  GAuto_FormCreator(T** formRef, bool flag = false, bool owned = false)
      : BTL::GFormCreatorOf<T, AAddInAuto_FormCreator>(formRef, flag, owned) {}
};

// A creator with its own form pointer; it always owns the form.
template <class T>
class GAuto_FormPtr : public BTL::GFormPtrOf<T, GAuto_FormCreator<T>> {
 public:
  using BTL::GFormPtrOf<T, GAuto_FormCreator<T>>::GFormPtrOf;
};

// The leading part of a record with texts per language: a word, the name,
// then one text per language.
struct CLanguageTextRecord {
  std::int32_t Word;
  UnicodeString Name;
  UnicodeString Texts[1];
};

// The text of the current language (index 1, the first after the name).
UnicodeString GetLanguageText(const CLanguageTextRecord& record);

}  // namespace AWE
