#pragma once
// 分類メモ: the roster's one free-text memo about its categories (row BANGO 1
// of T_BUNRUI_MEMO), edited through a cached row set.
#include "db/rowset.h"

#include <QDialog>

#include <memory>

class QPlainTextEdit;
class QPushButton;

class Tmemo_toroku : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMemoBytes = 1024;

    explicit Tmemo_toroku(QWidget *parent = nullptr);
    ~Tmemo_toroku() override;

    QPlainTextEdit *DBMemo1;
    QPushButton *Button_settei;

    void FormShow();
    void FormClose();
    void Button_setteiClick();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    std::unique_ptr<fb::Transaction> IBTransaction_memo;
    std::unique_ptr<fb::RowSet> IBQuery_memo;
};
