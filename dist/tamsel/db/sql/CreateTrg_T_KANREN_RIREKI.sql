/* Writes the category changes of a card into its history (+ filed under,
   - taken out), in the same transaction. Taking a link out and putting it
   back in one transaction (a save rewrites every link of the card) leaves
   no entry; the entries of the other kind are looked for only when the
   transaction wrote one (MEISI_RIREKI_TUIKA, MEISI_RIREKI_KAIJO). Nothing
   here may make the statement of an older program fail. */
CREATE OR ALTER TRIGGER T_KANREN_RIREKI FOR T_KANREN
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 30000
AS
DECLARE K INTEGER;
DECLARE D INTEGER;
BEGIN
    IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI') = 'OFF') THEN
        EXIT;
    IF (UPDATING AND OLD.M_NO = NEW.M_NO AND OLD.CAT_NO = NEW.CAT_NO) THEN
        EXIT;
    BEGIN
        /* A card deleted keeps its categories in T_SAKUJYO_MEISI; the card
           this transaction wrote last needs no lookup. */
        IF (NOT INSERTING) THEN
            K = RDB$GET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI_CARD');
        IF (NOT INSERTING AND K IS DISTINCT FROM -OLD.M_NO AND
            (K = OLD.M_NO OR EXISTS (SELECT 1 FROM T_MEISI WHERE M_NO = OLD.M_NO))) THEN
        BEGIN
            D = 0;
            IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI_TUIKA') IS NOT NULL) THEN
            BEGIN
                DELETE FROM T_RIREKI WHERE M_NO = OLD.M_NO AND TX_NO = CURRENT_TRANSACTION AND SOSA = '+' AND CAT_NO = OLD.CAT_NO;
                D = ROW_COUNT;
            END
            IF (D = 0) THEN
            BEGIN
                INSERT INTO T_RIREKI (R_NO, M_NO, NITIJI, RIYOSYA, TANMATU, SOSA, CAT_NO, TX_NO)
                VALUES (NEXT VALUE FOR G_RIREKI, OLD.M_NO, CURRENT_TIMESTAMP,
                        COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'MEISI_USER'), CURRENT_USER),
                        COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'MEISI_HOST'), RDB$GET_CONTEXT('SYSTEM', 'CLIENT_ADDRESS')),
                        '-', OLD.CAT_NO, CURRENT_TRANSACTION);
                RDB$SET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI_KAIJO', 1);
            END
        END
        IF (NOT DELETING) THEN
        BEGIN
            D = 0;
            IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI_KAIJO') IS NOT NULL) THEN
            BEGIN
                DELETE FROM T_RIREKI WHERE M_NO = NEW.M_NO AND TX_NO = CURRENT_TRANSACTION AND SOSA = '-' AND CAT_NO = NEW.CAT_NO;
                D = ROW_COUNT;
            END
            IF (D = 0) THEN
            BEGIN
                INSERT INTO T_RIREKI (R_NO, M_NO, NITIJI, RIYOSYA, TANMATU, SOSA, CAT_NO, TX_NO)
                VALUES (NEXT VALUE FOR G_RIREKI, NEW.M_NO, CURRENT_TIMESTAMP,
                        COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'MEISI_USER'), CURRENT_USER),
                        COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'MEISI_HOST'), RDB$GET_CONTEXT('SYSTEM', 'CLIENT_ADDRESS')),
                        '+', NEW.CAT_NO, CURRENT_TRANSACTION);
                RDB$SET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI_TUIKA', 1);
            END
        END
        WHEN ANY DO
        BEGIN
        END
    END
END
