#pragma once
// The postal dictionary of the installation: one SQLite file in the program
// folder (bin/yubin.db), built from the SKK postal dictionaries at build time
// and replaced by meisi-cli yubin --import from Japan Post's own files.
#include "core/yubin.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <memory>

class QSqlQuery;

namespace yubin {

class Dictionary {
public:
    // Opens the dictionary for reading. Throws AppError with a clear message
    // when the file is missing or is no postal dictionary.
    explicit Dictionary(const QString &path);
    ~Dictionary();
    Dictionary(const Dictionary &) = delete;
    Dictionary &operator=(const Dictionary &) = delete;

    const QString &path() const { return m_path; }

    // The districts of a code (in the order of the source), then the office
    // of that code when it is one. The code as the user wrote it
    // (normalizeCode); an unknown or malformed code gives an empty list.
    QList<Entry> byCode(const QString &code) const;

    // The districts whose address (県 + 市郡 + 町村) begins with text, also
    // when text leaves out the prefecture; for a whole address with its
    // 番地, the district it begins with; when none, the districts that hold
    // text anywhere. ヶ ケ が between kanji, widths of digits and dashes and
    // blanks do not count. A district whose address is exactly text first,
    // then the others in code order; at most limit.
    QList<Entry> byAddress(const QString &text, int limit = 50) const;

    // The code of an address typed into a card form: the most specific
    // district that the typed address begins with (several when districts
    // share that name); else the districts that begin with what was typed;
    // else the code of the whole municipality. At most limit.
    QList<Entry> fromAddress(const QString &ken, const QString &si, const QString &tyo, int limit = 50) const;

    // False when the code is in the dictionary and none of its districts
    // (nor its office) lies in the prefecture ken ("東京" counts as 東京都);
    // true for an empty prefecture and for a code that is not in it.
    bool agrees(const QString &code, const QString &ken) const;
    // How many of the (code, prefecture) pairs agrees() answers false for,
    // in one pass: the postcards of thousands of cards are checked at once.
    int disagreeing(const QList<std::pair<QString, QString>> &codesAndKen) const;
    // The same pairs' positions in the list, in order.
    QList<qsizetype> disagreeingAt(const QList<std::pair<QString, QString>> &codesAndKen) const;

    // Every office code, in code order.
    QList<Entry> offices() const;

    int districtCount() const;
    int officeCount() const;

    // Writes entries as the whole dictionary at path in one transaction
    // (the file is created when missing): either every entry is stored or
    // the dictionary stays as it was. Throws AppError when entries holds no
    // district or a text has no code page 932 form.
    static void replace(const QString &path, const QList<Entry> &entries, const QString &source);

    // bin/yubin.db beside the program, unless set (tests).
    static QString defaultPath();
    static void setDefaultPath(const QString &path);
    // The dictionary at defaultPath(), opened once and kept.
    static Dictionary &shared();

private:
    struct Muni {
        int id;
        QString ken, si;
        QString full;  // ken + si
        QString fullKey, siKey;  // as compared (yubin_dict.cpp key())
    };
    struct District {
        qint64 id;  // code * 1000 + place
        QString tyo;
        QString tyoKey;
    };
    void loadMunicipalities() const;
    void refresh() const;
    QList<Entry> districtsOf(const QList<int> &munis) const;

    QString m_path;
    QString m_conn;
    mutable qint64 m_version = -1;
    mutable QVector<Muni> m_munis;
    mutable QHash<int, int> m_muniIndex;  // id -> position in m_munis
    // Municipality -> its districts in code order, read at the first address search.
    mutable QHash<int, QVector<District>> m_byMuni;
    std::unique_ptr<QSqlQuery> m_version_q, m_district_q, m_office_q;
};

}  // namespace yubin
