-- One address row per card selected for postcard printing. The name and
-- address columns hold the longest line a card can give (nothing is cut).
CREATE TABLE "JYUSYO_ATESAKI" (
  "YUBIN_NO1" CHAR(1),
  "YUBIN_NO2" CHAR(1),
  "YUBIN_NO3" CHAR(1),
  "YUBIN_NO4" CHAR(1),
  "YUBIN_NO5" CHAR(1),
  "YUBIN_NO6" CHAR(1),
  "YUBIN_NO7" CHAR(1),
  "SEIMEI" CHAR(420),
  "JYUSYO1" CHAR(640),
  "JYUSYO2" CHAR(640),
  "JYUSYO3" CHAR(640),
  "YOKO_YUBIN_NO" CHAR(20),
  "YOKO_JYUSYO1" CHAR(640),
  "YOKO_JYUSYO2" CHAR(640),
  "TATE_JYUSYO1" CHAR(640),
  "TATE_JYUSYO2" CHAR(640),
  "ATENA" CHAR(420),
  "KEISYO" CHAR(8),
  "KAISYA" CHAR(640),
  "BUSYO" CHAR(640),
  "YAKUSYOKU" CHAR(640),
  "RENMEI1" CHAR(420),
  "RENMEI2" CHAR(420),
  "RENMEI3" CHAR(420),
  "RENMEI4" CHAR(420)
);
