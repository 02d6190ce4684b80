#pragma once
// The card list of both card screens, written once: the eight prefix
// conditions, the any-field box, the list read in blocks on an attachment of
// its own, the value filter on the headings, ordering by a heading click,
// 先頭へ and 最後へ. The screens keep what is theirs: which statement a
// button runs, what a row click does, the count display.
#include "core/anysearch.h"
#include "core/search.h"

#include <QHash>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QThread;
class CardListFilter;
class CardListLoader;
class CardListModel;
class FilterHeader;
class MatchDelegate;
namespace fb {
class Database;
}

// The panel's controls by their documented names; the screens carry them
// too, so that their handlers and tests reach them as the screen's own.
struct CardListControls {
    QLineEdit *Edit_ken[search::kConditionCount] = {};  // Edit_ken_sei ... Edit_ken_yomi
    QPushButton *SpeedButton_kensaku_jyoken = nullptr;
    QPushButton *SpeedButton_jyoken_clr = nullptr;
    QPushButton *SpeedButton_kensaku_subete = nullptr;
    QPushButton *SpeedButton_before_page = nullptr;
    QPushButton *SpeedButton_next_page = nullptr;
    QLineEdit *Edit_ken_zen = nullptr;
    QCheckBox *CheckBox_itaiji = nullptr;
    QPushButton *SpeedButton_kensaku_zen = nullptr;
    QTableView *cxGrid1DBTableView1 = nullptr;
};

class CardListPanel : public QWidget, public CardListControls {
    Q_OBJECT
public:
    enum class Style {
        // 名簿登録: one line with the heading and the buttons, the condition
        // edits standing over the columns they filter; one row selected;
        // the value filters stay through a new read.
        Strip,
        // 名簿照会: the captioned condition box, a bar for the screen's own
        // buttons, several rows selectable; each search clears the filters.
        Box,
    };
    CardListPanel(Style style, fb::Database &db, QWidget *parent = nullptr);
    ~CardListPanel() override;

    FilterHeader *header() const { return m_header; }
    // Box: the bar under the conditions, where the screen adds its buttons.
    QHBoxLayout *buttonBar() const { return m_bar; }

    CardListModel *model() const { return m_list; }
    CardListFilter *filter() const { return m_filter; }
    CardListLoader *loader() const { return m_loader; }

    QStringList conditionTexts() const;
    void clearConditions();  // 条件ｸﾘｱ

    // Reads the list of s (its list statement) and shows the first
    // screenful; the rest follows while the window takes input. The focused
    // row is the card numbered atCard or the next one after it (the last
    // row when none is; 0: the first row). A statement the database refuses
    // is thrown; the list is then empty.
    void run(const search::Search &s, int atCard = 0);
    // 全項目検索: the words of Edit_ken_zen in any field of the cards;
    // false (with a message) when no word was typed.
    bool runAnyField(int atCard = 0);
    // The last read again, statement or words, standing on atCard.
    void refresh(int atCard);

    void first();  // 先頭へ
    void last();   // 最後へ: the whole result first
    // A heading click: the whole list ordered by that column, ascending,
    // descending at the next click; kept for the next read.
    void orderByColumn(int column);
    bool isOrdering() const { return m_sortThread != nullptr; }
    // Waits until every row of the last read is in the list.
    void waitForWholeList();
    // Drops a read in progress and waits for an ordering thread.
    void stop();

    int focusedCard() const;                // 0 when no row is focused
    QList<int> selectedCardNumbers() const;  // in list order

    // The pick lists of the industry and phone conditions (double-click).
    void pickGyosyuCondition();
    void pickTelCondition();

signals:
    void cardClicked(int mNo);    // a click on a row
    void cardActivated(int mNo);  // Enter on the focused row
    // The count to show, and a tip when a value filter narrows it.
    void countChanged(const QString &text, const QString &tip);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildStrip();
    QWidget *buildBox();
    QWidget *buildAnyFieldRow(QWidget *parent);
    void buildList();
    void placeConditionEdits();
    void showFilterPopup(int column, const QPoint &pos);
    void resetForRead();
    void standOn(int atCard);
    void applyOrder();
    void showCount();

    Style m_style;
    fb::Database &m_db;
    CardListModel *m_list;
    CardListFilter *m_filter;
    CardListLoader *m_loader;
    FilterHeader *m_header = nullptr;
    MatchDelegate *m_matchDelegate = nullptr;
    QHBoxLayout *m_bar = nullptr;
    QWidget *m_strip = nullptr;
    QLabel *m_stripCaption = nullptr;

    search::Search m_search;             // the last statement read
    QList<anysearch::Word> m_words;      // the last any-field words (empty: a statement)
    bool m_variants = true;
    QHash<int, quint64> m_matchFields;   // card -> fields found in
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    quint64 m_sortGen = 0;
    QThread *m_sortThread = nullptr;
};
