/* Card numbers freed by a delete and not yet reused. */
CREATE TABLE T_SAKUJYO_NO (
    M_NO INTEGER NOT NULL,
    CONSTRAINT PK_T_SAKUJYO_NO PRIMARY KEY (M_NO)
)
