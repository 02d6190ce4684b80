-- One row per category with the card's tick now and when loaded.
-- M_NO is INTEGER as in the roster: card numbers above 32767 are valid there.
CREATE TABLE "kanren_1" (
  "CAT_NO_MAST" SMALLINT,
  "CAT_NAME" VARCHAR(100),
  "M_NO" INTEGER,
  "CAT_NO_SENTAKU" BOOLEAN,
  "CAT_NO_SENTAKU_MAE" BOOLEAN
);
