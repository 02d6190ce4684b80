/* Company types. ZENGO_KBN says where the word stands:
   1 = before the company name (KABUSHIKI KAISHA Yamada Shoji),
   2 = after it (Yamada Shoji KABUSHIKI KAISHA).
   The same word may appear once with each value. */
CREATE TABLE T_KAISYA_SYURUI (
    KAISYA_SYURUI VARCHAR(10) NOT NULL,
    ZENGO_KBN     SMALLINT NOT NULL,
    CONSTRAINT PK_T_KAISYA_SYURUI PRIMARY KEY (KAISYA_SYURUI, ZENGO_KBN)
)
