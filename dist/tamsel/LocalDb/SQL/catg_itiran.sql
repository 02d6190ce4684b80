-- One row per category as edited on category maintenance.
-- SIYO_KENSU is INTEGER: a category may hold more than 32767 cards.
CREATE TABLE "catg_itiran" (
  "CAT_NO" SMALLINT,
  "CAT_NAME" VARCHAR(100),
  "CAT_RYAKUSYO" VARCHAR(100),
  "USER_BUNRUI" VARCHAR(100),
  "SIYO_KENSU" INTEGER,
  "SAKUJYO" BOOLEAN,
  "CAT_NO_MAE" SMALLINT
);
