/* Category search: the links of one category. */
CREATE INDEX IX_T_KANREN_CAT_NO ON T_KANREN (CAT_NO)
