#pragma once
// 業種選択・登録: picks an industry from T_GYOSYU and maintains that table.
#include "db/rowset.h"
#include "db/rowsetmodel.h"

#include <QDialog>

#include <memory>

class PickGrid;
class QPushButton;

class Tgyosyu_sentaku : public QDialog {
    Q_OBJECT
public:
    explicit Tgyosyu_sentaku(QWidget *parent = nullptr);
    ~Tgyosyu_sentaku() override;

    // Set by the caller: the industry name it holds now.
    QString in_gyosyu_name;
    // Read by the caller after closing: the picked name, or the handed one.
    QString out_gyosyu_name;

    PickGrid *cxGrid1DBTableView1;
    QPushButton *cxButton_add;
    QPushButton *cxButton_del;
    QPushButton *cxButton_upd;
    QPushButton *cxButton_modoru;

    void FormShow();
    void FormClose();
    void cxButton_addClick();
    void cxButton_delClick();
    void cxButton_updClick();
    void cxButton_modoruClick();
    void cxGrid1DBTableView1Column1PropertiesButtonClick();

    fb::RowSetModel *model() const { return m_model.get(); }

    enum Columns { ColName, ColYomi, ColPick };

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    void pick();
    std::unique_ptr<fb::Transaction> IBTransaction_upd;
    std::unique_ptr<fb::RowSet> IBQuery_upd;
    std::unique_ptr<fb::RowSetModel> m_model;
};
