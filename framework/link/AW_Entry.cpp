// The two entry points through which the host links the add-in.
#include "AW_AddIn.h"

namespace {

AW::ExportTable g_exportTable{&KW::FindExportedFunction};

// Linking stops with no field of the record written when the record or its CheckInterface callback
// is missing, or when the host answers 0 to the tag and version.
void LinkWithHost(AW::HostLinkRecord* record) {
  if (!record || !record->Callbacks || !record->Callbacks->CheckInterface) return;
  if (record->Callbacks->CheckInterface(AW::kInterfaceTag, AW::kInterfaceVersion) == 0) return;
  AW::SetLinkRecord(record);
  AW::AAddIn* addIn = AW::AAddIn::Instance();
  // The link record is already set at this point and stays set even if no add-in object exists.
  if (!addIn) return;
  record->Magic = AW::kInterfaceTag;
  record->Version = AW::kInterfaceVersion;
  record->AddInName = addIn->GetAddInName();
  // Link the add-in object.
  record->AddIn = addIn;
  record->Exports = &g_exportTable;
  // Name, object and export table are filled in before this call; without the callback the add-in
  // keeps its earlier link.
  if (record->Callbacks->LinkAddIn)
    addIn->SetLink(record->Callbacks->LinkAddIn(addIn, record->Context));
  AW::RegisterClassesWithHost(record);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void AWCALL PLOVA(AW::HostLinkRecord* record) {
  AW::GuardEntryPoint([&] { LinkWithHost(record); });
}

__attribute__((visibility("default"))) void AWCALL PLOVA_RO(AW::HostLinkRecord* record) {
  AW::GuardEntryPoint([&] {
    if (record) record->DBDefNo = AW::kDBDefNo;
  });
}

}  // extern "C"
