/* Writes the category changes of a card into its history (+ filed under,
   - taken out), in the same transaction. Taking a link out and putting it
   back in one transaction (a save rewrites every link of the card) leaves
   no entry; the entries of the other kind are looked for only when the
   transaction wrote one (MEISI_RIREKI_TUIKA, MEISI_RIREKI_KAIJO). The links
   of a card added in the same transaction (MEISI_RIREKI_SINKI) write
   nothing: the card's entry stands for them. For a card whose change the
   transaction has just recorded (MEISI_RIREKI_KOSIN, its U entry), the
   categories it had before go once into that entry as the change of
   BUNRUI, and its links write nothing more: the reader works the changes
   out from the card's later state. Nothing here may make the statement of
   an older program fail. */
CREATE OR ALTER TRIGGER T_KANREN_RIREKI FOR T_KANREN
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 30000
AS
DECLARE K INTEGER;
DECLARE D INTEGER;
DECLARE S INTEGER;
DECLARE M INTEGER;
DECLARE U BIGINT;
DECLARE C SMALLINT;
/* Narrow: the width of the variables is paid on every change; a list
   longer than 500 characters is not gathered further (see below). */
DECLARE CATS VARCHAR(512) CHARACTER SET ASCII;
BEGIN
    IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI') = 'OFF') THEN
        EXIT;
    IF (UPDATING AND OLD.M_NO = NEW.M_NO AND OLD.CAT_NO = NEW.CAT_NO) THEN
        EXIT;
    BEGIN
        /* The links of the card this transaction has just deleted go with
           its kept copy: nothing more to look at. */
        IF (DELETING) THEN
        BEGIN
            K = RDB$GET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI_CARD');
            IF (K = -OLD.M_NO) THEN
                EXIT;
        END
        S = RDB$GET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI_SINKI');
        IF (NOT UPDATING OR OLD.M_NO = NEW.M_NO) THEN
        BEGIN
            M = IIF(DELETING, OLD.M_NO, NEW.M_NO);
            IF (M = S) THEN
                EXIT;
            U = RDB$GET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI_KOSIN');
            IF (U IS NOT NULL AND M = RDB$GET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI_CARD')) THEN
            BEGIN
                IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI_BUNRUI') = U) THEN
                    EXIT;
                /* The links before this change. */
                FOR SELECT CAT_NO FROM T_KANREN WHERE M_NO = :M INTO :C DO
                BEGIN
                    IF (CHAR_LENGTH(CATS) > 500) THEN
                        LEAVE;
                    IF (DELETING OR C <> NEW.CAT_NO) THEN
                        CATS = IIF(CATS IS NULL, C, CATS || ',' || C);
                END
                IF (NOT INSERTING AND CHAR_LENGTH(COALESCE(CATS, '')) <= 500) THEN
                    CATS = IIF(CATS IS NULL, OLD.CAT_NO, CATS || ',' || OLD.CAT_NO);
                /* Else (too many for the column) entries of their own. */
                IF (CHAR_LENGTH(COALESCE(CATS, '')) <= 500) THEN
                BEGIN
                    INSERT INTO T_RIREKI_KOUMOKU (R_NO, KOUMOKU, MAE) VALUES (:U, 'BUNRUI', :CATS);
                    RDB$SET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI_BUNRUI', U);
                    EXIT;
                END
            END
        END
        /* A card deleted keeps its categories in T_SAKUJYO_MEISI; the card
           this transaction wrote last needs no lookup. */
        IF (NOT INSERTING AND OLD.M_NO IS DISTINCT FROM S) THEN
            K = RDB$GET_CONTEXT('USER_TRANSACTION', 'MEISI_RIREKI_CARD');
        IF (NOT INSERTING AND OLD.M_NO IS DISTINCT FROM S AND K IS DISTINCT FROM -OLD.M_NO AND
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
        IF (NOT DELETING AND NEW.M_NO IS DISTINCT FROM S) THEN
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
