// The root of the form layer's object model: objects with class references,
// components with owners and names, and string lists.
#pragma once
#include <functional>
#include <type_traits>
#include <vector>

#include "MetaClass.h"
#include "SysUtils.h"

namespace System {

class RTL_API TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();
  static TClass StaticClass();
  virtual TClass ClassType() const { return StaticClass(); }
  const char* ClassName() const { return ClassType()->ClassName(); }
  bool InheritsFrom(TClass c) const { return ClassType()->InheritsFrom(c); }
};

namespace detail {
template <class T>
Classes::TComponent* MakeInstance(Classes::TComponent* owner) {
  if constexpr (std::is_abstract_v<T> || !std::is_constructible_v<T, Classes::TComponent*>)
    return nullptr;
  else
    return new T(owner);
}
}  // namespace detail

}  // namespace System

// Gives a class its class reference: VCL_DECLARE_CLASS inside the class body,
// VCL_DEFINE_CLASS(Class, Parent) in exactly one source file of the module.
#define VCL_DECLARE_CLASS()                  \
 public:                                     \
  static System::TClass StaticClass();       \
  System::TClass ClassType() const override;

// The class also enters the run-time's class list while its module loads.
#define VCL_DEFINE_CLASS(Cls, Parent)                                                      \
  System::TClass Cls::StaticClass() {                                                      \
    static const System::TMetaClass meta(#Cls, Parent::StaticClass(),                      \
                                         &System::detail::MakeInstance<Cls>);              \
    static const System::TClassListEntry listed(&meta, typeid(Cls));                       \
    return &meta;                                                                          \
  }                                                                                        \
  System::TClass Cls::ClassType() const { return StaticClass(); }                          \
  [[maybe_unused]] static const System::TClass VCL_CONCAT(vclListedAtLoad, __LINE__) =      \
      Cls::StaticClass();

#define VCL_CONCAT_(a, b) a##b
#define VCL_CONCAT(a, b) VCL_CONCAT_(a, b)

namespace Classes {

using System::TObject;
using TNotifyEvent = std::function<void(TObject* sender)>;

enum TComponentStateFlag : unsigned {
  csLoading = 1,
  csReading = 2,
  csWriting = 4,
  csDestroying = 8,
  csDesigning = 16,
};
enum TOperation { opInsert, opRemove };

class RTL_API TComponent : public TObject {
  VCL_DECLARE_CLASS()
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  const UnicodeString& Name() const { return name_; }
  // Raises an exception when the owner has another component of that name.
  virtual void SetName(const UnicodeString& name);
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
  int ComponentIndex() const;
  // The owned component of that name (case-insensitive), or null.
  TComponent* FindComponent(const UnicodeString& name) const;
  unsigned ComponentState() const { return state_; }
  bool HasState(unsigned flag) const { return (state_ & flag) != 0; }
  void SetState(unsigned flag, bool on) { state_ = on ? (state_ | flag) : (state_ & ~flag); }
  std::intptr_t Tag() const { return tag_; }
  void SetTag(std::intptr_t tag) { tag_ = tag; }

  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);
  // Frees every owned component, newest first.
  void DestroyComponents();
  // Runs Loaded on this component and all it owns, as after reading a form file.
  void FinishLoading();
  // Told when a component it knows is inserted or about to go.
  virtual void Notification(TComponent* component, TOperation operation);

 protected:
  // Called after the component's properties were read.
  virtual void Loaded() { SetState(csLoading, false); }

 private:
  TComponent* owner_ = nullptr;
  UnicodeString name_;
  std::vector<TComponent*> components_;
  unsigned state_ = 0;
  std::intptr_t tag_ = 0;
};

// A non-visual container of components.
class RTL_API TDataModule : public TComponent {
  VCL_DECLARE_CLASS()
 public:
  explicit TDataModule(TComponent* owner);
  ~TDataModule() override;
};

class RTL_API EStringListError : public System::Sysutils::Exception {
 public:
  using Exception::Exception;
  ~EStringListError() override;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// An ordered list of strings, each with an optional object.
class RTL_API TStrings : public TObject {
  VCL_DECLARE_CLASS()
 public:
  TStrings() = default;
  ~TStrings() override;

  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EStringListError outside 0..Count-1.
  const UnicodeString& Strings(int index) const;
  void Put(int index, const UnicodeString& s);
  TObject* Objects(int index) const;
  void PutObject(int index, TObject* o);
  virtual int Add(const UnicodeString& s);
  int AddObject(const UnicodeString& s, TObject* o);
  virtual void Insert(int index, const UnicodeString& s);
  void Delete(int index);
  void Clear();
  virtual int IndexOf(const UnicodeString& s) const;
  void Assign(const TStrings& other);
  void AddStrings(const TStrings& other);
  // Lines joined, each ended by CR LF; SetText splits at CR LF, LF or CR.
  UnicodeString Text() const;
  void SetText(const UnicodeString& text);
  // Comma text: items with blanks, commas or quotes are double-quoted.
  UnicodeString CommaText() const;
  void SetCommaText(const UnicodeString& text);
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool on) { caseSensitive_ = on; }
  TNotifyEvent OnChange;

 protected:
  int CompareStrings(const UnicodeString& a, const UnicodeString& b) const;
  virtual void Changed();
  void InsertItem(int index, const UnicodeString& s, TObject* o);
  void CheckIndex(int index) const;
  struct Item {
    UnicodeString text;
    TObject* object = nullptr;
  };
  std::vector<Item> items_;

 private:
  int updateCount_ = 0;
  bool caseSensitive_ = false;
};

// A string list that can keep itself sorted.
class RTL_API TStringList : public TStrings {
  VCL_DECLARE_CLASS()
 public:
  TStringList() = default;
  ~TStringList() override;
  bool Sorted() const { return sorted_; }
  void SetSorted(bool on);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  int Add(const UnicodeString& s) override;
  void Insert(int index, const UnicodeString& s) override;
  int IndexOf(const UnicodeString& s) const override;
  // Binary search of a sorted list: true when found; index is the position
  // of the text or where it would be inserted.
  bool Find(const UnicodeString& s, int& index) const;
  void Sort();

 private:
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
};

}  // namespace Classes
