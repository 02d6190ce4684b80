-- One row per category, ticked for the category search.
CREATE TABLE "catg_kensaku" (
  "CAT_NO" SMALLINT,
  "CAT_NAME" VARCHAR(100),
  "SENTAKU" BOOLEAN
);
