#pragma once
// TEL選択: picks a phone search condition from T_KENSAKU_TEL and maintains it.
#include "db/rowset.h"
#include "db/rowsetmodel.h"

#include <QDialog>

#include <memory>

class PickGrid;
class QPushButton;

class Ttel_sentaku : public QDialog {
    Q_OBJECT
public:
    explicit Ttel_sentaku(QWidget *parent = nullptr);
    ~Ttel_sentaku() override;

    // Set by the caller: the phone condition it holds now.
    QString in_tel;
    // Read by the caller after closing: the picked value, or the handed one.
    QString out_tel;

    PickGrid *DBGrid1;
    QPushButton *SpeedButton_toroku;
    QPushButton *Button_add;  // adds a row at the end and opens it for typing
    QPushButton *Button_del;  // deletes the focused row (after asking)

    void FormShow();
    void FormClose();
    void SpeedButton_torokuClick();
    void DBGrid1DblClick();
    // The grid's own row deletion: asks first.
    void deleteFocusedRow();
    void addRow();

    fb::RowSetModel *model() const { return m_model.get(); }

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    bool gridKey(class QKeyEvent *e);
    std::unique_ptr<fb::Transaction> IBTransaction_tel;
    std::unique_ptr<fb::RowSet> IBQuery_tel;
    std::unique_ptr<fb::RowSetModel> m_model;
};
