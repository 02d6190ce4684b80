/* Prefix search on KAISYA_NAME (condition search). */
CREATE INDEX IX_T_MEISI_KAISYA_NAME ON T_MEISI (KAISYA_NAME)
