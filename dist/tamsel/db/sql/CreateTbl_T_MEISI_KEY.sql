/* The keys of the likely-duplicate rules of each card (64-bit hashes of the
   folded mail addresses, phone digits, name and company, name or company
   with an address, and the contents), so that 登録 finds the cards that
   may be the same person through an index. Written by the program; the
   trigger T_MEISI_KEY removes a deleted card's keys. */
CREATE TABLE T_MEISI_KEY (
    M_NO     INTEGER NOT NULL,
    KEY_HASH BIGINT NOT NULL
)
