/* A card's history. */
CREATE INDEX IX_T_RIREKI_M_NO ON T_RIREKI (M_NO)
