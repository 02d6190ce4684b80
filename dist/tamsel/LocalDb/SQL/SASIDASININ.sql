-- The sender printed on postcards (one row).
CREATE TABLE "SASIDASININ" (
  "SASIDASININ" CHAR(20),
  "YUBIN" CHAR(8),
  "JYUSYO1" CHAR(50),
  "JYUSYO2" CHAR(50),
  "TEL" CHAR(15),
  "FAX" CHAR(15),
  "MAIL" CHAR(100)
);
