/* Marks a card added, changed or deleted with the transaction that did it.
   One row a card, so the table never grows beyond the roster. An error here
   never fails the writer's statement (an older program knows nothing of
   this table); two writers of one card meet on T_MEISI itself first. */
CREATE TRIGGER T_MEISI_HENKO FOR T_MEISI
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 30200
AS
BEGIN
    BEGIN
        IF (DELETING) THEN
            UPDATE OR INSERT INTO T_MEISI_HENKO (M_NO, TX) VALUES (OLD.M_NO, CURRENT_TRANSACTION) MATCHING (M_NO);
        ELSE
        BEGIN
            IF (UPDATING AND OLD.M_NO <> NEW.M_NO) THEN
                UPDATE OR INSERT INTO T_MEISI_HENKO (M_NO, TX) VALUES (OLD.M_NO, CURRENT_TRANSACTION) MATCHING (M_NO);
            UPDATE OR INSERT INTO T_MEISI_HENKO (M_NO, TX) VALUES (NEW.M_NO, CURRENT_TRANSACTION) MATCHING (M_NO);
        END
        WHEN ANY DO
        BEGIN
        END
    END
END
