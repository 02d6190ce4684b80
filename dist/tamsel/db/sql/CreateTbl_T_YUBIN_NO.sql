/* Postal codes with their addresses (one row per district of a code).
   Nothing in the programs reads or writes it. */
CREATE TABLE T_YUBIN_NO (
    YUBIN_NO   VARCHAR(8) NOT NULL,
    SEQ        INTEGER NOT NULL,
    JIS_CODE   VARCHAR(5),
    KEN_YOMI   VARCHAR(20),
    SI_YOMI    VARCHAR(100),
    TYO_YOMI   VARCHAR(100),
    JYUSYO_KEN VARCHAR(20),
    JYUSYO_SI  VARCHAR(100),
    JYUSYO_TYO VARCHAR(100),
    CONSTRAINT PK_T_YUBIN_NO PRIMARY KEY (YUBIN_NO, SEQ)
)
