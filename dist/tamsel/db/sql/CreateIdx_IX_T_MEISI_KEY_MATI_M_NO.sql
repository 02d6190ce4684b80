/* The waiting rows of a card, removed once its keys are made. */
CREATE INDEX IX_T_MEISI_KEY_MATI_M_NO ON T_MEISI_KEY_MATI (M_NO)
