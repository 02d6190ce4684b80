#pragma once
// 会社種類選択: picks a company type and its position code.
#include "db/rowset.h"
#include "db/rowsetmodel.h"

#include <QDialog>

#include <memory>

class PickGrid;

class Tkaisya_syurui : public QDialog {
    Q_OBJECT
public:
    explicit Tkaisya_syurui(QWidget *parent = nullptr);
    ~Tkaisya_syurui() override;

    // Read by the caller after closing: the picked type and its ZENGO_KBN;
    // "" and 0 when nothing was picked.
    QString out_kaisya_syurui;
    int out_zengo_kbn = 0;

    PickGrid *DBGrid1;

    void FormShow();
    void FormClose();
    void DBGrid1CellClick();
    void DBGrid1KeyPress();

    fb::RowSetModel *model() const { return m_model.get(); }

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    void pick();
    std::unique_ptr<fb::Transaction> IBTransaction_kaisya_syurui;
    std::unique_ptr<fb::RowSet> IBQuery_kaisya_syurui;
    std::unique_ptr<fb::RowSetModel> m_model;
};
