/* A card added or changed waits for its keys; a deleted card's keys go
   with it, in the same transaction, so that a reused number never inherits
   them. Only inserts of new rows and deletes of the card's own keys: an
   older program's statement never waits here, and an error only leaves a
   stale key (the program checks every candidate against the card itself). */
CREATE TRIGGER T_MEISI_KEY FOR T_MEISI
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 30100
AS
BEGIN
    BEGIN
        IF (DELETING) THEN
            DELETE FROM T_MEISI_KEY WHERE M_NO = OLD.M_NO;
        ELSE
            INSERT INTO T_MEISI_KEY_MATI (M_NO) VALUES (NEW.M_NO);
        WHEN ANY DO
        BEGIN
        END
    END
END
