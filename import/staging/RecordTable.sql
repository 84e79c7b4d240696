-- The staging table of the record editor: one row per imported test.
-- The columns ending in _TESTDEV hold what the tester delivered, those
-- ending in _APP the host records the row is matched with. Ids are decimal
-- texts; TESTDATE is "dd.mm.yyyy hh:nn:ss".
CREATE TABLE RecordTable (
  POS INTEGER PRIMARY KEY,
  ISIMPORTED INTEGER NOT NULL DEFAULT 0,
  CUST_TESTDEV TEXT,
  DEV_NO_TESTDEV TEXT,
  DEV_TYPE_TESTDEV TEXT,
  DEV_KIND_TESTDEV TEXT,
  MAN_TESTDEV TEXT,
  SERIAL_NO_TESTDEV TEXT,
  COST_TESTDEV TEXT,
  LOC_TESTDEV TEXT,
  CUST_APP TEXT,
  CUST_ID_APP TEXT,
  DEV_NO_APP TEXT,
  DEV_ID_APP TEXT,
  DEV_TYPE_APP TEXT,
  DEV_TYPE_ID_APP TEXT,
  DEV_KIND_APP TEXT,
  SERIAL_NO_APP TEXT,
  LOC_APP TEXT,
  LOC_ID_APP TEXT,
  MANUFACTURER_APP TEXT,
  COST_APP TEXT,
  TESTPERSON TEXT,
  RESULT TEXT,
  TESTDATE TEXT,
  HazardClass INTEGER NOT NULL DEFAULT 0,
  HazardClassStr TEXT
);
