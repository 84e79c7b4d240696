// Large tester database files for the benchmarks, in the tester's current
// vocabulary: one customer per 50 devices, each with one property, building
// and floor and five rooms of ten devices; every device has two tests, each
// with a visual step of two checks, two measuring steps of two values with
// limits and an evaluation step.
#pragma once
#include <cstdio>
#include <string>

namespace BenchFiles {

// Keep this a multiple of kDevicesPerRoom: the rooms per customer are the integer quotient, 50 /
// 10 = 5. With 55, a customer would still get 5 rooms of 10, while the customer count would be
// worked out from 55, and devices would be left out.
constexpr int kDevicesPerCustomer = 50;
constexpr int kDevicesPerRoom = 10;
constexpr int kTestsPerDevice = 2;

// Writes the file; false when it cannot be written.
inline bool WriteLargeTesterFile(const std::string& path, int devices) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<VARDOLIN xmlns:cm=\"http://www.vardolin-prueftechnik.de/schema/measurement\">\n"
             "  <DATABASE>\n    <CUSTOMERLIST>\n",
             f);
  // Rounded up, so the last customer may be partly filled: 120 devices give (120 + 49) / 50 = 3
  // customers, the third with 20 devices. No devices give no customer and an empty list.
  const int customers = (devices + kDevicesPerCustomer - 1) / kDevicesPerCustomer;
  // Runs on across customers and rooms, which keeps the device ids unique in the whole file.
  int device = 0;
  for (int c = 0; c < customers; ++c) {
    // The literals are split after some hex escapes because an escape swallows all hex digits that
    // follow: without the split, the "e" after \x9F would become part of it. The same holds below
    // for "f" and "d". The remainder for the zip keeps it at five digits, so customer 7 gets
    // 70007.
    std::fprintf(f,
                 "      <CUSTOMER id=\"K%d\" txt=\"Kunde %d GmbH\" street=\"Hauptstra\xC3\x9F" "e %d\" zip=\"70%03d\" "
                 "city=\"Stuttgart\" country=\"DE\">\n"
                 "        <PROPERTY id=\"P%d\" txt=\"Werk %d\">\n"
                 "          <BUILDING id=\"B%d\" txt=\"Halle 1\">\n"
                 "            <PLANE id=\"E%d\" txt=\"EG\">\n",
                 c, c, c % 200, c % 1000, c, c, c, c);
    // The device count is tested before a room is opened, so no empty room is written: with 120
    // devices, the third customer has rooms 0 and 1 only.
    for (int room = 0; device < devices && room < kDevicesPerCustomer / kDevicesPerRoom; ++room) {
      std::fprintf(f, "              <ROOM id=\"R%d-%d\" txt=\"Raum %d\">\n", c, room, room);
      for (int d = 0; d < kDevicesPerRoom && device < devices; ++d, ++device) {
        std::fprintf(f,
                     "                <DEVICE id=\"INV-%07d\" txt=\"Bohrmaschine %d\" type=\"BM %d\" "
                     "manufacturer=\"Hersteller %d\" serialno=\"S-%d\" customerref=\"K%d\" protection_class=\"%d\" "
                     "retest_interval=\"12\">\n",
                     device, device % 7, device % 40, device % 8, device, c, 1 + device % 2);
        for (int t = 0; t < kTestsPerDevice; ++t) {
          // Days stay within 1 to 28, which exist in every month. Device 30, test 1: day 1 + 43 %
          // 28 = 16, month 1 + (1 + 1) % 12 = 3. The year is 2019 + t, so a device's second test
          // is the later one.
          const int day = 1 + (device + 13 * t) % 28, month = 1 + (device / 28 + t) % 12;
          const int passed = (device + t) % 3 == 0 ? 1 : 0;
          // The arguments follow the placeholders in order, and passed is used twice, for the test
          // and for its evaluation step. Device 0 gets RPE 0.0025, IPE 0.000001, RISO 10.5 and U
          // 500. RPE stays at or below 0.0124 under its limit value of 0.3, and RISO at or above
          // 10.5 over its limit value of 1.
          std::fprintf(f,
                       "                  <MEASUREMENT tester=\"Meier\" sequence_name=\"Pr\xC3\xBC" "fablauf 0701\" "
                       "passed=\"%d\" sequence_mode=\"0\" time=\"%d-%02d-%02dT%02d:%02d:15.250\">\n"
                       "                    <MEASUREMENT_STEP measurement_type=\"0\" step_type=\"0\" "
                       "txt=\"Sichtpr\xC3\xBC" "fung\" passed=\"0\">\n"
                       "                      <SIGHT_CHECK answer=\"0\" question=\"Geh\xC3\xA4use unbesch\xC3\xA4" "digt\"/>\n"
                       "                      <SIGHT_CHECK answer=\"0\" question=\"Anschlussleitung unbesch\xC3\xA4" "digt\"/>\n"
                       "                    </MEASUREMENT_STEP>\n"
                       "                    <MEASUREMENT_STEP equipment_no=\"123456\" measurement_type=\"1\" step_type=\"1\" "
                       "txt=\"Schutzleiterwiderstand\" function=\"PLR8 0101001\" passed=\"0\">\n"
                       "                      <PARAM txt=\"TS1101\" type=\"0\" value=\"0,2\" unit=\"A\" precision=\"2\"/>\n"
                       "                      <TUPLE main=\"1\" duration=\"5\">\n"
                       "                        <M_VALUE si=\"-3\" unit=\"V\" name=\"RPE\" value=\"0.%04d\" main=\"1\" "
                       "passed=\"0\" precision=\"3\">\n"
                       "                          <LIMIT si=\"-3\" unit=\"V\" value=\"0.3\" range=\"4\" type=\"0\" "
                       "txt=\"Grenzwert\"/>\n"
                       "                        </M_VALUE>\n"
                       "                        <M_VALUE name=\"IPE\" value=\"0.00000%d\" passed=\"0\"/>\n"
                       "                      </TUPLE>\n"
                       "                    </MEASUREMENT_STEP>\n"
                       "                    <MEASUREMENT_STEP equipment_no=\"123456\" measurement_type=\"1\" step_type=\"1\" "
                       "txt=\"Isolationswiderstand\" function=\"PLR8 0201001\" passed=\"0\">\n"
                       "                      <TUPLE main=\"1\">\n"
                       "                        <M_VALUE name=\"RISO\" value=\"%d.5\" passed=\"0\">\n"
                       "                          <LIMIT value=\"1\" range=\"2\" type=\"0\" txt=\"Grenzwert\"/>\n"
                       "                        </M_VALUE>\n"
                       "                        <M_VALUE name=\"U\" value=\"50%d\" passed=\"0\"/>\n"
                       "                      </TUPLE>\n"
                       "                    </MEASUREMENT_STEP>\n"
                       "                    <MEASUREMENT_STEP equipment_no=\"123456\" measurement_type=\"1\" step_type=\"3\" "
                       "txt=\"Bewertung\" passed=\"%d\"/>\n"
                       "                  </MEASUREMENT>\n",
                       passed, 2019 + t, month, day, 8 + device % 9, device % 60, 25 + device % 100,
                       1 + device % 9, 10 + device % 90, device % 10, passed);
        }
        std::fputs("                </DEVICE>\n", f);
      }
      std::fputs("              </ROOM>\n", f);
    }
    std::fputs("            </PLANE>\n          </BUILDING>\n        </PROPERTY>\n      </CUSTOMER>\n", f);
  }
  // The serial number must match the equipment_no that the measuring steps above quote.
  std::fputs("    </CUSTOMERLIST>\n    <TESTEQUIPMENTLIST>\n"
             "      <TESTEQUIPMENT id=\"E1\" serialno=\"123456\" type=\"double\"/>\n"
             "    </TESTEQUIPMENTLIST>\n  </DATABASE>\n</VARDOLIN>\n",
             f);
  // Buffered text may reach the disk only at this call, so a full disk can show up here and must
  // turn the result to false.
  return std::fclose(f) == 0;
}

}  // namespace BenchFiles
