// Connects a test host to the add-in's code linked into the test program.
#pragma once
#include "TestHost.h"
#include "UiDriver.h"
#include "_AW_LinkSupport.h"

extern "C" void AWCALL PLOVA(AW::HostLinkRecord*);
extern "C" void AWCALL PLOVA_RO(AW::HostLinkRecord*);

namespace TestSupport {

// Runs the handshake. A second handshake in the same process finds the class
// registry handed over already; its report is declined. When the host dies,
// the add-in's link record no longer points at it.
inline void ConnectInProcess(TH::TestHost& host) {
  host.UseInProcess(&PLOVA, &PLOVA_RO);
  Platform::ScriptedUi ui;
  ui.defaultAnswer = Platform::IDNO;
  Platform::UiGuard guard(ui);
  host.CallPlova();
  host.atDestruction.push_back([record = &host.Record()] {
    if (AW::GetLinkRecord() == record) AW::SetLinkRecord(nullptr);
  });
}

// Links the host to the add-in's code in this process without a handshake:
// for the guard's life the host's record is the add-in's link record, with
// the add-in's exports as PLOVA would hand them over.
class LinkedRecord {
 public:
  explicit LinkedRecord(TH::TestHost& host) : previous_(AW::GetLinkRecord()) {
    static AW::ExportTable exports{&KW::FindExportedFunction};
    host.Record().Exports = &exports;
    AW::SetLinkRecord(&host.Record());
  }
  ~LinkedRecord() { AW::SetLinkRecord(previous_); }
  LinkedRecord(const LinkedRecord&) = delete;
  LinkedRecord& operator=(const LinkedRecord&) = delete;

 private:
  AW::HostLinkRecord* previous_;
};

}  // namespace TestSupport
