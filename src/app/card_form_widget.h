#pragma once
// The card form of every screen that shows a card, built from the field
// description: the person area, the three pages with their address blocks,
// the card number and the hidden company-type position. It sets a record,
// reads back the edited record (fields left as loaded keep their stored
// values), is editable or read-only, and asks for a pick list by a signal.
#include "core/card.h"
#include "core/cardfields.h"
#include "core/cardform.h"
#include "core/renmei_names.h"

#include <QColor>
#include <QHash>
#include <QWidget>

#include <optional>

class AddressBlockWidget;
class CardStore;
class QHBoxLayout;
class QLineEdit;
class QTabWidget;

class CardFormWidget : public QWidget {
    Q_OBJECT
public:
    explicit CardFormWidget(cardfields::Screen screen, QWidget *parent = nullptr);

    cardfields::Screen screen() const { return m_screen; }
    // The card number's control (the screen places it in its own header).
    QWidget *numberControl() const { return m_controls.value(0); }
    QTabWidget *pages() const { return m_pages; }
    // A widget of the screen's own beside the person area.
    void setSideWidget(QWidget *w);

    // The control of a column (its documented name on this screen).
    QWidget *editor(int column) const { return m_controls.value(column); }
    QWidget *editor(const char *column) const { return editor(cardfields::indexOf(column)); }
    QWidget *editorNamed(const QString &controlName) const;
    AddressBlockWidget *addressBlock(int b) const { return m_blocks[b]; }

    QString text(int column) const;
    QString text(const char *column) const { return text(cardfields::indexOf(column)); }
    void setText(int column, const QString &text);
    void setText(const char *column, const QString &t) { setText(cardfields::indexOf(column), t); }
    // Texts of all 47 controls in column order.
    cardform::Texts texts() const;
    void setTexts(const cardform::Texts &texts);
    // Empties every field but the number; the company-type position is 0.
    void clearTexts();

    // Shows a card as stored; it becomes the baseline of the next save.
    void showRecord(const card::Record &r);
    const std::optional<card::Record> &baseline() const { return m_baseline; }
    // Card mNo read afresh with its joint names; it becomes the baseline
    // (not yet shown). AppError when another workstation deleted it.
    card::Record loadCard(CardStore &store, int mNo);
    void setBaseline(const std::optional<card::Record> &r) { m_baseline = r; }
    // The form as a record numbered `number`, by the save rule (fields whose
    // text is still the baseline's keep the stored value); throws AppError.
    card::Record record(int number) const;

    // Joint names (連名), typed as 花子:様;一郎:くん under the name. Shown
    // only where the roster keeps them.
    QLineEdit *jointNamesEditor() const { return m_jointNames; }
    void setJointNamesShown(bool shown);
    bool jointNamesShown() const;
    // Shows the card's joint names as stored; they become the baseline.
    void setJointNames(const QList<renmei::Name> &names);
    // The joint names typed when they differ from the baseline, else nothing
    // (nothing to write); AppError for what cannot be kept.
    std::optional<QList<renmei::Name>> changedJointNames() const;

    // Marks the fields of these columns as changed (yellow, bold, the value
    // before in the tooltip: before[column]); every other field unmarked.
    void markChanged(const QHash<int, QString> &before);
    QList<int> markedColumns() const;
    // Shows the page holding the field of column (a field of the person area: none).
    void showPageOf(int column);

    // View or edit: texts read-only or not, the pick lists usable or not,
    // and the background of every field.
    void applyMode(bool readOnly, bool picksEnabled, const QColor &color);
    // 姓 takes the focus with its text selected, so that typing replaces it.
    void focusFirst();
    // 読み from the name dictionaries when it is empty and 姓 is filled (run
    // when 姓 or 名 is left after typing).
    void suggestReading();

signals:
    // The date popup (TOROKUBI), the company-type list (KAISYA_SYURUI) or the
    // industry list (GYOSYU_NAME) is asked for.
    void pickRequested(const QByteArray &column);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *createControl(const cardfields::Field &f, int column, QWidget *parent);
    QWidget *buildPage(cardfields::Page page);
    int columnOfWatched(QObject *watched) const;

    cardfields::Screen m_screen;
    QVector<QWidget *> m_controls;  // by column
    AddressBlockWidget *m_blocks[3] = {};
    QTabWidget *m_pages = nullptr;
    QHBoxLayout *m_top = nullptr;
    std::optional<card::Record> m_baseline;
    QWidget *m_jointRow = nullptr;
    QLineEdit *m_jointNames = nullptr;
    QList<renmei::Name> m_jointBaseline;
    QList<int> m_marked;
    QString m_suggestedYomi;
};
