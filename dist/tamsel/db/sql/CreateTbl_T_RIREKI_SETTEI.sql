/* Settings of the history: HOZON_NISSU, the days a change is kept (no
   row: 1095, three years). The program keeps a single row with BANGO 1. */
CREATE TABLE T_RIREKI_SETTEI (
    BANGO       SMALLINT NOT NULL,
    HOZON_NISSU INTEGER NOT NULL,
    CONSTRAINT PK_T_RIREKI_SETTEI PRIMARY KEY (BANGO)
)
