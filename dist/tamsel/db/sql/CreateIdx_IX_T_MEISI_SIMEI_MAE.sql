/* Prefix search on SIMEI_MAE (condition search). */
CREATE INDEX IX_T_MEISI_SIMEI_MAE ON T_MEISI (SIMEI_MAE)
