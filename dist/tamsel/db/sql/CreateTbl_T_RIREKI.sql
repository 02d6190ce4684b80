/* History of the cards: one row per change of a card (I added, U changed,
   R brought back from the deleted cards) or of its categories (+ filed
   under CAT_NO, - taken out of it), written by the triggers of T_MEISI and
   T_KANREN in the transaction of the change. A delete's entry is the copy
   it keeps in T_SAKUJYO_MEISI (rows D here come from older versions). RIYOSYA and
   TANMATU: the OS login and host the program told the roster after
   attaching, else the database user and the client address. */
CREATE TABLE T_RIREKI (
    R_NO    BIGINT NOT NULL,
    M_NO    INTEGER NOT NULL,
    NITIJI  TIMESTAMP NOT NULL,
    RIYOSYA VARCHAR(255) CHARACTER SET UTF8,
    TANMATU VARCHAR(255) CHARACTER SET UTF8,
    SOSA    CHAR(1) CHARACTER SET ASCII NOT NULL,
    CAT_NO  SMALLINT,
    TX_NO   BIGINT NOT NULL,
    CONSTRAINT PK_T_RIREKI PRIMARY KEY (R_NO)
)
