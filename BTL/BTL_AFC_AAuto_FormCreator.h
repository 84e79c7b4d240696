// Form creators: a dialog is created on first request (under the hourglass
// cursor) and, when its creator owns it, destroyed with the creator. The
// standard creators enter their form class in the class registry. Also the
// hourglass cursor scope, the progress-shown counter and component lists.
#pragma once
#include <map>

#include "Forms.h"
#include "UTL_AutoPtr.h"
#include "UTL_SimpleVector.h"

namespace BTL {

class AAuto_FormCreator {
 public:
  AAuto_FormCreator(bool flag, bool owned) : flag_(flag), owned_(owned), valid_(true) {}
  AAuto_FormCreator(const AAuto_FormCreator&) = delete;
  AAuto_FormCreator& operator=(const AAuto_FormCreator&) = delete;
  // Creates the form unless the form pointer is set. A form made while
  // there is no application or no main form is always owned by the creator.
  void Create();
  bool Owned() const { return owned_; }
  bool Flag() const { return flag_; }
  // The form the pointer holds, or null.
  virtual Forms::TForm* Form() const = 0;

 protected:
  ~AAuto_FormCreator() = default;
  // Makes the form and stores it in the form pointer.
  virtual void CreateFormInstance(bool owned) = 0;

 private:
  bool flag_;
  bool owned_;
  bool valid_;
};

// Registers its form class (a form class other than the plain form) with
// the class registry.
class AAuto_FormCreatorStd : public AAuto_FormCreator {
 public:
  AAuto_FormCreatorStd(System::TClass formClass, bool flag, bool owned);

 protected:
  ~AAuto_FormCreatorStd() = default;
};

// Shared by the standard and the add-in creator templates: the typed form
// pointer and the creation of T.
template <class T, class Base>
class GFormCreatorOf : public Base {
 public:
  GFormCreatorOf(T** formRef, bool flag, bool owned)
      : Base(T::StaticClass(), flag, owned), ref_(formRef) {}
  ~GFormCreatorOf() {
    if (this->Owned() && *ref_) {
      T* form = *ref_;
      *ref_ = nullptr;
      delete form;
    }
  }
  Forms::TForm* Form() const override { return *ref_; }

 protected:
  void CreateFormInstance(bool owned) override {
    if (owned) *ref_ = new T(nullptr);
    else Forms::Application->CreateForm(*ref_);
  }

 private:
  T** ref_;
};

template <class T>
class GAuto_FormCreator : public GFormCreatorOf<T, AAuto_FormCreatorStd> {
 public:
  GAuto_FormCreator(T** formRef, bool flag = false, bool owned = false)
      : GFormCreatorOf<T, AAuto_FormCreatorStd>(formRef, flag, owned) {}
};

// A creator with its own form pointer; it always owns the form.
template <class T, class Creator>
class GFormPtrOf : public Creator {
 public:
  explicit GFormPtrOf(bool flag = false) : Creator(&form_, flag, true) {}
  // The form, created on first use.
  T* GetForm() {
    this->Create();
    return form_;
  }
  T* operator->() { return GetForm(); }
  T& operator*() { return *GetForm(); }
  bool Exists() const { return form_ != nullptr; }

 private:
  T* form_ = nullptr;
};

template <class T>
class GAuto_FormPtr : public GFormPtrOf<T, GAuto_FormCreator<T>> {
 public:
  using GFormPtrOf<T, GAuto_FormCreator<T>>::GFormPtrOf;
};

// --- hourglass cursor --------------------------------------------------------------------

// Sets the cursor for its lifetime: only when enabled, no progress dialog is
// shown, a screen exists, the cursor differs and on the main thread.
class AHourGlassCursor {
 public:
  AHourGlassCursor(Controls::TCursor cursor, bool enable);
  AHourGlassCursor(const AHourGlassCursor&) = delete;
  AHourGlassCursor& operator=(const AHourGlassCursor&) = delete;
  ~AHourGlassCursor();
  bool Active() const { return active_; }

 private:
  bool active_ = false;
  Controls::TCursor saved_ = Controls::crDefault;
};

class CHourGlassCursor : public AHourGlassCursor {
 public:
  explicit CHourGlassCursor(bool enable = true) : AHourGlassCursor(Controls::crHourGlass, enable) {}
};

// The number of progress dialogs shown; never below 0.
int ProgressShownCount();
void ProgressShown();
void ProgressHidden();

bool IsMainThread();

// --- component lists ----------------------------------------------------------------------

class CComponentList : public UTL::GSimpleVector<Classes::TComponent*> {};

// The components of an owner, depth first; the components of a component
// are entered right after it when its class is recurseClass or derives from it.
class CComponents : public UTL::GSimpleVector<Classes::TComponent*> {
 public:
  CComponents(Classes::TComponent* owner, System::TClass recurseClass);
  Classes::TComponent* Owner() const { return owner_; }
  Classes::TComponent* Item(int index) const { return (*this)[static_cast<std::uint32_t>(index)]; }

 private:
  void Collect(Classes::TComponent* owner);
  Classes::TComponent* owner_;
  System::TClass recurseClass_;
};

class CControls : public UTL::GSimpleVector<Controls::TControl*> {};

bool IsKindOf(const Classes::TComponent* component, System::TClass cls);

// --- class registry ------------------------------------------------------------------------

class CClasses : public std::map<AnsiString, System::TClass> {
 public:
  explicit CClasses(const UnicodeString& name = UnicodeString()) : name_(name) {}
  const UnicodeString& Name() const { return name_; }
  // Enters the class under its name (replacing one of the same name) and,
  // with withParents, its parents up to the plain form and data-module classes.
  void Register(System::TClass cls, bool withParents);

 private:
  UnicodeString name_;
};

class CClassModule : public UTL::AAutoObj {
 public:
  CClassModule(const UnicodeString& name, const UnicodeString& path)
      : name_(name), path_(path), classes_(name) {}
  const UnicodeString& Name() const { return name_; }
  const UnicodeString& Path() const { return path_; }
  CClasses& Classes() { return classes_; }

 private:
  UnicodeString name_;
  UnicodeString path_;
  CClasses classes_;
};

struct CClassModuleLess {
  bool operator()(const UnicodeString& a, const UnicodeString& b) const;
};

class CClassModules
    : public std::map<UnicodeString, UTL::GAutoPtr<CClassModule>, CClassModuleLess> {
 public:
  // Enters the class under the module that holds it; with withParents its
  // parents follow (each under its own module) up to the plain form and
  // data-module classes.
  void RegisterClass(System::TClass cls, bool withParents);
  CClassModule* Find(const UnicodeString& moduleName) const;
};

// The process-wide registries, built on first use.
CClassModules& GetClassModules();
CClasses& GetClasses();

}  // namespace BTL
