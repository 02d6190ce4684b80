-- Category names seen so far (duplicate check).
CREATE TABLE "catgchk_name" (
  "CAT_NAME" VARCHAR(100) NOT NULL,
  "CAT_NO" SMALLINT,
  PRIMARY KEY ("CAT_NAME")
);
