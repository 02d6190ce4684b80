/* Prefix search on SIMEI_ATO (condition search). */
CREATE INDEX IX_T_MEISI_SIMEI_ATO ON T_MEISI (SIMEI_ATO)
