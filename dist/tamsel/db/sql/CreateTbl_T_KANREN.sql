/* Category links. No foreign keys: categories and cards are renumbered
   and deleted before their links. */
CREATE TABLE T_KANREN (
    M_NO   INTEGER NOT NULL,
    CAT_NO SMALLINT NOT NULL,
    CONSTRAINT PK_T_KANREN PRIMARY KEY (M_NO, CAT_NO)
)
