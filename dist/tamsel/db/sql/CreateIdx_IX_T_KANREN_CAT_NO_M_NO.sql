/* Category search: the links of one category in card order. */
CREATE INDEX IX_T_KANREN_CAT_NO_M_NO ON T_KANREN (CAT_NO, M_NO)
