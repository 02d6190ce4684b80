/* A deleted card's pictures are kept with its deleted copy, whatever program
   deletes it: after T_MEISI_RIREKI has kept the card (the copy this
   transaction wrote for this number) and before T_MEISI_GAZOU_DEL takes the
   pictures away. As with the history, an error here only loses the copy,
   never the delete; the erasure of a card for good keeps nothing. */
CREATE OR ALTER TRIGGER T_SAKUJYO_GAZOU FOR T_MEISI
ACTIVE AFTER DELETE POSITION 105
AS
DECLARE R BIGINT;
BEGIN
    IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI') = 'OFF') THEN
        EXIT;
    BEGIN
        /* Only a card with pictures looks for its copy. */
        IF (EXISTS (SELECT 1 FROM T_MEISI_GAZOU WHERE M_NO = OLD.M_NO)) THEN
        BEGIN
            SELECT MAX(R_NO) FROM T_SAKUJYO_MEISI
            WHERE M_NO = OLD.M_NO AND TX_NO = CURRENT_TRANSACTION
            INTO :R;
            IF (R IS NOT NULL) THEN
                INSERT INTO T_SAKUJYO_GAZOU (R_NO, OMOTE, URA, KEISIKI, OOKISA)
                SELECT :R, OMOTE, URA, KEISIKI, OOKISA FROM T_MEISI_GAZOU WHERE M_NO = OLD.M_NO;
        END
        WHEN ANY DO
        BEGIN
        END
    END
END
