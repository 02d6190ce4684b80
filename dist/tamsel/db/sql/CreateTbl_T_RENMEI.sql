/* Joint names (連名): up to four further names printed beside the card's
   name, each with its own honorific (a family at a home address). Older
   programs never read it; its rows go with their card (T_MEISI_RENMEI). */
CREATE TABLE T_RENMEI (
    M_NO   INTEGER NOT NULL,
    JUN    SMALLINT NOT NULL,
    SIMEI  VARCHAR(100) NOT NULL,
    KEISYO VARCHAR(8),
    CONSTRAINT PK_T_RENMEI PRIMARY KEY (M_NO, JUN),
    CONSTRAINT CK_T_RENMEI_JUN CHECK (JUN BETWEEN 1 AND 4)
)
