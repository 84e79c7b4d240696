// Owners of the run-time's string lists with counted access, and the scope
// of a batch of changes to a string list.
#pragma once
#include "Classes.h"

namespace BTL {

// Owns one run-time object and frees it with itself.
template <class T>
class GBasePascalObject {
 public:
  explicit GBasePascalObject(T* object) : object_(object) {}
  GBasePascalObject(const GBasePascalObject&) = delete;
  GBasePascalObject& operator=(const GBasePascalObject&) = delete;
  ~GBasePascalObject() { delete object_; }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }

 protected:
  T* object_;
};

template <class T>
class GPascalObject : public GBasePascalObject<T> {
 public:
  GPascalObject() : GBasePascalObject<T>(new T) {}
};

// Counted access to the string list of its owner.
class MStringList {
 public:
  explicit MStringList(const GBasePascalObject<Classes::TStringList>* owner) : owner_(owner) {}
  int Count() const { return owner_->Get()->Count(); }
  // The list's own range error outside the list.
  const UnicodeString& Strings(int index) const { return owner_->Get()->Strings(index); }

 private:
  const GBasePascalObject<Classes::TStringList>* owner_;
};

class CStringList : public GPascalObject<Classes::TStringList>, public MStringList {
 public:
  CStringList() : MStringList(this) {}
  // Filled from comma text: quotes group items, commas and blanks separate.
  explicit CStringList(const UnicodeString& commaText) : MStringList(this) {
    object_->SetCommaText(commaText);
  }
};

// Sorted, case-insensitive, with the duplicates rule given.
class CSortedStringList : public CStringList {
 public:
  explicit CSortedStringList(Classes::TDuplicates duplicates) {
    object_->SetDuplicates(duplicates);
    object_->SetSorted(true);
  }
  bool Find(const UnicodeString& text) const {
    int index;
    return object_->Find(text, index);
  }
};

// Brackets a batch of changes to a list (which may be null).
class CStringsUpdate {
 public:
  explicit CStringsUpdate(Classes::TStrings* list) : list_(list) {
    if (list_) list_->BeginUpdate();
  }
  CStringsUpdate(const CStringsUpdate&) = delete;
  CStringsUpdate& operator=(const CStringsUpdate&) = delete;
  ~CStringsUpdate() {
    if (list_) list_->EndUpdate();
  }

 private:
  Classes::TStrings* list_;
};

}  // namespace BTL
