#pragma once
// 分類登録: the categories of the roster edited as a copy in catg_itiran and
// written in one update; the category list print and the category memo.
#include "app/screens.h"
#include "core/catg_plan.h"
#include "db/firebird.h"
#include "db/localstore.h"
#include "report/reportdata.h"

#include <QFrame>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

// One record panel: delete tick, number, name, use count.
class CatgPanel : public QFrame {
    Q_OBJECT
public:
    explicit CatgPanel(QWidget *parent = nullptr);
    QCheckBox *SAKUJYO;
    QLineEdit *CAT_NO;
    QLineEdit *CAT_NAME;
    QLabel *SIYO_KENSU;
    int row = -1;  // the work row shown; -1 when empty
    void setCurrent(bool on);
    bool isCurrent() const { return m_current; }

private:
    bool m_current = false;
};

class Tcatg_settei : public Screen {
    Q_OBJECT
public:
    static constexpr int kAcross = 4;
    static constexpr int kDown = 20;
    static constexpr int kPerPage = kAcross * kDown;

    Tcatg_settei();
    ~Tcatg_settei() override;

    void FormShow() override;
    void Common_gamen_edit();
    void Button_sounyuClick();
    void Button_kousinClick();
    void Button_memoClick();
    void Button_insatuClick();

    QPushButton *Button_sounyu;
    QPushButton *Button_insatu;
    QPushButton *Button_memo;
    QPushButton *Button_kousin;

    // The work rows as they stand on the screen, in table order.
    const QList<catg::WorkRow> &workRows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }
    int currentRow() const { return m_current; }
    // Makes the row current and shows its page; returns its panel.
    CatgPanel *panelOf(int row);
    int page() const { return m_page; }
    int pageCount() const;
    void setPage(int page);

    // Writes the work rows into catg_itiran in screen order (the report reads it).
    void postWorkTable();

protected:
    void FormClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(class QWheelEvent *e) override;

private:
    void showPage();
    void setCurrent(int row);
    void focusNumber(int row);
    void focusName(int row);
    bool checkNumbers();
    bool checkNames();
    bool checkWritable();

    QList<catg::WorkRow> m_rows;
    int m_current = -1;
    int m_page = 0;
    QList<CatgPanel *> m_panels;
    QScrollBar *m_pager;
    QLabel *m_pageLabel;

    std::unique_ptr<fb::Transaction> IBTransaction_catg;    // reads
    std::unique_ptr<fb::Transaction> IBTransaction_upd;     // T_CATG_SIMP
    std::unique_ptr<fb::Transaction> IBTransaction_kanren;  // T_KANREN
    std::unique_ptr<LocalTable> Table_tbl_catg;
    std::unique_ptr<LocalTable> Table_catgchk_no;
    std::unique_ptr<LocalTable> Table_catgchk_name;
    std::unique_ptr<ReportConnection> RvDataSetConnection1;
};
