/* A card's keys, replaced when the card changes. */
CREATE INDEX IX_T_MEISI_KEY_M_NO ON T_MEISI_KEY (M_NO)
