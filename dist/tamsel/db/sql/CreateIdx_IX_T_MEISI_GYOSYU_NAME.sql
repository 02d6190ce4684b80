/* Prefix search on GYOSYU_NAME (condition search). */
CREATE INDEX IX_T_MEISI_GYOSYU_NAME ON T_MEISI (GYOSYU_NAME)
