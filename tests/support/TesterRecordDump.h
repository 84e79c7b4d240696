// Every field of every record a tester file was read into, one line per
// record (parents by their place in the list, the texts the code page could
// not hold as the file has them): two readings compare as texts.
#pragma once
#include <map>
#include <sstream>
#include <string>

#include "VARD_ImportRecords.h"

namespace testsupport {

// Writes the records in list order: first the fields they share, then those of the type the type
// code names, then the texts kept as read. The casts trust GetTypeCode, so a code must match the
// record's real class. A type without a case gets only the shared parts, and a field not written
// here can differ between two readings unnoticed.
inline std::string DumpRecords(const VARD::CDatabaseObject& db) {
  using namespace VARD;
  std::ostringstream o;
  // 17 significant digits tell any two different doubles apart. With the default of 6, 0.1234567
  // and 0.1234568 would both read 0.123457.
  o.precision(17);
  std::map<const CStr_DBBase*, long> places;
  // The size is taken before the insertion, so places count from 0. The map is filled before
  // anything is written, so that a parent standing later in the list is found too.
  for (const CStr_DBBase* r : db.records) places.emplace(r, static_cast<long>(places.size()));
  // Addresses differ from one reading to the next, places do not. A record without a parent, or
  // with one outside the list, gets -1.
  auto pos = [&places](const CStr_DBBase* r) -> long {
    const auto it = places.find(r);
    return it == places.end() ? -1 : it->second;
  };
  auto wide = [](const UnicodeString& s) { return s.ToUtf8(); };
  for (const CStr_DBBase* r : db.records) {
    // A first record without a parent starts with its type code, then "#" and its key, then "^-1";
    // a child of that record has "^0".
    o << r->GetTypeCode() << " #" << r->recordKey << " ^" << pos(r->GetParent()) << " id="
      << r->id << " txt=" << r->txt;
    switch (r->GetTypeCode()) {
      case rtCustomer: {
        auto* c = static_cast<const CStr_CUSTOMER*>(r);
        o << " " << c->firstname << "|" << c->lastname << "|" << c->phone << "|" << c->handy << "|"
          << c->fax << "|" << c->mail << "|" << c->homepage << "|" << c->notice << "|"
          << c->street << "|" << c->zip << "|" << c->city << "|" << c->country;
        break;
      }
      case rtProperty:
      case rtPlane: {
        // Both types share their location texts through a common base. The cast goes down to the
        // real record class first and then up to that base, which also gives both branches the
        // same pointer type.
        auto* l = r->GetTypeCode() == rtProperty
                      ? static_cast<const CLocationTexts*>(static_cast<const CStr_PROPERTY*>(r))
                      : static_cast<const CLocationTexts*>(static_cast<const CStr_PLANE*>(r));
        o << " " << l->notice << "|" << l->street << "|" << l->zip << "|" << l->city << "|"
          << l->country << "|" << l->area;
        break;
      }
      case rtBuilding: {
        // The address texts are written here with the mains and meter fields, so a building does
        // not use the case above.
        auto* b = static_cast<const CStr_BUILDING*>(r);
        o << " " << b->mains << "|" << b->mainsvoltage << "|" << b->mainsfrequency << "|"
          << b->meternumber << "|" << b->meterreading << "|" << b->system << "|"
          << b->electricalutility << "|" << b->notice << "|" << b->street << "|" << b->zip
          << "|" << b->city << "|" << b->country << "|" << b->area;
        break;
      }
      case rtRoom: {
        auto* m = static_cast<const CStr_ROOM*>(r);
        o << " " << m->length << "|" << m->width << "|" << m->height << "|" << m->areagross << "|"
          << m->areanet << "|" << m->volumegross << "|" << m->volumenet << "|" << m->flooringtype
          << "|" << m->flooringmanufacturer << "|" << m->flooringidentity << "|"
          << m->flooringcolor << "|" << m->notice;
        break;
      }
      case rtTestedDevice: {
        auto* d = static_cast<const CStr_TESTEDDEVICE*>(r);
        o << " " << d->type << "|" << d->manufacturer << "|" << d->protection_class << "|"
          << d->retest_interval << "|" << d->customerref << "|" << d->serialno << "|" << d->info
          << "|" << d->costcentre << "|" << d->department;
        break;
      }
      case rtMeasurement: {
        auto* m = static_cast<const CMeasurementObject*>(r);
        o << " time=" << m->time << " tester=" << m->tester << " " << m->sequence_name << "|"
          << m->ulpe_ref << "|" << m->info << " passed=" << m->passed << " mt="
          << m->measurement_type << " sm=" << m->sequence_mode << " auth=" << m->authorisation
          << " bmu=" << m->bmu << " due=" << m->nexttestduedate;
        // Lists follow the single fields, one bracket per entry in stored order, so a missing,
        // extra or moved entry changes the line. An empty list writes nothing.
        for (const auto& c : m->classifications)
          o << " [C " << c.name << "|" << c.type << "|" << c.value << "|" << c.toTranslate << "]";
        break;
      }
      case rtMeasurementStep: {
        auto* s = static_cast<const CImpMeasurementStep*>(r);
        o << " " << s->comment << "|" << s->equipment << "|" << s->function << "|eq="
          << s->equipment_no << "|" << s->duration << " mt=" << s->measurement_type
          << " passed=" << s->passed << " st=" << s->step_type;
        for (const auto& v : s->visualChecks)
          o << " [V " << v.Flag << "|" << v.Question << "|" << v.Description << "]";
        // The value is written both as `value` and as `value_str`, so a difference in either one
        // shows.
        for (const auto& p : s->parameters)
          o << " [P " << p.type << "|" << p.txt << "|" << p.value << "|" << p.unit << "|"
            << p.index << "|" << p.precision << "|" << p.value_str << "|" << p.si << "]";
        break;
      }
      case rtTuple: {
        auto* t = static_cast<const CImpTuple*>(r);
        o << " " << t->duration << " main=" << t->main;
        break;
      }
      case rtValue: {
        // The value and the limits' values are wide texts and go out as UTF-8; the name and unit
        // are streamed as they are.
        auto* v = static_cast<const CImpValue*>(r);
        o << " " << v->name << "=" << wide(v->value) << " " << v->unit << " passed=" << v->passed
          << " bmu=" << v->bmu_applicable << " main=" << v->main << " si=" << v->si
          << " prec=" << v->precision << " rsign=" << v->rsign;
        for (const auto& l : v->limits)
          o << " [L " << l.txt << "|" << l.condition << "|" << wide(l.value) << "|" << l.range
            << "|" << l.type << "|" << l.si << "]";
        break;
      }
    }
    // Tested first because a record may have no such texts; it then adds nothing to the line.
    // Otherwise each pair is written as {name=text}.
    if (r->textsAsRead)
      for (const auto& [name, text] : *r->textsAsRead) o << " {" << wide(UnicodeString(name)) << "=" << wide(text) << "}";
    o << "\n";
  }
  return o.str();
}

}  // namespace testsupport
