-- Category numbers seen so far (duplicate check).
CREATE TABLE "catgchk_no" (
  "CAT_NO" SMALLINT NOT NULL,
  PRIMARY KEY ("CAT_NO")
);
