/* Prefix search on C_TEL (condition search). */
CREATE INDEX IX_T_MEISI_C_TEL ON T_MEISI (C_TEL)
