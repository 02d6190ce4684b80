/* The columns a change (U) of T_RIREKI changed, with their values before
   and after (dates and numbers as text). */
CREATE TABLE T_RIREKI_KOUMOKU (
    R_NO    BIGINT NOT NULL,
    KOUMOKU VARCHAR(31) CHARACTER SET ASCII NOT NULL,
    MAE     VARCHAR(512),
    ATO     VARCHAR(512),
    CONSTRAINT PK_T_RIREKI_KOUMOKU PRIMARY KEY (R_NO, KOUMOKU)
)
