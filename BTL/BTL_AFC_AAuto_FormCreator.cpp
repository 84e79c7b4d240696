/*
 * Creates a dialog on demand, under an hourglass cursor that a scope object puts back.
 * Constructing a standard creator also enters its form class and that class's ancestors in a
 * process-wide registry, grouped by the module each class lives in. The cursor scope stays passive
 * while the progress counter is above zero, so ProgressShown and ProgressHidden must be called in
 * pairs. CComponents flattens a component tree into a list during its construction.
 */
#include "BTL_AFC_AAuto_FormCreator.h"

#include "UTL_Assert.h"

namespace BTL {

namespace {
int g_progressShown = 0;

bool StopsRegistration(System::TClass cls) {
  return cls == Forms::TForm::StaticClass() || cls == Classes::TDataModule::StaticClass();
}
}  // namespace

void AAuto_FormCreator::Create() {
  if (!valid_) {
    ::AssertionFailed("valid", "BTL_AFC_AAuto_FormCreator", __LINE__);
    return;
  }
  // A form that already exists ends the call before ownership or the cursor is touched.
  if (Form()) return;
  CHourGlassCursor cursor(true);
  // Ownership can only switch on here and then stays on, so the GFormCreatorOf destructor will
  // delete the form.
  owned_ = owned_ || !Forms::Application || !Forms::Application->MainForm();
  CreateFormInstance(owned_);
}

AAuto_FormCreatorStd::AAuto_FormCreatorStd(System::TClass formClass, bool flag, bool owned)
    : AAuto_FormCreator(flag, owned) {
  const System::TClass plainForm = Forms::TForm::StaticClass();
  if (formClass && formClass != plainForm && formClass->InheritsFrom(plainForm))
    GetClassModules().RegisterClass(formClass, true);
}

// --- hourglass cursor --------------------------------------------------------------------

AHourGlassCursor::AHourGlassCursor(Controls::TCursor cursor, bool enable) {
  // A nested scope with the same cursor stays inactive, leaving the restore to the outer one.
  if (!enable || g_progressShown > 0 || !Forms::Screen || Forms::Screen->Cursor() == cursor ||
      !IsMainThread())
    return;
  saved_ = Forms::Screen->Cursor();
  Forms::Screen->SetCursor(cursor);
  active_ = true;
}

AHourGlassCursor::~AHourGlassCursor() {
  if (active_ && Forms::Screen) Forms::Screen->SetCursor(saved_);
}

int ProgressShownCount() { return g_progressShown; }
void ProgressShown() { ++g_progressShown; }
void ProgressHidden() {
  // Without the floor, an extra hide would leave -1, and the next show would give 0 instead of 1.
  if (g_progressShown > 0) --g_progressShown;
}

bool IsMainThread() { return Forms::IsMainThread(); }

// --- component lists ----------------------------------------------------------------------

CComponents::CComponents(Classes::TComponent* owner, System::TClass recurseClass)
    : UTL::GSimpleVector<Classes::TComponent*>(
          owner ? static_cast<std::uint32_t>(owner->ComponentCount()) : 0, 16),
      owner_(owner),
      recurseClass_(recurseClass) {
  if (owner) Collect(owner);
}

void CComponents::Collect(Classes::TComponent* owner) {
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    Classes::TComponent* c = owner->Components(i);
    Add(c);
    // With a null recurseClass_ IsKindOf is false, so only the direct components are listed.
    if (c->ComponentCount() > 0 && IsKindOf(c, recurseClass_)) {
      Reserve(Count() + static_cast<std::uint32_t>(c->ComponentCount()));
      Collect(c);
    }
  }
}

bool IsKindOf(const Classes::TComponent* component, System::TClass cls) {
  return component && cls && component->InheritsFrom(cls);
}

// --- class registry ------------------------------------------------------------------------

void CClasses::Register(System::TClass cls, bool withParents) {
  for (System::TClass c = cls; c && !StopsRegistration(c); c = c->ClassParent()) {
    (*this)[AnsiString(c->ClassName())] = c;
    if (!withParents) break;
  }
}

bool CClassModuleLess::operator()(const UnicodeString& a, const UnicodeString& b) const {
  return System::Sysutils::CompareText(a, b) < 0;
}

CClassModule* CClassModules::Find(const UnicodeString& moduleName) const {
  auto it = find(moduleName);
  return it == end() ? nullptr : it->second.Get();
}

void CClassModules::RegisterClass(System::TClass cls, bool withParents) {
  if (!cls) return;
  const UnicodeString path = cls->ModulePath();
  const int slash = path.LastDelimiter(u"/\\");
  // LastDelimiter counts from 1 and gives 0 for none, so a bare name stays whole; "a/b.bpl" gives
  // 2 and the name starts at 3.
  const UnicodeString name = path.SubString(slash + 1, path.Length());
  CClassModule* module = Find(name);
  if (!module) {
    module = new CClassModule(name, path);
    emplace(name, UTL::GAutoPtr<CClassModule>(module));
  }
  // Parents are left to the recursion below, because each may belong to a different module.
  module->Classes().Register(cls, false);
  const System::TClass parent = cls->ClassParent();
  if (withParents && parent && !StopsRegistration(parent)) RegisterClass(parent, true);
}

CClassModules& GetClassModules() {
  static CClassModules modules;
  return modules;
}

CClasses& GetClasses() {
  static CClasses classes;
  return classes;
}

}  // namespace BTL
